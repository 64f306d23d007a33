/*
 * Tests FileOperate, which copies a finished download over an installation, deletes update folders
 * and appends files to an executable. Each test uses throwaway folders. An Installation makes its
 * temporary folder the working directory, so the update log lands in data/updateLog.elf inside it.
 * Tests write old files at the root and new ones under data/update/P/2.0, call FileOperate, and
 * then compare filesBelow snapshots, update log lines and signal counts. Together they cover the
 * skip list, hidden files and file modes, the per-file log lines, rollback when a file cannot be
 * replaced, how far deleteFolder climbs, and the layout packageExe appends.
 */
#include "testfiles.h"
#include "update/applytransaction.h"
#include "update/fileoperate.h"

#include <QDataStream>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An installation with a finished download of version 2.0 of product P,
// made the current directory, since the update log lives beside it.
struct Installation
{
    // The working directory is switched before anything is written, because every FileOperate call
    // in a test logs into this folder and updateLog reads the log back from here. The version
    // folder is made up front, so copyFolder always has a source, even an empty one.
    Installation()
    {
        QDir::setCurrent(dir.path());
        QDir().mkpath(version());
    }
    QString root() const { return dir.path(); }
    // Holds the download being applied. inVersion puts files here and at puts them at the root, so
    // the same relative name on both sides is a file the update replaces.
    QString version() const { return dir.path() + QLatin1String("/data/update/P/2.0"); }
    QString at(const QString &name) const { return root() + QLatin1Char('/') + name; }
    QString inVersion(const QString &name) const { return version() + QLatin1Char('/') + name; }
    QString updateLog() const { return QString::fromUtf8(readFile(at(QStringLiteral("data/updateLog.elf")))); }

    // Owns the whole tree, which is removed with the Installation, so each test starts from an
    // empty installation.
    QTemporaryDir dir;
};

// Every file below folder (hidden ones too) with its bytes, the update's
// own bookkeeping left out.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and System are needed so dot files such as .profile and .hidden get into the
    // snapshot. Only files are listed, so an empty folder left behind never shows up as a
    // difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // Skipping data/ keeps the download, the log and the journal out of the comparison, since
        // those change while the installation itself must not. For example,
        // data/update/P/2.0/a.txt is left out and sub/c.txt is kept.
        if (!relative.startsWith(QLatin1String("data/")))
            files.insert(relative, readFile(path));
    }
    return files;
}

// Reads one 32-bit integer in the stream's byte order. The value starts at 0, so a stream that has
// run out yields 0 and fails the comparison that follows.
qint32 readInt(QDataStream &stream)
{
    qint32 value = 0;
    stream >> value;
    return value;
}

} // namespace

