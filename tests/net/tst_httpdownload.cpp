#include "net/httpdownload.h"
#include "net/httptask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "applogtail.h"
#include "compressedanswers.h"
#include "deflated.h"
#include "localhttpserver.h"
#include "namearrivals.h"
#include "nginxserver.h"
#include "peakmemory.h"
#include "programcopy.h"
#include "smalldisk.h"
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
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A partial file of the first `bytes` of `file` from an earlier attempt,
// kept with the validator "v1" of the answer its bytes came from; none when
// `bytes` is 0.
bool placePartial(const QTemporaryDir &dir, const QByteArray &file, int bytes)
{
    if (bytes <= 0)
        return true;
    return writeFile(dir.filePath("f.bin.lrdl"), file.left(bytes)) && writeFile(dir.filePath("f.bin.lrdv"), "\"v1\"\n");
}

// Files are compared by what they hold; a hash names the difference shortly.
QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
}

// An answer written out whole, as a hostile server or proxy sends it.
QByteArray rawAnswer(const QByteArray &statusLine, const QList<QPair<QByteArray, QByteArray>> &headers,
    const QByteArray &body, qint64 length = -1)
{
    QByteArray out
        = statusLine + "\r\nContent-Length: " + QByteArray::number(length >= 0 ? length : body.size()) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    return out + "\r\n" + body;
}

LocalHttpServer::Answer only(const QByteArray &method, LocalHttpServer::Answer a)
{
    a.method = method;
    return a;
}

