#include "utils/iniconfig.h"

#include "programcopy.h"
#include "testfiles.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The line of the file that holds the key (as written, "key="), with its line break.
QByteArray lineOf(const QByteArray &content, const QByteArray &key)
{
    for (const QByteArray &line : content.split('\n')) {
        if (line.startsWith(key + "="))
            return line + "\n";
    }
    return "<no line for " + key + ">";
}

// What another program does: rewrites the file in place (same inode) and,
// when asked, gives it back its modification time to the nanosecond.
bool rewriteInPlace(const QString &path, const QByteArray &content, bool keepTime)
{
    struct stat before;
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || file.write(content) != content.size() || !file.resize(content.size()))
            return false;
    }
    const timespec times[2] = { before.st_atim, before.st_mtim };
    return !keepTime || ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// The same, by renaming a new file of the same size and time over it.
bool replaceByRename(const QString &path, const QByteArray &content)
{
    struct stat before;
    const QString next = path + QStringLiteral(".new");
    if (::stat(QFile::encodeName(path).constData(), &before) != 0 || !writeFile(next, content))
        return false;
    const timespec times[2] = { before.st_atim, before.st_mtim };
    return ::utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0) == 0
        && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
}

enum class Change { inPlace, renamedOver, removedAndMadeAgain, throughAnotherName, linkPointedElsewhere };

