/*
 * Tests ResourceLoader end to end. It checks how a name maps to a key and to a .rap package in the
 * program folder, reading package members with logged errors, the cache, decoding text by
 * byte-order mark or locale codec, writing to files, images and loads from many threads.
 * initTestCase copies fixture packages into the program folder, and cleanupTestCase removes them
 * while keeping any log file or data folder that was there before. Cases that set
 * System/ServerAddress in vesk.cfg run only in a copy of this binary, in a temporary folder,
 * against a LocalHttpServer. Engine cases start a separate VeskProgram and read its log.
 */
#include "core/resourceloader.h"

#include "core/sysconfig.h"
#include "net/decodingclient.h"
#include "utils/fileutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

#include "applogtail.h"
#include "compressedanswers.h"
#include "localhttpserver.h"
#include "testfiles.h"
#include "veskprogram.h"

namespace {

// Only whether this variable is set matters; its value is never read. The parent sets it for the
// copy it starts.
const char isolatedVariable[] = "VESK_TST_OWN_PROGRAM_FOLDER";

// The server tests change vesk.cfg; they run in a copy of this program in a
// folder of its own so that no other suite sees the setting.
bool inOwnProgramFolder()
{
    return qEnvironmentVariableIsSet(isolatedVariable);
}

QString appFile(const QString &name)
{
    // The name is joined with "/" as it stands, so it may hold subfolders or "..":
    // "../rltest_outside.png" is the file beside the program folder.
    return FileUtils::getAppPath() + "/" + name;
}

// A start script whose first line and last lines leave a mark in the log,
// with lines of comment between them that compress to about half: a stream
// cut in half decodes to a script that runs its first line alone.
QByteArray markedScript()
{
    // The compressed-script case checks for the absence of this first mark to show that no part of
    // a broken stream ran.
    QByteArray script = "LogUtils.info('G:first');\n";
    // The fixed seed makes every call return the same bytes, so the engine's saved copy can be
    // compared with a fresh call. The update wraps modulo 2^32 as quint32 arithmetic.
    quint32 x = 2024;
    // 400 lines of eight numbers; x >> 4 keeps at most 28 bits, so each number has up to 7 hex
    // digits.
    for (int line = 0; line < 400; ++line) {
        script += "//";
        for (int i = 0; i < 8; ++i) {
            x = x * 1103515245u + 12345u;
            script += ' ' + QByteArray::number(x >> 4, 16);
        }
        script += '\n';
    }
    // The trailing quit, 20 ms after start, lets the engine exit with code 0, which the whole case
    // waits for.
    return script + "LogUtils.info('G:last');\nsetTimeout(null, function () { quit(); }, 20);\n";
}

} // namespace

class TestResourceLoader : public QObject
{
    Q_OBJECT
private:
    // These three flags are set before the suite writes anything, so cleanupTestCase removes only
    // the log files and data folder this run created.
    bool hadDataFolder = false;
    bool hadAppLog = false;
    bool hadArchiveLog = false;

private slots:
    void initTestCase()
    {
        // The copy runs only the server cases, which read no packages, and its folder is a
        // temporary one the parent removes.
        if (inOwnProgramFolder())
            return;
        hadDataFolder = QFileInfo::exists(appFile("data"));
        hadAppLog = QFileInfo::exists(appFile("data/vesk.elf"));
        hadArchiveLog = QFileInfo::exists(FileUtils::archiveLogPath());
        // The package cases expect loads to come from .rap files; a server address left in
        // vesk.cfg would send them elsewhere, so the suite stops here.
        QVERIFY2(SysConfig::getString("System/ServerAddress").isEmpty(),
            "the suite reads packages; the program folder's vesk.cfg names a server");
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(appFile("rltest.rap"));
        QVERIFY(QFile::copy(VESK_FIXTURE_RAP_DIR "/rltest.rap", appFile("rltest.rap")));
        // 45 KB that unpack to 300 MB.
        QFile::remove(appFile("bomb.rap"));
        QVERIFY(QFile::copy(VESK_FIXTURE_DIR "/bomb.rap", appFile("bomb.rap")));
    }

