#include "net/synchttp.h"
#include "net/threadnetwork.h"
#include "script/scriptclasses.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "platform/httpplugin.h"

#include "hostscript.h"
#include "localhttpserver.h"
#include "nginxserver.h"
#include "peakmemory.h"
#include "testcertificates.h"
#include "testfiles.h"
#include "tinyproxyserver.h"

namespace {

QByteArray sampleFile(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 7919u) >> 3);
    return bytes;
}

QByteArray gzipped(const QByteArray &bytes)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), { QStringLiteral("-c") });
    gzip.waitForStarted();
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished(60000);
    return gzip.readAllStandardOutput();
}

// A server of the test's own that answers every request with the bytes
// given, then closes the connection, or resets it.
class RawServer
{
public:
    RawServer(const QByteArray &answer, bool reset)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, answer, reset] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending, answer, reset] {
                    *pending += socket->readAll();
                    const int end = pending->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const int length = pending->mid(pending->toLower().indexOf("content-length:") + 15, 12)
                                           .split('\r')
                                           .value(0)
                                           .trimmed()
                                           .toInt();
                    if (pending->toLower().contains("content-length:") && pending->size() < end + 4 + length)
                        return;
                    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                    ++requests;
                    socket->write(answer);
                    while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) { }
                    if (reset) {
                        // No FIN: the peer sees the connection fail, not end.
                        const linger abrupt { 1, 0 };
                        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
                        socket->abort();
                        socket->deleteLater();
                    } else {
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requests = 0;

private:
    QTcpServer m_server;
};

} // namespace

// What goes over the wire, against real servers on 127.0.0.1: nginx,
// tinyproxy and sockets of the test's own.
class TestHttpWire : public QObject
{
    Q_OBJECT

    HostScript m_script;
    QTemporaryDir m_servers;
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<NginxServer> m_nginx;
    quint16 m_plain = 0;
    quint16 m_tls = 0;
    QHash<QString, quint16> m_badTls;
    QTemporaryDir *m_cwd = nullptr;
    QString m_oldCwd;

    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    QString text(const QString &program) { return eval(program).toString(); }
    void setGlobal(const char *name, const QString &value)
    {
        m_script.engine()->globalObject().setProperty(QLatin1String(name), value);
    }
    QString plainBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_plain); }
    QString tlsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_tls); }
    int eventCount() { return eval("events.length").toInt32(); }

    // A new Http `h` whose events collect into `events`.
    void makeHttp()
    {
        eval("var events = [];"
             "function text(v) { return v === undefined || v === null ? '' : String(v); }"
             "var h = new Http();"
             "function note(kind) { return function (e) { events.push({ kind: kind, code: e.ErrorCode,"
             "    content: text(e.Content), headers: e.ResponseHeader }); }; }"
             "h.add_Finished(this, note('finished'));"
             "h.add_ProcFinished(this, function (e, data) {"
             "    events.push({ kind: 'form', code: e.ErrorCode, content: text(data) }); });"
             "h.OnErrorHappend.connect(this, note('error'));");
    }

    void putFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_nginx->www() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    // One request through a client of the HTTP library itself.
    struct Outcome
    {
        int error = 0;
        QString text;
        QVariant status;
        QByteArray body;
    };
    Outcome fetch(const QString &url, bool followRedirects = false, int silenceMs = 60000)
    {
        const std::unique_ptr<HttpClient> client(newHttpClient());
        return fetchOn(client.get(), url, followRedirects, silenceMs);
    }
    // The same on a client that keeps what earlier requests negotiated.
    Outcome fetchOn(HttpClient *client, const QString &url, bool followRedirects = false, int silenceMs = 60000)
    {
        HttpRequest request;
        request.url = QUrl(url);
        request.followRedirects = followRedirects;
        request.transferTimeoutMs = silenceMs;
        Outcome outcome;
        bool done = false;
        HttpTransfer::Handlers handlers;
        handlers.received = [&outcome](const QByteArray &chunk) { outcome.body += chunk; };
        handlers.finished = [&done] { done = true; };
        const std::unique_ptr<HttpTransfer> transfer(client->send(request, handlers));
        if (!QTest::qWaitFor([&done] { return done; }, 60000))
            return outcome;
        outcome.error = transfer->error();
        outcome.text = transfer->errorString();
        outcome.status = transfer->statusCode();
        return outcome;
    }

