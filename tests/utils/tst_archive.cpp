/*
 * Exercises the FileUtils archive helpers zipFile, unzip and extractToMemory, which run the
 * external 7z program, against a tree built once in initTestCase inside a scratch folder below the
 * program folder. Every slot reads that shared tree and writes its own archives beside it.
 * AppLogTail collects the application log text written since it was made, which is how the tests
 * check what success and failure log. cleanupTestCase removes the scratch folder and only those
 * data files the run itself created.
 */
#include "utils/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "applogtail.h"
#include "testfiles.h"

// Works in a scratch folder inside the program folder, so that relative names
// resolve the way scripts use them.
class TestArchive : public QObject
{
    Q_OBJECT
private:
    // Made on the heap in initTestCase and deleted in cleanupTestCase, which removes the folder
    // with its contents.
    QTemporaryDir *scratch = nullptr;
    QString rel; // scratch folder relative to the program folder
    QString abs; // the same, absolute
    bool hadDataFolder = false;
    bool hadAppLog = false;

    // 13 bytes times 5000 lines, 65000 bytes, large enough to need more than one read.
    const QByteArray bigText = QByteArray("line of text\n").repeated(5000);

private slots:
    void initTestCase()
    {
        // Recorded before the run so cleanup removes the data folder and the application log only
        // when this run created them.
        hadDataFolder = QFileInfo::exists(FileUtils::appFilePath("data"));
        hadAppLog = QFileInfo::exists(FileUtils::appFilePath("data/vesk.elf"));
        scratch = new QTemporaryDir(FileUtils::getAppPath() + "/tst_archive_XXXXXX");
        QVERIFY(scratch->isValid());
        abs = scratch->path();
        // The scratch folder sits directly below the program folder, so its bare name is its path
        // relative to that folder.
        rel = QFileInfo(abs).fileName();

        QVERIFY(writeFile(abs + "/src/one.txt", "one"));
        QVERIFY(writeFile(abs + "/src/sub/two.txt", bigText));
        QVERIFY(writeFile(abs + "/src/empty.txt", QByteArray()));
        // Chinese characters, a space and double quotes test how names are passed to the archive
        // program.
        QVERIFY(writeFile(abs + QString::fromUtf8("/src/中文 \"quoted\" name.txt"), "cn"));
        QVERIFY(writeFile(abs + "/src/skip.log", "skip"));
    }

    void cleanupTestCase()
    {
        delete scratch;
        if (!hadAppLog)
            QFile::remove(FileUtils::appFilePath("data/vesk.elf"));
        QFile::remove(FileUtils::archiveLogPath());
        // rmdir succeeds only on an empty folder, so anything else left in data keeps it.
        if (!hadDataFolder)
            QDir().rmdir(FileUtils::appFilePath("data"));
    }

    void zipThenUnzipKeepsEveryFile()
    {
        // The archive keeps src as its top folder, so unpacking into out gives out/src.
        QVERIFY(FileUtils::zipFile(rel + "/all.7z", rel + "/src"));
        QVERIFY(FileUtils::unzip(rel + "/all.7z", rel + "/out"));
        QCOMPARE(readFile(abs + "/out/src/one.txt"), QByteArray("one"));
        QCOMPARE(readFile(abs + "/out/src/sub/two.txt"), bigText);
        QCOMPARE(readFile(abs + "/out/src/empty.txt"), QByteArray());
        QCOMPARE(readFile(abs + QString::fromUtf8("/out/src/中文 \"quoted\" name.txt")), QByteArray("cn"));
    }

    void zipAlsoWritesZipFormat()
    {
        QVERIFY(FileUtils::zipFile(abs + "/all.zip", abs + "/src"));
        // Given a .zip name the helper writes zip format, whose files begin with the bytes PK.
        QCOMPARE(readFile(abs + "/all.zip").left(2), QByteArray("PK"));
        QByteArray bytes;
        QVERIFY(FileUtils::extractToMemory(abs + "/all.zip", "src/sub/two.txt", bytes));
        QCOMPARE(bytes, bigText);
    }