class TestFileOperate : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the bytes installed at vesk.cfg and sub/vesk.cfg, the name put on the skip
    // list, and the bytes expected afterwards. A listed name keeps its installed copy only when
    // that copy exists and is non-empty. The last row shows the match is case sensitive: VESK.CFG
    // does not protect vesk.cfg.
    void skipListKeepsOnlyNonEmptyExistingNames_data()
    {
        QTest::addColumn<QByteArray>("installed"); // "<none>": no file
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("non-empty kept") << QByteArray("mine") << "vesk.cfg" << QByteArray("mine");
        QTest::newRow("empty replaced") << QByteArray() << "vesk.cfg" << QByteArray("new");
        QTest::newRow("missing copied") << QByteArray("<none>") << "vesk.cfg" << QByteArray("new");
        QTest::newRow("name compared with case") << QByteArray("mine") << "VESK.CFG" << QByteArray("new");
    }
    void skipListKeepsOnlyNonEmptyExistingNames()
    {
        QFETCH(QByteArray, installed);
        QFETCH(QString, listed);
        QFETCH(QByteArray, expected);
        Installation inst;
        QVERIFY(writeFile(inst.inVersion("vesk.cfg"), "new"));
        QVERIFY(writeFile(inst.inVersion("sub/vesk.cfg"), "new"));
        if (installed != "<none>") {
            QVERIFY(writeFile(inst.at("vesk.cfg"), installed));
            QVERIFY(writeFile(inst.at("sub/vesk.cfg"), installed));
        }
        FileOperate operate;
        QSignalSpy handled(&operate, &FileOperate::FileCopyStart);
        // An empty name sits on the skip list beside the listed one. The last row, where mine is
        // still replaced, shows that the empty entry protects no file.
        QVERIFY(operate.copyFolder(QDir(inst.version()), QDir(inst.root()), true, { QString(), listed }));
        // The rule holds at any depth, and every file is reported once, kept or not.
        QCOMPARE(readFile(inst.at("vesk.cfg")), expected);
        QCOMPARE(readFile(inst.at("sub/vesk.cfg")), expected);
        QCOMPARE(handled.count(), 2);
    }

    void hiddenFilesAreCountedAndApplied()
    {
        Installation inst;
        QVERIFY(writeFile(inst.inVersion(".profile"), "dot"));
        QVERIFY(writeFile(inst.inVersion(".config/app.ini"), "ini"));
        QVERIFY(writeFile(inst.inVersion("plain.txt"), "plain"));
        // countFiles keeps its count in a static counter, so the counter is reset first. The
        // result 3 counts .profile, .config/app.ini and plain.txt, which means files inside hidden
        // folders are counted too.
        FileOperate::resetFileCount();
        QCOMPARE(FileOperate::countFiles(QFileInfo(inst.version())), 3);
        FileOperate operate;
        QVERIFY(operate.copyFolder(QDir(inst.version()), QDir(inst.root()), false, {}));
        QCOMPARE(readFile(inst.at(".profile")), QByteArray("dot"));
        QCOMPARE(readFile(inst.at(".config/app.ini")), QByteArray("ini"));
        // Applied files keep their mode: an engine that was executable stays so.
        QVERIFY(writeFile(inst.inVersion("tool"), "#!/bin/sh\n"));
        // The source gets the owner's execute bit. The second copyFolder runs over files already
        // in place, so it also shows that applying again succeeds.
        QFile::setPermissions(inst.inVersion("tool"), QFile::permissions(inst.inVersion("tool")) | QFile::ExeOwner);
        QVERIFY(operate.copyFolder(QDir(inst.version()), QDir(inst.root()), false, {}));
        QVERIFY(QFileInfo(inst.at("tool")).isExecutable());
    }

    void replacedFilesLogTheirRemovalNewFilesDoNot()
    {
        Installation inst;
        QVERIFY(writeFile(inst.at("a.txt"), "old a"));
        QVERIFY(writeFile(inst.at("sub/c.txt"), "old c"));
        QVERIFY(writeFile(inst.inVersion("a.txt"), "new a"));
        QVERIFY(writeFile(inst.inVersion("b.txt"), "new b"));
        QVERIFY(writeFile(inst.inVersion("sub/c.txt"), "new c"));
        FileOperate operate;
        QVERIFY(operate.copyFolder(QDir(inst.version()), QDir(inst.root()), false, {}));
        // With nothing in the way, each replaced file is removed on the first attempt and logged
        // with attempt 1 and status 1. b.txt had no old copy, so it has no removal line, and no
        // line may mention a second attempt.
        const QString log = inst.updateLog();
        for (const char *replaced : { "a.txt", "sub/c.txt" })
            QVERIFY2(log.contains(QString::fromUtf8("第1次，删除旧文件:%1  状态:1\n").arg(inst.at(replaced))),
                qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8("删除旧文件:%1").arg(inst.at("b.txt"))));
        QVERIFY(!log.contains(QString::fromUtf8("第2次")));
    }

    void rollbackPastAnImmutableFileLeavesNoBackupBehind()
    {
        Installation inst;
        QVERIFY(writeFile(inst.at("a.txt"), "old a"));
        QVERIFY(writeFile(inst.at("locked.txt"), "old locked"));
        QVERIFY(writeFile(inst.inVersion("a.txt"), "new a"));
        QVERIFY(writeFile(inst.inVersion("locked.txt"), "new locked"));
        const QString locked = inst.at("locked.txt");
        QProcess chattr;
        // chattr +i makes locked.txt impossible to replace, even for its owner. Where the flag
        // cannot be set, the test is skipped rather than failed.
        chattr.start(QStringLiteral("chattr"), { QStringLiteral("+i"), locked });
        if (!chattr.waitForFinished(10000) || chattr.exitCode() != 0)
            QSKIP("the file system here keeps no immutable flag (or this user may not set it)");
        const auto before = filesBelow(inst.root());

        FileOperate operate;
        const bool applied = operate.copyFolder(QDir(inst.version()), QDir(inst.root()), false, {});
        // The flag is cleared before any check, so a failing QVERIFY cannot leave an undeletable
        // file in the temporary folder.
        QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), locked });
        QVERIFY(!applied);
        // The immutable file never changed: its backup is no copy worth keeping.
        QCOMPARE(filesBelow(inst.root()), before);
        // The log must show that a restore was started and must not show that restoring failed.
        const QString log = inst.updateLog();
        QVERIFY2(log.contains(QString::fromUtf8("更新失败，恢复原有文件")), qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8("无法恢复原有文件")));
    }

    void fileThatCannotBeReplacedLeavesTheInstallationAsItWas()
    {
        Installation inst;
        QVERIFY(writeFile(inst.at("a.txt"), "old a"));
        QVERIFY(writeFile(inst.at("z.txt"), "old z"));
        // A folder where the update brings a file: nothing can put a file there.
        QVERIFY(writeFile(inst.at("m.txt/inside"), "in the way"));
        const auto before = filesBelow(inst.root());
        QVERIFY(writeFile(inst.inVersion("a.txt"), "new a"));
        QVERIFY(writeFile(inst.inVersion("b.txt"), "new b"));
        QVERIFY(writeFile(inst.inVersion("m.txt"), "new m"));
        QVERIFY(writeFile(inst.inVersion("z.txt"), "new z"));

        FileOperate operate;
        QVERIFY(!operate.copyFolder(QDir(inst.version()), QDir(inst.root()), false, {}));

        // Comparing the keys first gives a short message when b.txt is left behind or a file is
        // missing. The full map then also checks every file's bytes.
        QCOMPARE(filesBelow(inst.root()).keys(), before.keys() + QStringList());
        QCOMPARE(filesBelow(inst.root()), before);
        // The journal is gone after the rollback, so the next start finds nothing to settle.
        QVERIFY(!QFileInfo::exists(ApplyTransaction::journalPath(inst.root())));
        const QString log = inst.updateLog();
        const QString target = inst.at("m.txt");
        // Removing m.txt is tried 11 times, and each attempt is logged with status 0. The eleventh
        // line also says the limit was passed, and the copy onto m.txt is then logged as failed.
        for (int attempt = 1; attempt <= 11; ++attempt)
            QVERIFY2(log.contains(QString::fromUtf8("第%1次，删除旧文件:%2  状态:0").arg(attempt).arg(target)),
                qPrintable(log));
        QVERIFY(log.contains(
            QString::fromUtf8("第11次，删除旧文件:%1  状态:失败，超过限制次数。失败之后没有做处理").arg(target)));
        // a.txt was copied with status 1 before the failure, so the unchanged snapshot rests on
        // the rollback putting "old a" back.
        QVERIFY(log.contains(QString::fromUtf8("拷贝新文件:%1 到 %2 状态:0").arg(inst.inVersion("m.txt"), target)));
        QVERIFY(log.contains(
            QString::fromUtf8("拷贝新文件:%1 到 %2 状态:1").arg(inst.inVersion("a.txt"), inst.at("a.txt"))));
    }

    void deleteFolderStaysInsideTheUpdateFolder_data()
    {
        // The installation sits either directly in the temporary folder or below a folder named
        // data. In the second row the path holds data twice, and the climb must still stop at the
        // installation's own data folder.
        QTest::addColumn<QString>("installation"); // below the temporary folder
        QTest::newRow("plain") << "shop";
        QTest::newRow("under a data folder") << "data/shop";
    }
    void deleteFolderStaysInsideTheUpdateFolder()
    {
        QFETCH(QString, installation);
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/') + installation;
        QVERIFY(writeFile(root + "/data/update/P/2.0/x.bin", "x"));
        QVERIFY(writeFile(root + "/data/update/P/2.0/.hidden", "h"));
        // The log goes elsewhere, so that nothing but the rule keeps the
        // emptied folders above the update folder.
        QDir::setCurrent(dir.path());
        // deleteFolder is static and takes a QFileInfo. The .hidden file below 2.0 shows that
        // hidden content does not keep a folder from being removed.
        FileOperate::deleteFolder(QFileInfo(root + "/data/update/P"));
        // The emptied update folder goes with its product; the data folder,
        // now empty, and everything above it stay.
        QVERIFY(!QFileInfo::exists(root + "/data/update/P"));
        QVERIFY(!QFileInfo::exists(root + "/data/update"));
        QVERIFY(QFileInfo::exists(root + "/data"));
        // Second case: deleting data/update itself while another product Q is inside it must still
        // leave data and the installation root in place.
        QVERIFY(writeFile(root + "/data/update/Q/1.0/y", "y"));
        FileOperate::deleteFolder(QFileInfo(root + "/data/update"));
        QVERIFY(QFileInfo(root + "/data").isDir());
        QVERIFY(QFileInfo(root).isDir());
    }

    // packageExe appends to the executable, in this order: the list as a big-endian 32-bit length
    // followed by its UTF-8 bytes, the story in the same way, the raw bytes of each listed file
    // that exists, and finally the executable's size before packaging.
    void packageExeAppendsTheListTheStoryTheFilesAndTheOldSize()
    {
        QTemporaryDir dir;
        const QString exe = dir.filePath("app.exe");
        QVERIFY(writeFile(exe, "MZ-program"));
        QVERIFY(writeFile(dir.filePath("one.bin"), "11111"));
        QVERIFY(writeFile(dir.filePath("two.bin"), "22"));
        const QString list = QStringLiteral("<Items><Item><FullPath>%1</FullPath></Item>"
                                            "<Item><FullPath>%2</FullPath></Item>"
                                            "<Item><FullPath>%3</FullPath></Item></Items>")
                                 .arg(dir.filePath("one.bin"), dir.filePath("missing.bin"), dir.filePath("two.bin"));
        FileOperate operate;
        QSignalSpy steps(&operate, &FileOperate::FilePackageStart);
        QVERIFY(operate.packageExe(exe, list, QStringLiteral("故事")));

        QByteArray bytes = readFile(exe);
        QVERIFY(bytes.startsWith("MZ-program"));
        // mid(10) skips the 10 bytes of "MZ-program", so the stream starts at the appended block.
        QDataStream in(bytes.mid(10));
        in.setByteOrder(QDataStream::BigEndian);
        const QByteArray listBytes = list.toUtf8();
        QCOMPARE(readInt(in), qint32(listBytes.size()));
        QByteArray chunk(listBytes.size(), 0);
        in.readRawData(chunk.data(), chunk.size());
        QCOMPARE(chunk, listBytes);
        const QByteArray story = QStringLiteral("故事").toUtf8();
        QCOMPARE(readInt(in), qint32(story.size()));
        chunk.resize(story.size());
        in.readRawData(chunk.data(), chunk.size());
        QCOMPARE(chunk, story);
        chunk.resize(7);
        in.readRawData(chunk.data(), chunk.size());
        // These are one.bin then two.bin in list order, 5 + 2 bytes with no length of their own.
        // missing.bin adds nothing.
        QCOMPARE(chunk, QByteArray("1111122"));
        // The trailing integer is 10, the length of "MZ-program" before anything was appended.
        QCOMPARE(readInt(in), qint32(10));
        QVERIFY(in.atEnd());
        // The missing item is skipped without a step of its own.
        QCOMPARE(steps.count(), 2);
        // Each FilePackageStart step reports the packed file's index in the list and the list's
        // size. Here that is index 0 and index 2 of 3, because index 1 is the missing file.
        QCOMPARE(steps.at(0).at(0).toInt(), 0);
        QCOMPARE(steps.at(1).at(0).toInt(), 2);
        QCOMPARE(steps.at(1).at(1).toInt(), 3);
        // An executable that does not exist makes packageExe return false.
        QVERIFY(!operate.packageExe(dir.filePath("nothing.exe"), list, QString()));
    }
};

QTEST_MAIN(TestFileOperate)
#include "tst_fileoperate.moc"
