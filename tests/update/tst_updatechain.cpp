#include "ed25519signer.h"
#include "localhttpserver.h"
#include "testfiles.h"
#include "veskprogram.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Snapshot = QMap<QString, QByteArray>;

const char HomeScript[] = "LogUtils.info(\"T:%1\");\nsetTimeout(null, function () { quit(); }, 20);\n";

// Packs files (path below the package -> bytes) into a resource package.
bool makeRap(const QString &rapPath, const QString &package, const Snapshot &files)
{
    QTemporaryDir stage;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!writeFile(stage.filePath(QStringLiteral("resource/") + package + QLatin1Char('/') + it.key()), it.value()))
            return false;
    }
    QFile::remove(rapPath);
    QProcess zip;
    zip.setWorkingDirectory(stage.path());
    zip.start(QStringLiteral(VESK_SEVENZIP),
        { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-ms=off"), QStringLiteral("-bd"), rapPath,
            QStringLiteral("resource") });
    return zip.waitForFinished(60000) && zip.exitCode() == 0;
}

// The signature a publisher makes for package offered as product and version.
QByteArray releaseSignature(
    const Ed25519Signer &signer, const QByteArray &product, const QByteArray &version, const QByteArray &package)
{
    return signer.sign("product=" + product + "\nversion=" + version
        + "\nsha256=" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + '\n');
}

// True once the process has been stopped by a signal (state T in /proc).
bool waitUntilStopped(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const int close = stat.lastIndexOf(')');
        if (close > 0 && stat.mid(close + 2, 1) == "T")
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Every file of the installation with its bytes, its data folder left out.
Snapshot filesBelow(const QString &folder)
{
    Snapshot files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(it.next());
        if (!relative.startsWith(QLatin1String("data/")))
            files.insert(relative, readFile(it.filePath()));
    }
    return files;
}

