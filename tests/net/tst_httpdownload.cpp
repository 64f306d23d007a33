#include "net/httpdownload.h"
#include "net/httptask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "localhttpserver.h"
#include "nginxserver.h"
#include "peakmemory.h"
#include "testfiles.h"

namespace {

// Bytes that differ at every position, so a piece written at the wrong place shows.
QByteArray sampleFile(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

LocalHttpServer::Answer servedWithRanges(const QByteArray &body)
{
    LocalHttpServer::Answer a;
    a.body = body;
    a.ranges = true;
    return a;
}

// What the manager told the caller, in order.
struct Outcome
{
    QStringList reports;
    qint64 totalSize = 0;
};

Outcome download(const QString &url, const QString &folder, HttpDownload *manager = nullptr)
{
    HttpDownload own;
    HttpDownload &d = manager ? *manager : own;
    Outcome outcome;
    QObject::connect(&d, &HttpDownload::senddownloadinfo,
        [&outcome](const QString &text, qint64, qint64, qint64) { outcome.reports.append(text); });
    d.setTransferTimeout(5000);
    d.append(url, folder, 5);
    d.start(false);
    outcome.totalSize = d.totalSize();
    return outcome;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestHttpDownload : public QObject
{
    Q_OBJECT
private slots:
    // The size, then the whole file in one request, with the URL's query
    // (a download link's token lives there).
    void fileArrivesInOneRequest()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        LocalHttpServer server;
        server.answer("/pkg/update.7z", servedWithRanges(file));
        const QString cwd = QDir::currentPath();

        HttpDownload manager;
        manager.setStatisticsInterval(50);
        const Outcome outcome = download(server.base() + "/pkg/update.7z?v=3", dir.path(), &manager);

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(outcome.totalSize, qint64(250000));
        QCOMPARE(server.received.size(), 2);
        QCOMPARE(server.received.first().method, QByteArray("HEAD"));
        // Nothing on disk yet: a plain GET.
        QCOMPARE(server.rangesAsked(), QStringList { "" });
        for (const LocalHttpServer::Request &r : server.received) {
            QCOMPARE(r.header("User-Agent"), QByteArray("qvn/0.1"));
            QCOMPARE(r.path, QString("/pkg/update.7z?v=3"));
        }
        QVERIFY(readFile(dir.filePath("update.7z")) == file);
        QVERIFY(!QFileInfo::exists(dir.filePath("update.7z.lrdl")));
        // The download works with absolute paths and leaves the current directory alone.
        QCOMPARE(QDir::currentPath(), cwd);
        // The statistics tick keeps writing its four lines while the task lives.
        QTRY_VERIFY(readFile(dir.filePath("downloadrecord.txt")).contains("min: "));
        const QByteArray record = readFile(dir.filePath("downloadrecord.txt"));
        QVERIFY2(QRegularExpression("^min: \\d+\n\nmax: \\d+\n\nave: \\d+\n\ncou: \\d+\n\n")
                     .match(QString::fromLatin1(record))
                     .hasMatch(),
            record.constData());
    }

    // The partial file holds the first bytes; only the rest is asked for,
    // of the version named by the validator kept beside it (the server
    // sends "ETag: "v1""). A prefix of another version never stays.
    void partialFileResumes_data()
    {
        QTest::addColumn<int>("partialBytes");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QStringList>("ranges");
        // Left by an engine that kept no validator: resumed as it stands.
        QTest::newRow("no validator") << 100000 << false << QByteArray() << QStringList { "bytes=100000-" };
        QTest::newRow("same version") << 123 << false << QByteArray("\"v1\"") << QStringList { "bytes=123-" };
        // The server answers "If-Range" of another version with the whole file.
        QTest::newRow("another version") << 123 << true << QByteArray("\"v0\"") << QStringList { "bytes=123-" };
        // Holds every byte: renamed at once, with no further request.
        QTest::newRow("already complete") << 250000 << false << QByteArray() << QStringList();
        QTest::newRow("complete, another version") << 250000 << true << QByteArray("\"v0\"") << QStringList { "" };
        QTest::newRow("longer than the file") << 260000 << true << QByteArray() << QStringList { "" };
    }
    void partialFileResumes()
    {
        QFETCH(int, partialBytes);
        QFETCH(bool, stale);
        QFETCH(QByteArray, kept);
        QFETCH(QStringList, ranges);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(writeFile(
            dir.filePath("f.bin.lrdl"), stale ? sampleFile(partialBytes + 1).mid(1) : file.left(partialBytes)));
        if (!kept.isEmpty())
            QVERIFY(writeFile(dir.filePath("f.bin.lrdv"), kept + '\n'));
        QVERIFY(writeFile(dir.filePath("f.bin"), "an older copy"));
        LocalHttpServer server;
        LocalHttpServer::Answer a = servedWithRanges(file);
        a.headers = { { "ETag", "\"v1\"" } };
        server.answer("/f.bin", a);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked(), ranges);
        if (!ranges.isEmpty())
            QCOMPARE(server.received.last().header("If-Range"), ranges.first().isEmpty() ? QByteArray() : kept);
        QVERIFY(readFile(dir.filePath("f.bin")) == file);
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // Bytes are on disk as they arrive: a download stopped in the middle of
    // its one request leaves them as an unbroken prefix, and the next run
    // asks for the rest of that very version.
    void stoppedDownloadResumesFromWhatArrived()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(3000000);
        LocalHttpServer server;
        LocalHttpServer::Answer v1 = servedWithRanges(file);
        v1.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer size = v1;
        size.method = "HEAD";
        LocalHttpServer::Answer held = v1;
        held.holdAfter = 1000000;
        held.method = "GET";
        server.answer("/s.bin", size);
        server.answer("/s.bin", held);
        server.answer("/s.bin", v1);
        {
            HttpDownload manager;
            manager.append(server.base() + "/s.bin", dir.path(), 1);
            manager.start(true);
            QTRY_COMPARE(QFileInfo(dir.filePath("s.bin.lrdl")).size(), qint64(1000000));
            QCOMPARE(server.requests.size(), 2);
        }
        QTRY_COMPARE(server.hangUps, 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("s.bin")));
        QVERIFY(readFile(dir.filePath("s.bin.lrdl")) == file.left(1000000));
        QCOMPARE(readFile(dir.filePath("s.bin.lrdv")), QByteArray("\"v1\"\n"));

        const Outcome outcome = download(server.base() + "/s.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked().last(), QString("bytes=1000000-"));
        QCOMPARE(server.received.last().header("If-Range"), QByteArray("\"v1\""));
        QVERIFY(readFile(dir.filePath("s.bin")) == file);
        QCOMPARE(filesIn(dir.path()), QStringList { "s.bin" });
    }

    // A fresh download asks for the file beside its size; whichever answer
    // comes first, the size checks the file, and a fresh download that
    // fails leaves nothing behind.
    void freshFileAndItsSizeGoTogether_data()
    {
        QTest::addColumn<int>("sizeDelayMs");
        QTest::addColumn<int>("fileDelayMs");
        QTest::addColumn<int>("sizeStatus");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("report");
        const QString ok = "Noerror";
        const QString otherSize = QString::fromUtf8("服务端返回的文件大小与先前不符");
        QTest::newRow("size first") << 0 << 300 << 200 << qint64(250000) << ok;
        QTest::newRow("file first") << 300 << 0 << 200 << qint64(250000) << ok;
        QTest::newRow("size first, another size") << 0 << 300 << 200 << qint64(300000) << otherSize;
        QTest::newRow("file first, another size") << 300 << 0 << 200 << qint64(300000) << otherSize;
        QTest::newRow("size refused") << 0 << 300 << 500 << qint64(250000) << QString::fromUtf8("其他错误");
    }
    void freshFileAndItsSizeGoTogether()
    {
        QFETCH(int, sizeDelayMs);
        QFETCH(int, fileDelayMs);
        QFETCH(int, sizeStatus);
        QFETCH(qint64, announced);
        QFETCH(QString, report);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        LocalHttpServer server;
        LocalHttpServer::Answer size = servedWithRanges(file);
        size.method = "HEAD";
        size.status = sizeStatus;
        size.contentLength = announced;
        size.delayMs = sizeDelayMs;
        LocalHttpServer::Answer whole = servedWithRanges(file);
        whole.method = "GET";
        whole.delayMs = fileDelayMs;
        server.answer("/f.bin", size);
        server.answer("/f.bin", whole);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY2(outcome.reports.first().startsWith(report), qPrintable(outcome.reports.first()));
        QCOMPARE(server.rangesAsked(), QStringList { "" });
        if (report == "Noerror") {
            QCOMPARE(outcome.totalSize, qint64(250000));
            QVERIFY(readFile(dir.filePath("f.bin")) == file);
            QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
        } else {
            QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
            // Only a prefix of the file, if anything, waits to be resumed.
            if (QFileInfo::exists(dir.filePath("f.bin.lrdl")))
                QVERIFY(file.startsWith(readFile(dir.filePath("f.bin.lrdl"))));
        }
        if (sizeStatus != 200)
            QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // A server that ignores ranges sends the whole file: taken on a fresh
    // download, and on a resume it replaces the prefix.
    void serverIgnoringRangesGivesTheWholeFile_data()
    {
        QTest::addColumn<int>("partialBytes");
        QTest::newRow("fresh") << 0;
        QTest::newRow("resume") << 7;
    }
    void serverIgnoringRangesGivesTheWholeFile()
    {
        QFETCH(int, partialBytes);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        if (partialBytes > 0)
            QVERIFY(writeFile(dir.filePath("f.bin.lrdl"), file.left(partialBytes)));
        LocalHttpServer server;
        server.answer("/f.bin", 200, file);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked(), QStringList { partialBytes > 0 ? "bytes=7-" : "" });
        QVERIFY(readFile(dir.filePath("f.bin")) == file);
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // The file changed between two attempts: the validator kept with the
    // prefix goes in "If-Range", nginx answers with the new version whole,
    // and the file is that version, never a mix of both.
    void fileReplacedBetweenAttemptsStartsOver()
    {
        if (!NginxServer::available())
            QSKIP("nginx-light is not installed (.ci/packages)");
        QTemporaryDir dir, servers;
        NginxServer nginx(servers.path());
        // The same file slowly, for a download to stop in the middle, and at full speed.
        const quint16 port = nginx.addServer(QStringLiteral("    location /slow/ { limit_rate 200k; }\n"
                                                            "    location /fast/ { alias %1/slow/; }")
                                                 .arg(nginx.www()));
        QVERIFY(QDir().mkpath(nginx.www() + "/slow"));
        const QString served = nginx.www() + "/slow/pkg.7z";
        const QByteArray v1 = sampleFile(2000000);
        QVERIFY(writeFile(served, v1));
        QVERIFY2(nginx.start(), qPrintable(nginx.errors()));
        const QString url = QStringLiteral("http://127.0.0.1:%1/slow/pkg.7z").arg(port);
        {
            HttpDownload manager;
            manager.append(url, dir.path(), 1);
            manager.start(true);
            QTRY_VERIFY(QFileInfo(dir.filePath("pkg.7z.lrdl")).size() >= 100000);
        }
        const QByteArray prefix = readFile(dir.filePath("pkg.7z.lrdl"));
        QVERIFY(prefix == v1.left(prefix.size()));
        const QByteArray validator = readFile(dir.filePath("pkg.7z.lrdv")).trimmed();
        QVERIFY2(validator.startsWith('"'), validator.constData());

        // Same size, another time stamp: another ETag.
        QByteArray v2 = v1;
        v2[0] = char(~v2.at(0));
        QVERIFY(writeFile(served, v2));
        QFile replaced(served);
        QVERIFY(replaced.open(QIODevice::ReadWrite));
        QVERIFY(replaced.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        replaced.close();

        const Outcome outcome = download(QString(url).replace("/slow/", "/fast/"), dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QVERIFY(readFile(dir.filePath("pkg.7z")) == v2);
        QCOMPARE(filesIn(dir.path()).filter(".lrd"), QStringList());
        const QStringList asked = nginx.requests("GET /fast/pkg.7z");
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QString("\"bytes=%1-\"").arg(prefix.size())), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(" 200 "), qPrintable(asked.first()));
    }

    void zeroByteFileArrives()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        server.answer("/empty.txt", servedWithRanges(QByteArray()));
        QCOMPARE(download(server.base() + "/empty.txt", dir.path()).reports, QStringList { "Noerror" });
        QVERIFY(QFileInfo(dir.filePath("empty.txt")).isFile());
        QCOMPARE(QFileInfo(dir.filePath("empty.txt")).size(), qint64(0));
    }

    // Without a size there are no ranges: one plain GET brings the file.
    void missingSizeFallsBackToOneGet()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(150000);
        QVERIFY(writeFile(dir.filePath("nolen.bin.lrdl"), "stale bytes"));
        LocalHttpServer server;
        LocalHttpServer::Answer a = servedWithRanges(file);
        a.noLength = true;
        server.answer("/nolen.bin", a);

        const Outcome outcome = download(server.base() + "/nolen.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        // The network layer may send a plain GET again on a fresh connection;
        // none of them asks for a range.
        const QStringList asked = server.rangesAsked();
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.filter("bytes="), QStringList());
        QVERIFY(readFile(dir.filePath("nolen.bin")) == file);
        QCOMPARE(outcome.totalSize, qint64(150000));
    }