    void cleanupTestCase()
    {
        if (inOwnProgramFolder())
            return;
        QFile::remove(appFile("rltest.rap"));
        // Left behind only if the cache case stopped between its two renames.
        QFile::remove(appFile("rltest.rap.away"));
        QFile::remove(appFile("bomb.rap"));
        QFile::remove(appFile("resource.rap"));
        // rmdir removes "resource" only when it is empty, so a resource folder with other content
        // survives.
        QDir(appFile("resource/rltest_img")).removeRecursively();
        QDir().rmdir(appFile("resource"));
        QFile::remove(appFile("../rltest_outside.png"));
        if (!hadAppLog)
            QFile::remove(appFile("data/vesk.elf"));
        if (!hadArchiveLog)
            QFile::remove(FileUtils::archiveLogPath());
        if (!hadDataFolder)
            QDir().rmdir(appFile("data"));
    }

    void keyAndPackage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("package");
        // The rows fix the rules. A name whose first eight characters are "resource" is its own
        // key; any other name gets "resource/" in front, case-sensitively. The package is the part
        // of the name as passed before its first '/', or before its first '\' when there is no
        // '/', plus ".rap". So "resource/lib/a.js" maps to resource.rap.
        QTest::newRow("folder") << "lib/vesk.core.js"
                                << "resource/lib/vesk.core.js"
                                << "lib.rap";
        QTest::newRow("already a key") << "resource/lib/a.js"
                                       << "resource/lib/a.js"
                                       << "resource.rap";
        QTest::newRow("prefix is case-sensitive") << "Resource/a.js"
                                                  << "resource/Resource/a.js"
                                                  << "Resource.rap";
        QTest::newRow("first eight characters") << "resources/a.js"
                                                << "resources/a.js"
                                                << "resources.rap";
        QTest::newRow("backslash only") << "lib\\a.js"
                                        << "resource/lib\\a.js"
                                        << "lib.rap";
        QTest::newRow("slash wins over backslash") << "a\\b/c.js"
                                                   << "resource/a\\b/c.js"
                                                   << "a\\b.rap";
        QTest::newRow("deeper folders") << "nimbo/loginAction/loginAction.js"
                                        << "resource/nimbo/loginAction/loginAction.js"
                                        << "nimbo.rap";
    }
    void keyAndPackage()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, package);
        QCOMPARE(ResourceLoader::resourceKey(name), key);
        QCOMPARE(ResourceLoader::packageName(name), package);
    }

    void loadResource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("logged");
        // An empty "logged" means no ERROR line may appear. Otherwise the text must appear in the
        // log written during the load.
        QTest::newRow("member of its package") << "rltest/hello.js" << QByteArray("var hello = 1;\n") << "";
        QTest::newRow("zero-byte member is empty, not an error") << "rltest/empty.txt" << QByteArray() << "";
        // The package is found; the member name keeps its backslash.
        QTest::newRow("backslash path") << "rltest\\hello.js" << QByteArray()
                                        << QString::fromUtf8("取解压字节数出错，返回值 3、返回字节数 0");
        QTest::newRow("missing package") << "nopackage/x.js" << QByteArray()
                                         << QString::fromUtf8("压缩文件不存在：") + appFile("nopackage.rap");
        QTest::newRow("missing member") << "rltest/nothing.js" << QByteArray()
                                        << QString::fromUtf8("取解压字节数出错，返回值 3、返回字节数 0");
        // The bomb member fails at the size query with a return value of its own, before any bytes
        // are unpacked.
        QTest::newRow("member unpacking beyond the limit")
            << "bomb/big.js" << QByteArray() << QString::fromUtf8("取解压字节数出错，返回值 5");
        QTest::newRow("climbing out is refused") << "rltest/../rltest/hello.js" << QByteArray() << "";
        QTest::newRow("no folder part reads no package") << "hello.js" << QByteArray() << "";
    }
    void loadResource()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        QFETCH(QString, logged);
        // Made before the load, so newText holds only lines this row wrote.
        AppLogTail log;
        QCOMPARE(ResourceLoader::loadResource(name), expected);
        // resourceExists must agree with loadResource on every row: it is true exactly when bytes
        // came back, so the zero-byte member counts as absent.
        QCOMPARE(ResourceLoader::resourceExists(name), !expected.isEmpty());
        const QString text = log.newText();
        if (logged.isEmpty())
            QVERIFY2(!text.contains(" ERROR"), qPrintable(text));
        else
            QVERIFY2(text.contains(logged), qPrintable(text));
    }

    void cacheAnswersWithoutPackageAndLatePackagesAreFound()
    {
        const QByteArray first = ResourceLoader::loadResource("rltest/sub/cache.js");
        QCOMPARE(first, QByteArray("cached once\n"));
        // With the package moved away, only the cache can answer.
        QVERIFY(QFile::rename(appFile("rltest.rap"), appFile("rltest.rap.away")));

        QCOMPARE(ResourceLoader::loadResource("rltest/sub/cache.js"), first);
        // The "resource/" spelling has the same key, so it hits the same cache entry.
        QCOMPARE(ResourceLoader::loadResource("resource/rltest/sub/cache.js"), first);
        // Never loaded before, so nothing answers it; this shows the earlier answers came from the
        // cache.
        QCOMPARE(ResourceLoader::loadResource("rltest/sub/later.js"), QByteArray());

        QVERIFY(QFile::rename(appFile("rltest.rap.away"), appFile("rltest.rap")));
        // The earlier miss was not remembered: the restored package is read at once.
        QCOMPARE(ResourceLoader::loadResource("rltest/sub/later.js"), QByteArray("arrives later\n"));
    }

    // A path without a folder shares its key with "resource/<path>": it sees
    // what that path loaded, and asking for it first must not hide it.
    void pathWithoutFolderSeesOnlyTheCache()
    {
        // The archive is built from a stage folder so its member is named "resource/solo.js". The
        // 7-Zip options turn solid mode and progress output off and answer yes to prompts.
        QTemporaryDir stage;
        QVERIFY(writeFile(stage.path() + "/resource/solo.js", "solo"));
        QProcess p;
        p.setWorkingDirectory(stage.path());
        p.start(VESK_SEVENZIP, { "a", "-t7z", "-ms=off", "-bd", "-y", appFile("resource.rap"), "resource" });
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        // No folder part means no package is read, and nothing is cached under its key yet.
        QCOMPARE(ResourceLoader::loadResource("solo.js"), QByteArray());
        // Reads resource.rap, whose package name is "resource", and caches the key
        // "resource/solo.js".
        QCOMPARE(ResourceLoader::loadResource("resource/solo.js"), QByteArray("solo"));
        // The same key is now in the cache, so the folderless name sees it.
        QCOMPARE(ResourceLoader::loadResource("solo.js"), QByteArray("solo"));
    }

    // A script an editor on a Chinese desktop saved in GBK runs with its
    // texts intact, short as they are.
    void gbkScriptKeepsItsTexts()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        // The script's bytes are GBK, not UTF-8; the loader must decode them to the same two
        // characters the log check looks for.
        const QByteArray script = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral(
            "var s = \"石头\";\nLogUtils.info(\"T:\" + s);\nsetTimeout(null, function () { quit(); }, 20);\n"));
        QVERIFY(program.addPackage(QStringLiteral("gbkapp"), { { QStringLiteral("main.js"), script } }));
        program.writeConfig({ { "System/HomePage", "gbkapp/main.js" } });
        // Made before the run, as the program's log file sits under data/.
        QVERIFY(QDir().mkpath(program.path("data")));
        const VeskRun run = program.run({ QStringLiteral("gbkapp/main.js") });
        QVERIFY(run.finished);
        QVERIFY2(program.log().contains(QStringLiteral("T:石头")), qPrintable(program.log()));
    }

    void readResourceText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("localeCodec");
        QTest::addColumn<QString>("expected");
        // Rows: a lone byte-order mark is kept as the character U+FEFF; a mark before text is
        // dropped and decides the encoding even under a GBK locale; without a mark the locale
        // codec decides; a missing resource gives a null string.
        QTest::newRow("mark alone stays") << "rltest/bom_only.txt" << QByteArray("UTF-8") << QString(QChar(0xFEFF));
        QTest::newRow("mark before text dropped")
            << "rltest/bom_text.txt" << QByteArray("UTF-8") << QString::fromUtf8("中文 ok");
        QTest::newRow("mark wins over locale")
            << "rltest/bom_text.txt" << QByteArray("GBK") << QString::fromUtf8("中文 ok");
        QTest::newRow("locale UTF-8") << "rltest/utf8.txt" << QByteArray("UTF-8") << QString::fromUtf8("中文 ok");
        QTest::newRow("locale GBK") << "rltest/gbk.txt" << QByteArray("GBK") << QString::fromUtf8("中文 ok");
        QTest::newRow("missing") << "rltest/none.txt" << QByteArray("UTF-8") << QString();
    }
    void readResourceText()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, localeCodec);
        QFETCH(QString, expected);
        // The locale codec is process-wide. It is restored before QCOMPARE because a failed
        // compare returns at once and would leave the codec changed for later rows and cases.
        QTextCodec *saved = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(localeCodec));
        const QString text = ResourceLoader::readResourceText(name);
        QTextCodec::setCodecForLocale(saved);
        QCOMPARE(text, expected);
    }

    void writeResourceToFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("written") << "rltest/hello.js"
                                 << "out.js" << true << QByteArray("var hello = 1;\n");
        // A false result leaves out.js holding "old": empty and missing resources do not truncate
        // it. The unwritable row expects the value readFile gives for a path it cannot read.
        QTest::newRow("empty resource keeps the file") << "rltest/empty.txt"
                                                       << "out.js" << false << QByteArray("old");
        QTest::newRow("missing resource keeps the file") << "rltest/none.js"
                                                         << "out.js" << false << QByteArray("old");
        QTest::newRow("unwritable target") << "rltest/hello.js"
                                           << "no/such/folder/out.js" << false << QByteArray("<missing>");
    }
    void writeResourceToFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(bool, result);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        // Every row starts with out.js holding "old", so a target left untouched can be seen.
        QVERIFY(writeFile(dir.path() + "/out.js", "old"));
        QCOMPARE(ResourceLoader::writeResourceToFile(name, dir.path() + "/" + target), result);
        QCOMPARE(readFile(dir.path() + "/" + target), content);
    }

    void relativeTargetLiesInProgramFolder()
    {
        const QString rel = "rltest_written.js";
        // A relative target resolves against the program folder, not the current directory.
        QVERIFY(ResourceLoader::writeResourceToFile("rltest/hello.js", rel));
        QCOMPARE(readFile(appFile(rel)), QByteArray("var hello = 1;\n"));
        QFile::remove(appFile(rel));
    }

    void loadsFromManyThreads()
    {
        // 8 threads × 20 rounds × 3 names makes 480 loads, each compared with the unpacked fixture
        // file of the same relative name under raps/.
        const QStringList names = { "rltest/sub/t1.js", "rltest/sub/t2.js", "rltest/utf8.txt" };
        std::vector<std::unique_ptr<QThread>> threads;
        // Atomic, because all threads may count a mismatch at the same time.
        QAtomicInt wrong = 0;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back(QThread::create([&names, &wrong] {
                for (int round = 0; round < 20; ++round)
                    for (const QString &name : names)
                        if (ResourceLoader::loadResource(name) != readFile(VESK_FIXTURE_DIR "/raps/" + name))
                            wrong.ref();
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QCOMPARE(wrong.loadRelaxed(), 0);
    }

    void images()
    {
        // One 4×3 red picture goes under resource/rltest_img and one beside the program folder, so
        // a path that climbs out has a real file to reach.
        QImage picture(4, 3, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QDir().mkpath(appFile("resource/rltest_img"));
        QVERIFY(picture.save(appFile("resource/rltest_img/a.png")));
        QVERIFY(picture.save(appFile("../rltest_outside.png")));
        QVERIFY(writeFile(appFile("resource/rltest_img/broken.png"), "not a picture"));

        // loadPixmapFile takes names relative to resource/ and returns a pointer that is empty on
        // failure.
        const auto pixmap = ResourceLoader::loadPixmapFile("rltest_img/a.png");
        QVERIFY(pixmap);
        QCOMPARE(pixmap->size(), QSize(4, 3));
        const auto broken = ResourceLoader::loadPixmapFile("rltest_img/broken.png");
        // A file that exists but is no picture still gives an object, holding a null pixmap; only
        // a missing file gives none.
        QVERIFY(broken && broken->isNull());
        QVERIFY(!ResourceLoader::loadPixmapFile("rltest_img/none.png"));
        // From resource/, two ".." steps reach the outside file; a relative name that climbs out
        // is refused even though the file exists.
        QVERIFY(!ResourceLoader::loadPixmapFile("../../rltest_outside.png"));

        // loadIcon also accepts a name that already starts with "resource/".
        const auto icon = ResourceLoader::loadIcon("resource/rltest_img/a.png");
        QVERIFY(icon && !icon->isNull());
        QVERIFY(!ResourceLoader::loadIcon("rltest_img/none.png"));

        QImage image(1, 1, QImage::Format_ARGB32);
        // On failure loadImageInto leaves the image as it was, so the 1×1 size shows nothing was
        // loaded.
        ResourceLoader::loadImageInto(&image, "rltest_img/none.png");
        QCOMPARE(image.size(), QSize(1, 1));
        ResourceLoader::loadImageInto(&image, "../../rltest_outside.png");
        QCOMPARE(image.size(), QSize(1, 1));
        // The same outside file, given as an absolute path, is loaded; only relative climbing is
        // refused.
        ResourceLoader::loadImageInto(&image, appFile("../rltest_outside.png"));
        QCOMPARE(image.size(), QSize(4, 3));

        const auto loaded = ResourceLoader::loadImage("rltest_img/a.png");
        QVERIFY(loaded);
        QCOMPARE(loaded->pixelColor(0, 0), QColor(Qt::red));
    }

    // Runs the server cases below in a copy of this program.
    void serverCasesInOwnProgramFolder()
    {
        if (inOwnProgramFolder())
            QSKIP("this is the copy");
        QTemporaryDir folder;
        // Running a copy from a temporary folder makes that folder its program folder, so its
        // vesk.cfg is a fresh one.
        const QString copy = folder.path() + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(isolatedVariable, "1");
        p.setProcessEnvironment(env);
        // Merged so the QtTest summary can be searched, whichever channel it goes to.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Naming test functions makes the copy run only these; data-driven ones run all their
        // rows.
        p.start(copy,
            { "serverAnswersBecomeResources", "serverFailuresAreNotKept", "onlyAWhole200ReplacesAKeptResource",
                "emptyServerResourceIsLoggedAsAFailure", "silentServerFailsAfterTheTimeout",
                "serverNeverLeavesItsFolder" });
        QVERIFY(p.waitForFinished(120000));
        const QByteArray output = p.readAll();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, output.constData());
        // Exit code 0 still allows skips. A copy that did not see the variable would skip every
        // case, and this check catches that.
        QVERIFY2(output.contains(", 0 failed, 0 skipped"), output.constData());
    }

    void serverAnswersBecomeResources()
    {
        if (!inOwnProgramFolder())
            QSKIP("runs in a program folder of its own");
        LocalHttpServer server;
        server.answer("/resource/srv/a.js", 200, "var a;");
        server.answer("/resource/srv/b.js", 200, "var b;");
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        // Downloaded files are written under resource/ in the current directory, as the checks
        // below read them there.
        QDir::setCurrent(cwd.path());

        SysConfig::setValue("System/ServerAddress", server.base());
        QCOMPARE(ResourceLoader::loadResource("srv/a.js"), QByteArray("var a;"));
        QCOMPARE(readFile(cwd.path() + "/resource/srv/a.js"), QByteArray("var a;"));
        QCOMPARE(ResourceLoader::readResourceText("srv/a.js"), QString("var a;"));
        // readResourceText finds the file kept by the load, so the server saw one request only.
        QCOMPARE(server.requests, QStringList { "/resource/srv/a.js" });

        // The address is joined as it stands; the network layer folds the doubled slash.
        SysConfig::setValue("System/ServerAddress", server.base() + "/");
        QCOMPARE(ResourceLoader::loadResource("srv/b.js"), QByteArray("var b;"));
        QCOMPARE(server.requests.size(), 2);

        SysConfig::setValue("System/ServerAddress", "");
        QDir::setCurrent(old);
    }

    void serverFailuresAreNotKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("announced");
        // Each row fails in its own way; the cut-off row announces 100 bytes but sends 7.
        QTest::newRow("404 page") << "srv/missing.js" << 404 << QByteArray("not found page") << qint64(-1);
        QTest::newRow("server error") << "srv/broken.js" << 500 << QByteArray("oops") << qint64(-1);
        QTest::newRow("redirect") << "srv/moved.js" << 302 << QByteArray("moved") << qint64(-1);
        QTest::newRow("cut-off body") << "srv/cut.js" << 200 << QByteArray("var cut") << qint64(100);
    }
    void serverFailuresAreNotKept()
    {
        if (!inOwnProgramFolder())
            QSKIP("runs in a program folder of its own");
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, announced);
        LocalHttpServer server;
        const QString path = "/resource/" + name;
        // Answers for one path are given in order: the failure first, then the good one for the
        // second load.
        server.answer(path, status, body, announced);
        server.answer(path, 200, "recovered");
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        SysConfig::setValue("System/ServerAddress", server.base());

        QCOMPARE(ResourceLoader::loadResource(name), QByteArray());
        // Nothing was written for the failed answer.
        QVERIFY(!QFileInfo::exists(cwd.path() + path));
        // The server is back: the resource is fetched again, not remembered empty.
        QCOMPARE(ResourceLoader::loadResource(name), QByteArray("recovered"));
        // Two requests prove the failure was not remembered as an empty resource.
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(readFile(cwd.path() + path), QByteArray("recovered"));

        SysConfig::setValue("System/ServerAddress", "");
        QDir::setCurrent(old);
    }

    // A file kept under resource/ is replaced only by a 200 whose body came
    // whole: a piece of it (206), or a body of another status (201, 203),
    // leaves it byte for byte as it was, and nothing stands beside it.
    void onlyAWhole200ReplacesAKeptResource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("wire");
        // Raw wire bytes are sent as they are; this row claims bytes 0–9 of 40.
        QTest::newRow("206 with ten bytes")
            << "srv/piece.js"
            << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/40\r\nContent-Length: 10\r\n"
                          "Connection: close\r\n\r\nvar piece ");
        QTest::newRow("201 with a body") << "srv/created.js"
                                         << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 12\r\n"
                                                       "Connection: close\r\n\r\nvar created;");
        QTest::newRow("203 with a body") << "srv/proxied.js"
                                         << QByteArray("HTTP/1.1 203 Non-Authoritative Information\r\n"
                                                       "Content-Length: 12\r\nConnection: close\r\n\r\nvar proxied;");
    }
    void onlyAWhole200ReplacesAKeptResource()
    {
        if (!inOwnProgramFolder())
            QSKIP("runs in a program folder of its own");
        QFETCH(QString, name);
        QFETCH(QByteArray, wire);
        LocalHttpServer server;
        LocalHttpServer::Answer odd;
        odd.raw = wire;
        const QString path = "/resource/" + name;
        server.answer(path, odd);
        server.answer(path, 200, "var whole = 1;");
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        // This file stands for an earlier good download that a bad answer must not touch.
        const QByteArray kept = "var kept = 'the file of the last good answer';\n";
        QVERIFY(QDir().mkpath(cwd.path() + "/resource/srv"));
        QVERIFY(writeFile(cwd.path() + path, kept));
        SysConfig::setValue("System/ServerAddress", server.base());
        AppLogTail log;

        // Even with a file kept, a failed answer gives no bytes rather than the old file.
        QCOMPARE(ResourceLoader::loadResource(name), QByteArray());
        const QString text = log.newText();
        // The failure line names the server address and path, and shows a status in the 200s.
        QVERIFY2(text.contains(QString::fromUtf8("无法从服务端取得资源 %0%1：").arg(server.base(), path))
                && text.contains(QString::fromUtf8("（HTTP 20")),
            qPrintable(text));
        QCOMPARE(QCryptographicHash::hash(readFile(cwd.path() + path), QCryptographicHash::Sha256),
            QCryptographicHash::hash(kept, QCryptographicHash::Sha256));
        // Hidden files are listed too, so a partial or temporary file beside the kept one would
        // show.
        QCOMPARE(QDir(cwd.path() + "/resource/srv").entryList(QDir::Files | QDir::Hidden),
            QStringList { QFileInfo(path).fileName() });
        QCOMPARE(ResourceLoader::loadResource(name), QByteArray("var whole = 1;"));
        QCOMPARE(readFile(cwd.path() + path), QByteArray("var whole = 1;"));

        SysConfig::setValue("System/ServerAddress", "");
        QDir::setCurrent(old);
    }

    // An empty answer, plain or coded, is no resource: the log tells it as
    // it tells a failed download, no file is left for it, and the next load
    // asks again.
    void emptyServerResourceIsLoggedAsAFailure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("wire");
        // CompressedAnswers builds full responses: one with Content-Length 0, one whose gzip body
        // decodes to nothing.
        QTest::newRow("empty body") << "srv/empty.js"
                                    << CompressedAnswers::answer("Content-Length: 0\r\n", QByteArray());
        QTest::newRow("empty gzip body") << "srv/emptygz.js" << CompressedAnswers::framed("gzip", QByteArray());
    }
    void emptyServerResourceIsLoggedAsAFailure()
    {
        if (!inOwnProgramFolder())
            QSKIP("runs in a program folder of its own");
        QFETCH(QString, name);
        QFETCH(QByteArray, wire);
        LocalHttpServer server;
        LocalHttpServer::Answer empty;
        empty.raw = wire;
        server.answer("/resource/" + name, empty);
        server.answer("/resource/" + name, 200, "var filled;");
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        SysConfig::setValue("System/ServerAddress", server.base());
        AppLogTail log;

        QCOMPARE(ResourceLoader::loadResource(name), QByteArray());
        const QString text = log.newText();
        const QString failure = QString::fromUtf8("无法从服务端取得资源 %0/resource/%1：").arg(server.base(), name);
        QVERIFY2(text.contains(failure), qPrintable(text));
        // No file stands under resource/ for it, not even a 0-byte one.
        QDirIterator files(cwd.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
        QCOMPARE(ResourceLoader::loadResource(name), QByteArray("var filled;"));
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(readFile(cwd.path() + "/resource/" + name), QByteArray("var filled;"));

        SysConfig::setValue("System/ServerAddress", "");
        QDir::setCurrent(old);
    }

    // A server that takes the connection and never answers must not hold the
    // caller for ever: the download fails after System/DownloadTimeout seconds.
    void silentServerFailsAfterTheTimeout()
    {
        if (!inOwnProgramFolder())
            QSKIP("runs in a program folder of its own");
        LocalHttpServer server;
        // The first queued answer is not sent within the test's wait; the second answers at once.
        server.answer("/resource/srv/silent.js", LocalHttpServer::Answer { 200, {}, -1, 60000 });
        server.answer("/resource/srv/silent.js", 200, "answered");
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        SysConfig::setValue("System/ServerAddress", server.base());
        // The timeout is in seconds, so the load should fail after about one.
        SysConfig::setValue("System/DownloadTimeout", 1);

        QCOMPARE(ResourceLoader::loadResource("srv/silent.js"), QByteArray());
        // Polls until the server counts the loader closing the connection, showing the request was
        // abandoned, not left open.
        QTRY_COMPARE(server.hangUps, 1);
        QVERIFY(!QFileInfo::exists(cwd.path() + "/resource/srv/silent.js"));
        QCOMPARE(ResourceLoader::loadResource("srv/silent.js"), QByteArray("answered"));

        SysConfig::setValue("System/DownloadTimeout", "");
        SysConfig::setValue("System/ServerAddress", "");
        QDir::setCurrent(old);
    }

    // The real engine with its scripts on a server of the test's own, the
    // start script compressed: whole, it is saved and runs; cut short or
    // broken, it is neither saved nor run, and the log says why.
    void compressedStartScriptRunsWholeOrNotAtAll_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("reason");
        // Each case carries its wire bytes, whether the stream is whole, and whether it was cut.
        // The expected reason is DecodingClient's cut text, or its broken text with an empty
        // detail.
        for (const CompressedAnswers::Case &c : CompressedAnswers::cases(markedScript()))
            QTest::newRow(c.name) << c.wire << c.whole
                                  << (c.cut ? DecodingClient::cutText() : DecodingClient::brokenText(QString()));
    }
    void compressedStartScriptRunsWholeOrNotAtAll()
    {
        // Runs in the main process: VeskProgram gives the engine its own folder and vesk.cfg, so
        // no copy of this binary is needed.
        if (inOwnProgramFolder())
            QSKIP("runs the engine in a program folder of its own");
        QFETCH(QByteArray, wire);
        QFETCH(bool, whole);
        QFETCH(QString, reason);
        LocalHttpServer server;
        // The engine also fetches its core library from the server, so it is served from the
        // source tree.
        server.answer("/resource/lib/vesk.core.js", 200, readFile(VESK_SOURCE_DIR "/lib/vesk.core.js"));
        LocalHttpServer::Answer script;
        script.raw = wire;
        server.answer("/resource/gzapp/start.js", script);
        VeskProgram program;
        QVERIFY(program.isValid());
        program.writeConfig({ { "System/ServerAddress", server.base() }, { "System/HomePage", "gzapp/start.js" } });
        QVERIFY(QDir().mkpath(program.path("data")));
        QProcess vesk;
        program.startProcess(vesk, {});
        QVERIFY(vesk.waitForStarted(10000));
        const QString saved = program.path("resource/gzapp/start.js");

        if (whole) {
            // A whole script ends itself through its quit call; up to 30 s are allowed.
            QTRY_COMPARE_WITH_TIMEOUT(vesk.state(), QProcess::NotRunning, 30000);
            QCOMPARE(vesk.exitCode(), 0);
            const QString log = program.log();
            QVERIFY2(log.contains("G:first") && log.contains("G:last"), qPrintable(log));
            QVERIFY(readFile(saved) == markedScript());
            return;
        }
        // Every later try of the engine meets the same answer; it then asks
        // the user to close its box.
        const QString failure
            = QString::fromUtf8("无法从服务端取得资源 %0/resource/gzapp/start.js：%1").arg(server.base(), reason);
        // Waits up to 20 s for the failure line with the address, path and reason.
        QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(failure), qPrintable(program.log()), 20000);
        // The engine stays open after the failure, so it is killed.
        vesk.kill();
        QVERIFY(vesk.waitForFinished(10000));
        const QString log = program.log();
        // Not even the first line ran, which a stream cut in half would have allowed if it were
        // decoded.
        QVERIFY2(!log.contains("G:first"), qPrintable(log));
        QVERIFY(!QFileInfo::exists(saved));
    }

    void serverNeverLeavesItsFolder()
    {
        if (!inOwnProgramFolder())
            QSKIP("runs in a program folder of its own");
        LocalHttpServer server;
        // Both paths would succeed if asked, so an empty result can only come from the loader
        // refusing.
        server.answer("/resource/srv/../../../escape.js", 200, "escaped");
        server.answer("/resource/escape.js", 200, "escaped");
        QTemporaryDir cwd;
        QDir(cwd.path()).mkpath("a/b");
        const QString old = QDir::currentPath();
        // The current directory is set two levels deep so climbing out of resource/ still stays
        // inside the temporary folder.
        QDir::setCurrent(cwd.path() + "/a/b");
        SysConfig::setValue("System/ServerAddress", server.base());

        QCOMPARE(ResourceLoader::loadResource("srv/../../../escape.js"), QByteArray());
        QCOMPARE(ResourceLoader::loadResource("srv\\..\\..\\..\\escape.js"), QByteArray());
        // No request at all: both spellings are refused before any network access.
        QCOMPARE(server.requests, QStringList());
        QVERIFY(!QFileInfo::exists(cwd.path() + "/escape.js"));

        SysConfig::setValue("System/ServerAddress", "");
        QDir::setCurrent(old);
    }
};

// QTEST_MAIN runs the slots; names given on the command line pick which ones, as the parent relies
// on when it starts the copy.
QTEST_MAIN(TestResourceLoader)
#include "tst_resourceloader.moc"