// The markers "T:..." that the home script of each run logged.
QStringList markers(const QString &log)
{
    QStringList found;
    static const QRegularExpression marker(QStringLiteral(" - (T:[^\\n]*)"));
    auto it = marker.globalMatch(log);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// Each line in turn, in this order, somewhere in the log.
bool containsInOrder(const QString &log, const QStringList &lines, QString *missing)
{
    int from = 0;
    for (const QString &line : lines) {
        const int at = log.indexOf(QLatin1Char('\n') + line + QLatin1Char('\n'), from);
        if (at < 0) {
            *missing = line;
            return false;
        }
        from = at + line.size();
    }
    return true;
}

// An installation of product P whose version 2.0 has been downloaded and
// unpacked: the old files, and the version folder with the new ones.
struct Shop
{
    Shop()
    {
        ok = program.isValid()
            && makeRap(
                program.path("verapp.rap"), "verapp", { { "home.js", QByteArray(HomeScript).replace("%1", "old") } })
            && writeFile(program.path("a.txt"), "old a") && writeFile(program.path("sub/b.txt"), "old b")
            && writeFile(program.path("vesk.cfg"),
                "[System]\nHomePage=verapp/home.js\nProductName=P\nUpdateOnlyIfDoesntExist=vesk.cfg user.cfg\n");
        oldFiles = filesBelow(program.folder());
        const QString v = version();
        ok = ok
            && QDir().mkpath(v)
            // The engine of the new version: the same program, as a new inode
            // would cost a copy per run.
            && ::link(QFile::encodeName(program.path("vesk")).constData(), QFile::encodeName(v + "/vesk").constData())
                == 0
            && QFile::copy(program.path("lib.rap"), v + "/lib.rap")
            && makeRap(v + "/verapp.rap", "verapp", { { "home.js", QByteArray(HomeScript).replace("%1", "new") } })
            && writeFile(v + "/a.txt", "new a") && writeFile(v + "/sub/b.txt", "new b")
            && writeFile(v + "/c.txt", "new c") && writeFile(v + "/.hidden", "h")
            && writeFile(v + "/update.txt", "2.0\n") && writeFile(v + "/vesk.cfg", "[System]\nHomePage=elsewhere.js\n");
        newFiles = oldFiles;
        const Snapshot versionFiles = filesBelow(v);
        for (auto it = versionFiles.cbegin(); it != versionFiles.cend(); ++it) {
            if (it.key() != QLatin1String("vesk.cfg"))
                newFiles.insert(it.key(), it.value());
        }
    }
    QString version() const { return program.path("data/update/P/2.0"); }

    // Starts the apply copy from the version folder, as the running
    // application does, and waits for it.
    VeskRun apply(int killAt = 0) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (killAt > 0)
            env.insert(QStringLiteral("VESK_TEST_APPLY_KILL_AT"), QString::number(killAt));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(version() + "/vesk", { QStringLiteral("-update"), QStringLiteral("P") });
        return VeskProgram::wait(process, 60000);
    }

    // Waits until the update log holds text.
    bool waitForLog(const QString &text) const
    {
        QElapsedTimer clock;
        clock.start();
        while (!program.updateLog().contains(text)) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // Starts the apply copy and leaves it running; it stops itself after
    // stopAt steps, as a slow disk would hold it there.
    void startApply(QProcess &process, int stopAt) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VESK_TEST_APPLY_STOP_AT"), QString::number(stopAt));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(version() + "/vesk", { QStringLiteral("-update"), QStringLiteral("P") });
    }

    // Waits until the application has logged a start, at most a generous while.
    bool waitForStart(int count = 1) const
    {
        QElapsedTimer clock;
        clock.start();
        while (markers(program.log()).size() < count) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    VeskProgram program;
    Snapshot oldFiles;
    Snapshot newFiles;
    bool ok = false;
};

// Packs the files of folder into a 7z package, as an update is published.
QByteArray makePackage(const Snapshot &files)
{
    QTemporaryDir stage;
    QStringList names;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        writeFile(stage.filePath(it.key()), it.value());
        names << it.key().section(QLatin1Char('/'), 0, 0);
    }
    names.removeDuplicates();
    QProcess zip;
    zip.setWorkingDirectory(stage.path());
    zip.start(QStringLiteral(VESK_SEVENZIP),
        QStringList { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bd"), stage.filePath("package.7z") }
            + names);
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
        return QByteArray();
    return readFile(stage.filePath("package.7z"));
}

// An installed application whose home script looks for a finished update and
// applies it, or else describes version 2.0 at url for download.
struct OnlineShop
{
    OnlineShop(const QString &url, const QString &publicKey)
    {
        const QByteArray home
            = QStringLiteral("var client = new UpdateClient();\n"
                             "var version = client.getUpdateFileVersion();\n"
                             "if (version !== \"\") {\n"
                             "    LogUtils.info(\"T:apply \" + version);\n"
                             "    client.startUpdate(version);\n"
                             "} else {\n"
                             "    client.startDownloadProcess(\"P\", \"2.0\", \"%1\", \"新的版本\");\n"
                             "    LogUtils.info(\"T:old\");\n"
                             "    setTimeout(null, function () { quit(); }, 20);\n"
                             "}\n")
                  .arg(url)
                  .toUtf8();
        QByteArray config = "[System]\nHomePage=verapp/home.js\nProductName=P\n";
        if (!publicKey.isEmpty())
            config += "UpdatePublicKey=" + publicKey.toLatin1() + "\n";
        ok = program.isValid() && makeRap(program.path("verapp.rap"), "verapp", { { "home.js", home } })
            && writeFile(program.path("a.txt"), "old a") && writeFile(program.path("vesk.cfg"), config);
        oldFiles = filesBelow(program.folder());
    }
    QString version() const { return program.path("data/update/P/2.0"); }

    // Starts the application without waiting: the server answers only while
    // this test's event loop runs.
    void start()
    {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QDir::tempPath());
        process->start(program.path("vesk"), QStringList());
        processes.append(process);
    }

    // Waits, with the event loop running, until the update log holds text.
    bool waitForLog(const QString &text, int count = 1) const
    {
        QElapsedTimer clock;
        clock.start();
        while (program.updateLog().count(text) < count) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }
    bool waitForMarkers(int count) const
    {
        QElapsedTimer clock;
        clock.start();
        while (markers(program.log()).size() < count) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    ~OnlineShop()
    {
        for (QProcess *process : qAsConst(processes)) {
            process->waitForFinished(10000);
            delete process;
        }
    }

    VeskProgram program;
    Snapshot oldFiles;
    QList<QProcess *> processes;
    bool ok = false;
};

} // namespace