    // A package answer without a size goes to the file as it arrives: the
    // process holds a fraction of it. One that breaks the protocol fails.
    void answerWithoutSizeIsWrittenAsItComes()
    {
        QTemporaryDir dir;
        const qint64 size = 256 * PeakMemory::MiB;
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.noLength = true;
        a.streamBytes = size;
        server.answer("/package.7z", a);
        LocalHttpServer::Answer broken;
        broken.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nabc";
        server.answer("/broken.7z", broken);

        const PeakMemory::Growth growth;
        const Outcome outcome = download(server.base() + "/package.7z", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(QFileInfo(dir.filePath("package.7z")).size(), size);
        if (growth.measurable())
            QVERIFY2(growth.bytes() < 64 * PeakMemory::MiB, qPrintable(QString::number(growth.bytes())));

        const Outcome failed = download(server.base() + "/broken.7z", dir.path());
        QCOMPARE(failed.reports.size(), 1);
        QVERIFY2(failed.reports.first().startsWith(QString::fromUtf8("下载中断")), qPrintable(failed.reports.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath("broken.7z")));
        QVERIFY(!QFileInfo::exists(dir.filePath("broken.7z.lrdl")));
    }

    // Every failure ends the wait with its text; the partial file keeps the
    // prefix that arrived, no byte of a refused answer, and no final file
    // appears.
    void failuresEndWithTheirText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("partialAfter");
        QTest::newRow("half sent, then closed") << "half" << QString::fromUtf8("下载中断") << 150000;
        QTest::newRow("answered with nothing") << "nothing" << QString::fromUtf8("下载中断") << 7;
        QTest::newRow("size request 500") << "500" << QString::fromUtf8("其他错误") << 7;
        QTest::newRow("error page for the rest") << "error page" << QString::fromUtf8("其他错误") << 7;
        QTest::newRow("redirect for the rest") << "redirect" << QString::fromUtf8("其他错误") << 7;
        QTest::newRow("another range") << "another range" << QString::fromUtf8("服务端返回的分段与请求不符") << 7;
        // The size the server announced is not the file's.
        QTest::newRow("other size") << "other size" << QString::fromUtf8("服务端返回的分段与请求不符") << 7;
    }
    void failuresEndWithTheirText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, partialAfter);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(writeFile(dir.filePath("f.bin.lrdl"), file.left(7)));
        LocalHttpServer server;
        LocalHttpServer::Answer whole = servedWithRanges(file);
        LocalHttpServer::Answer rest = whole;
        if (kind == "500") {
            server.answer("/f.bin", 500, "boom");
        } else {
            LocalHttpServer::Answer head = whole;
            if (kind == "other size")
                head.contentLength = 300000;
            server.answer("/f.bin", head);
            if (kind == "error page") {
                rest = LocalHttpServer::Answer { 500, "<html>error page</html>" };
            } else if (kind == "redirect") {
                rest = LocalHttpServer::Answer { 302, "<html>moved</html>" };
                rest.headers = { { "Location", "/elsewhere" } };
            } else if (kind == "another range") {
                rest.raw = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-249999/250000\r\n"
                           "Content-Length: 250000\r\n\r\n"
                    + file;
            } else if (kind != "other size") {
                rest.sendOnly = kind == "half" ? 150000 - 7 : 0;
            }
            server.answer("/f.bin", rest);
        }
        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY2(outcome.reports.first().startsWith(text), qPrintable(outcome.reports.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
        const QByteArray partial = readFile(dir.filePath("f.bin.lrdl"));
        QCOMPARE(partial.size(), partialAfter);
        QVERIFY(partial == file.left(partialAfter));
    }

    // With no size, a failed download leaves no partial file: nothing could
    // resume it. An error page there never becomes the start of the file
    // that a later attempt, with a size, resumes.
    void errorPageThenAResume()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(150000);
        LocalHttpServer server;
        LocalHttpServer::Answer head = servedWithRanges(file);
        head.noLength = true;
        head.method = "HEAD";
        LocalHttpServer::Answer errorPage { 503, "<html>busy, try later</html>" };
        errorPage.noLength = true;
        errorPage.method = "GET";
        server.answer("/p.bin", head);
        server.answer("/p.bin", errorPage);
        server.answer("/p.bin", servedWithRanges(file));

        const Outcome failed = download(server.base() + "/p.bin", dir.path());
        QCOMPARE(failed.reports, QStringList { QString::fromUtf8("其他错误") });
        QCOMPARE(filesIn(dir.path()), QStringList());

        const Outcome outcome = download(server.base() + "/p.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QVERIFY(readFile(dir.filePath("p.bin")) == file);
    }

    void notFoundIsRetriedTenTimes()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        const Outcome outcome = download(server.base() + "/gone.7z", dir.path());
        QCOMPARE(outcome.reports, QStringList { QString::fromUtf8("未能找到服务端下载文件") });
        int sizeRequests = 0;
        for (const LocalHttpServer::Request &r : server.received)
            sizeRequests += r.method == "HEAD";
        QCOMPARE(sizeRequests, 11);
        QVERIFY(filesIn(dir.path()).isEmpty() || filesIn(dir.path()) == QStringList { "downloadrecord.txt" });
    }

    void refusedConnectionEndsTheWait()
    {
        QTemporaryDir dir;
        QString base;
        {
            LocalHttpServer server;
            base = server.base();
        }
        const Outcome outcome = download(base + "/f.bin", dir.path());
        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY(!outcome.reports.first().isEmpty());
        QVERIFY(outcome.reports.first() != "Noerror");
    }

    // Nothing to click away in the update copy: the refusal is logged and
    // the run ends with the text.
    void emptyUrlFailsWithoutABox()
    {
        QTemporaryDir dir;
        const Outcome outcome = download("", dir.path());
        QCOMPARE(outcome.reports, QStringList { "a empty url was appended!" });
    }

    void namesFromTheServerStayInTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/a/b.7z"
                               << "b.7z";
        QTest::newRow("encoded slash") << "/a/..%2F..%2Fescape.txt"
                                       << "escape.txt";
        QTest::newRow("dot-dot") << "/a/%2E%2E"
                                 << "";
        QTest::newRow("dot") << "/a/."
                             << "";
        QTest::newRow("folder") << "/a/"
                                << "";
        QTest::newRow("backslash") << "/a/..%5C..%5Cx"
                                   << "";
    }
    void namesFromTheServerStayInTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(HttpTask::localFileName(QUrl("http://127.0.0.1" + path)), name);
    }

    void urlWithoutAFileNameFails()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        const Outcome outcome = download(server.base() + "/a/%2E%2E", dir.path());
        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY(outcome.reports.first().startsWith(QString::fromUtf8("下载地址中没有可保存的文件名")));
        QCOMPARE(server.requests, QStringList());
    }

    void sameUrlTwiceIsOneTask()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        server.answer("/x.bin", servedWithRanges(sampleFile(1000)));
        HttpDownload manager;
        manager.append(server.base() + "/x.bin", dir.path(), 1);
        const Outcome outcome = download(server.base() + "/x.bin", dir.path(), &manager);
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(manager.threadCount(), 5);
    }
};

QTEST_MAIN(TestHttpDownload)
#include "tst_httpdownload.moc"