// What another program does to the file, in a process of its own that has
// ended when this returns; every file it writes keeps the size and the
// modification time to the nanosecond of the file it replaces. For
// linkPointedElsewhere, path is a symbolic link that is pointed at target.
bool changeInAnotherProgram(Change how, const QString &path, const QByteArray &content, const QString &target)
{
    // Made before the fork: the child only makes system calls.
    const QByteArray name = QFile::encodeName(path);
    const QByteArray next = name + ".new";
    const QByteArray other = name + ".other";
    const QByteArray pointed = QFile::encodeName(target);
    const pid_t child = fork();
    if (child == 0) {
        struct stat before;
        bool done = ::stat(name.constData(), &before) == 0;
        const timespec times[2] = { before.st_atim, before.st_mtim };
        const auto writeAll = [&](int fd) {
            return fd >= 0 && ::pwrite(fd, content.constData(), size_t(content.size()), 0) == content.size()
                && ::ftruncate(fd, content.size()) == 0 && ::futimens(fd, times) == 0 && ::close(fd) == 0;
        };
        switch (how) {
        case Change::inPlace:
            done = done && writeAll(::open(name.constData(), O_WRONLY));
            break;
        case Change::renamedOver:
            done = done && writeAll(::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644))
                && ::rename(next.constData(), name.constData()) == 0;
            break;
        case Change::removedAndMadeAgain:
            done = done && ::unlink(name.constData()) == 0
                && writeAll(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
            break;
        case Change::throughAnotherName:
            done = done && writeAll(::open(other.constData(), O_WRONLY));
            break;
        case Change::linkPointedElsewhere:
            done = ::symlink(pointed.constData(), next.constData()) == 0
                && ::rename(next.constData(), name.constData()) == 0;
            break;
        }
        _exit(done ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Run by the copy: opens a bare file name, then writes one key when asked.
int runScenario(const QString &name, const QStringList &args)
{
    if (name != QLatin1String("open"))
        return 2;
    IniConfig ini;
    if (!ini.createSetting(args.value(0)))
        return 3;
    if (args.size() > 1 && !ini.setValue(args.value(1), args.value(2)))
        return 4;
    return 0;
}

class TestIniConfig : public QObject
{
    Q_OBJECT
private slots:
    void withoutAFileNothingIsRead()
    {
        IniConfig ini;
        QCOMPARE(ini.setValue("S/k", "v"), false);
        const QVariant value = ini.getValue("S/k");
        QCOMPARE(value.userType(), int(QMetaType::Int));
        QCOMPARE(value.toInt(), 0);
        QCOMPARE(ini.childGroups(), QStringList());
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shop.ini");
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);

        QVERIFY(ini.setValue("Printer/Name", QString::fromUtf8("前台打印机")));
        QVERIFY(ini.setValue("Printer/Copies", 2));
        QVERIFY(ini.setValue("a", "top"));
        QVERIFY(ini.setValue("Lists/pair", QStringList { "x", "y" }));
        // Read back at once, numbers and flags come as the text the file holds.
        QCOMPARE(ini.getValue("Printer/Copies"), QVariant(QStringLiteral("2")));
        QVERIFY(ini.setValue("Printer/Duplex", true));
        QCOMPARE(ini.getValue("Printer/Duplex"), QVariant(QStringLiteral("true")));

        // Written at once, "a" in the section General, text in the locale codec.
        const QString text = QString::fromUtf8(readFile(path));
        QVERIFY2(text.contains("[General]\na=top\n"), qPrintable(text));
        QVERIFY2(
            text.contains(QString::fromUtf8("[Printer]\nCopies=2\nDuplex=true\nName=前台打印机\n")), qPrintable(text));

        IniConfig reader;
        QVERIFY(reader.createSetting(path));
        QCOMPARE(reader.getValue("Printer/Name"), QVariant(QString::fromUtf8("前台打印机")));
        QCOMPARE(reader.getValue("Printer/Copies"), QVariant(QStringLiteral("2")));
        QCOMPARE(reader.getValue("a"), QVariant(QStringLiteral("top")));
        QCOMPARE(reader.getValue("Lists/pair"), QVariant(QStringList { "x", "y" }));
        QCOMPARE(reader.childGroups(), (QStringList { "Lists", "Printer" }));
    }

    // Chinese section and key names as a person writes them in an editor, in
    // UTF-8, or as Qt's settings escape them: each reads, and what a script
    // then writes is UTF-8 text in the file, found again by both.
    void chineseNamesBothWays_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("written by hand") << QByteArray("[店铺]\n名称=一号店\n");
        QTest::newRow("with a byte-order mark") << QByteArray("\xEF\xBB\xBF[店铺]\r\n名称=一号店\r\n");
        QTest::newRow("escaped") << QByteArray("[%U5E97%U94FA]\n%U540D%U79F0=一号店\n");
        QTest::newRow("escaped header, key by hand") << QByteArray("[%U5E97%U94FA]\n名称=一号店\n");
    }
    void chineseNamesBothWays()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("shop.ini");
        QVERIFY(writeFile(path, content));
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        QCOMPARE(ini.getValue(QStringLiteral("店铺/名称")), QVariant(QStringLiteral("一号店")));
        QCOMPARE(ini.childGroups(), QStringList { QStringLiteral("店铺") });

        QVERIFY(ini.setValue(QStringLiteral("店铺/电话"), QStringLiteral("010-1234")));
        QVERIFY(ini.setValue(QStringLiteral("店铺/名称"), QStringLiteral("二号店")));
        QVERIFY(ini.setValue(QStringLiteral("收银台/打印机"), QStringLiteral("前台")));
        const QString text = QString::fromUtf8(readFile(path)).remove(QLatin1Char('\r'));
        QVERIFY2(text.contains(QStringLiteral("电话=010-1234")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("[收银台]\n打印机=前台")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("一号店")), qPrintable(text));

        IniConfig reader;
        QVERIFY(reader.createSetting(path));
        QCOMPARE(reader.getValue(QStringLiteral("店铺/名称")), QVariant(QStringLiteral("二号店")));
        QCOMPARE(reader.getValue(QStringLiteral("店铺/电话")), QVariant(QStringLiteral("010-1234")));
        QCOMPARE(reader.getValue(QStringLiteral("收银台/打印机")), QVariant(QStringLiteral("前台")));
        QCOMPARE(reader.childGroups(), (QStringList { QStringLiteral("店铺"), QStringLiteral("收银台") }));
    }

    // The owner's teahouse.ini as a Chinese desktop's editor saves it: read
    // in its encoding, and a value set by another process keeps the file in
    // it, mark, line ends and comments included. A value the encoding cannot
    // hold is refused, the file untouched and the log told.
    void filesInAnEditorsEncoding_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("written");
        QTest::newRow("GBK") << QByteArray("GBK") << false << QStringLiteral("绿") << true;
        QTest::newRow("UTF-16LE with its mark") << QByteArray("UTF-16LE") << true << QStringLiteral("绿") << true;
        QTest::newRow("UTF-16BE with its mark") << QByteArray("UTF-16BE") << true << QStringLiteral("绿") << true;
        QTest::newRow("UTF-8 with its mark") << QByteArray("UTF-8") << true << QStringLiteral("绿") << true;
        QTest::newRow("GBK cannot hold the value") << QByteArray("GBK") << false << QString::fromUtf8("한국") << false;
    }
    void filesInAnEditorsEncoding()
    {
        QFETCH(QByteArray, codec);
        QFETCH(bool, mark);
        QFETCH(QString, value);
        QFETCH(bool, written);
        const std::unique_ptr<QTextEncoder> encoder(
            QTextCodec::codecForName(codec)->makeEncoder(QTextCodec::IgnoreHeader));
        const auto encoded = [&](const QString &text) {
            return encoder->fromUnicode((mark ? QString(QChar(0xFEFF)) : QString()) + text);
        };
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        const QString path = copy.filePath(QStringLiteral("teahouse.ini"));
        const QString owners = QString::fromUtf8("; 清风茶馆\r\n[店铺]\r\n名称=清风茶馆\r\n");
        QVERIFY(writeFile(path, encoded(owners)));
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        QCOMPARE(ini.getValue(QStringLiteral("店铺/名称")), QVariant(QStringLiteral("清风茶馆")));
        QCOMPARE(ini.childGroups(), QStringList { QStringLiteral("店铺") });

        // setValue answers false for a value left out (the copy exits 4).
        QCOMPARE(copy.run(QStringLiteral("open"), { path, QStringLiteral("设置/主题"), value }), written ? 0 : 4);
        const QString expected
            = written ? owners + QStringLiteral("\r\n[设置]\r\n主题=") + value + QStringLiteral("\r\n") : owners;
        QCOMPARE(readFile(path), encoded(expected));
        if (!written) {
            const QString log = QString::fromUtf8(readFile(copy.filePath(QStringLiteral("data/vesk.elf"))));
            QVERIFY2(log.contains(path) && log.contains(QStringLiteral("GBK")), qPrintable(log));
        }
        IniConfig reader;
        QVERIFY(reader.createSetting(path));
        QCOMPARE(reader.getValue(QStringLiteral("设置/主题")), QVariant(written ? value : QString()));
        QCOMPARE(reader.childGroups().size(), written ? 2 : 1);
    }

    // A file whose encoding is not sure takes no line beyond ASCII, which
    // might be a second encoding in it; one that is sure takes it, also with
    // a stray byte, which stays as it was.
    void unsureFileTakesOnlyAscii_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("added"); // the lines the file gains, if any
        const QByteArray unsure("[S]\nk=\xC6\xBF caf\xC3\xA9\n");
        QTest::newRow("unsure, Chinese value") << unsure << QStringLiteral("绿") << QByteArray();
        QTest::newRow("unsure, ASCII value") << unsure << QStringLiteral("green") << QByteArray("\n[T]\ntheme=green\n");
        QTest::newRow("UTF-8 with a stray byte")
            << QByteArray("[S]\nk=\xE6\xB8\x85\xE9\xA3\x8E\xE8\x8C\xB6\xE9\xA6\x86 caf\xE9\n") << QStringLiteral("绿")
            << QByteArray("\n[T]\ntheme=\xE7\xBB\xBF\n");
    }
    void unsureFileTakesOnlyAscii()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, value);
        QFETCH(QByteArray, added);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shop.ini"));
        QVERIFY(writeFile(path, content));
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        // What was left out is not reported as saved.
        QCOMPARE(ini.setValue(QStringLiteral("T/theme"), value), !added.isEmpty());
        QCOMPARE(readFile(path), content + added);
        QCOMPARE(ini.getValue(QStringLiteral("T/theme")), QVariant(added.isEmpty() ? QString() : value));
    }

    void valuesReadAsStringLists_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("two items") << QByteArray("k=one, two") << QVariant(QStringList { "one", "two" });
        QTest::newRow("one item") << QByteArray("k=one") << QVariant(QStringLiteral("one"));
        QTest::newRow("empty value") << QByteArray("k=") << QVariant(QString());
        QTest::newRow("missing key") << QByteArray("other=1") << QVariant(QString());
        QTest::newRow("quoted comma is one item") << QByteArray("k=\"a, b\"") << QVariant(QStringLiteral("a, b"));
        // Qt's reader would allocate for 1.7e9 values here and end the engine.
        QTest::newRow("stream image naming more than it holds")
            << QByteArray("k=@Variant(\\0\\0\\0\\teArray\\0)")
            << QVariant(QStringLiteral("@Variant(") + QString(3, QChar(0)) + QStringLiteral("\teArray") + QChar(0)
                   + QStringLiteral(")"));
    }
    void valuesReadAsStringLists()
    {
        QFETCH(QByteArray, line);
        QFETCH(QVariant, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("values.ini");
        QVERIFY(writeFile(path, "[S]\n" + line + "\n"));
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        QCOMPARE(ini.getValue("S/k"), expected);
        QCOMPARE(readFile(path), "[S]\n" + line + "\n"); // opening kept the content
    }

    // A value that a program using Qt's settings wrote stays as it wrote it,
    // byte for byte, whatever its type, when a script writes another key
    // beside it or elsewhere; that program reads it back as it was.
    void valuesOfOtherProgramsAreKept_data()
    {
        QTest::addColumn<QVariant>("theirs");
        QTest::addColumn<QString>("ours");
        const QVariant colour = QColor(10, 20, 30, 40);
        const QVariant font = QFont(QStringLiteral("Sans"), 12);
        for (const QString &ours : { QStringLiteral("Printer/Name"), QStringLiteral("Other/zz") }) {
            QTest::addRow("a colour, we write %s", qPrintable(ours)) << colour << ours;
            QTest::addRow("a font, we write %s", qPrintable(ours)) << font << ours;
            QTest::addRow("a text in Latin-1, we write %s", qPrintable(ours))
                << QVariant(QStringLiteral("café")) << ours;
            QTest::addRow("a rectangle, we write %s", qPrintable(ours)) << QVariant(QRect(1, 2, 3, 4)) << ours;
            QTest::addRow("a map, we write %s", qPrintable(ours))
                << QVariant(QVariantMap { { "a", 1 }, { "b", QStringLiteral("x") } }) << ours;
        }
    }
    void valuesOfOtherProgramsAreKept()
    {
        QFETCH(QVariant, theirs);
        QFETCH(QString, ours);
        QTemporaryDir dir;
        const QString path = dir.filePath("shared.ini");
        {
            // Qt's settings as a program of Qt's writes them: Latin-1, no codec set.
            QSettings other(path, QSettings::IniFormat);
            other.setValue("Other/value", theirs);
            other.setValue("Other/count", 3);
        }
        const QByteArray before = readFile(path);
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        QVERIFY(ini.setValue(ours, QString::fromUtf8("前台")));
        const QByteArray after = readFile(path);
        QCOMPARE(lineOf(after, "value"), lineOf(before, "value"));
        QCOMPARE(lineOf(after, "count"), lineOf(before, "count"));
        QCOMPARE(ini.getValue(ours), QVariant(QString::fromUtf8("前台")));

        QSettings other(path, QSettings::IniFormat);
        QCOMPARE(other.value("Other/value"), theirs);
        QCOMPARE(other.value("Other/count").toInt(), 3);
    }

    // Another program changes the file after a read, at the same size and
    // with the same modification time: the next read sees the change, also
    // within the tick of the file clock in which the file was read.
    void changesOfOtherProgramsAreSeen_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("waitMs");
        enum { inPlace, inPlaceSameTime, renamed };
        QTest::newRow("in place, at once") << int(inPlace) << 0;
        QTest::newRow("in place with the old time, at once") << int(inPlaceSameTime) << 0;
        QTest::newRow("in place with the old time, later") << int(inPlaceSameTime) << 40;
        QTest::newRow("renamed over with the old time, later") << int(renamed) << 40;
    }
    void changesOfOtherProgramsAreSeen()
    {
        QFETCH(int, how);
        QFETCH(int, waitMs);
        QTemporaryDir dir;
        const QString path = dir.filePath("till.ini");
        QVERIFY(writeFile(path, "[S]\nk=aaa\n"));
        if (waitMs > 0)
            QTest::qWait(waitMs); // the file clock moves past the write
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        // Read twice, so that a copy kept from the first read answers the second.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(ini.getValue("S/k"), QVariant(QStringLiteral("aaa")));
            QCOMPARE(ini.childGroups(), QStringList { "S" });
        }
        if (waitMs > 0)
            QTest::qWait(waitMs);
        const QByteArray changed("[T]\nk=bbb\n");
        QVERIFY(how == 2 ? replaceByRename(path, changed) : rewriteInPlace(path, changed, how == 1));
        QCOMPARE(ini.getValue("T/k"), QVariant(QStringLiteral("bbb")));
        QCOMPARE(ini.getValue("S/k"), QVariant(QString()));
        QCOMPARE(ini.childGroups(), QStringList { "T" });
    }

    // Another program changes the file, at the same size and time, and has
    // ended; the script reads at once, without returning to the event loop
    // in between, and sees the change, round after round.
    void changesOfOtherProgramsAreSeenAtOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("in place") << int(Change::inPlace);
        QTest::newRow("renamed over") << int(Change::renamedOver);
        QTest::newRow("removed and made again") << int(Change::removedAndMadeAgain);
        QTest::newRow("through another name of the file") << int(Change::throughAnotherName);
        QTest::newRow("the name a link, pointed elsewhere") << int(Change::linkPointedElsewhere);
    }
    void changesOfOtherProgramsAreSeenAtOnce()
    {
        QFETCH(int, how);
        const Change change = Change(how);
        QTemporaryDir dir;
        const QString path = dir.filePath("till.ini");
        const QStringList values { "aaa", "bbb" };
        const auto content = [](const QString &value) { return "[S]\nk=" + value.toUtf8() + "\n"; };
        if (change == Change::linkPointedElsewhere) {
            for (const QString &value : values)
                QVERIFY(writeFile(dir.filePath(value + ".ini"), content(value)));
            QVERIFY(QFile::link(dir.filePath("aaa.ini"), path));
        } else {
            QVERIFY(writeFile(path, content(values.at(0))));
        }
        if (change == Change::throughAnotherName)
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".other").constData()) == 0);
        // The file clock moves past the writes, so that the file's stamp
        // alone would vouch for it.
        QTest::qWait(40);
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        for (int round = 1; round <= 60; ++round) {
            const QString value = values.at(round % 2);
            QCOMPARE(ini.getValue("S/k"), QVariant(values.at((round + 1) % 2)));
            QVERIFY(changeInAnotherProgram(change, path, content(value), dir.filePath(value + ".ini")));
            QCOMPARE(ini.getValue("S/k"), QVariant(value));
            QCOMPARE(ini.getValue("S/k"), QVariant(value));
        }
    }

    void createSettingSwitchesFiles()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("first.ini"), "[S]\nk=first\n"));
        IniConfig ini;
        QVERIFY(ini.createSetting(dir.filePath("first.ini")));
        QCOMPARE(ini.getValue("S/k"), QVariant(QStringLiteral("first")));
        QVERIFY(ini.createSetting(dir.filePath("second.ini")));
        QCOMPARE(ini.getValue("S/k"), QVariant(QString()));
        QVERIFY(ini.setValue("S/k", "second"));
        QCOMPARE(readFile(dir.filePath("first.ini")), QByteArray("[S]\nk=first\n"));
        QVERIFY(readFile(dir.filePath("second.ini")).contains("k=second"));
    }

    // A bare name lies in the program folder, whatever the current directory.
    void bareNameOpensInTheProgramFolder()
    {
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        QVERIFY(QDir(copy.folder()).mkdir("elsewhere"));
        QCOMPARE(copy.run("open", { "missing.ini" }, nullptr, copy.filePath("elsewhere")), 0);
        QVERIFY(QFileInfo::exists(copy.filePath("missing.ini")));
        QCOMPARE(QFileInfo(copy.filePath("missing.ini")).size(), 0);
        QVERIFY(QDir(copy.filePath("elsewhere")).isEmpty());

        QCOMPARE(copy.run("open", { "missing.ini", "S/k", "v" }, nullptr, copy.filePath("elsewhere")), 0);
        QCOMPARE(readFile(copy.filePath("missing.ini")), QByteArray("[S]\nk=v\n"));
    }
};

VESK_TEST_MAIN_WITH_SCENARIOS(TestIniConfig)
#include "tst_iniconfig.moc"