    void zipLeavesOutTheExclusion()
    {
        // The third argument names a file to leave out; asking for it afterwards fails and logs
        // the same error as a missing member.
        QVERIFY(FileUtils::zipFile(rel + "/excl.7z", rel + "/src", rel + "/src/skip.log"));
        QByteArray bytes;
        AppLogTail log;
        QVERIFY(FileUtils::extractToMemory(rel + "/excl.7z", "src/one.txt", bytes));
        QVERIFY(!FileUtils::extractToMemory(rel + "/excl.7z", "src/skip.log", bytes));
        QVERIFY(log.newText().contains(QString::fromUtf8("取解压字节数出错")));
    }

    void unzipOneMember_data()
    {
        QTest::addColumn<QString>("outputDir");
        QTest::addColumn<QString>("expectedDir");
        QTest::newRow("plain") << "one"
                               << "one";
        // The doubled slash stood for a single separator.
        QTest::newRow("doubled slash") << "a//b"
                                       << "a/b";
    }
    void unzipOneMember()
    {
        QFETCH(QString, outputDir);
        QFETCH(QString, expectedDir);
        QVERIFY(FileUtils::zipFile(rel + "/member.7z", rel + "/src"));
        // Only the named member is unpacked, below the output folder with its path inside the
        // archive.
        QVERIFY(FileUtils::unzip(rel + "/member.7z", "src/sub/two.txt", rel + "/" + outputDir));
        QCOMPARE(readFile(abs + "/" + expectedDir + "/src/sub/two.txt"), bigText);
        QVERIFY(!QFileInfo::exists(abs + "/" + expectedDir + "/src/one.txt"));
    }

    // Every name is one argument after the switches: a member name or a file
    // name that looks like a switch must not become one.
    void namesNeverBecomeSwitches()
    {
        QVERIFY(FileUtils::zipFile(rel + "/sw.7z", rel + "/src"));
        const QString evil = abs + "/evil";
        // Taken as switches, -o would set the output folder to evil and -sdel would delete files
        // after the operation; the checks show neither took effect.
        FileUtils::unzip(rel + "/sw.7z", "-o" + evil, rel + "/sw-out");
        QVERIFY(!QFileInfo::exists(evil));
        FileUtils::unzip(rel + "/sw.7z", "-sdel", rel + "/sw-out");
        QVERIFY(QFileInfo::exists(abs + "/sw.7z"));

        // A source file named like a switch must be archived, kept in place, and readable back
        // under its own name.
        QVERIFY(writeFile(abs + "/-sdel", "dash"));
        QVERIFY(FileUtils::zipFile(rel + "/dash.7z", rel + "/-sdel"));
        QVERIFY(QFileInfo::exists(abs + "/-sdel"));
        QByteArray bytes;
        QVERIFY(FileUtils::extractToMemory(rel + "/dash.7z", "-sdel", bytes));
        QCOMPARE(bytes, QByteArray("dash"));
    }