// The body in chunks of 64 KB, closed by the last chunk unless cut after
// its first half.
QByteArray chunkedAnswer(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, bool cut = false,
    const QByteArray &statusLine = "HTTP/1.1 200 OK")
{
    QByteArray out = statusLine + "\r\nTransfer-Encoding: chunked\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    const int end = cut ? body.size() / 2 : body.size();
    for (int at = 0; at < end; at += 65536) {
        const QByteArray chunk = body.mid(at, qMin(65536, end - at));
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return cut ? out : out + "0\r\n\r\n";
}

// A resumed rest of file from `from`, of version "v1", as a server that
// breaks it sends it: "chunked" (its chunks cut after `upTo` bytes),
// "close" (no length, the connection ends after `upTo` bytes), "chunk line"
// (a chunk-size line that is no number after `upTo` bytes), "gzip" (a
// transfer in gzip and chunks whose stream stops after about `upTo` bytes),
// "all, no last chunk" (every byte of the range, chunked, then the end of
// the connection before the last chunk).
QByteArray brokenRest(const QString &how, const QByteArray &file, int from, int upTo)
{
    const QByteArray rest = file.mid(from);
    QByteArray out = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + '-'
        + QByteArray::number(file.size() - 1) + '/' + QByteArray::number(file.size()) + "\r\nETag: \"v1\"\r\n";
    if (how == "close")
        return out + "Connection: close\r\n\r\n" + rest.left(upTo);
    const QByteArray sent = how == "gzip" ? deflated(rest.left(upTo + 1000)).left(upTo)
        : how.startsWith("all")           ? rest
                                          : rest.left(upTo);
    out += how == "gzip" ? "Transfer-Encoding: gzip, chunked\r\n\r\n" : "Transfer-Encoding: chunked\r\n\r\n";
    for (int at = 0; at < sent.size(); at += 65536) {
        const QByteArray chunk = sent.mid(at, 65536);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    if (how == "chunk line")
        out += "zz\r\n" + rest.mid(upTo, 100);
    else if (how == "gzip")
        out += "0\r\n\r\n";
    return out;
}

// The fields of a file of version "v1", as its HEAD and its GETs send them.
LocalHttpServer::Answer versionOne(const QByteArray &method, const QByteArray &file)
{
    LocalHttpServer::Answer a = only(method, servedWithRanges(file));
    a.headers = { { "ETag", "\"v1\"" } };
    return a;
}

// Whether the file at path is one of its own, by a single name.
bool soleName(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Another version of the same length: every thousandth byte differs.
QByteArray changed(QByteArray bytes)
{
    for (int i = 0; i < bytes.size(); i += 1000)
        bytes[i] = char(~bytes.at(i));
    return bytes;
}

// One more request to the server, for an answer held until it has seen so many.
void nudge(const LocalHttpServer &server)
{
    auto *socket = new QTcpSocket;
    QObject::connect(
        socket, &QTcpSocket::connected, socket, [socket] { socket->write("GET /nudge HTTP/1.0\r\n\r\n"); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->connectToHost(QHostAddress::LocalHost, server.port());
}

// A download of this program that resumes f.bin from the first `have`
// bytes of file (version "v1"), started at once: the server holds its rest
// back until it has seen a third request, then delayMs more. The answers in
// `after` follow, for other programs or later attempts.
struct HeldResume
{
    HeldResume(const QTemporaryDir &dir, const QByteArray &file, int have, int delayMs,
        const QList<LocalHttpServer::Answer> &after)
    {
        ok = placePartial(dir, file, have);
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer rest = only("GET", servedWithRanges(file));
        rest.headers = size.headers;
        rest.holdUntilRequests = 3;
        rest.delayMs = delayMs;
        for (const LocalHttpServer::Answer &a : QList<LocalHttpServer::Answer> { size, rest } + after)
            server.answer("/f.bin", a);
        QObject::connect(&manager, &HttpDownload::senddownloadinfo,
            [this](const QString &text, qint64, qint64, qint64) { reports.append(text); });
        manager.setTransferTimeout(20000);
        manager.append(server.base() + "/f.bin", dir.path(), 1);
        manager.start(true);
    }

    LocalHttpServer server;
    HttpDownload manager;
    QStringList reports;
    bool ok = false;
};

// The date format of HTTP, this many seconds from now.
QByteArray httpDate(int seconds)
{
    return QLocale::c()
               .toString(QDateTime::currentDateTimeUtc().addSecs(seconds), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
               .toLatin1()
        + " GMT";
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
    // and only when the size answer names the version the validator kept
    // beside it names: a strong ETag, or a Last-Modified the server could
    // not change again within the same second. Anything else starts over.
    void partialFileResumes_data()
    {
        QTest::addColumn<int>("partialBytes");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("modified");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QByteArray>("date");
        const QByteArray v1 = "\"v1\"";
        const QByteArray old = httpDate(-3600);
        const QByteArray fresh = httpDate(0);
        const QByteArray now = httpDate(0);
        const QStringList whole { "" };
        // Nothing names the prefix's version: it could be of any.
        QTest::newRow("no validator") << 100000 << false << QByteArray() << v1 << QByteArray() << whole << now;
        QTest::newRow("same version") << 123 << false << v1 << v1 << QByteArray() << QStringList { "bytes=123-" }
                                      << now;
        QTest::newRow("another version") << 123 << true << QByteArray("\"v0\"") << v1 << QByteArray() << whole << now;
        // A weak tag may name two versions of other bytes.
        QTest::newRow("weak ETag") << 123 << false << QByteArray("W/\"v1\"") << QByteArray("W/\"v1\"") << QByteArray()
                                   << whole << now;
        QTest::newRow("old Last-Modified")
            << 123 << false << old << QByteArray() << old << QStringList { "bytes=123-" } << now;
        // Changed within the second the server answered: it may change again unseen.
        QTest::newRow("Last-Modified of this second")
            << 123 << false << fresh << QByteArray() << fresh << whole << fresh;
        // Holds every byte: renamed at once, with no further request.
        QTest::newRow("complete, same version") << 250000 << false << v1 << v1 << QByteArray() << QStringList() << now;
        QTest::newRow("complete, no validator")
            << 250000 << false << QByteArray() << v1 << QByteArray() << whole << now;
        QTest::newRow("complete, another version")
            << 250000 << true << QByteArray("\"v0\"") << v1 << QByteArray() << whole << now;
        QTest::newRow("longer than the file") << 260000 << true << v1 << v1 << QByteArray() << whole << now;
    }
    void partialFileResumes()
    {
        QFETCH(int, partialBytes);
        QFETCH(bool, stale);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, modified);
        QFETCH(QStringList, ranges);
        QFETCH(QByteArray, date);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(writeFile(
            dir.filePath("f.bin.lrdl"), stale ? sampleFile(partialBytes + 1).mid(1) : file.left(partialBytes)));
        if (!kept.isEmpty())
            QVERIFY(writeFile(dir.filePath("f.bin.lrdv"), kept + '\n'));
        QVERIFY(writeFile(dir.filePath("f.bin"), "an older copy"));
        LocalHttpServer server;
        LocalHttpServer::Answer a = servedWithRanges(file);
        if (!etag.isEmpty())
            a.headers.append({ "ETag", etag });
        if (!modified.isEmpty())
            a.headers.append({ "Last-Modified", modified });
        a.headers.append({ "Date", date });
        server.answer("/f.bin", a);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked(), ranges);
        if (!ranges.isEmpty())
            QCOMPARE(server.received.last().header("If-Range"), ranges.first().isEmpty() ? QByteArray() : kept);
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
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

    // The size comes first, then the file. A size request refused (403,
    // 405, 501) or without a length leaves the length and the validator to
    // the file's own answer; a kept prefix then resumes only when the 206
    // names its version. Another error ends the download before the file is
    // asked for, and a download that wrote nothing leaves nothing.
    void sizeComesFirst_data()
    {
        QTest::addColumn<int>("sizeStatus");
        QTest::addColumn<bool>("sizeHasLength");
        QTest::addColumn<int>("partialBytes");
        QTest::addColumn<QByteArray>("fileEtag");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("ranges");
        const QString ok = "Noerror";
        const QByteArray v1 = "\"v1\"";
        const QStringList whole { "" };
        const QStringList resumed { "bytes=7-" };
        QTest::newRow("fresh") << 200 << true << 0 << v1 << ok << whole;
        // A size request redirected, refused or failed says nothing of the
        // file: the file's own answer decides.
        for (int status : { 302, 403, 404, 405, 500, 501 }) {
            const QByteArray name = QByteArray::number(status);
            QTest::newRow(name + ", fresh") << status << false << 0 << v1 << ok << whole;
            QTest::newRow(name + ", partial") << status << false << 7 << v1 << ok << resumed;
            // Nothing names the rest's version: it could be another file's.
            QTest::newRow(name + ", partial, rest without validator")
                << status << false << 7 << QByteArray() << ok << QStringList { "bytes=7-", "" };
        }
        QTest::newRow("no length, fresh") << 200 << false << 0 << v1 << ok << whole;
        QTest::newRow("no length, partial") << 200 << false << 7 << v1 << ok << resumed;
    }
    void sizeComesFirst()
    {
        QFETCH(int, sizeStatus);
        QFETCH(bool, sizeHasLength);
        QFETCH(int, partialBytes);
        QFETCH(QByteArray, fileEtag);
        QFETCH(QString, report);
        QFETCH(QStringList, ranges);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, partialBytes));
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.status = sizeStatus;
        size.noLength = !sizeHasLength;
        if (sizeStatus == 200)
            size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(file));
        if (!fileEtag.isEmpty())
            whole.headers = { { "ETag", fileEtag } };
        server.answer("/f.bin", size);
        if (fileEtag.isEmpty() && partialBytes > 0) {
            LocalHttpServer::Answer rest;
            rest.method = "GET";
            rest.raw = rawAnswer("HTTP/1.1 206 Partial Content", { { "Content-Range", "bytes 7-249999/250000" } },
                file.mid(partialBytes));
            server.answer("/f.bin", rest);
        }
        server.answer("/f.bin", whole);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { report });
        QCOMPARE(server.received.first().method, QByteArray("HEAD"));
        QCOMPARE(server.rangesAsked(), ranges);
        if (report == "Noerror") {
            QCOMPARE(outcome.totalSize, qint64(250000));
            QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
            QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
        } else if (partialBytes > 0) {
            QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
            QVERIFY(readFile(dir.filePath("f.bin.lrdl")) == file.left(partialBytes));
        } else {
            QCOMPARE(filesIn(dir.path()), QStringList());
        }
    }

    // A gate that sets a cookie on the size answer wants it on the file's
    // request: the two go one after the other, on one client.
    void sizeAnswersCookieGoesWithTheFile()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "Set-Cookie", "gate=open; Path=/" } };
        server.answer("/f.bin", size);
        server.answer("/f.bin", only("GET", servedWithRanges(file)));

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.received.size(), 2);
        QCOMPARE(server.received.at(1).method, QByteArray("GET"));
        QCOMPARE(server.received.at(1).header("Cookie"), QByteArray("gate=open"));
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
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
        QVERIFY(placePartial(dir, file, partialBytes));
        LocalHttpServer server;
        LocalHttpServer::Answer a { 200, file };
        a.headers = { { "ETag", "\"v1\"" } };
        server.answer("/f.bin", a);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked(), QStringList { partialBytes > 0 ? "bytes=7-" : "" });
        QVERIFY(readFile(dir.filePath("f.bin")) == file);
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // The file changed between two attempts: the size answer names another
    // ETag than the one kept with the prefix, and the file is fetched anew,
    // never a mix of both versions.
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
        // The size answer named another version: the prefix is not even offered.
        QVERIFY2(!asked.first().contains("bytes="), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(" 200 "), qPrintable(asked.first()));
    }

    // Servers and proxies that would make a stitched or encoded file: the
    // result is one version's bytes exactly, or a failure that keeps only a
    // prefix of the version its validator names.
    void hostileServersNeverGiveWrongBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("succeeds");
        for (const char *kind :
            { "replaced, no validator", "replaced, weak ETag", "If-Range ignored", "If-Range ignored, size refused",
                "200 gzip", "200 deflate", "200 gzip on a resume", "everything compressed" })
            QTest::newRow(kind) << QString::fromLatin1(kind) << true;
        for (const char *kind : { "200 gzip cut", "200 brotli" })
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
    }
    void hostileServersNeverGiveWrongBytes()
    {
        QFETCH(QString, kind);
        QFETCH(bool, succeeds);
        QTemporaryDir dir;
        const int have = 100000;
        const QByteArray v1 = sampleFile(250000);
        QByteArray v2 = v1;
        for (int i = 0; i < v2.size(); i += 1000)
            v2[i] = char(~v2.at(i));
        // What the server sends now, and the prefix of v1 already on disk.
        QByteArray served = v2;
        bool partial = true;
        QByteArray kept = "\"v1\"";
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(v2));
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(v2));
        QList<LocalHttpServer::Answer> gets;
        const auto raw = [](const QByteArray &status, const QList<QPair<QByteArray, QByteArray>> &headers,
                             const QByteArray &body, qint64 length = -1) {
            LocalHttpServer::Answer a;
            a.method = "GET";
            a.raw = rawAnswer(status, headers, body, length);
            return a;
        };
        const QByteArray range = "bytes 100000-249999/250000";
        if (kind == "replaced, no validator") {
            kept.clear();
        } else if (kind == "replaced, weak ETag") {
            // Nothing could have been kept for the prefix: a weak tag names no bytes.
            kept.clear();
            size.headers = whole.headers = { { "ETag", "W/\"2\"" } };
        } else if (kind == "If-Range ignored" || kind == "If-Range ignored, size refused") {
            // A cache that still names the old version, then answers with the new.
            size.headers = { { "ETag", "\"v1\"" } };
            if (kind.endsWith("refused"))
                size.status = 405;
            gets << raw(
                "HTTP/1.1 206 Partial Content", { { "Content-Range", range }, { "ETag", "\"v2\"" } }, v2.mid(have));
            whole.headers = { { "ETag", "\"v2\"" } };
        } else if (kind == "200 gzip" || kind == "200 deflate" || kind == "200 brotli") {
            partial = false;
            const QByteArray coding = kind.mid(4).toLatin1();
            gets << raw("HTTP/1.1 200 OK", { { "Content-Encoding", coding }, { "ETag", "\"v2\"" } },
                coding == "deflate" ? qCompress(v2).mid(4) : deflated(v2));
        } else if (kind == "200 gzip on a resume") {
            served = v1;
            size = only("HEAD", servedWithRanges(v1));
            size.headers = { { "ETag", "\"v1\"" } };
            gets << raw("HTTP/1.1 200 OK", { { "Content-Encoding", "gzip" }, { "ETag", "\"v1\"" } }, deflated(v1));
        } else if (kind == "200 gzip cut") {
            partial = false;
            const QByteArray coded = deflated(v2);
            gets << raw("HTTP/1.1 200 OK", { { "Content-Encoding", "gzip" }, { "ETag", "\"v2\"" } },
                coded.left(coded.size() / 2), coded.size());
        } else if (kind == "everything compressed") {
            partial = false;
            const QByteArray coded = deflated(v2);
            size = only("HEAD", LocalHttpServer::Answer { 200, coded });
            size.headers = { { "Content-Encoding", "gzip" } };
            gets << raw("HTTP/1.1 200 OK", { { "Content-Encoding", "gzip" } }, coded);
        }
        if (partial) {
            QVERIFY(writeFile(dir.filePath("f.bin.lrdl"), v1.left(have)));
            if (!kept.isEmpty())
                QVERIFY(writeFile(dir.filePath("f.bin.lrdv"), kept + '\n'));
        }
        server.answer("/f.bin", size);
        for (const LocalHttpServer::Answer &a : gets)
            server.answer("/f.bin", a);
        if (gets.isEmpty() || kind.startsWith("If-Range"))
            server.answer("/f.bin", whole);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        if (succeeds) {
            QCOMPARE(outcome.reports.first(), QString("Noerror"));
            QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(served));
            QCOMPARE(outcome.totalSize, qint64(served.size()));
            QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
            return;
        }
        QVERIFY2(outcome.reports.first() != "Noerror", qPrintable(kind));
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
        // A decoded body has no positions of the server's: nothing to resume.
        QVERIFY(!partial);
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // A download cut in the middle keeps what arrived when a validator
    // names its version, whatever came first, and the next attempt asks for
    // the rest only. One that wrote nothing, or nothing resumable, leaves
    // nothing behind. A resumed rest cut before its first byte added
    // nothing: the same run asks for the whole file instead.
    void cutDownloadKeepsItsResumablePrefix_data()
    {
        QTest::addColumn<int>("partialBefore");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("etag");
        QTest::addColumn<int>("sizeDelayMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("partialAfter");
        QTest::newRow("fresh, cut after 1000 bytes") << 0 << 1000 << true << 0 << 200 << 1000;
        QTest::newRow("fresh, slow size answer, cut") << 0 << 1000 << true << 300 << 200 << 1000;
        QTest::newRow("fresh, cut before any byte") << 0 << 0 << true << 0 << 200 << 0;
        QTest::newRow("fresh, cut, no validator") << 0 << 1000 << false << 0 << 200 << 0;
        QTest::newRow("fresh, 500") << 0 << 0 << true << 0 << 500 << 0;
        QTest::newRow("resumed, cut again") << 7 << 1000 << true << 0 << 200 << 1007;
        QTest::newRow("resumed, cut before any byte") << 7 << 0 << true << 0 << 200 << 7;
    }
    void cutDownloadKeepsItsResumablePrefix()
    {
        QFETCH(int, partialBefore);
        QFETCH(int, sent);
        QFETCH(bool, etag);
        QFETCH(int, sizeDelayMs);
        QFETCH(int, status);
        QFETCH(int, partialAfter);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, partialBefore));
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.delayMs = sizeDelayMs;
        LocalHttpServer::Answer cut = only("GET", servedWithRanges(file));
        cut.status = status;
        cut.sendOnly = sent;
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(file));
        LocalHttpServer::Answer sizeAgain = only("HEAD", servedWithRanges(file));
        if (etag)
            size.headers = sizeAgain.headers = cut.headers = whole.headers = { { "ETag", "\"v1\"" } };
        server.answer("/f.bin", size);
        server.answer("/f.bin", sizeAgain);
        server.answer("/f.bin", cut);
        server.answer("/f.bin", whole);

        const Outcome failed = download(server.base() + "/f.bin", dir.path());
        if (partialBefore > 0 && partialAfter == partialBefore) {
            QCOMPARE(failed.reports, QStringList { "Noerror" });
            QCOMPARE(server.rangesAsked(), (QStringList { "bytes=7-", "" }));
            QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
            QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
            return;
        }
        QCOMPARE(failed.reports.size(), 1);
        QVERIFY(failed.reports.first() != "Noerror");
        if (partialAfter == 0) {
            QCOMPARE(filesIn(dir.path()), QStringList());
        } else {
            QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
            QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(file.left(partialAfter)));
        }

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(
            server.rangesAsked().last(), partialAfter > 0 ? QStringLiteral("bytes=%1-").arg(partialAfter) : QString());
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // A size request that stays silent fails the attempt before the file
    // is asked for, and touches no partial file, complete or not.
    void silentSizeRequestKeepsThePartialFile_data()
    {
        QTest::addColumn<int>("partialBytes");
        QTest::newRow("complete") << 250000;
        QTest::newRow("prefix") << 100000;
        QTest::newRow("none") << 0;
    }
    void silentSizeRequestKeepsThePartialFile()
    {
        QFETCH(int, partialBytes);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, partialBytes));
        LocalHttpServer server;
        LocalHttpServer::Answer silent = only("HEAD", servedWithRanges(file));
        silent.silentMs = 3000;
        server.answer("/f.bin", silent);
        server.answer("/f.bin", only("GET", servedWithRanges(file)));

        HttpDownload manager;
        QStringList reports;
        QObject::connect(&manager, &HttpDownload::senddownloadinfo,
            [&reports](const QString &text, qint64, qint64, qint64) { reports.append(text); });
        manager.setTransferTimeout(300);
        manager.append(server.base() + "/f.bin", dir.path(), 1);
        manager.start(false);

        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first() != "Noerror");
        QCOMPARE(server.rangesAsked(), QStringList());
        if (partialBytes == 0) {
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(file.left(partialBytes)));
        QCOMPARE(readFile(dir.filePath("f.bin.lrdv")), QByteArray("\"v1\"\n"));
    }

    // Two downloads of this process to one file: the second fails at once,
    // says why, and neither sends a request nor touches a file.
    void oneWriterPerFile()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        LocalHttpServer server;
        LocalHttpServer::Answer slow = only("GET", servedWithRanges(file));
        slow.delayMs = 500;
        server.answer("/f.bin", only("HEAD", servedWithRanges(file)));
        server.answer("/f.bin", slow);
        QStringList reports;
        HttpDownload first, second;
        for (HttpDownload *manager : { &first, &second }) {
            QObject::connect(manager, &HttpDownload::senddownloadinfo,
                [&reports](const QString &text, qint64, qint64, qint64) { reports.append(text); });
            manager->append(server.base() + "/f.bin", dir.path(), 1);
            manager->start(true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 10000);
        QVERIFY2(reports.contains("Noerror"), qPrintable(reports.join('|')));
        QCOMPARE(reports.filter(QString::fromUtf8("该文件正由另一个下载写入")).size(), 1);
        QCOMPARE(server.received.size(), 2);
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // Two programs downloading one file: the second fails at once, in the
    // words a second download of one program gets, and asks the server
    // nothing. The first program's rest is held back until then; had the
    // second one started over (the server now names another version), it
    // would have emptied the prefix the first one's rest goes behind.
    void oneWriterAcrossPrograms()
    {
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        QTemporaryDir dir;
        const QByteArray v1 = sampleFile(250000);
        const QByteArray v2 = changed(v1);
        LocalHttpServer::Answer sizeNow = only("HEAD", servedWithRanges(v2));
        sizeNow.headers = { { "ETag", "\"v2\"" } };
        LocalHttpServer::Answer wholeNow = only("GET", servedWithRanges(v2));
        wholeNow.headers = sizeNow.headers;
        wholeNow.holdAfter = 20000;
        HeldResume first(dir, v1, 100000, 300, { sizeNow, wholeNow });
        QVERIFY(first.ok);
        LocalHttpServer &server = first.server;
        QTRY_COMPARE(server.received.size(), 2);
        QCOMPARE(server.rangesAsked(), QStringList { "bytes=100000-" });

        QProcess second;
        // The second program's end lets the first one's rest go.
        QObject::connect(&second, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &second,
            [&server] { nudge(server); });
        copy.start(second, "download", { server.base() + "/f.bin", dir.path() });
        QTRY_COMPARE_WITH_TIMEOUT(first.reports.size(), 1, 30000);
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(10000);
        }

        QCOMPARE(first.reports, QStringList { "Noerror" });
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(v1));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
        const QString told = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
        QVERIFY2(told.startsWith(QString::fromUtf8("该文件正由另一个下载写入，本次下载未进行：")), qPrintable(told));
        QCOMPARE(server.requests.count("/f.bin"), 2);
    }

    // A program that takes no lock (an older copy, a user's tool) cuts the
    // prefix while the rest is on its way: the rest is not written past the
    // file's end, and the bytes left are no prefix to resume.
    void prefixCutByAnotherProgramIsNotWrittenPast()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        // The next attempt's size and file.
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(file));
        whole.headers = size.headers;
        HeldResume first(dir, file, 100000, 0, { size, whole });
        QVERIFY(first.ok);
        LocalHttpServer &server = first.server;
        QTRY_COMPARE(server.received.size(), 2);
        QVERIFY(QFile::resize(dir.filePath("f.bin.lrdl"), 20000));
        nudge(server);
        QTRY_COMPARE_WITH_TIMEOUT(first.reports.size(), 1, 30000);

        QVERIFY2(first.reports.first().startsWith(QString::fromUtf8("部分下载的文件已被其他程序改动")),
            qPrintable(first.reports.first()));
        QCOMPARE(filesIn(dir.path()), QStringList());
        const Outcome outcome = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked().last(), QString());
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
    }

    // A resumed 206 is written only when its framing agrees with its range;
    // one that brought more or fewer bytes than its range without a length
    // to tell a cut leaves no prefix behind. Three runs: a 200 cut after
    // 100,000 bytes, then the rest as the row sends it, then the file as
    // it is. Each run ends with the server's file or fails; a prefix is
    // thrown away only when its rest could not be placed.
    void restsThatDisagreeWithTheirRangeNeverMakeTheFile_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<int>("runs");
        const QStringList startedOver { "", "bytes=100000-", "" };
        QTest::newRow("100 bytes late") << "late" << startedOver << 2;
        QTest::newRow("100 bytes early") << "early" << startedOver << 2;
        QTest::newRow("chunked, 100 bytes late") << "chunked late" << startedOver << 3;
        QTest::newRow("chunked, 100 bytes early") << "chunked early" << startedOver << 3;
        // Its length is its range's: the connection cut it, and what came is resumed.
        QTest::newRow("cut by the connection") << "cut" << QStringList { "", "bytes=100000-", "bytes=150000-" } << 3;
    }
    void restsThatDisagreeWithTheirRangeNeverMakeTheFile()
    {
        QFETCH(QString, rest);
        QFETCH(QStringList, ranges);
        QFETCH(int, runs);
        QTemporaryDir dir;
        const int have = 100000;
        const QByteArray file = sampleFile(300000);
        const QList<QPair<QByteArray, QByteArray>> named
            = { { "Content-Range", "bytes 100000-299999/300000" }, { "ETag", "\"v1\"" } };
        const QByteArray partial = "HTTP/1.1 206 Partial Content";
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer cut = only("GET", servedWithRanges(file));
        cut.headers = size.headers;
        cut.sendOnly = have;
        LocalHttpServer::Answer wrong = only("GET", LocalHttpServer::Answer {});
        if (rest == "late")
            wrong.raw = rawAnswer(partial, named, file.mid(have + 100));
        else if (rest == "early")
            wrong.raw = rawAnswer(partial, named, file.mid(have - 100));
        else if (rest == "chunked late")
            wrong.raw = chunkedAnswer(named, file.mid(have + 100), false, partial);
        else if (rest == "chunked early")
            wrong.raw = chunkedAnswer(named, file.mid(have - 100), false, partial);
        else
            wrong.raw = rawAnswer(partial, named, file.mid(have, 50000), file.size() - have);
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(file));
        whole.headers = size.headers;
        whole.method.clear();
        for (const LocalHttpServer::Answer &a : { size, cut, size, wrong, whole })
            server.answer("/f.bin", a);

        QStringList reports;
        for (int run = 1; run <= 3 && !reports.contains("Noerror"); ++run) {
            const Outcome outcome = download(server.base() + "/f.bin", dir.path());
            QCOMPARE(outcome.reports.size(), 1);
            reports += outcome.reports;
            if (outcome.reports.first() == "Noerror") {
                QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
                QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
            } else {
                QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
                // Whatever is kept is a prefix of the file.
                if (QFileInfo::exists(dir.filePath("f.bin.lrdl"))) {
                    const QByteArray kept = readFile(dir.filePath("f.bin.lrdl"));
                    QCOMPARE(sha(kept), sha(file.left(kept.size())));
                }
            }
        }
        QCOMPARE(reports.size(), runs);
        QCOMPARE(reports.last(), QString("Noerror"));
        QCOMPARE(server.rangesAsked(), ranges);
    }

    // The partial file and the validator beside it are the download's own
    // regular files: a link standing at either name, symbolic or a second
    // hard link, or a folder, is never written through, read, nor renamed
    // onto the file; the file the link leads to stays as it was, and the
    // file downloaded is a file of its own.
    void linksAtThePartialFileAreNeverFollowed_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("leadsTo");
        QTest::addColumn<bool>("withValidator");
        QTest::addColumn<bool>("hard");
        QTest::newRow("partial file, to another file") << "f.bin.lrdl"
                                                       << "other" << false << false;
        QTest::newRow("partial file, to a prefix of the file") << "f.bin.lrdl"
                                                               << "prefix" << true << false;
        QTest::newRow("partial file, to a whole copy") << "f.bin.lrdl"
                                                       << "whole" << true << false;
        QTest::newRow("partial file, to nothing yet") << "f.bin.lrdl"
                                                      << "nothing" << false << false;
        QTest::newRow("validator, to another file") << "f.bin.lrdv"
                                                    << "other" << false << false;
        QTest::newRow("validator, to nothing yet") << "f.bin.lrdv"
                                                   << "nothing" << false << false;
        QTest::newRow("a folder at the partial file") << "f.bin.lrdl"
                                                      << "folder" << false << false;
        QTest::newRow("partial file, hard link to another file") << "f.bin.lrdl"
                                                                 << "other" << false << true;
        QTest::newRow("partial file, hard link to a prefix of the file") << "f.bin.lrdl"
                                                                         << "prefix" << true << true;
        QTest::newRow("partial file, hard link to a whole copy") << "f.bin.lrdl"
                                                                 << "whole" << true << true;
        QTest::newRow("validator, hard link naming the version of a prefix") << "f.bin.lrdv"
                                                                             << "version" << false << true;
    }
    void linksAtThePartialFileAreNeverFollowed()
    {
        QFETCH(QString, at);
        QFETCH(QString, leadsTo);
        QFETCH(bool, withValidator);
        QFETCH(bool, hard);
        // Both in the temporary folder's file system, where a hard link can be made.
        QTemporaryDir dir, elsewhere;
        const QByteArray file = sampleFile(250000);
        const QString outside = elsewhere.filePath("outside.bin");
        const QByteArray before = leadsTo == "prefix" ? file.left(100000)
            : leadsTo == "whole"                      ? file
            : leadsTo == "version"                    ? QByteArray("\"v1\"\n")
                                                      : QByteArray("a file the script never named");
        if (leadsTo == "folder") {
            QVERIFY(QDir(dir.path()).mkdir(at));
        } else {
            if (leadsTo != "nothing")
                QVERIFY(writeFile(outside, before));
            if (hard)
                QCOMPARE(
                    ::link(QFile::encodeName(outside).constData(), QFile::encodeName(dir.filePath(at)).constData()), 0);
            else
                QVERIFY(QFile::link(outside, dir.filePath(at)));
        }
        if (withValidator)
            QVERIFY(writeFile(dir.filePath("f.bin.lrdv"), "\"v1\"\n"));
        // A prefix of the file, which only the linked validator names.
        if (leadsTo == "version")
            QVERIFY(writeFile(dir.filePath("f.bin.lrdl"), file.left(100000)));
        LocalHttpServer server;
        LocalHttpServer::Answer a = servedWithRanges(file);
        a.headers = { { "ETag", "\"v1\"" } };
        server.answer("/f.bin", a);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        if (leadsTo == "folder") {
            QVERIFY2(outcome.reports.first().contains(dir.filePath(at)), qPrintable(outcome.reports.first()));
            QCOMPARE(server.requests, QStringList());
            QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
            return;
        }
        QCOMPARE(outcome.reports.first(), QString("Noerror"));
        QCOMPARE(server.rangesAsked(), QStringList { "" });
        const QFileInfo target(dir.filePath("f.bin"));
        QVERIFY(!target.isSymLink() && target.isFile());
        QCOMPARE(sha(readFile(target.filePath())), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
        struct stat made;
        QCOMPARE(::stat(QFile::encodeName(target.filePath()).constData(), &made), 0);
        QCOMPARE(made.st_nlink, nlink_t(1));
        if (leadsTo == "nothing") {
            QVERIFY(!QFileInfo::exists(outside));
        } else {
            QVERIFY(!QFileInfo(outside).isSymLink());
            QCOMPARE(sha(readFile(outside)), sha(before));
            struct stat linked;
            QCOMPARE(::stat(QFile::encodeName(outside).constData(), &linked), 0);
            QVERIFY(linked.st_ino != made.st_ino);
        }
    }

    // The partial file is replaced by a link while its bytes arrive: the
    // download writes on into its own file, fails at the end because the
    // name no longer stands for it, and gives the file's name to nothing
    // else. The next run puts a file of its own in the link's place.
    void partialFileReplacedMidDownloadIsNeverRenamed()
    {
        QTemporaryDir dir, elsewhere;
        const QByteArray file = sampleFile(250000);
        const QString outside = elsewhere.filePath("outside.bin");
        const QByteArray before("a file the script never named");
        QVERIFY(writeFile(outside, before));
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer held = only("GET", servedWithRanges(file));
        held.headers = size.headers;
        held.holdAfter = 100000;
        held.holdUntilRequests = 3;
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(file));
        whole.headers = size.headers;
        for (const LocalHttpServer::Answer &a : { size, held, size, whole })
            server.answer("/f.bin", a);
        QStringList reports;
        {
            HttpDownload manager;
            QObject::connect(&manager, &HttpDownload::senddownloadinfo,
                [&reports](const QString &text, qint64, qint64, qint64) { reports.append(text); });
            manager.setTransferTimeout(20000);
            manager.append(server.base() + "/f.bin", dir.path(), 1);
            manager.start(true);
            QTRY_COMPARE(QFileInfo(dir.filePath("f.bin.lrdl")).size(), qint64(100000));
            QVERIFY(QFile::rename(dir.filePath("f.bin.lrdl"), elsewhere.filePath("moved.bin")));
            QVERIFY(QFile::link(outside, dir.filePath("f.bin.lrdl")));
            nudge(server);
            QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 30000);
        }
        QVERIFY2(reports.first().startsWith(QString::fromUtf8("部分下载的文件已被其他程序替换或移走")),
            qPrintable(reports.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
        QCOMPARE(readFile(outside), before);
        // The bytes went on into the file written, wherever its name went.
        QCOMPARE(sha(readFile(elsewhere.filePath("moved.bin"))), sha(file));

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked().last(), QString());
        const QFileInfo target(dir.filePath("f.bin"));
        QVERIFY(!target.isSymLink() && target.isFile());
        QCOMPARE(sha(readFile(target.filePath())), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
        QCOMPARE(readFile(outside), before);
    }

    // Nothing resumed, the file's own answer says how long it is: a length,
    // chunks with their last one, a coded stream to its end. A size answer
    // of 0 (some servers answer every HEAD so) or of another length has no
    // say then; a resumed prefix measured against another length starts
    // over, one whose size answer said 0 is resumed all the same. A body
    // that only ends with its connection is still held to a size announced.
    void fileAnswerDecidesItsLength_data()
    {
        QTest::addColumn<QString>("framing");
        QTest::addColumn<qint64>("sizeSaid");
        QTest::addColumn<int>("partialBytes");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QStringList>("ranges");
        const QStringList whole { "" };
        QTest::newRow("size 0, length") << "length" << qint64(0) << 0 << true << whole;
        QTest::newRow("size 0, chunks") << "chunked" << qint64(0) << 0 << true << whole;
        QTest::newRow("size 0, gzip") << "gzip" << qint64(0) << 0 << true << whole;
        QTest::newRow("size 0, to the close") << "close" << qint64(0) << 0 << true << whole;
        QTest::newRow("size 0, prefix kept") << "length" << qint64(0) << 7 << true << QStringList { "bytes=7-" };
        QTest::newRow("another size, length") << "length" << qint64(300000) << 0 << true << whole;
        QTest::newRow("another size, chunks") << "chunked" << qint64(300000) << 0 << true << whole;
        QTest::newRow("another size, resumed")
            << "length" << qint64(300000) << 7 << true << QStringList { "bytes=7-", "" };
        QTest::newRow("size 0, chunks cut") << "chunked, cut" << qint64(0) << 0 << false << whole;
        QTest::newRow("another size, to the close") << "close" << qint64(300000) << 0 << false << whole;
    }
    void fileAnswerDecidesItsLength()
    {
        QFETCH(QString, framing);
        QFETCH(qint64, sizeSaid);
        QFETCH(int, partialBytes);
        QFETCH(bool, succeeds);
        QFETCH(QStringList, ranges);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, partialBytes));
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", LocalHttpServer::Answer { 200, file, sizeSaid });
        size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer get = only("GET", servedWithRanges(file));
        get.headers = size.headers;
        if (framing == "chunked" || framing == "chunked, cut")
            get.raw = chunkedAnswer({}, file, framing.endsWith("cut"));
        else if (framing == "gzip")
            get.raw = rawAnswer("HTTP/1.1 200 OK", { { "Content-Encoding", "gzip" } }, deflated(file));
        else if (framing == "close")
            get.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + file;
        server.answer("/f.bin", size);
        server.answer("/f.bin", get);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(server.rangesAsked(), ranges);
        if (!succeeds) {
            QVERIFY(outcome.reports.first() != "Noerror");
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        QCOMPARE(outcome.reports.first(), QString("Noerror"));
        QCOMPARE(outcome.totalSize, qint64(file.size()));
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // A proxy that compresses ranged answers: the compressed rest is no
    // bytes of the file, and asking for it again would get the same. The
    // prefix goes, and one fresh request brings the whole file, compressed
    // or not.
    void compressedRestStartsOver_data()
    {
        QTest::addColumn<bool>("wholeCompressed");
        QTest::newRow("then the file as it is") << false;
        QTest::newRow("then the file compressed") << true;
    }
    void compressedRestStartsOver()
    {
        QFETCH(bool, wholeCompressed);
        QTemporaryDir dir;
        const int have = 100000;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, have));
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer rest;
        rest.method = "GET";
        rest.raw = rawAnswer("HTTP/1.1 206 Partial Content",
            { { "Content-Range", "bytes 100000-249999/250000" }, { "ETag", "\"v1\"" }, { "Content-Encoding", "gzip" } },
            deflated(file.mid(have)));
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(file));
        whole.headers = size.headers;
        if (wholeCompressed)
            whole.raw = rawAnswer(
                "HTTP/1.1 200 OK", { { "Content-Encoding", "gzip" }, { "ETag", "\"v1\"" } }, deflated(file));
        for (const LocalHttpServer::Answer &a : { size, rest, whole })
            server.answer("/f.bin", a);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked(), (QStringList { "bytes=100000-", "" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // Codings stacked past the decoder's bound (five, content and transfer
    // codings together) are refused on the header, before a byte is
    // decoded or written: the report names them, no file is left, and a
    // prefix from before stays as it was, to resume. Five are decoded.
    void stackedCodingsAreRefusedBeforeAByte_data()
    {
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<bool>("resuming");
        QTest::newRow("five") << 5 << 0 << false;
        QTest::newRow("three and two of the transfer") << 3 << 2 << false;
        QTest::newRow("six") << 6 << 0 << false;
        QTest::newRow("three and three of the transfer") << 3 << 3 << false;
        QTest::newRow("200") << 200 << 0 << false;
        QTest::newRow("200, a prefix kept") << 200 << 0 << true;
        QTest::newRow("200 of the transfer") << 0 << 200 << false;
    }
    void stackedCodingsAreRefusedBeforeAByte()
    {
        QFETCH(int, content);
        QFETCH(int, transfer);
        QFETCH(bool, resuming);
        const int layers = content + transfer;
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, resuming ? 100000 : 0));
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "ETag", "\"v1\"" } };
        QByteArray fields = "ETag: \"v1\"\r\n";
        if (content > 0)
            fields += "Content-Encoding: " + stackedGzipName(content) + "\r\n";
        fields
            += "Transfer-Encoding: " + (transfer > 0 ? stackedGzipName(transfer) + ", " : QByteArray()) + "chunked\r\n";
        LocalHttpServer::Answer coded;
        coded.method = "GET";
        coded.raw = CompressedAnswers::answer(fields, CompressedAnswers::chunked(stackedGzip(file, layers)));
        server.answer("/f.bin", size);
        server.answer("/f.bin", coded);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        if (layers <= 5) {
            QCOMPARE(outcome.reports.first(), QString("Noerror"));
            QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
            QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
            return;
        }
        // More than five codings of the transfer alone the HTTP library
        // refuses itself, before the header reaches us: its count is only
        // "more than five" then. Each kind of coding is called by its name.
        const QString report = outcome.reports.first();
        const QString kinds = QString::fromUtf8(transfer == 0 ? "内容编码多达 %1 层" : "内容编码和传输编码多达 %1 层");
        if (transfer <= 5)
            QVERIFY2(report.contains(kinds.arg(layers)) && report.contains("gzip, gzip"), qPrintable(report));
        else
            QVERIFY2(report.contains(QString::fromUtf8("传输编码超过 5 层（最多 5 层）")) && !report.contains("Reject"),
                qPrintable(report));
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
        if (!resuming) {
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(file.left(100000)));
    }

    // A rest whose header agrees with the request (its range, total and
    // version), cut by the connection: the prefix it resumed stays, with
    // the bytes its stated length places; a rest without a length (in
    // chunks, or ending with its connection) places its bytes only by its
    // word, and they go. The next run asks for the rest of what stayed and
    // makes the file exactly. (A rest that added nothing is followed by the
    // whole file at once: its own test is below; here the whole file is
    // not to be had in that run.)
    void cutRestKeepsTheProvenPrefix_data()
    {
        QTest::addColumn<QString>("framing");
        QTest::addColumn<int>("kept");
        const int have = 80000;
        QTest::newRow("in chunks") << "chunked" << have;
        QTest::newRow("to the close") << "close" << have;
        QTest::newRow("by its length") << "length" << have + 49152;
    }
    void cutRestKeepsTheProvenPrefix()
    {
        QFETCH(QString, framing);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const int have = 80000;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, have));
        const QByteArray rest = file.mid(have);
        const QList<QPair<QByteArray, QByteArray>> named
            = { { "Content-Range", "bytes 80000-249999/250000" }, { "ETag", "\"v1\"" } };
        const QByteArray partial = "HTTP/1.1 206 Partial Content";
        LocalHttpServer server;
        LocalHttpServer::Answer size = only("HEAD", servedWithRanges(file));
        size.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer cut;
        cut.method = "GET";
        if (framing == "chunked")
            cut.raw = chunkedAnswer(named, rest, true, partial);
        else if (framing == "close")
            cut.raw = partial
                + "\r\nContent-Range: bytes 80000-249999/250000\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n"
                + rest.left(49152);
        else
            cut.raw = rawAnswer(partial, named, rest.left(49152), rest.size());
        LocalHttpServer::Answer whole = only("GET", servedWithRanges(file));
        whole.headers = size.headers;
        server.answer("/f.bin", size);
        server.answer("/f.bin", cut);
        if (kept == have)
            server.answer("/f.bin", only("GET", LocalHttpServer::Answer { 503, "busy" }));

        const Outcome failed = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(failed.reports.size(), 1);
        QVERIFY(failed.reports.first() != "Noerror");
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(file.left(kept)));

        LocalHttpServer again;
        again.answer("/f.bin", size);
        again.answer("/f.bin", whole);
        const Outcome outcome = download(again.base() + "/f.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked().first(), QString("bytes=80000-"));
        QCOMPARE(again.rangesAsked(), QStringList { QStringLiteral("bytes=%1-").arg(kept) });
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // A resumed rest that breaks having added nothing to the proven prefix
    // (its bytes placed only by its word go) is not asked for again: the
    // same run asks for the whole file once, keeps the prefix until the new
    // answer has passed it, and says once, in the log, that the server
    // cannot resume.
    void resumeThatGetsNowhereAsksForTheWholeFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("chunks cut") << "chunked";
        QTest::newRow("cut with its connection") << "close";
        QTest::newRow("a chunk-size line that is no number") << "chunk line";
        QTest::newRow("gzip and chunks, the gzip stream short") << "gzip";
    }
    void resumeThatGetsNowhereAsksForTheWholeFile()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const int have = 300000;
        const QByteArray file = sampleFile(600000);
        QVERIFY(placePartial(dir, file, have));
        LocalHttpServer server;
        LocalHttpServer::Answer broken;
        broken.method = "GET";
        broken.raw = brokenRest(how, file, have, 200000);
        for (const LocalHttpServer::Answer &a : { versionOne("HEAD", file), broken, versionOne("GET", file) })
            server.answer("/f.bin", a);
        AppLogTail log;

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked(), (QStringList { "bytes=300000-", "" }));
        QCOMPARE(server.received.last().header("If-Range"), QByteArray());
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
        const QString said = log.newText();
        QCOMPARE(said.count(QString::fromUtf8("服务端无法从第 300000 字节续传")), 1);
    }

    // The whole file asked for in place of a rest breaks too: cut before it
    // passed the prefix, the prefix stays byte for byte, to resume; cut
    // after, what it brought past the prefix is kept too, and the next run
    // resumes from there.
    // So it is where the rest is of the prefix's version but cannot be
    // taken: compressed, or of a length that is not its range's.
    void wholeFileAskedAgainKeepsThePrefixUntilItPassesIt_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<int>("wholeCutAt");
        QTest::addColumn<int>("kept");
        for (const char *rest : { "broken", "compressed", "length not its range's" }) {
            QTest::addRow("%s, cut before the prefix's end", rest) << QString::fromLatin1(rest) << 250000 << 300000;
            QTest::addRow("%s, cut past it", rest) << QString::fromLatin1(rest) << 450000 << 450000;
        }
    }
    void wholeFileAskedAgainKeepsThePrefixUntilItPassesIt()
    {
        QFETCH(QString, rest);
        QFETCH(int, wholeCutAt);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const int have = 300000;
        const QByteArray file = sampleFile(600000);
        QVERIFY(placePartial(dir, file, have));
        LocalHttpServer server;
        LocalHttpServer::Answer broken;
        broken.method = "GET";
        const QList<QPair<QByteArray, QByteArray>> named
            = { { "Content-Range", "bytes 300000-599999/600000" }, { "ETag", "\"v1\"" } };
        if (rest == "broken")
            broken.raw = brokenRest("chunked", file, have, 200000);
        else if (rest == "compressed")
            broken.raw = rawAnswer("HTTP/1.1 206 Partial Content",
                named + QList<QPair<QByteArray, QByteArray>> { { "Content-Encoding", "gzip" } },
                deflated(file.mid(have)));
        else
            broken.raw = rawAnswer("HTTP/1.1 206 Partial Content", named, file.mid(have + 100));
        LocalHttpServer::Answer cutWhole = versionOne("GET", file);
        cutWhole.sendOnly = wholeCutAt;
        for (const LocalHttpServer::Answer &a :
            { versionOne("HEAD", file), broken, cutWhole, versionOne("HEAD", file), versionOne("GET", file) })
            server.answer("/f.bin", a);

        const Outcome failed = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(failed.reports.size(), 1);
        QVERIFY(failed.reports.first() != "Noerror");
        QCOMPARE(server.rangesAsked(), (QStringList { "bytes=300000-", "" }));
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(file.left(kept)));

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked().last(), QStringLiteral("bytes=%1-").arg(kept));
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // A resume answered by a whole 200 that names the prefix's version
    // (an ETag made of size and time names both when a file is replaced
    // within a second) makes the file that 200, every byte of it: never the
    // old prefix and the new rest. Cut, it leaves nothing to resume under a
    // name that stood for two versions. Of the prefix's own version, and
    // compressed, a cut leaves the prefix as it was.
    void resumeAnsweredWholeIsThatAnswerAlone_data()
    {
        QTest::addColumn<QString>("served");
        QTest::addColumn<bool>("nowhereFirst");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("left");
        QTest::newRow("another version") << "other" << false << false << false << "the answer";
        QTest::newRow("another version, after a rest that got nowhere")
            << "other" << true << false << false << "the answer";
        QTest::newRow("another version only inside the prefix") << "inside" << false << false << false << "the answer";
        QTest::newRow("another version, compressed") << "other" << false << true << false << "the answer";
        QTest::newRow("another version, cut past the prefix") << "other" << false << false << true << "nothing";
        QTest::newRow("another version, compressed, cut") << "other" << false << true << true << "nothing";
        QTest::newRow("the same version") << "same" << false << false << false << "the answer";
        QTest::newRow("the same version, compressed") << "same" << false << true << false << "the answer";
        QTest::newRow("the same version, compressed, cut past the prefix")
            << "same" << false << true << true << "the prefix";
    }
    void resumeAnsweredWholeIsThatAnswerAlone()
    {
        QFETCH(QString, served);
        QFETCH(bool, nowhereFirst);
        QFETCH(bool, compressed);
        QFETCH(bool, cut);
        QFETCH(QString, left);
        QTemporaryDir dir;
        const int have = 300000;
        const QByteArray a = sampleFile(1048576);
        QByteArray b = served == "same" ? a : changed(a);
        if (served == "inside") {
            b = a;
            b[150000] = char(~b.at(150000));
        }
        QVERIFY(placePartial(dir, a, have));
        LocalHttpServer server;
        server.answer("/f.bin", versionOne("HEAD", a));
        if (nowhereFirst) {
            LocalHttpServer::Answer broken;
            broken.method = "GET";
            broken.raw = brokenRest("chunked", a, have, 0);
            server.answer("/f.bin", broken);
        }
        LocalHttpServer::Answer whole = only("GET", LocalHttpServer::Answer { 200, b });
        whole.headers = { { "ETag", "\"v1\"" } };
        if (compressed) {
            // Cut past the prefix: the first 600,000 bytes of the file, coded.
            const QByteArray coded = deflated(b);
            whole.raw = rawAnswer("HTTP/1.1 200 OK", { { "Content-Encoding", "gzip" }, { "ETag", "\"v1\"" } },
                cut ? deflated(b.left(600000)).left(int(coded.size() / 2)) : coded, coded.size());
        } else if (cut) {
            whole.sendOnly = 600000;
        }
        server.answer("/f.bin", whole);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(server.rangesAsked(),
            nowhereFirst ? (QStringList { "bytes=300000-", "" }) : QStringList { "bytes=300000-" });
        if (left == "the answer") {
            QCOMPARE(outcome.reports, QStringList { "Noerror" });
            QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(b));
            QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
            return;
        }
        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY(outcome.reports.first() != "Noerror");
        if (left == "nothing") {
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(a.left(have)));
    }

    // A server whose every answer is cut after 300,000 bytes still gives the
    // whole file, one piece a run, whatever its size answer says of the
    // length (some servers say 0 of every file) and whether it names the
    // version there at all: the rest's own range and validator tell them.
    void resumeMakesProgressWhateverTheSizeAnswerSays_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("cutEvery");
        QTest::addColumn<QStringList>("ranges");
        const QStringList fourRuns { "", "bytes=300000-", "bytes=600000-", "bytes=900000-" };
        for (const char *size : { "length 0", "length 0, no validator", "no length", "the length" }) {
            QTest::addRow("%s, every answer cut", size) << QString::fromLatin1(size) << true << fourRuns;
            QTest::addRow("%s, the first answer cut", size)
                << QString::fromLatin1(size) << false << QStringList { "", "bytes=300000-" };
        }
    }
    void resumeMakesProgressWhateverTheSizeAnswerSays()
    {
        QFETCH(QString, size);
        QFETCH(bool, cutEvery);
        QFETCH(QStringList, ranges);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(1048576);
        LocalHttpServer server;
        for (int run = 0; run < 8; ++run) {
            LocalHttpServer::Answer head = versionOne("HEAD", file);
            if (size.startsWith("length 0"))
                head.contentLength = 0;
            if (size.endsWith("no validator"))
                head.headers.clear();
            head.noLength = size == "no length";
            LocalHttpServer::Answer get = versionOne("GET", file);
            if (cutEvery || run == 0)
                get.sendOnly = 300000;
            server.answer("/f.bin", head);
            server.answer("/f.bin", get);
        }

        int runs = 0;
        QStringList reports;
        while (runs < 6 && !reports.contains("Noerror")) {
            ++runs;
            reports = download(server.base() + "/f.bin", dir.path()).reports;
            QCOMPARE(reports.size(), 1);
        }

        QCOMPARE(reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked(), ranges);
        QCOMPARE(runs, ranges.size());
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // Bytes become part of the file only on an answer's word. A chunked
    // rest that brought its whole range but never its last chunk vouched
    // for none of it: its bytes go (here they are of another version), the
    // prefix stays, and no later run names the file after its size answer
    // alone. A 200 that says another length than the size answer said of
    // the same version is refused, and the prefix stays.
    void bytesNoAnswerVouchedForAreNeverTheFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("chunked rest, all of its range, no last chunk") << "no last chunk";
        QTest::newRow("an empty 200 of the same version") << "empty 200";
        QTest::newRow("a shorter 200 of the same version, its ETag unsaid") << "short 200";
        QTest::newRow("an empty 200 in chunks of the same version") << "empty chunked 200";
    }
    void bytesNoAnswerVouchedForAreNeverTheFile()
    {
        QFETCH(QString, answer);
        QTemporaryDir dir;
        const int have = 300000;
        const QByteArray file = sampleFile(1000000);
        QVERIFY(placePartial(dir, file, have));
        LocalHttpServer server;
        LocalHttpServer::Answer first;
        first.method = "GET";
        if (answer == "no last chunk")
            first.raw = brokenRest("all, no last chunk", changed(file), have, 0);
        else if (answer == "empty 200")
            first.raw = rawAnswer("HTTP/1.1 200 OK", { { "ETag", "\"v1\"" } }, QByteArray());
        else if (answer == "short 200")
            first.raw = rawAnswer("HTTP/1.1 200 OK", {}, file.left(500000));
        else
            first.raw = chunkedAnswer({ { "ETag", "\"v1\"" } }, QByteArray());
        server.answer("/f.bin", versionOne("HEAD", file));
        server.answer("/f.bin", first);
        // The whole file asked for after a rest that got nowhere is refused too.
        if (answer == "no last chunk")
            server.answer("/f.bin", only("GET", LocalHttpServer::Answer { 503, "busy" }));

        const Outcome failed = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(failed.reports.size(), 1);
        QVERIFY(failed.reports.first() != "Noerror");
        if (answer != "no last chunk")
            QVERIFY2(
                failed.reports.first().contains(QString::fromUtf8("已下载的部分")), qPrintable(failed.reports.first()));
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(file.left(have)));

        LocalHttpServer again;
        again.answer("/f.bin", versionOne("", file));
        const Outcome outcome = download(again.base() + "/f.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(again.rangesAsked(), QStringList { "bytes=300000-" });
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
        QCOMPARE(filesIn(dir.path()), QStringList { "f.bin" });
    }

    // Chunks are framing, never bytes of the file: an answer that names
    // them twice, or under another coding of the transfer, or as a coding
    // of the content, is refused before a byte is written. A prefix from
    // before stays as it was.
    void chunksNamedAmissAreRefusedUnwritten_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("resuming");
        for (const bool resuming : { false, true }) {
            const char *kept = resuming ? ", a prefix kept" : "";
            QTest::addRow("chunked, chunked%s", kept)
                << QByteArray("Transfer-Encoding: chunked, chunked\r\n") << true << resuming;
            QTest::addRow("two chunked lines%s", kept)
                << QByteArray("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") << true << resuming;
            QTest::addRow("chunked, then gzip%s", kept)
                << QByteArray("Transfer-Encoding: chunked, gzip\r\n") << false << resuming;
            QTest::addRow("chunked as a content coding%s", kept)
                << QByteArray("Content-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") << true << resuming;
        }
    }
    void chunksNamedAmissAreRefusedUnwritten()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, twice);
        QFETCH(bool, resuming);
        QTemporaryDir dir;
        const int have = 100000;
        const QByteArray file = sampleFile(264000);
        QVERIFY(placePartial(dir, file, resuming ? have : 0));
        const QByteArray body = resuming ? file.mid(have) : file;
        // Chunks inside chunks, or a gzip stream in them.
        const QByteArray once = twice ? CompressedAnswers::chunked(body) : deflated(body);
        const QByteArray head = resuming
            ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100000-263999/264000\r\n"
            : "HTTP/1.1 200 OK\r\n";
        LocalHttpServer server;
        LocalHttpServer::Answer framed;
        framed.method = "GET";
        framed.raw = head + "ETag: \"v1\"\r\n" + fields + "\r\n" + CompressedAnswers::chunked(once);
        server.answer("/f.bin", versionOne("HEAD", file));
        server.answer("/f.bin", framed);

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY2(outcome.reports.first().contains(QString::fromUtf8("分块有误")), qPrintable(outcome.reports.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
        if (!resuming) {
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        QCOMPARE(sha(readFile(dir.filePath("f.bin.lrdl"))), sha(file.left(have)));
    }

    // A second name made for the partial file and taken away again, over
    // and over while downloads end: a download reports success only with
    // the file it wrote at its name, under that name alone, and otherwise
    // says it failed. A link asked for before the rename may still land
    // after it, and after the check that follows it, as a link to the
    // final name would: only one that arrived before the file's name did
    // was there to be seen.
    void linkMadeAtTheLastMomentNeverSurvivesTheRename()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(20000);
        LocalHttpServer server;
        server.answer("/f.bin", versionOne("", file));
        const QByteArray partial = QFile::encodeName(dir.filePath("f.bin.lrdl"));
        const QByteArray other = QFile::encodeName(dir.filePath("other"));
        NameArrivals arrivals(dir.path());
        QVERIFY(arrivals.isValid());
        std::atomic<bool> done { false };
        std::atomic<int> survived { 0 };
        // Keeps a link only when the rename came while it stood.
        std::thread linker([&] {
            while (!done) {
                if (::link(partial.constData(), other.constData()) != 0)
                    continue;
                if (::access(partial.constData(), F_OK) == 0)
                    ::unlink(other.constData());
                else
                    ++survived;
                while (!done && ::access(other.constData(), F_OK) == 0)
                    QThread::yieldCurrentThread();
            }
        });
        int succeeded = 0;
        int late = 0;
        QStringList failures;
        for (int run = 0; run < 100; ++run) {
            arrivals.taken();
            const Outcome outcome = download(server.base() + "/f.bin", dir.path());
            if (outcome.reports == QStringList { "Noerror" }) {
                ++succeeded;
                const QString target = dir.filePath("f.bin");
                const bool whole = readFile(target) == file;
                const bool sole = soleName(target);
                struct stat named = {};
                struct stat linked = {};
                const bool linkedToIt = !sole && ::lstat(QFile::encodeName(target).constData(), &named) == 0
                    && ::lstat(other.constData(), &linked) == 0 && named.st_ino == linked.st_ino && named.st_nlink == 2;
                // Taken after the names were looked at: the link seen above arrived before the mark.
                const QStringList order = arrivals.taken();
                const bool linkedLate = linkedToIt && !order.contains("!") && order.contains(">f.bin")
                    && order.lastIndexOf("+other") > order.lastIndexOf(">f.bin");
                if (!whole || (!sole && !linkedLate))
                    failures << QStringLiteral("run %1 named a file with another name (%2)")
                                    .arg(run)
                                    .arg(order.mid(order.size() - 4).join(' '));
                late += linkedLate;
            } else if (outcome.reports.size() != 1 || outcome.reports.first() == "Noerror") {
                failures << QStringLiteral("run %1: %2").arg(run).arg(outcome.reports.join('|'));
            }
            // Another program's name stays its own; the next run starts clean.
            QFile::remove(dir.filePath("other"));
            QFile::remove(dir.filePath("f.bin"));
        }
        done = true;
        linker.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        qInfo("%d of 100 downloads succeeded; a link stood at %d renames, %d landed after one", succeeded,
            int(survived), late);
    }

    // A save folder that cannot be made says why, and nothing is asked of the server.
    void saveFolderThatCannotBeMadeSaysWhy()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("taken"), "a file where a folder should go"));
        LocalHttpServer server;
        server.answer("/f.bin", servedWithRanges(sampleFile(1000)));

        const Outcome outcome = download(server.base() + "/f.bin", dir.filePath("taken/sub"));

        QCOMPARE(outcome.reports.size(), 1);
        const QString text = outcome.reports.first();
        QVERIFY2(text.startsWith(QString::fromUtf8("无法创建保存目录")), qPrintable(text));
        QVERIFY2(text.contains(QString::fromLocal8Bit(strerror(ENOTDIR))), qPrintable(text));
        QCOMPARE(server.requests, QStringList());
    }

    // A write that fails says why; a prefix written before it stays for
    // the next attempt, which goes on from it once there is room.
    void diskErrorsNameTheirCause_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full disk") << "full" << QString::fromLocal8Bit(strerror(ENOSPC));
        QTest::newRow("file size limit") << "limit" << QString::fromLocal8Bit(strerror(EFBIG));
    }
    void diskErrorsNameTheirCause()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const qint64 limit = 100000;
        QTemporaryDir own;
        std::unique_ptr<SmallDisk> disk;
        if (kind == "full") {
            disk = std::make_unique<SmallDisk>(limit);
            if (!disk->isValid())
                QSKIP("mounting a small tmpfs needs root");
        }
        const QDir dir(disk ? disk->path() : own.path());
        const QByteArray file = sampleFile(250000);
        LocalHttpServer server;
        LocalHttpServer::Answer a = servedWithRanges(file);
        a.headers = { { "ETag", "\"v1\"" } };
        server.answer("/f.bin", a);
        rlimit before {};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
        if (kind == "limit") {
            signal(SIGXFSZ, SIG_IGN);
            rlimit lower = before;
            lower.rlim_cur = rlim_t(limit);
            QVERIFY(setrlimit(RLIMIT_FSIZE, &lower) == 0);
        }
        const Outcome failed = download(server.base() + "/f.bin", dir.path());
        QVERIFY(setrlimit(RLIMIT_FSIZE, &before) == 0);

        QCOMPARE(failed.reports.size(), 1);
        QVERIFY2(failed.reports.first().contains(cause), qPrintable(failed.reports.first()));
        QVERIFY2(failed.reports.first().contains("f.bin.lrdl"), qPrintable(failed.reports.first()));
        const QByteArray prefix = readFile(dir.filePath("f.bin.lrdl"));
        QVERIFY(prefix.size() > 0 && prefix.size() <= limit);
        QCOMPARE(sha(prefix), sha(file.left(prefix.size())));
        QCOMPARE(filesIn(dir.path()), (QStringList { "f.bin.lrdl", "f.bin.lrdv" }));
        if (disk)
            QVERIFY(disk->resize(4 * file.size()));
        const Outcome outcome = download(server.base() + "/f.bin", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.rangesAsked().last(), QStringLiteral("bytes=%1-").arg(prefix.size()));
        QCOMPARE(sha(readFile(dir.filePath("f.bin"))), sha(file));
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
        // A piece of the prefix's version that is not the rest of it: the
        // whole file asked for once gets the same refused piece, and the
        // prefix stays, to resume.
        QTest::newRow("another range") << "another range" << QString::fromUtf8("服务端返回的分段与请求不符") << 7;
    }
    void failuresEndWithTheirText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, partialAfter);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(placePartial(dir, file, 7));
        LocalHttpServer server;
        LocalHttpServer::Answer whole = servedWithRanges(file);
        whole.headers = { { "ETag", "\"v1\"" } };
        LocalHttpServer::Answer rest = whole;
        if (kind == "500") {
            server.answer("/f.bin", 500, "boom");
        } else {
            server.answer("/f.bin", whole);
            if (kind == "error page") {
                rest = LocalHttpServer::Answer { 500, "<html>error page</html>" };
            } else if (kind == "redirect") {
                rest = LocalHttpServer::Answer { 302, "<html>moved</html>" };
                rest.headers = { { "Location", "/elsewhere" } };
            } else if (kind == "another range") {
                rest.raw = rawAnswer("HTTP/1.1 206 Partial Content",
                    { { "Content-Range", "bytes 0-249999/250000" }, { "ETag", "\"v1\"" } }, file);
            } else {
                rest.sendOnly = kind == "half" ? 150000 - 7 : 0;
            }
            server.answer("/f.bin", rest);
        }
        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY2(outcome.reports.first().startsWith(text), qPrintable(outcome.reports.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
        if (partialAfter == 0) {
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        const QByteArray partial = readFile(dir.filePath("f.bin.lrdl"));
        QCOMPARE(partial.size(), partialAfter);
        QCOMPARE(sha(partial), sha(file.left(partialAfter)));
        QCOMPARE(readFile(dir.filePath("f.bin.lrdv")), QByteArray("\"v1\"\n"));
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
        // Two requests an attempt: a size not found says nothing of the
        // file, whose own request is then not found either.
        QCOMPARE(server.received.size(), 22);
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

// A download in a program of its own: url and save folder; what the
// manager told goes to the standard output, a line each.
int runScenario(const QString &name, const QStringList &args)
{
    if (name != QLatin1String("download") || args.size() != 2)
        return 1;
    HttpDownload manager;
    QObject::connect(&manager, &HttpDownload::senddownloadinfo, [](const QString &text, qint64, qint64, qint64) {
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    manager.setTransferTimeout(20000);
    manager.append(args.at(0), args.at(1), 1);
    manager.start(false);
    return 0;
}

VESK_TEST_MAIN_WITH_SCENARIOS(TestHttpDownload)
#include "tst_httpdownload.moc"
