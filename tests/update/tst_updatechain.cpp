/*
 * Drives the whole update path end to end through the fixtures' Shop and OnlineShop, which run the
 * vesk program in an installation of its own. For downloads, a LocalHttpServer serves answers
 * registered per path, which the tests use in turn, and records every request. Tests read what
 * lands on disk through filesBelow snapshots, which version ran through the markers the program
 * writes to its log, and the update log through exact lines, often checked in order with
 * containsInOrder. They cover a plain apply, a failed apply, a signed download followed by an
 * apply, resumed and refused downloads, a signature fetch that fails once, starts that wait for an
 * apply still at work, and packages refused for their content or version.
 */
#include "compressedanswers.h"
#include "localhttpserver.h"
#include "updatefixtures.h"

#include <QLockFile>

#include <csignal>
#include <sys/time.h>

using namespace UpdateFixtures;

namespace {

// The download copy of the program at path, found among the processes by
// its arguments; 0 when none runs.
qint64 downloadCopyOf(const QString &program)
{
    // Scans the numeric entries of /proc. Each cmdline is NUL-separated, so args[0] is the program
    // as started. The download copy is told apart from the main process by -downloadupdate among
    // its arguments.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
    for (const QString &pid : pids) {
        const QList<QByteArray> args = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        // A process that exits between the listing and the read gives an empty cmdline, whose
        // first argument cannot match, so it is skipped. encodeName turns the path into the bytes
        // the kernel holds.
        if (args.value(0) == QFile::encodeName(program) && args.contains("-downloadupdate"))
            return pid.toLongLong();
    }
    return 0;
}

} // namespace