    void extractToMemoryReadsMembers_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("small") << "src/one.txt" << QByteArray("one");
        QTest::newRow("larger than one read") << "src/sub/two.txt" << bigText;
        QTest::newRow("zero bytes") << "src/empty.txt" << QByteArray();
        QTest::newRow("chinese name") << QString::fromUtf8("src/中文 \"quoted\" name.txt") << QByteArray("cn");
    }
    void extractToMemoryReadsMembers()
    {
        QFETCH(QString, member);
        QFETCH(QByteArray, expected);
        // Made the way packages are: non-solid, so one member reads alone.
        const QString archive = abs + "/nonsolid.7z";
        // Built once and reused by the later data rows.
        if (!QFileInfo::exists(archive)) {
            QProcess p;
            p.setWorkingDirectory(abs);
            p.start(VESK_SEVENZIP, { "a", "-t7z", "-ms=off", "-bd", "-y", archive, "src" });
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
        }
        AppLogTail log;
        // Prefilled, so the zero-byte row shows the result replaces the buffer's old content.
        QByteArray bytes("stale");
        QVERIFY(FileUtils::extractToMemory(archive, member, bytes));
        QCOMPARE(bytes, expected);
        // A successful read logs nothing.
        QCOMPARE(log.newText(), QString());
    }

    // Members are read in any order, each more than once, and a package that
    // was replaced is read afresh.
    void readsMembersInAnyOrderAndSeesReplacedArchives()
    {
        // Rebuilds many/ with 60 files, file i holding tag and i repeated i + 1 times, e.g. tag
        // old and i = 2 give old2old2old2, so each file differs in content and size.
        const auto pack = [this](const QString &tag) {
            QDir(abs + "/many").removeRecursively();
            for (int i = 0; i < 60; ++i) {
                if (!writeFile(
                        abs + QString("/many/m%1.txt").arg(i), (tag + QString::number(i)).toUtf8().repeated(i + 1)))
                    return false;
            }
            QFile::remove(abs + "/many.7z");
            QProcess p;
            p.setWorkingDirectory(abs);
            p.start(VESK_SEVENZIP, { "a", "-t7z", "-ms=off", "-bd", "-y", abs + "/many.7z", "many" });
            return p.waitForFinished(60000) && p.exitCode() == 0;
        };
        QVERIFY(pack("old"));
        const QString archive = rel + "/many.7z";
        for (const QString &tag : { QString("old"), QString("new") }) {
            // The replacement carries the tag newer, so bytes kept from the old archive would fail
            // the comparison.
            if (tag == "new")
                QVERIFY(pack(tag + "er"));
            for (int round = 0; round < 2; ++round) {
                for (int k = 0; k < 60; ++k) {
                    // 37 shares no factor with 60, so k = 0..59 visits each member once per round
                    // in scrambled order: round 0 reads 0, 37, 14, 51 and so on, round 1 starts at
                    // 11.
                    const int i = (k * 37 + round * 11) % 60;
                    QByteArray bytes;
                    QVERIFY(FileUtils::extractToMemory(archive, QString("many/m%1.txt").arg(i), bytes));
                    const QString expectedTag = tag == "new" ? "newer" : "old";
                    QCOMPARE(bytes, (expectedTag + QString::number(i)).toUtf8().repeated(i + 1));
                }
            }
        }
    }

    void failuresAreLogged_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        // The message must show the relative name resolved against the program folder.
        const QString missing = FileUtils::getAppPath() + "/no-such-archive.7z";
        // The numbers are the archive program's return codes as the helper logs them.
        QTest::newRow("unzip missing archive") << "unzip" << QString::fromUtf8("压缩解压缩出错，返回值 2，日志：\n");
        QTest::newRow("zip missing source") << "zip" << QString::fromUtf8("压缩解压缩出错，返回值 1，日志：\n");
        QTest::newRow("read from missing archive")
            << "memory missing archive" << QString::fromUtf8("压缩文件不存在：") + missing;
        QTest::newRow("read missing member")
            << "memory missing member" << QString::fromUtf8("取解压字节数出错，返回值 3、返回字节数 0，日志：\n");
        QTest::newRow("read from a file that is no archive")
            << "memory not an archive" << QString::fromUtf8("取解压字节数出错，返回值 2、返回字节数 0，日志：\n");
    }
    void failuresAreLogged()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QVERIFY(FileUtils::zipFile(rel + "/ok.7z", rel + "/src"));
        AppLogTail log;
        QByteArray bytes;
        if (operation == "unzip")
            QVERIFY(!FileUtils::unzip("no-such-archive.7z", rel + "/never"));
        else if (operation == "zip")
            QVERIFY(!FileUtils::zipFile(rel + "/never.7z", rel + "/no-such-source"));
        else if (operation == "memory missing archive")
            QVERIFY(!FileUtils::extractToMemory("no-such-archive.7z", "x", bytes));
        else if (operation == "memory missing member")
            QVERIFY(!FileUtils::extractToMemory(rel + "/ok.7z", "src/nothing.txt", bytes));
        else if (operation == "memory not an archive")
            QVERIFY(!FileUtils::extractToMemory(rel + "/src/one.txt", "x", bytes));
        const QString text = log.newText();
        // The line must carry the ERROR level and the message; every case but the missing archive,
        // whose message ends with the path, must be followed by more than five characters of the
        // program's report.
        QVERIFY2(text.contains(" ERROR") && text.contains(message), qPrintable(text));
        // The archive program's own report follows the message.
        QVERIFY2(
            operation.startsWith("memory missing archive") || text.size() > text.indexOf(message) + message.size() + 5,
            qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
