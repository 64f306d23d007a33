// Members read from a package in any order, with the program going idle in
// between (which lets the package's reader go), come out whole. Archives
// made with any of 7-Zip's usual switches read the same, whether the engine's
// own reader takes them or leaves them to the general library, and a damaged
// member is refused rather than handed out.

#include "platform/archivebackend.h"
#include "platform/sevenzipreader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include "testfiles.h"

namespace {

const char package[] = VESK_FIXTURE_RAP_DIR "/rltest.rap";

// The member's bytes, or a text that names the step that failed.
QByteArray readMember(const QString &member, const QString &logPath, const QString &archive = package)
{
    quint64 size = 0;
    if (ArchiveBackend::extractFile({ "l", archive, member }, logPath, &size, nullptr, 0) != 0)
        return "<no size>";
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint64 count = 0;
    if (ArchiveBackend::extractFile({ "x", archive, member }, logPath, &count, bytes.data(), size) != 0)
        return "<not read>";
    bytes.resize(int(count));
    return bytes;
}

// Files of the kinds a package holds, under resource/t/ in folder.
QHash<QString, QByteArray> writeSources(const QString &folder)
{
    QByteArray script;
    for (int i = 0; i < 400; ++i)
        script += "var line" + QByteArray::number(i) + " = \"文字\" + " + QByteArray::number(i * 7) + ";\n";
    QByteArray noise(1536 * 1024, Qt::Uninitialized);
    QRandomGenerator random(28);
    for (char &c : noise)
        c = char(random.generate());
    const QHash<QString, QByteArray> files = { { "resource/t/a.js", script }, { "resource/t/empty.txt", QByteArray() },
        { "resource/t/中文名.txt", "内容\n" }, { "resource/t/noise.bin", noise },
        { "resource/t/sub/b.js", "quit();\n" } };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(folder + "/" + it.key(), it.value());
    QDir(folder).mkpath("resource/t/sub/none");
    return files;
}

bool pack(const QString &folder, const QString &archive, const QStringList &switches)
{
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(folder);
    sevenZip.start(VESK_SEVENZIP, QStringList { "a", "-t7z", "-bd", "-y" } + switches + QStringList { archive, "resource" });
    return sevenZip.waitForFinished(60000) && sevenZip.exitCode() == 0;
}

} // namespace

class TestArchiveBackend : public QObject
{
    Q_OBJECT
private slots:
    void membersReadAcrossIdleTimes()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("archive.log");
        QStringList names = { "empty.txt", "bom_only.txt", "bom_text.txt", "gbk.txt", "hello.js", "sub/cache.js",
            "sub/later.js", "sub/t1.js", "sub/t2.js", "utf8.txt" };
        // Forwards, backwards, and skipping about, idle after every other read.
        QStringList order = names;
        std::reverse(names.begin(), names.end());
        order += names;
        order += { "sub/t1.js", "gbk.txt", "utf8.txt", "hello.js" };
        for (int i = 0; i < order.size(); ++i) {
            const QString &name = order.at(i);
            QCOMPARE(readMember("resource/rltest/" + name, log), readFile(VESK_FIXTURE_DIR "/raps/rltest/" + name));
            if (i % 2)
                QCoreApplication::sendPostedEvents();
        }
    }

    void archivesOfEveryMaking_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<bool>("readDirectly");
        QTest::newRow("a folder per member, LZMA2") << QStringList { "-ms=off" } << true;
        QTest::newRow("a folder per member, LZMA") << QStringList { "-ms=off", "-m0=LZMA" } << true;
        QTest::newRow("stored") << QStringList { "-ms=off", "-mx=0" } << true;
        QTest::newRow("plain header") << QStringList { "-ms=off", "-mhc=off" } << true;
        QTest::newRow("solid") << QStringList { "-ms=on" } << false;
        QTest::newRow("PPMd") << QStringList { "-ms=off", "-m0=PPMd" } << false;
        QTest::newRow("BZip2") << QStringList { "-ms=off", "-m0=BZip2" } << false;
    }

    void archivesOfEveryMaking()
    {
        QFETCH(QStringList, switches);
        QFETCH(bool, readDirectly);
        QTemporaryDir dir;
        const QHash<QString, QByteArray> files = writeSources(dir.filePath("src"));
        const QString archive = dir.filePath("made.7z");
        QVERIFY(pack(dir.filePath("src"), archive, switches));

        QCOMPARE(bool(SevenZipReader::open(archive)), readDirectly);
        const QString log = dir.filePath("archive.log");
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(readMember(it.key(), log, archive) == it.value(), qPrintable(it.key()));
        QCOMPARE(readMember("resource/t/missing.js", log, archive), QByteArray("<no size>"));
        if (readDirectly) {
            const QVector<SevenZipReader::Member> members = SevenZipReader::open(archive)->members();
            const auto folder = std::find_if(members.cbegin(), members.cend(),
                [](const SevenZipReader::Member &m) { return m.name == "resource/t/sub/none"; });
            QVERIFY(folder != members.cend() && folder->isDirectory && folder->size == 0);
        }
    }

    // A flipped byte in a member's stored data fails its CRC; the other members still read.
    void damagedMemberIsRefused()
    {
        QTemporaryDir dir;
        const QHash<QString, QByteArray> files = writeSources(dir.filePath("src"));
        const QString archive = dir.filePath("damaged.7z");
        QVERIFY(pack(dir.filePath("src"), archive, { "-ms=off", "-mx=0" }));
        QByteArray bytes = readFile(archive);
        const int at = bytes.indexOf(files.value("resource/t/a.js").mid(100, 40));
        QVERIFY(at > 0);
        bytes[at] = bytes.at(at) ^ 0x20;
        QVERIFY(writeFile(archive, bytes));

        const QString log = dir.filePath("archive.log");
        QCOMPARE(readMember("resource/t/a.js", log, archive), QByteArray("<not read>"));
        QVERIFY2(readFile(log).contains("CRC mismatch"), readFile(log).constData());
        QCOMPARE(readMember("resource/t/sub/b.js", log, archive), QByteArray("quit();\n"));
    }
};

QTEST_GUILESS_MAIN(TestArchiveBackend)
#include "tst_archivebackend.moc"