class TestUpdateChain : public QObject
{
    Q_OBJECT

private slots:
    void applyPutsTheNewVersionInPlaceCleansUpAndRestarts()
    {
        Shop shop;
        QVERIFY(shop.ok);
        // With no step given, the apply runs to its end. The program then starts again as a
        // separate process, so waitForStart is needed before the markers can be read.
        const VeskRun run = shop.apply();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:new" });
        QCOMPARE(filesBelow(shop.program.folder()), shop.newFiles);
        QVERIFY(QFileInfo(shop.program.path("vesk")).isExecutable());
        // The cleanup step removes data/update with the version and product folders below it.
        QVERIFY(!QFileInfo::exists(shop.program.path("data/update")));
        // The floor for the next update.
        QCOMPARE(readFile(shop.program.path("data/installedVersion")), QByteArray("product=P\nversion=2.0\n"));

        const QString inst = shop.program.folder();
        const QString v = shop.version();
        // These are the expected update log lines in order. For each file, a removal line appears
        // only when the old installation had that file, and is followed by the file's copy line.
        // The list must follow the order the log shows, so reordering it breaks the test.
        QStringList expected { QString::fromUtf8("-----------UpdateSetup--------升级进程开始启动"),
            QString::fromUtf8("检测到升级文件数:9"), QString::fromUtf8("----------开始拷贝文件---------") };
        for (const char *file :
            { ".hidden", "a.txt", "c.txt", "lib.rap", "sub/b.txt", "update.txt", "verapp.rap", "vesk" }) {
            // Each file that was there is replaced, and says so; new ones are only copied.
            if (shop.oldFiles.contains(QLatin1String(file)))
                expected << QString::fromUtf8("第1次，删除旧文件:%1/%2  状态:1").arg(inst, QLatin1String(file));
            expected << QString::fromUtf8("拷贝新文件:%1/%3 到 %2/%3 状态:1").arg(v, inst, QLatin1String(file));
        }
        // After the copies, the program file is copied once more. A cleanup process then deletes
        // the version, product and update folders, innermost first. The update script is run, and
        // is allowed to be absent, and finally the new program is started.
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
        // On a failure, the message carries what containsInOrder put into missing, followed by the
        // whole log.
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
        // The snapshots are taken after the obstacle is placed, so the installation must come back
        // exactly with it, and the download must be kept byte for byte.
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
        // No cleanup process is started after a failure, which is why data/update stays on disk.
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
        // OnlineShop gets the package URL and the signer's public key. The request check further
        // down shows that the signature is fetched at the package path plus .sig, with the query
        // dropped.
        OnlineShop shop(url, signer.publicKeyBase64());
        QVERIFY(shop.ok);
        QTemporaryDir rapFolder;
        QVERIFY(makeRap(rapFolder.filePath("verapp.rap"), "verapp",
            { { "home.js", QByteArray(HomeScript).replace("%1", "new") } }));
        // published replaces the empty verapp.rap entry with a real rap whose home script carries
        // "new". This is how the run after the apply shows T:new.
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
        // After the download, the unpacked version sits in the version folder with update.txt.
        // update.rdl and the package itself are gone, and the installation is still the old one.
        QVERIFY(QFileInfo::exists(shop.version() + "/update.txt"));
        QVERIFY(!QFileInfo::exists(shop.version() + "/update.rdl"));
        QVERIFY(!QFileInfo::exists(shop.version() + "/verapp-2.0.7z"));
        QCOMPARE(filesBelow(shop.program.folder()), shop.oldFiles);
        QVERIFY2(server.requests.contains("/pkg/verapp-2.0.7z.sig"), qPrintable(server.requests.join(' ')));

        // Second start: the finished download is applied and the new version runs.
        shop.start();
        QVERIFY2(shop.waitForMarkers(3), qPrintable(shop.program.updateLog() + shop.program.log()));
        // Three markers: the old version starts, it applies 2.0, and the restarted program is the
        // new version.
        QCOMPARE(markers(shop.program.log()), (QStringList { "T:old", "T:apply 2.0", "T:new" }));
        Snapshot expected = shop.oldFiles;
        for (auto it = published.cbegin(); it != published.cend(); ++it)
            expected.insert(it.key(), it.value());
        // update.txt comes with the download's own text and is not part of published, so it is
        // added to the expected tree separately.
        expected.insert("update.txt", QString::fromUtf8("新的版本\n").toUtf8());
        // The running engine applied itself: the same program stays.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(shop.program.path("data/update")), 20000);
        QCOMPARE(filesBelow(shop.program.folder()), expected);

        const QString v = shop.version();
        const QString inst = shop.program.folder();
        // These are the download copy's lines: creating the update files, the HTTP download, the
        // signature check and unpacking. The last of them starts the update process from the
        // version folder with -update P.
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

    // The package is on disk as it arrives: a download copy killed in the
    // middle, or whose answer was cut short, leaves a prefix that the next
    // start resumes, of that version only.
    void brokenDownloadResumesWhereItStopped_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed") << true;
        QTest::newRow("cut short") << false;
    }
    void brokenDownloadResumesWhereItStopped()
    {
        QFETCH(bool, killed);
        Ed25519Signer signer;
        LocalHttpServer server;
        const QString url = server.base() + QStringLiteral("/pkg/verapp-2.0.7z");
        OnlineShop shop(url, signer.publicKeyBase64());
        QVERIFY(shop.ok);
        // Bytes that do not pack, for a package of some size.
        QByteArray big(300000, Qt::Uninitialized);
        // A xorshift generator with a fixed seed gives the same bytes that do not compress on
        // every run. This keeps the package larger than 300000 bytes, as the next check demands.
        quint32 x = 2463534242u;
        for (char &c : big) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        const QByteArray package = makePackage({ { "a.txt", "new a" }, { "big.bin", big } });
        QVERIFY(package.size() > 300000);
        LocalHttpServer::Answer answer;
        answer.body = package;
        answer.ranges = true;
        answer.headers = { { "ETag", "\"p1\"" } };
        // Three answers for the same path: HEAD for the size, a GET that stops at half the
        // package, and the full answer that serves the resumed request.
        LocalHttpServer::Answer size = answer;
        size.method = "HEAD";
        LocalHttpServer::Answer held = answer;
        const int half = package.size() / 2;
        // In the killed row, the test kills the copy once the partial file reaches half. In the
        // other row only half is sent, and the copy logs the download as unfinished.
        if (killed)
            held.holdAfter = half;
        else
            held.sendOnly = half;
        held.method = "GET";
        server.answer("/pkg/verapp-2.0.7z", size);
        server.answer("/pkg/verapp-2.0.7z", held);
        server.answer("/pkg/verapp-2.0.7z", answer);
        server.answer("/pkg/verapp-2.0.7z.sig", 200, releaseSignature(signer, "P", "2.0", package));

        shop.start();
        // The .lrdl file grows as bytes arrive, so its size tells the test when half has arrived.
        const QString partial = shop.version() + "/verapp-2.0.7z.lrdl";
        const QString ended = QString::fromUtf8("---------DownloadSetup---------下载进程结束");
        if (killed) {
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(partial).size(), qint64(half), 60000);
            const qint64 pid = downloadCopyOf(shop.program.path("vesk"));
            QVERIFY(pid > 0);
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
            // The test waits until no download copy is left, so the next start cannot find one
            // still at work.
            QTRY_COMPARE_WITH_TIMEOUT(downloadCopyOf(shop.program.path("vesk")), qint64(0), 20000);
        } else {
            QVERIFY2(shop.waitForLog(ended), qPrintable(shop.program.updateLog()));
            QVERIFY2(shop.program.updateLog().contains(QString::fromUtf8("更新包下载未完成")),
                qPrintable(shop.program.updateLog()));
        }
        // In both rows the partial file holds exactly the first half and update.rdl stays. That is
        // what the next start resumes from.
        QVERIFY(readFile(partial) == package.left(half));
        QVERIFY(QFileInfo::exists(shop.version() + "/update.rdl"));