class TestUpdateChain : public QObject
{
    Q_OBJECT

private slots:
    void applyPutsTheNewVersionInPlaceCleansUpAndRestarts()
    {
        Shop shop;
        QVERIFY(shop.ok);
        const VeskRun run = shop.apply();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:new" });
        QCOMPARE(filesBelow(shop.program.folder()), shop.newFiles);
        QVERIFY(QFileInfo(shop.program.path("vesk")).isExecutable());
        QVERIFY(!QFileInfo::exists(shop.program.path("data/update")));
        // The floor for the next update.
        QCOMPARE(readFile(shop.program.path("data/installedVersion")), QByteArray("product=P\nversion=2.0\n"));

        const QString inst = shop.program.folder();
        const QString v = shop.version();
        QStringList expected { QString::fromUtf8("-----------UpdateSetup--------升级进程开始启动"),
            QString::fromUtf8("检测到升级文件数:9"), QString::fromUtf8("----------开始拷贝文件---------") };
        for (const char *file :
            { ".hidden", "a.txt", "c.txt", "lib.rap", "sub/b.txt", "update.txt", "verapp.rap", "vesk" }) {
            // Each file that was there is replaced, and says so; new ones are only copied.
            if (shop.oldFiles.contains(QLatin1String(file)))
                expected << QString::fromUtf8("第1次，删除旧文件:%1/%2  状态:1").arg(inst, QLatin1String(file));
            expected << QString::fromUtf8("拷贝新文件:%1/%3 到 %2/%3 状态:1").arg(v, inst, QLatin1String(file));
        }
        expected << QString::fromUtf8("更新文件拷贝完毕, 休眠1秒钟")
                 << QString::fromUtf8("拷贝程序文件%1/vesk 为 %2/vesk 状态：0").arg(v, inst)
                 << QString::fromUtf8("创建清理更新文件的进程，路径:%1/vesk").arg(inst)
                 << QString::fromUtf8("-----------UpdateSetup--------更新进程结束") << QString::fromUtf8("启动清理进程")
                 << QString::fromUtf8("开始删除更新文件")
                 << QString::fromUtf8("删除文件夹:%1/data/update/P/2.0 状态1").arg(inst)
                 << QString::fromUtf8("删除文件夹:%1/data/update/P 状态1").arg(inst)
                 << QString::fromUtf8("删除文件夹:%1/data/update 状态1").arg(inst)
                 << QString::fromUtf8("删除完毕，剩余文件总数:0") << QString::fromUtf8("清理进程结束")
                 << QString::fromUtf8("开始执行更新脚本文件") << QString::fromUtf8("更新脚本文件路径:")
                 << QString::fromUtf8("执行更新脚本文件，状态:1。注:更新脚本文件可能不存在")
                 << QString::fromUtf8("更新完毕，启动更新后的程序，路径：%1/vesk").arg(inst);
        QString missing;
        QVERIFY2(containsInOrder(shop.program.updateLog(), expected, &missing),
            qPrintable(missing + "\n----\n" + shop.program.updateLog()));
    }