private slots:
    void initTestCase()
    {
        if (!NginxServer::available() || !TinyProxyServer::available())
            QSKIP("nginx-light and tinyproxy-bin are not installed (.ci/packages)");
        QVERIFY(m_servers.isValid());
        QDir(m_servers.path()).mkpath("certificates");
        QDir(m_servers.path()).mkpath("nginx");
        m_certificates = std::make_unique<TestCertificates>(m_servers.path() + "/certificates");
        QVERIFY(m_certificates->isValid());
        // The test's own authority stands in for the system's.
        qputenv("SSL_CERT_FILE", m_certificates->caFile().toUtf8());
        for (const char *name :
            { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
            qunsetenv(name);
        m_nginx = std::make_unique<NginxServer>(m_servers.path() + "/nginx");
        m_nginx->setPassword("shop", "secret");
        // Says which protocol an answer came over.
        const QString names = QStringLiteral(
            "    location /names/ { add_header X-Protocol $server_protocol always; error_page 405 =200 $uri; }\n");
        m_plain = m_nginx->addServer(names);
        m_tls = m_nginx->addServer(
            names + QStringLiteral("    location /down/ { return 302 http://127.0.0.1:%1/plain.txt; }").arg(m_plain),
            m_certificates->certificate("good"), m_certificates->key("good"));
        for (const QString &name :
            { QStringLiteral("selfsigned"), QStringLiteral("otherhost"), QStringLiteral("expired") })
            m_badTls[name]
                = m_nginx->addServer(QString(), m_certificates->certificate(name), m_certificates->key(name));
        putFile("plain.txt", "plain body");
        putFile("private/a.txt", "hello");
        QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errors()));
    }

    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_cwd = new QTemporaryDir;
        QVERIFY(QDir::setCurrent(m_cwd->path()));
        m_script.reset(new Host);
        ScriptClasses::registerClasses(m_script.engine());
        ScriptClasses::registerConversions(m_script.engine());
    }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_script.reset();
        QDir::setCurrent(m_oldCwd);
        delete m_cwd;
    }

    // A file comes in one request after its size request, over http and
    // https alike.
    void rangedFilesReuseConnections_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }
    void rangedFilesReuseConnections()
    {
        QFETCH(bool, secure);
        const QString name = secure ? "ranged-tls.bin" : "ranged.bin";
        const QByteArray file = sampleFile(3000000);
        putFile(name, file);
        setGlobal("base", secure ? tlsBase() : plainBase());
        setGlobal("name", name);
        makeHttp();
        eval("h.getFile(base + '/' + name, 'got.bin');");
        QPointer<QObject> object = eval("h").toQObject();
        QTRY_VERIFY_WITH_TIMEOUT(!object, 60000);
        QVERIFY2(eventCount() == 0, qPrintable(text("events[0].content")));
        QVERIFY(readFile("got.bin") == file);
        QTRY_COMPARE(m_nginx->requests("/" + name).size(), 2);
        QVERIFY(m_nginx->connections("/" + name) <= 2);
    }

    // Answers are decoded before a script or a file sees them, in every client.
    void compressedAnswersAreDecoded_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("path");
        QTest::newRow("Http.get, gzip on") << "get"
                                           << "/gz/t.txt";
        QTest::newRow("Http.get, gzip_static always") << "get"
                                                      << "/static/s.txt";
        QTest::newRow("Http.downloadFile") << "download"
                                           << "/static/s.txt";
        // A server that compresses whatever was asked for.
        QTest::newRow("Http.getFile, gzip_static always") << "getFile"
                                                          << "/static/s.txt";
        QTest::newRow("SyncHttp") << "sync"
                                  << "/static/s.txt";
        QTest::newRow("WebClient") << "web"
                                   << "/gz/t.txt";
    }
    void compressedAnswersAreDecoded()
    {
        QFETCH(QString, client);
        QFETCH(QString, path);
        const QByteArray body = QByteArray("compressed text, ").repeated(300);
        putFile("gz/t.txt", body);
        putFile("static/s.txt.gz", gzipped(body));
        const QString url = plainBase() + path;
        setGlobal("url", url);
        QByteArray got;
        if (client == "get" || client == "download") {
            makeHttp();
            eval(client == "get" ? "h.get(url, {}, 0);" : "h.downloadFile(url, 'd', {}, 0);");
            QTRY_COMPARE(eventCount(), 1);
            QCOMPARE(eval("events[0].code").toInt32(), 0);
            got = client == "get" ? text("events[0].content").toUtf8() : readFile("d/" + QFileInfo(path).fileName());
        } else if (client == "getFile") {
            makeHttp();
            eval("h.getFile(url, 'g.txt');");
            QPointer<QObject> object = eval("h").toQObject();
            QTRY_VERIFY(!object);
            QVERIFY2(eventCount() == 0, qPrintable(text("events[0].content")));
            got = readFile("g.txt");
            QVERIFY(!QFileInfo::exists("g.txt.lrdl") && !QFileInfo::exists("g.txt.lrdv"));
        } else if (client == "sync") {
            SyncHttp http;
            got = http.downloadFile(url, true);
            QVERIFY(!http.get_HasError());
            QCOMPARE(readFile("s.txt"), body);
        } else {
            eval("var w = new WebClient(); w.IsAsync = false; w.post(url, 'x');");
            QVERIFY2(!eval("w.HasError").toBool(), qPrintable(text("w.Error")));
            got = text("w.Result").toUtf8();
        }
        QCOMPARE(got, body);
        // It did travel compressed.
        QVERIFY(m_nginx->requests(" " + path + " ").last().endsWith("\"gzip\" \"-\""));
    }

    // Transfer-Encoding codings are decoded too.
    void transferCodingsAreDecoded()
    {
        const QByteArray body = QByteArray("chunked and gzipped ").repeated(100);
        const QByteArray coded = gzipped(body);
        RawServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                + QByteArray::number(coded.size(), 16) + "\r\n" + coded + "\r\n0\r\n\r\n",
            false);
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + "/t.txt", true), body);
        QVERIFY(!http.get_HasError());
    }

    // A small compressed answer that unpacks beyond the cap stops there,
    // and says so.
    void compressionBombStopsAtTheCap()
    {
        QProcess gzip;
        gzip.setStandardOutputFile(m_nginx->www() + "/static/bomb.txt.gz");
        gzip.start("sh", { "-c", "head -c 300000000 /dev/zero | gzip -1" });
        QVERIFY(gzip.waitForFinished(120000));
        QVERIFY(QFileInfo(m_nginx->www() + "/static/bomb.txt.gz").size() < 2 * 1024 * 1024);
        setGlobal("url", plainBase() + "/static/bomb.txt");
        makeHttp();
        const PeakMemory::Growth growth;
        eval("h.get(url, {}, 0);");
        QTRY_COMPARE_WITH_TIMEOUT(eventCount(), 1, 60000);
        QCOMPARE(eval("events[0].code").toInt32(), HttpLimits::TooLargeError);
        QCOMPARE(text("events[0].content"), HttpLimits::tooLargeText(HttpLimits::MaxAnswerBytes));
        if (growth.measurable())
            QVERIFY2(growth.bytes() < 3 * HttpLimits::MaxAnswerBytes, qPrintable(QString::number(growth.bytes())));
    }

    // The credentials of a URL answer the server's challenge, and are not
    // sent before it.
    void urlCredentialsAnswerAChallenge_data()
    {
        QTest::addColumn<QString>("credentials");
        QTest::addColumn<int>("code");
        // In this order: a client's handle remembers what a host asked for
        // once it was asked with credentials, and sends the next ones at once.
        QTest::newRow("none") << "" << int(QNetworkReply::AuthenticationRequiredError);
        QTest::newRow("wrong") << "shop:guess@" << int(QNetworkReply::AuthenticationRequiredError);
        QTest::newRow("right, the challenge known") << "shop:secret@" << 0;
    }
    void urlCredentialsAnswerAChallenge()
    {
        QFETCH(QString, credentials);
        QFETCH(int, code);
        const int before = m_nginx->requests("/private/a.txt").size();
        setGlobal("url", "http://" + credentials + QStringLiteral("127.0.0.1:%1/private/a.txt").arg(m_plain));
        makeHttp();
        eval("h.get(url, {}, 0);");
        QTRY_COMPARE(eventCount(), 1);
        QCOMPARE(eval("events[0].code").toInt32(), code);
        if (code == 0)
            QCOMPARE(text("events[0].content"), QString("hello"));
        const QStringList asked = m_nginx->requests("/private/a.txt").mid(before);
        QVERIFY(!asked.isEmpty());
        const bool known = code == 0;
        // Nothing in the clear before the server asked.
        if (!known)
            QVERIFY2(asked.first().contains("\"-\" 401"), qPrintable(asked.first()));
        QCOMPARE(asked.size(), credentials.isEmpty() || known ? 1 : 2);
    }

    // Twenty requests to a host that asks for a password: the sign-in is
    // negotiated once (one 401 at most), not once a request.
    void signInIsNegotiatedOnce()
    {
        putFile("private/once.txt", "once");
        setGlobal("url", QStringLiteral("http://shop:secret@127.0.0.1:%1/private/once.txt").arg(m_plain));
        makeHttp();
        eval("for (var i = 0; i < 20; ++i) h.get(url, {}, 0);");
        QTRY_COMPARE_WITH_TIMEOUT(eventCount(), 20, 30000);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(eval(QStringLiteral("events[%1].code").arg(i)).toInt32(), 0);
            QCOMPARE(text(QStringLiteral("events[%1].content").arg(i)), QString("once"));
        }
        const QStringList asked = m_nginx->requests("/private/once.txt");
        const int challenges = int(std::count_if(
            asked.cbegin(), asked.cend(), [](const QString &line) { return line.contains("\"-\" 401"); }));
        QVERIFY2(challenges <= 1 && asked.size() == 20 + challenges, qPrintable(asked.join('\n')));
    }

    // Many requests at once to one host share a few connections: they wait
    // for one rather than open a connection (and leave an idle socket) each.
    void parallelRequestsShareFewConnections()
    {
        putFile("many.txt", "many");
        setGlobal("url", plainBase() + "/many.txt");
        eval("var done = 0, failed = 0;"
             "for (var i = 0; i < 100; ++i) {"
             "    var one = new Http();"
             "    one.add_Finished(this, function (e) { ++done; if (e.ErrorCode != 0) ++failed; });"
             "    one.get(url, {}, i);"
             "}");
        QTRY_COMPARE_WITH_TIMEOUT(eval("done").toInt32(), 100, 30000);
        QCOMPARE(eval("failed").toInt32(), 0);
        QTRY_COMPARE(m_nginx->requests("/many.txt").size(), 100);
        const int connections = m_nginx->connections("/many.txt");
        QVERIFY2(connections <= 8, qPrintable(QString::number(connections)));
    }

    // Scripts find the fields as HTTP/1.1 servers write them, also where
    // the answer came over HTTP/2 in lower case.
    void headerNamesAsHttp11ServersWriteThem_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("http, HTTP/1.1") << false;
        QTest::newRow("https, HTTP/2") << true;
    }
    void headerNamesAsHttp11ServersWriteThem()
    {
        QFETCH(bool, secure);
        const QString name = secure ? "names/tls.txt" : "names/plain.txt";
        putFile(name, "names");
        setGlobal("url", (secure ? tlsBase() : plainBase()) + "/" + name);
        makeHttp();
        eval("h.get(url, {}, 0);"
             "var w = new WebClient(); w.IsAsync = false; var wh = null;"
             "w.add_Completed(this, function (e) { wh = e.ResponseHeader; });"
             "w.post(url, 'x');");
        QTRY_COMPARE(eventCount(), 1);
        QCOMPARE(eval("events[0].code").toInt32(), 0);
        for (const QString &map : { QStringLiteral("events[0].headers"), QStringLiteral("wh") }) {
            QCOMPARE(text(map + "['Content-Type']"), QString("text/plain"));
            QCOMPARE(text(map + "['Content-Length']"), QString("5"));
            QVERIFY2(text(map + "['ETag']").startsWith('"'), qPrintable(text("JSON.stringify(" + map + ")")));
            QVERIFY(!text(map + "['Last-Modified']").isEmpty());
            QCOMPARE(text("typeof " + map + "['content-type']"), QString("undefined"));
            QCOMPARE(text(map + "['X-Protocol']"), QString(secure ? "HTTP/2.0" : "HTTP/1.1"));
        }
    }

    // What libcurl reads of an answer is what a client reports: trailers,
    // folded lines and answers that are no HTTP give the right texts.
    void answersReadAsLibcurlReadsThem_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("chunked, empty, with trailers") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
            "0\r\nX-Sum: 0\r\n\r\n") << QString() << QByteArray();
        QTest::newRow("chunked, with trailers") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Sum: 2\r\n"
            "X-Other: y\r\n\r\n") << QString() << QByteArray("ok");
        QTest::newRow("folded line") << QByteArray("HTTP/1.1 200 OK\r\nX-A: one\r\n two\r\nContent-Length: 2\r\n\r\nok")
                                     << QString() << QByteArray("ok");
        QTest::newRow("folded first line") << QByteArray("HTTP/1.1 200 OK\r\n folded\r\nContent-Length: 2\r\n\r\nok")
                                           << QString::fromUtf8("应答头无效") << QByteArray();
        // Refused on its word, before a byte of the body is read.
        QTest::newRow("announces more than its cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n" + QByteArray(100000, 'x'))
            << QString::fromUtf8("应答超过 %1 字节").arg(HttpLimits::MaxFileBytes) << QByteArray();
        QTest::newRow("HTTP/0.9") << QByteArray("just the body\n") << QString::fromUtf8("服务端的应答不是 HTTP 应答")
                                  << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x16\x03\x01 garbage\r\n\r\n")
                                 << QString::fromUtf8("服务端的应答不是 HTTP 应答") << QByteArray();
        QTest::newRow("1 MB header line") << QByteArray(
            "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(1024 * 1024, 'b') + "\r\nContent-Length: 2\r\n\r\nok")
                                          << QString::fromUtf8("应答头超过 65536 字节") << QByteArray();
    }
    void answersReadAsLibcurlReadsThem()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(QByteArray, body);
        RawServer server(answer, false);
        const Outcome outcome = fetch(server.base() + "/a");
        QVERIFY2(error.isEmpty() ? outcome.text.isEmpty() : outcome.text.startsWith(error), qPrintable(outcome.text));
        QCOMPARE(outcome.error != 0, !error.isEmpty());
        QCOMPARE(outcome.body, body);
        if (error.isEmpty())
            QCOMPARE(outcome.status.toInt(), 200);
    }

    // A header that arrives one byte a second is no silence: the timer
    // restarts on every byte read, not on whole lines.
    void headerDrippingOneByteASecondIsNoSilence()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write("HTTP/1.1 200 OK\r\nX-Slow: ");
                auto *drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [socket, drip] {
                    const int sent = socket->property("sent").toInt();
                    socket->setProperty("sent", sent + 1);
                    if (sent < 5) {
                        socket->write("x");
                        return;
                    }
                    drip->stop();
                    socket->write("\r\nContent-Length: 2\r\n\r\nok");
                });
                drip->start(1000);
            });
        });
        const Outcome outcome = fetch(QStringLiteral("http://127.0.0.1:%1/d").arg(server.serverPort()), false, 2500);
        QCOMPARE(outcome.text, QString());
        QCOMPARE(outcome.body, QByteArray("ok"));
    }

    // A URL's password never shows in an error text, however the request fails.
    void noPasswordInAnyErrorText()
    {
        QString closed;
        {
            LocalHttpServer gone;
            closed = QStringLiteral("127.0.0.1:%1").arg(gone.port());
        }
        LocalHttpServer silent;
        silent.answer("/s", LocalHttpServer::Answer { 200, {}, -1, 10000 });
        RawServer old("old style\n", false);
        const QString secret = "user:s3cr3tpw@";
        const QStringList urls = { "http://" + secret + closed + "/x",
            QStringLiteral("https://%1127.0.0.1:%2/plain.txt").arg(secret).arg(m_badTls.value("selfsigned")),
            QStringLiteral("http://%1127.0.0.1:%2/missing.txt").arg(secret).arg(m_plain),
            QStringLiteral("http://%1127.0.0.1:%2/private/a.txt").arg(secret).arg(m_plain),
            "http://" + secret + silent.base().mid(7) + "/s", "http://" + secret + old.base().mid(7) + "/o",
            "ftp://" + secret + "127.0.0.1/x", "http://" + secret + "/x" };
        for (const QString &url : urls) {
            const Outcome outcome = fetch(url, false, 300);
            QVERIFY2(outcome.error != 0, qPrintable(url));
            QVERIFY2(!outcome.text.isEmpty() && !outcome.text.contains("s3cr3tpw"), qPrintable(outcome.text));
        }
    }

    // What a client says of a URL with a password names the URL without it.
    void noPasswordInTheTextsScriptsSee()
    {
        LocalHttpServer server;
        setGlobal("base", "http://clerk:s3cr3tpw@" + server.base().mid(7));
        makeHttp();
        eval("h.downloadFile(base + '/d/', '', {}, 1);");
        QTRY_COMPARE(eventCount(), 1);
        const QString content = text("events[0].content");
        QVERIFY2(content.startsWith(QString::fromUtf8("下载地址中没有可保存的文件名：http://clerk@127.0.0.1:")),
            qPrintable(content));
        QVERIFY2(!content.contains("s3cr3tpw"), qPrintable(content));
    }

    // A sign-in stays with the host that asked for it: after one host asked
    // for Basic, a request to another host carries its own credentials only
    // once that host has asked too. The host that asked still gets them at
    // once.
    void signInStaysWithTheHostThatAsked_data()
    {
        QTest::addColumn<bool>("otherAsks");
        QTest::newRow("the other host never asks") << false;
        QTest::newRow("the other host asks") << true;
    }
    void signInStaysWithTheHostThatAsked()
    {
        QFETCH(bool, otherAsks);
        LocalHttpServer other;
        if (otherAsks) {
            LocalHttpServer::Answer challenge { 401, "sign in first" };
            challenge.headers = { { "WWW-Authenticate", "Basic realm=\"other\"" } };
            other.answer("/b.txt", challenge);
        }
        other.answer("/b.txt", 200, "other body");
        const std::unique_ptr<HttpClient> client(newHttpClient());
        const QString asking = QStringLiteral("http://shop:secret@127.0.0.1:%1/private/a.txt").arg(m_plain);
        const int before = m_nginx->requests("/private/a.txt").size();
        QCOMPARE(fetchOn(client.get(), asking).body, QByteArray("hello"));

        const Outcome outcome
            = fetchOn(client.get(), QStringLiteral("http://clerk:s3cr3tpw@localhost:%1/b.txt").arg(other.port()));
        QCOMPARE(outcome.error, 0);
        QCOMPARE(outcome.body, QByteArray("other body"));
        QCOMPARE(other.received.size(), otherAsks ? 2 : 1);
        QCOMPARE(other.received.first().header("Authorization"), QByteArray());
        if (otherAsks)
            QCOMPARE(other.received.last().header("Authorization"), "Basic " + QByteArray("clerk:s3cr3tpw").toBase64());

        QCOMPARE(fetchOn(client.get(), asking).body, QByteArray("hello"));
        QTRY_COMPARE(m_nginx->requests("/private/a.txt").size(), before + 3);
        const QStringList asked = m_nginx->requests("/private/a.txt").mid(before);
        QVERIFY2(asked.at(0).contains("\"-\" 401") && asked.at(2).contains("\" 200 \""), qPrintable(asked.join('\n')));
    }

    // Requests beyond a host's 8 connections wait for one of them; the wait
    // is no silence, however long it lasts.
    void waitingForAConnectionIsNoSilence()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer slow;
        // About 1.4 s an answer, never silent for long.
        slow.body = "12345678";
        slow.dripMs = 150;
        server.answer("/slow.txt", slow);
        const std::unique_ptr<HttpClient> client(newHttpClient());
        const int count = 12;
        QVector<Outcome> outcomes(count);
        std::vector<std::unique_ptr<HttpTransfer>> transfers;
        int done = 0;
        for (int i = 0; i < count; ++i) {
            HttpRequest request;
            request.url = QUrl(server.base() + "/slow.txt");
            request.transferTimeoutMs = 600;
            HttpTransfer::Handlers handlers;
            Outcome *outcome = &outcomes[i];
            handlers.received = [outcome](const QByteArray &chunk) { outcome->body += chunk; };
            handlers.finished = [&done] { ++done; };
            transfers.emplace_back(client->send(request, handlers));
        }
        QVERIFY(QTest::qWaitFor([&done] { return done == count; }, 60000));
        for (int i = 0; i < count; ++i) {
            QVERIFY2(transfers.at(i)->error() == 0, qPrintable(transfers.at(i)->errorString()));
            QCOMPARE(outcomes.at(i).body, slow.body);
        }
        QCOMPARE(server.requests.size(), count);
    }

    // The proxy variables are honoured as curl honours them: a plain request
    // goes to the proxy whole, https through a tunnel; its credentials come
    // from the proxy's URL, and a refusal keeps its error code.
    void proxiesFromTheEnvironment_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("credentials");
        QTest::addColumn<int>("code");
        QTest::newRow("http") << false << "shop:secret@" << 0;
        QTest::newRow("https") << true << "shop:secret@" << 0;
        QTest::newRow("http, no password") << false << "" << int(QNetworkReply::ProxyAuthenticationRequiredError);
        QTest::newRow("https, no password") << true << "" << int(QNetworkReply::ProxyAuthenticationRequiredError);
    }
    void proxiesFromTheEnvironment()
    {
        QFETCH(bool, secure);
        QFETCH(QString, credentials);
        QFETCH(int, code);
        QTemporaryDir folder;
        TinyProxyServer proxy(folder.path());
        QVERIFY(proxy.start("shop", "secret"));
        const QByteArray address
            = ("http://" + credentials + QStringLiteral("127.0.0.1:%1").arg(proxy.port())).toUtf8();
        qputenv("http_proxy", address);
        qputenv("HTTPS_PROXY", address);
        const auto restore = qScopeGuard([] {
            qunsetenv("http_proxy");
            qunsetenv("HTTPS_PROXY");
        });
        const QString url = (secure ? tlsBase() : plainBase()) + "/plain.txt";
        setGlobal("url", url);
        makeHttp();
        eval("h.get(url, {}, 0);");
        QTRY_COMPARE_WITH_TIMEOUT(eventCount(), 1, 30000);
        QCOMPARE(eval("events[0].code").toInt32(), code);
        if (code == 0)
            QCOMPARE(text("events[0].content"), QString("plain body"));
        const QString wanted = secure ? QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(m_tls)
                                      : QStringLiteral("GET %1 HTTP/1.1").arg(url);
        QTRY_VERIFY2(proxy.requests().contains(wanted), qPrintable(proxy.requests().join('|')));
        if (!secure) {
            for (const QString &line : proxy.requests())
                QVERIFY2(!line.startsWith("CONNECT"), qPrintable(line));
        }
    }

    // Through a proxy that asks for a password, its Basic credentials go
    // with every request after the first challenge, not after a 407 each.
    void proxySignInIsNegotiatedOnce()
    {
        QTemporaryDir folder;
        TinyProxyServer proxy(folder.path());
        QVERIFY(proxy.start("shop", "secret"));
        qputenv("http_proxy", QStringLiteral("http://shop:secret@127.0.0.1:%1").arg(proxy.port()).toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });
        const QString url = plainBase() + "/plain.txt";
        setGlobal("url", url);
        makeHttp();
        eval("for (var i = 0; i < 10; ++i) h.get(url, {}, 0);");
        QTRY_COMPARE_WITH_TIMEOUT(eventCount(), 10, 30000);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(text(QStringLiteral("events[%1].content").arg(i)), QString("plain body"));
        const QString wanted = QStringLiteral("GET %1 HTTP/1.1").arg(url);
        QTRY_VERIFY(proxy.requests().count(wanted) >= 10);
        QVERIFY2(proxy.requests().count(wanted) <= 11, qPrintable(proxy.requests().join('|')));
    }

    // Certificates are checked against the trusted authorities, and a
    // failed check says why in the words scripts saw before.
    void certificateFailuresSayWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("why");
        QTest::newRow("signed by itself") << "selfsigned" << int(QSslError::SelfSignedCertificate);
        QTest::newRow("another host") << "otherhost" << int(QSslError::HostNameMismatch);
        QTest::newRow("expired") << "expired" << int(QSslError::CertificateExpired);
    }
    void certificateFailuresSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(int, why);
        const Outcome outcome = fetch(QStringLiteral("https://127.0.0.1:%1/plain.txt").arg(m_badTls.value(name)));
        QCOMPARE(outcome.error, int(QNetworkReply::SslHandshakeFailedError));
        QCOMPARE(outcome.text, QSslError(QSslError::SslError(why)).errorString());
        QVERIFY(outcome.body.isEmpty());
        // The trusted one passes.
        QCOMPARE(fetch(tlsBase() + "/plain.txt").body, QByteArray("plain body"));
    }

    // A followed redirect keeps the scheme's security, and five is the most.
    void redirectsFollowedSafely()
    {
        LocalHttpServer server;
        for (int i = 0; i < 6; ++i) {
            LocalHttpServer::Answer hop;
            hop.status = 302;
            hop.headers = { { "Location", "/r" + QByteArray::number(i + 1) } };
            server.answer(QStringLiteral("/r%1").arg(i), hop);
        }
        server.answer("/r6", 200, "arrived");
        const Outcome five = fetch(server.base() + "/r1", true);
        QCOMPARE(five.error, 0);
        QCOMPARE(five.body, QByteArray("arrived"));
        const Outcome six = fetch(server.base() + "/r0", true);
        QCOMPARE(six.error, int(QNetworkReply::TooManyRedirectsError));
        const Outcome down = fetch(tlsBase() + "/down/x", true);
        QCOMPARE(down.error, int(QNetworkReply::InsecureRedirectError));
        QVERIFY(down.body.isEmpty());
        // Without following, the redirect is the answer.
        QCOMPARE(fetch(server.base() + "/r0").status.toInt(), 302);
    }

    // An answer cut by a reset, or with a header no reader can agree on, is
    // an error in every client; nothing of it is handed over or kept.
    void brokenAnswersFailEveryClient_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("good");
        const QByteArray fields = [] {
            QByteArray lines;
            for (int i = 0; i < 150; ++i)
                lines += "X-F" + QByteArray::number(i) + ": v\r\n";
            return lines;
        }();
        QTest::newRow("body until the close, cut by a reset")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + QByteArray(5000, 'r')) << true
            << false;
        QTest::newRow("length-framed, cut by a reset")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(500, 'r')) << true << false;
        QTest::newRow("zero byte in a header")
            << QByteArray("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 2\r\n\r\nok", 50) << false << false;
        QTest::newRow("carriage return alone in a header")
            << QByteArray("HTTP/1.1 200 OK\r\nX-A: a\rX-B: b\r\nContent-Length: 2\r\n\r\nok") << false << false;
        QTest::newRow("interim answers beyond the field bound") << QByteArray("HTTP/1.1 100 Continue\r\n" + fields
            + "\r\nHTTP/1.1 100 Continue\r\n" + fields + "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                                                                << false << false;
        QTest::newRow("interim answers, then the answer")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << false << true;
    }
    void brokenAnswersFailEveryClient()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, reset);
        QFETCH(bool, good);
        RawServer server(answer, reset);
        setGlobal("base", server.base());
        makeHttp();
        eval("h.get(base + '/a', {}, 0); h.downloadFile(base + '/d.bin', '', {}, 0);"
             "h.postForm(base + '/f', { a: 1 });");
        QTRY_COMPARE_WITH_TIMEOUT(eventCount(), 3, 30000);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(eval(QStringLiteral("events[%1].code").arg(i)).toInt32() != 0, !good);
            QCOMPARE(text(QStringLiteral("events[%1].content").arg(i)), QString(good ? "ok" : ""));
        }
        QCOMPARE(QFileInfo::exists("d.bin"), good);
        SyncHttp sync;
        QCOMPARE(sync.downloadFile(server.base() + "/s.txt", true), QByteArray(good ? "ok" : ""));
        QCOMPARE(sync.get_HasError(), !good);
        QCOMPARE(QFileInfo::exists("s.txt"), good);
        eval("var w = new WebClient(); w.IsAsync = false; w.post(base + '/w', 'x');");
        QCOMPARE(eval("w.HasError").toBool(), !good);
        QCOMPARE(text("w.Result"), QString(good ? "ok" : ""));
    }

    // A line break or zero byte in a header a script gives is refused with a
    // script error naming the header, and nothing is sent.
    void unsafeScriptHeadersAreRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("named");
        QTest::newRow("Http header value") << "h.get(base + '/x', { 'X-Token': 'a\\r\\nX-Evil: 1' }, 0);"
                                           << "X-Token";
        QTest::newRow("Http header name") << "h.get(base + '/x', { 'X-A\\nX-Evil': '1' }, 0);"
                                          << "X-A";
        QTest::newRow("cookie entry") << "h.head(base + '/x', { Cookie: 'a=1\\r\\nX-Evil: 1' }, 0);"
                                      << "Cookie";
        QTest::newRow("postForm header") << "h.postForm(base + '/x', { a: 1 }, {}, { 'X-Up': 'v\\u0000w' });"
                                         << "X-Up";
        QTest::newRow("WebClient.setRequestHeader")
            << "var w = new WebClient(); w.setRequestHeader('X-W', 'v\\r\\nX-Evil: 1');"
            << "X-W";
        QTest::newRow("WebClient content type")
            << "var w = new WebClient(); w.IsAsync = false; w.RequestContentType = 'a\\nX-Evil: 1';"
               " w.post(base + '/x', 'b');"
            << "Content-Type";
    }
    void unsafeScriptHeadersAreRefused()
    {
        QFETCH(QString, program);
        QFETCH(QString, named);
        LocalHttpServer server;
        server.answer("/x", 200, "x");
        server.answer("/after", 200, "after");
        setGlobal("base", server.base());
        makeHttp();
        const QString result = m_script.evalText(program);
        QVERIFY2(result.startsWith("throws:") && result.contains(named), qPrintable(result));
        eval(
            "var last = new Http(); var after = ''; last.add_Finished(this, function (e) { after = text(e.Content); });"
            "last.get(base + '/after', {}, 0);");
        QTRY_COMPARE(text("after"), QString("after"));
        QCOMPARE(server.requests, QStringList { "/after" });
    }

    // One Cookie line: the script's own entries, then the jar's.
    void oneCookieLineWhereTheScriptWins()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer login;
        login.body = "in";
        login.headers = { { "Set-Cookie", "sid=server; Path=/" }, { "Set-Cookie", "k=jar; Path=/" } };
        server.answer("/login", login);
        server.answer("/next", 200, "next");
        setGlobal("base", server.base());
        makeHttp();
        eval("h.get(base + '/login', {}, 0); h.get(base + '/next', { Cookie: 'sid=mine; x=1' }, 0);");
        QTRY_COMPARE(eventCount(), 2);
        const LocalHttpServer::Request &next = server.received.at(1);
        QStringList lines;
        for (const auto &field : next.headers) {
            if (field.first.compare("Cookie", Qt::CaseInsensitive) == 0)
                lines << QString::fromUtf8(field.second);
        }
        QCOMPARE(lines.size(), 1);
        const QStringList cookies = lines.first().split("; ");
        QVERIFY2(cookies.contains("sid=mine") && cookies.contains("x=1") && cookies.contains("k=jar")
                && !lines.first().contains("sid=server"),
            qPrintable(lines.first()));
    }

    // The Host of an IPv6 address keeps its brackets.
    void webClientNamesAnIpv6Host()
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHostIPv6))
            QSKIP("no IPv6 loopback here");
        QByteArray host;
        QObject::connect(&server, &QTcpServer::newConnection, [&server, &host] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &host] {
                const QByteArray request = socket->readAll();
                for (const QByteArray &line : request.split('\n')) {
                    if (line.toLower().startsWith("host:"))
                        host = line.mid(5).trimmed();
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            });
        });
        setGlobal("url", QStringLiteral("http://[::1]:%1/x").arg(server.serverPort()));
        eval("var w = new WebClient(); w.IsAsync = false; w.post(url, 'b');");
        QCOMPARE(text("w.Result"), QString("ok"));
        QCOMPARE(host, QStringLiteral("[::1]:%1").arg(server.serverPort()).toUtf8());
    }
};

QTEST_MAIN(TestHttpWire)
#include "tst_httpwire.moc"