        shop.start();
        // In the cut-short row the first start already logged the end line, so the second start's
        // end is the second occurrence. After a kill, the line appears only once.
        QVERIFY2(shop.waitForLog(ended, killed ? 1 : 2), qPrintable(shop.program.updateLog()));
        QList<LocalHttpServer::Request> fetches;
        for (const LocalHttpServer::Request &r : server.received)
            if (r.method == "GET" && r.path == "/pkg/verapp-2.0.7z")
                fetches.append(r);
        // There are two GETs in all. The resume asks for bytes from half onwards and sends the
        // ETag in If-Range, which under HTTP makes the server send the whole package if it has
        // changed.
        QCOMPARE(fetches.size(), 2);
        QCOMPARE(fetches.last().header("Range"), QByteArray("bytes=" + QByteArray::number(half) + '-'));
        QCOMPARE(fetches.last().header("If-Range"), QByteArray("\"p1\""));
        QVERIFY2(
            shop.program.updateLog().contains(QString::fromUtf8("解压状态:1")), qPrintable(shop.program.updateLog()));
        QCOMPARE(readFile(shop.version() + "/a.txt"), QByteArray("new a"));
        QVERIFY(readFile(shop.version() + "/big.bin") == big);
        // Once the package is unpacked, neither the partial file nor the .lrdv file is left.
        QVERIFY(!QFileInfo::exists(partial));
        QVERIFY(!QFileInfo::exists(shop.version() + "/verapp-2.0.7z.lrdv"));
    }

    // A size request the server breaks off says nothing of the package:
    // the download copy asks for the package all the same, and the first
    // start has it downloaded, checked and unpacked.
    void brokenSizeRequestStillDownloadsThePackage_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : { "cut after the status line", "cut inside a field", "closed", "reset" })
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void brokenSizeRequestStillDownloadsThePackage()
    {
        QFETCH(QString, how);
        Ed25519Signer signer;
        LocalHttpServer server;
        const QString url = server.base() + QStringLiteral("/pkg/verapp-2.0.7z");
        OnlineShop shop(url, signer.publicKeyBase64());
        QVERIFY(shop.ok);
        const QByteArray package = makePackage({ { "a.txt", "new a" } });
        LocalHttpServer::Answer size;
        size.method = "HEAD";
        // These are four ways to break the HEAD answer: a status line with no end of headers, a
        // header name cut off, the row named closed, and a reset connection.
        if (how == "cut after the status line")
            size.raw = "HTTP/1.1 200 OK\r\n";
        else if (how == "cut inside a field")
            size.raw = "HTTP/1.1 200 OK\r\nContent-Len";
        else if (how == "closed")
            size.silentMs = 1;
        else
            size.reset = true;
        LocalHttpServer::Answer answer;
        answer.body = package;
        answer.ranges = true;
        answer.method = "GET";
        server.answer("/pkg/verapp-2.0.7z", size);
        server.answer("/pkg/verapp-2.0.7z", answer);
        server.answer("/pkg/verapp-2.0.7z.sig", 200, releaseSignature(signer, "P", "2.0", package));

        shop.start();
        QVERIFY2(shop.waitForLog(QString::fromUtf8("---------DownloadSetup---------下载进程结束")),
            qPrintable(shop.program.updateLog()));
        const QString log = shop.program.updateLog();
        QVERIFY2(log.contains(QString::fromUtf8("解压状态:1")), qPrintable(log));
        // No download failure may be logged: the broken size answer alone must not stop the GET.
        QVERIFY2(!log.contains(QString::fromUtf8("更新包下载失败")), qPrintable(log));
        QCOMPARE(readFile(shop.version() + "/a.txt"), QByteArray("new a"));
    }

    // A package answer that stacks codings by the hundred (a header under
    // a kilobyte), or past the HTTP library's bound in its transfer, or
    // that names its chunks twice, is refused before a byte is decoded or
    // written: the download copy lives on to its end, the log tells the
    // failure in our words with the codings named, and no package or
    // partial file is left. The next start downloads the package as it
    // comes.
    void stackedCodingsFailTheDownloadUnread_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("200 content codings")
            << "content" << QStringList { QString::fromUtf8("内容编码多达 200 层"), "gzip, gzip" };
        QTest::newRow("seven transfer codings")
            << "transfer" << QStringList { QString::fromUtf8("传输编码超过 5 层（最多 5 层）") };
        QTest::newRow("chunks named twice")
            << "chunks" << QStringList { QString::fromUtf8("分块有误"), "chunked, chunked" };
    }
    void stackedCodingsFailTheDownloadUnread()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, words);
        Ed25519Signer signer;
        LocalHttpServer server;
        const QString url = server.base() + QStringLiteral("/pkg/verapp-2.0.7z");
        OnlineShop shop(url, signer.publicKeyBase64());
        QVERIFY(shop.ok);
        const QByteArray package = makePackage({ { "a.txt", "new a" } });
        LocalHttpServer::Answer answer;
        answer.body = package;
        answer.ranges = true;
        LocalHttpServer::Answer size = answer;
        size.method = "HEAD";
        LocalHttpServer::Answer stacked;
        stacked.method = "GET";
        // The content row gzips the package 200 times and names all 200 codings. The transfer row
        // stacks 7 gzip transfer codings over chunked, past the bound of 5. The chunks row names
        // chunked twice and chunks the body twice.
        if (how == "content")
            stacked.raw = CompressedAnswers::framed(stackedGzipName(200), stackedGzip(package, 200));
        else if (how == "transfer")
            stacked.raw = CompressedAnswers::answer("Transfer-Encoding: " + stackedGzipName(7) + ", chunked\r\n",
                CompressedAnswers::chunked(stackedGzip(package, 7)));
        else
            stacked.raw = CompressedAnswers::answer("Transfer-Encoding: chunked, chunked\r\n",
                CompressedAnswers::chunked(CompressedAnswers::chunked(package)));
        server.answer("/pkg/verapp-2.0.7z", size);
        server.answer("/pkg/verapp-2.0.7z", stacked);
        server.answer("/pkg/verapp-2.0.7z", answer);
        server.answer("/pkg/verapp-2.0.7z.sig", 200, releaseSignature(signer, "P", "2.0", package));
        const QString ended = QString::fromUtf8("---------DownloadSetup---------下载进程结束");

        shop.start();
        QVERIFY2(shop.waitForLog(ended), qPrintable(shop.program.updateLog()));
        const QString log = shop.program.updateLog();
        const QString failed = QString::fromUtf8("更新包下载失败:");
        const int said = log.indexOf(failed);
        QVERIFY2(said >= 0, qPrintable(log));
        // reason is the failure line alone, up to its newline, so each word must be found on that
        // line and not elsewhere in the log.
        const QString reason = log.mid(said, log.indexOf('\n', said) - said);
        for (const QString &word : words)
            QVERIFY2(reason.contains(word), qPrintable(reason));
        // No entry beginning with the package name may be left, hidden ones included, so neither
        // the package nor a partial file remains. update.rdl stays for the next start.
        QCOMPARE(QDir(shop.version()).entryList({ "verapp-2.0.7z*" }, QDir::AllEntries | QDir::Hidden), QStringList());
        QVERIFY(QFileInfo::exists(shop.version() + "/update.rdl"));

        shop.start();
        // The second start is served by the plain answer, the third one registered for the path,
        // and unpacks normally.
        QVERIFY2(shop.waitForLog(ended, 2), qPrintable(shop.program.updateLog()));
        QVERIFY2(
            shop.program.updateLog().contains(QString::fromUtf8("解压状态:1")), qPrintable(shop.program.updateLog()));
        QCOMPARE(readFile(shop.version() + "/a.txt"), QByteArray("new a"));
    }

    // A signature server that fails once costs nothing downloaded: the
    // version folder and its package stay, and the next start installs.
    void unavailableSignatureKeepsThePackage()
    {
        Ed25519Signer signer;
        LocalHttpServer server;
        const QString url = server.base() + QStringLiteral("/pkg/verapp-2.0.7z");
        OnlineShop shop(url, signer.publicKeyBase64());
        QVERIFY(shop.ok);
        const QByteArray package = makePackage({ { "a.txt", "new a" } });
        LocalHttpServer::Answer answer;
        answer.body = package;
        answer.ranges = true;
        answer.headers = { { "ETag", "\"p1\"" } };
        server.answer("/pkg/verapp-2.0.7z", answer);
        // Two answers for the signature: a 500 for the first start, then the real signature for
        // the next one.
        server.answer("/pkg/verapp-2.0.7z.sig", 500, "busy");
        server.answer("/pkg/verapp-2.0.7z.sig", 200, releaseSignature(signer, "P", "2.0", package));
        const QString ended = QString::fromUtf8("---------DownloadSetup---------下载进程结束");

        shop.start();
        QVERIFY2(shop.waitForLog(ended), qPrintable(shop.program.updateLog()));
        QVERIFY2(shop.program.updateLog().contains(QString::fromUtf8("更新包签名文件无法获取:")),
            qPrintable(shop.program.updateLog()));
        // The fetched package stays whole next to update.rdl and update.txt, so the failed
        // signature fetch cost nothing already downloaded.
        QVERIFY(readFile(shop.version() + "/verapp-2.0.7z") == package);
        QVERIFY(QFileInfo::exists(shop.version() + "/update.rdl"));
        QVERIFY(QFileInfo::exists(shop.version() + "/update.txt"));

        shop.start();
        QVERIFY2(shop.waitForLog(ended, 2), qPrintable(shop.program.updateLog()));
        QVERIFY2(
            shop.program.updateLog().contains(QString::fromUtf8("解压状态:1")), qPrintable(shop.program.updateLog()));
        QCOMPARE(readFile(shop.version() + "/a.txt"), QByteArray("new a"));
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
        // The journal records a done state with an entry for a.txt, while a.txt's backup is still
        // on disk.
        QVERIFY(writeFile(shop.program.path("data/updateApply.journal"), "vesk-apply 1\ndone\nf1- a.txt\n"));
        QProcess process;
        shop.program.startProcess(process, {});
        // With the lock held for 1.5 s, the absence of any marker and the backup still in place
        // show that the start is waiting, not settling.
        QTest::qWait(1500);
        QVERIFY(markers(shop.program.log()).isEmpty());
        QVERIFY(QFileInfo::exists(shop.program.path("a.txt.vesk-old")));
        // Releasing the lock lets the start settle the journal, remove the backup and run the old
        // version.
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
        QVERIFY(shop.stopApplyHalfWay(apply));
        const Snapshot mix = filesBelow(shop.program.folder());
        QVERIFY(mix != shop.oldFiles && mix != shop.newFiles);
        // A large package on a slow disk: the apply has held its lock for long.
        const QByteArray lock = QFile::encodeName(shop.program.path("data/updateApply.lock"));
        // Both the access and modification times of the lock are set an hour back. The start still
        // has to wait, however old the lock looks.
        timeval longAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
        QVERIFY(::utimes(lock.constData(), longAgo) == 0);

        QProcess start;
        shop.program.startProcess(start, {});
        QVERIFY(shop.waitForLog(QString::fromUtf8("另一个进程正在安装更新，等待安装结束后再启动")));
        // Two more seconds after the waiting line: the start is still running, there is no marker,
        // and the files are still the mix.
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
        // apply(step) kills the apply after that many steps, and run.crashed says a kill happened.
        // The first step with no kill ends the loop.
        for (int step = 1; step < 40; ++step) {
            Shop shop;
            QVERIFY(shop.ok);
            // The package brings its own data folder, with a journal in a committing state that
            // lists installed files.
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
        // No step ever crashed, so the refusal comes before any apply step that could be killed,
        // and the first run already ends normally.
        QCOMPARE(steps, 0);
    }

    void versionNotNewerThanTheInstalledOneIsNotApplied()
    {
        Shop shop;
        QVERIFY(shop.ok);
        // Version 2.0.0 is recorded as installed. 2.0 is not higher than that, so the apply is
        // refused and the download folder is deleted.
        QVERIFY(writeFile(shop.program.path("data/installedVersion"), "product=P\nversion=2.0.0\n"));
        const VeskRun run = shop.apply();
        QVERIFY(run.finished);
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:old" });
        QCOMPARE(filesBelow(shop.program.folder()), shop.oldFiles);
        QVERIFY(shop.program.updateLog().contains(QString::fromUtf8("更新版本 2.0 不高于已安装版本 2.0.0，不安装")));
        QVERIFY(!QFileInfo::exists(shop.version()));
    }
};

QTEST_MAIN(TestUpdateChain)
#include "tst_updatechain.moc"