    void failedApplyKeepsTheOldVersionAndTheDownload()
    {
        Shop shop;
        QVERIFY(shop.ok);
        // A folder where the update brings a file: it cannot be replaced.
        QVERIFY(writeFile(shop.program.path("m.txt/inside"), "in the way"));
        QVERIFY(writeFile(shop.version() + "/m.txt", "new m"));
        const Snapshot before = filesBelow(shop.program.folder());
        const Snapshot download = filesBelow(shop.version());

        const VeskRun run = shop.apply();
        QVERIFY(run.finished);
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:old" });
        QCOMPARE(filesBelow(shop.program.folder()), before);
        QCOMPARE(filesBelow(shop.version()), download);
        const QString log = shop.program.updateLog();
        QVERIFY2(log.contains(QString::fromUtf8("更新失败，恢复原有文件")), qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8("启动清理进程")));
    }

    void downloadVerifyApplyAndRestartThroughTheWholeChain()
    {
        Ed25519Signer signer;
        const Snapshot newVersion { { "verapp.rap", QByteArray() }, { "a.txt", "new a" }, { "lib/new.txt", "new" },
            { ".hidden", "h" } };
        LocalHttpServer server;
        // The query is the server's business: the signature lies beside the
        // package's path.
        const QString url = server.base() + QStringLiteral("/pkg/verapp-2.0.7z?channel=a");
        OnlineShop shop(url, signer.publicKeyBase64());
        QVERIFY(shop.ok);
        QTemporaryDir rapFolder;
        QVERIFY(makeRap(rapFolder.filePath("verapp.rap"), "verapp",
            { { "home.js", QByteArray(HomeScript).replace("%1", "new") } }));
        Snapshot published = newVersion;
        published.insert("verapp.rap", readFile(rapFolder.filePath("verapp.rap")));
        const QByteArray package = makePackage(published);
        QVERIFY(!package.isEmpty());
        LocalHttpServer::Answer answer;
        answer.body = package;
        answer.ranges = true;
        server.answer("/pkg/verapp-2.0.7z", answer);
        server.answer("/pkg/verapp-2.0.7z.sig", 200, releaseSignature(signer, "P", "2.0", package));

        // First start: the update is described and fetched in the background.
        shop.start();
        QVERIFY2(shop.waitForLog(QString::fromUtf8("---------DownloadSetup---------下载进程结束")),
            qPrintable(shop.program.updateLog()));
        QVERIFY(QFileInfo::exists(shop.version() + "/update.txt"));
        QVERIFY(!QFileInfo::exists(shop.version() + "/update.rdl"));
        QVERIFY(!QFileInfo::exists(shop.version() + "/verapp-2.0.7z"));
        QCOMPARE(filesBelow(shop.program.folder()), shop.oldFiles);
        QVERIFY2(server.requests.contains("/pkg/verapp-2.0.7z.sig"), qPrintable(server.requests.join(' ')));

        // Second start: the finished download is applied and the new version runs.
        shop.start();
        QVERIFY2(shop.waitForMarkers(3), qPrintable(shop.program.updateLog() + shop.program.log()));
        QCOMPARE(markers(shop.program.log()), (QStringList { "T:old", "T:apply 2.0", "T:new" }));
        Snapshot expected = shop.oldFiles;
        for (auto it = published.cbegin(); it != published.cend(); ++it)
            expected.insert(it.key(), it.value());
        expected.insert("update.txt", QString::fromUtf8("新的版本\n").toUtf8());
        // The running engine applied itself: the same program stays.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(shop.program.path("data/update")), 20000);
        QCOMPARE(filesBelow(shop.program.folder()), expected);

        const QString v = shop.version();
        const QString inst = shop.program.folder();
        const QStringList lines { QStringLiteral("rdl and update not exists, createUpdateFile"),
            QString::fromUtf8("---------DownloadSetup---------下载进程开始启动，参数-downloadupdate"),
            QString::fromUtf8("开始下载升级文件"), QString::fromUtf8("启动http下载任务"),
            QString::fromUtf8("更新包下载完成，平均速度:"), // a prefix: the line goes on with the figures
            QString::fromUtf8("更新包路径:%1/verapp-2.0.7z Exist:1").arg(v),
            QString::fromUtf8("更新包签名验证通过:%1/verapp-2.0.7z").arg(v), QString::fromUtf8("解压状态:1"),
            QString::fromUtf8("---------DownloadSetup---------下载进程结束"),
            QString::fromUtf8("启动升级进程,%1/vesk,参数:-update P").arg(v), QString::fromUtf8("关闭主进程Q_OS_WIN") };
        // The update process, once started, writes beside the closing engine:
        // its lines follow the start, in their own order.
        const QStringList updaterLines { QString::fromUtf8("启动升级进程,%1/vesk,参数:-update P").arg(v),
            QString::fromUtf8("-----------UpdateSetup--------升级进程开始启动"),
            QString::fromUtf8("检测到升级文件数:6"), QString::fromUtf8("----------开始拷贝文件---------"),
            QString::fromUtf8("拷贝新文件:%1/a.txt 到 %2/a.txt 状态:1").arg(v, inst),
            QString::fromUtf8("更新文件拷贝完毕, 休眠1秒钟"), QString::fromUtf8("启动清理进程"),
            QString::fromUtf8("删除完毕，剩余文件总数:0"),
            QString::fromUtf8("执行更新脚本文件，状态:1。注:更新脚本文件可能不存在"),
            QString::fromUtf8("更新完毕，启动更新后的程序，路径：%1/vesk").arg(inst) };
        QString log = shop.program.updateLog();
        // Lines that go on after a prefix are cut to the prefix for the comparison.
        log.replace(QRegularExpression(QString::fromUtf8("(更新包下载完成，平均速度:)[^\n]*")), QStringLiteral("\\1"));
        QString missing;
        QVERIFY2(containsInOrder(log, lines, &missing), qPrintable(missing + "\n----\n" + log));
        QVERIFY2(containsInOrder(log, updaterLines, &missing), qPrintable(missing + "\n----\n" + log));
    }

    void unverifiedPackageChangesNothing_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("logged");
        const QString refused = QString::fromUtf8("更新包签名验证失败:");
        const QString unavailable = QString::fromUtf8("更新包签名文件无法获取:");
        QTest::newRow("signature of other bytes") << "other bytes" << true << refused;
        QTest::newRow("no signature") << "none" << true << unavailable;
        QTest::newRow("short signature") << "short" << true << unavailable;
        QTest::newRow("signature of the bytes alone") << "bytes only" << true << refused;
        QTest::newRow("another product's package") << "product Q" << true << refused;
        QTest::newRow("older package replayed as newer") << "version 1.0" << true << refused;
        QTest::newRow("signature answer that does not end")
            << "endless" << true << unavailable + QStringLiteral(".* more than 1024 bytes");
        QTest::newRow("version not newer than installed")
            << "installed 2.0" << true << QString::fromUtf8("更新版本 2.0 不高于已安装版本 2.0，不下载");
        QTest::newRow("no key") << "good" << false
                                << QString::fromUtf8("未设置有效的更新公钥 System/UpdatePublicKey，不下载更新");
    }
    void unverifiedPackageChangesNothing()
    {
        QFETCH(QString, signature);
        QFETCH(bool, withKey);
        QFETCH(QString, logged);
        Ed25519Signer signer;
        LocalHttpServer server;
        const QString url = server.base() + QStringLiteral("/pkg/verapp-2.0.7z");
        OnlineShop shop(url, withKey ? signer.publicKeyBase64() : QString());
        QVERIFY(shop.ok);
        const QByteArray package = makePackage({ { "a.txt", "new a" }, { "b.txt", "b" } });
        LocalHttpServer::Answer answer;
        answer.body = package;
        answer.ranges = true;
        server.answer("/pkg/verapp-2.0.7z", answer);
        const QMap<QString, QByteArray> signatures { { "good", releaseSignature(signer, "P", "2.0", package) },
            { "installed 2.0", releaseSignature(signer, "P", "2.0", package) },
            { "other bytes", releaseSignature(signer, "P", "2.0", package + "x") },
            { "short", releaseSignature(signer, "P", "2.0", package).left(40) }, { "bytes only", signer.sign(package) },
            { "product Q", releaseSignature(signer, "Q", "2.0", package) },
            { "version 1.0", releaseSignature(signer, "P", "1.0", package) },
            // Far more than any signature, and more than the client keeps.
            { "endless", QByteArray(8 << 20, 's') } };
        if (signatures.contains(signature))
            server.answer("/pkg/verapp-2.0.7z.sig", 200, signatures.value(signature));
        if (signature == QLatin1String("installed 2.0"))
            QVERIFY(writeFile(shop.program.path("data/installedVersion"), "product=P\nversion=2.0\n"));

        for (int run = 1; run <= 2; ++run) {
            shop.start();
            QVERIFY2(shop.waitForLog(QString::fromUtf8("---------DownloadSetup---------下载进程结束"), run),
                qPrintable(shop.program.updateLog()));
            QVERIFY(shop.waitForMarkers(run));
        }
        const QString log = shop.program.updateLog();
        QVERIFY2(log.contains(QRegularExpression(logged)), qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8("解压状态")));
        QVERIFY(!log.contains(QString::fromUtf8("启动升级进程")));
        QCOMPARE(markers(shop.program.log()), (QStringList { "T:old", "T:old" }));
        QCOMPARE(filesBelow(shop.program.folder()), shop.oldFiles);
        QVERIFY(!QFileInfo::exists(shop.version() + "/a.txt"));
        // Without a key, or with the version installed, nothing is fetched at all.
        if (!withKey || signature == QLatin1String("installed 2.0"))
            QVERIFY(!server.requests.contains("/pkg/verapp-2.0.7z"));
    }

    void startDuringAnApplyWaitsForIt()
    {
        Shop shop;
        QVERIFY(shop.ok);
        // An apply at work in another process: its lock is held, its journal
        // says the new files are in place, a backup waits to be removed.
        QLockFile lock(shop.program.path("data/updateApply.lock"));
        QVERIFY(lock.tryLock(0));
        QVERIFY(writeFile(shop.program.path("a.txt.vesk-old"), "old a"));
        QVERIFY(writeFile(shop.program.path("data/updateApply.journal"), "vesk-apply 1\ndone\nf1- a.txt\n"));
        QProcess process;
        shop.program.startProcess(process, {});
        QTest::qWait(1500);
        QVERIFY(markers(shop.program.log()).isEmpty());
        QVERIFY(QFileInfo::exists(shop.program.path("a.txt.vesk-old")));
        lock.unlock();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:old" });
        QVERIFY(!QFileInfo::exists(shop.program.path("a.txt.vesk-old")));
        QVERIFY(!QFileInfo::exists(shop.program.path("data/updateApply.journal")));
    }

    void startDuringAStoppedApplyWaitsUntilItEnds()
    {
        Shop shop;
        QVERIFY(shop.ok);
        // Stopped with 9 files written aside and 3 of 8 put in place: a mix.
        QProcess apply;
        shop.startApply(apply, 12);
        QVERIFY(apply.waitForStarted(10000));
        QVERIFY(waitUntilStopped(apply.processId()));
        const Snapshot mix = filesBelow(shop.program.folder());
        QVERIFY(mix != shop.oldFiles && mix != shop.newFiles);
        // A large package on a slow disk: the apply has held its lock for long.
        const QByteArray lock = QFile::encodeName(shop.program.path("data/updateApply.lock"));
        timeval longAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
        QVERIFY(::utimes(lock.constData(), longAgo) == 0);

        QProcess start;
        shop.program.startProcess(start, {});
        QVERIFY(shop.waitForLog(QString::fromUtf8("另一个进程正在安装更新，等待安装结束后再启动")));
        QTest::qWait(2000);
        QCOMPARE(start.state(), QProcess::Running);
        QVERIFY(markers(shop.program.log()).isEmpty());
        QCOMPARE(filesBelow(shop.program.folder()), mix);

        ::kill(pid_t(apply.processId()), SIGCONT);
        QVERIFY(apply.waitForFinished(60000));
        QVERIFY(start.waitForFinished(60000));
        // The waiting start runs the new version, and so does the restart.
        QVERIFY2(shop.waitForStart(2), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), (QStringList { "T:new", "T:new" }));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(shop.program.path("data/update")), 20000);
        QCOMPARE(filesBelow(shop.program.folder()), shop.newFiles);
        QVERIFY(shop.program.updateLog().contains(QString::fromUtf8("更新安装已结束，继续启动")));
    }

    void packageWithTheEnginesDataFolderIsRefused()
    {
        // A signed package could carry a journal of its own that names the
        // installation's files as new ones: an "undo" would delete them.
        int steps = 0;
        for (int step = 1; step < 40; ++step) {
            Shop shop;
            QVERIFY(shop.ok);
            QVERIFY(writeFile(shop.version() + "/data/updateApply.journal",
                "vesk-apply 1\ncommitting\nf0- lib.rap\nf0- verapp.rap\nf0- vesk.cfg\nf0- vesk\n"));
            const VeskRun run = shop.apply(step);
            QVERIFY(run.finished);
            if (run.crashed) {
                ++steps;
                QVERIFY(shop.program.run({}).finished);
            } else {
                QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
            }
            QCOMPARE(markers(shop.program.log()), QStringList { "T:old" });
            QCOMPARE(filesBelow(shop.program.folder()), shop.oldFiles);
            if (!run.crashed) {
                QVERIFY2(shop.program.updateLog().contains(QString::fromUtf8("更新文件中含有 data 文件夹，不安装")),
                    qPrintable(shop.program.updateLog()));
                // Never applicable: the download goes, or it would be offered at every start.
                QVERIFY(!QFileInfo::exists(shop.version()));
                break;
            }
        }
        QCOMPARE(steps, 0);
    }

    void versionNotNewerThanTheInstalledOneIsNotApplied()
    {
        Shop shop;
        QVERIFY(shop.ok);
        QVERIFY(writeFile(shop.program.path("data/installedVersion"), "product=P\nversion=2.0.0\n"));
        const VeskRun run = shop.apply();
        QVERIFY(run.finished);
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:old" });
        QCOMPARE(filesBelow(shop.program.folder()), shop.oldFiles);
        QVERIFY(shop.program.updateLog().contains(QString::fromUtf8("更新版本 2.0 不高于已安装版本 2.0.0，不安装")));
        QVERIFY(!QFileInfo::exists(shop.version()));
    }

    void killedApplyLeavesTheOldOrTheNewVersion()
    {
        int kills = 0;
        QStringList outcomes;
        for (int step = 1; step < 40; ++step) {
            Shop shop;
            QVERIFY(shop.ok);
            const VeskRun run = shop.apply(step);
            QVERIFY(run.finished);
            if (!run.crashed)
                break; // every step has been tried
            ++kills;
            // The next start settles what the kill left, then runs.
            const VeskRun next = shop.program.run({});
            QVERIFY(next.finished);
            const QStringList started = markers(shop.program.log());
            QCOMPARE(started.size(), 1);
            const Snapshot now = filesBelow(shop.program.folder());
            if (started.first() == QLatin1String("T:old"))
                QVERIFY2(now == shop.oldFiles,
                    qPrintable(QStringLiteral("step %1: %2").arg(step).arg(now.keys().join(' '))));
            else
                QVERIFY2(now == shop.newFiles,
                    qPrintable(QStringLiteral("step %1: %2").arg(step).arg(now.keys().join(' '))));
            QVERIFY(!QFileInfo::exists(shop.program.path("data/updateApply.journal")));
            outcomes << started.first();
        }
        // 9 files written aside, 8 put in place, and the moment after the last.
        QCOMPARE(kills, 18);
        QCOMPARE(outcomes.count("T:old"), 17);
        QCOMPARE(outcomes.last(), QStringLiteral("T:new"));
    }
};

QTEST_MAIN(TestUpdateChain)
#include "tst_updatechain.moc"
