/*
 * Drives the script-side WebClient through a HostScript engine against local servers and checks
 * what a script sees after each post: Result, Error, HasError and the Completed events that the
 * init script copies into the events array. init builds a fresh host and a synchronous client w
 * before every test function, and cleanup drops it, so each case starts with an empty events list.
 * The cases cover how statuses map to results or errors, failures before any status, the headers
 * and body that are sent, joined answer headers, and broken or oversized answers with a memory
 * bound. The last case checks that a client is asynchronous by default.
 */
#include "net/webclient.h"
#include "script/scriptclasses.h"

#include <QSslError>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "core/sysconfig.h"
#include "platform/httpplugin.h"

#include "hostscript.h"
#include "localhttpserver.h"
#include "nginxserver.h"
#include "peakmemory.h"
#include "testcertificates.h"

// WebClient as scripts use it, waiting for each answer (IsAsync false) unless
// a case says otherwise.
class TestWebClient : public QObject
{
    Q_OBJECT

    HostScript m_script;

    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    QString text(const QString &program) { return eval(program).toString(); }
    // Hands a C++ value, such as a server's base URL, to the script as a global, so programs can
    // append paths to it.
    void setGlobal(const char *name, const QString &value)
    {
        m_script.engine()->globalObject().setProperty(QLatin1String(name), value);
    }

private slots:
    // Runs before every test function. The classes and conversions are registered on the new
    // engine before the script calls new WebClient. The Completed handler copies each event's
    // fields into plain objects, so checks can read them later by index.
    void init()
    {
        m_script.reset(new Host);
        ScriptClasses::registerClasses(m_script.engine());
        ScriptClasses::registerConversions(m_script.engine());
        eval("var events = [];"
             "var w = new WebClient(); w.IsAsync = false;"
             "w.add_Completed(this, function (e, isError) {"
             "    events.push({ isError: isError, code: e.ErrorCode, content: String(e.Content),"
             "                  headers: e.ResponseHeader }); });");
    }
    // Posted deferred deletions are delivered first, so objects queued with deleteLater are
    // destroyed while the engine still exists.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_script.reset();
    }

    // The 500 row's expected error quotes the server's body after a line break. The 404 row's
    // error does not quote the body, so only some statuses carry it.
    void answersBecomeResultOrError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("200") << 200 << QString::fromUtf8("好的").toUtf8() << QString();
        QTest::newRow("500") << 500 << QByteArray("boom")
                             << QString::fromUtf8("网络错误，错误号 500，服务器返回：\nboom");
        QTest::newRow("404") << 404 << QByteArray("gone") << QString::fromUtf8("网络错误，页面没找到");
    }
    // Each row first posts to /before, which succeeds, and then to /api. The checks on w and
    // events[1] therefore show the second answer replacing the first, not mixing with it.
    void answersBecomeResultOrError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        LocalHttpServer server;
        server.answer("/before", 200, "earlier answer");
        server.answer("/api", status, body);
        setGlobal("base", server.base());
        eval("w.post(base + '/before', 'x'); w.post(base + '/api?q=1', 'x');");
        QCOMPARE(eval("events.length").toInt32(), 2);
        // An empty expected error marks the success row.
        const bool failed = !error.isEmpty();
        QCOMPARE(eval("w.HasError").toBool(), failed);
        // On failure Result is empty, and events[1].content carries the error text instead of the
        // body.
        QCOMPARE(text("w.Result"), failed ? QString() : QString::fromUtf8(body));
        QCOMPARE(text("w.Error"), error);
        QCOMPARE(eval("events[1].isError").toBool(), failed);
        // The event's code is the HTTP status in both outcomes, for example 404 for the gone row.
        QCOMPARE(eval("events[1].code").toInt32(), status);
        QCOMPARE(text("events[1].content"), failed ? error : QString::fromUtf8(body));
        // The query is the script's parameters: it goes with the request.
        QCOMPARE(server.requests.last(), QString("/api?q=1"));
    }

    // Where no status came, the reason of the failure is the error, in the
    // words of the one table every client uses.
    void failuresBeforeAStatusSayWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused connection") << "refused" << QString("Connection refused");
        QTest::newRow("certificate signed by itself")
            << "selfsigned" << QSslError(QSslError::SelfSignedCertificate).errorString();
    }
    void failuresBeforeAStatusSayWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Declared outside the branch, so the certificate files and nginx stay alive until the
        // post below has run.
        QTemporaryDir folder;
        std::unique_ptr<TestCertificates> certificates;
        std::unique_ptr<NginxServer> nginx;
        QString base;
        if (kind == "refused") {
            // The server is destroyed when this block ends, so base names a port with nothing
            // listening, and the post is refused.
            LocalHttpServer server;
            base = server.base();
        } else {
            // The self-signed row needs nginx serving HTTPS. Without nginx the row is skipped, not
            // failed.
            if (!NginxServer::available())
                QSKIP("nginx-light is not installed (.ci/packages)");
            QVERIFY(QDir(folder.path()).mkpath("certificates"));
            certificates = std::make_unique<TestCertificates>(folder.path() + "/certificates");
            QVERIFY(certificates->isValid());
            nginx = std::make_unique<NginxServer>(folder.path() + "/nginx");
            // addServer returns the port it listens on. The certificate and key are picked by the
            // row's kind.
            const quint16 port = nginx->addServer(QString(), certificates->certificate(kind), certificates->key(kind));
            QVERIFY2(nginx->start(), qPrintable(nginx->errors()));
            base = QStringLiteral("https://127.0.0.1:%1").arg(port);
        }
        setGlobal("base", base);
        eval("w.post(base + '/x', 'x');");
        // The error is a fixed prefix followed by the reason text. The event code is 0 because no
        // status arrived.
        QCOMPARE(text("w.Error"), QString::fromUtf8("读异常：") + reason);
        QCOMPARE(eval("w.HasError").toBool(), true);
        QCOMPARE(eval("events[0].code").toInt32(), 0);
        QCOMPARE(text("events[0].content"), text("w.Error"));
    }

    // Two posts through one client must carry the same method, Host, Referer, custom header,
    // content type and body, even though the second post passes an empty string.
    void sendsHostRefererHeaderAndBody()
    {
        LocalHttpServer server;
        server.answer("/p", 200, "ok");
        setGlobal("base", server.base());
        eval("w.RequestContentType = 'application/json; charset=utf-8';"
             "w.setRequestHeader('X-ClientType', 'Vesk');"
             "w.post(base + '/p', '{\"a\":\"值\"}');"
             // Empty data sends the previous body again.
             "w.post(base + '/p', '');");
        QCOMPARE(server.received.size(), 2);
        const QByteArray hostField = "127.0.0.1:" + QByteArray::number(server.port());
        for (const LocalHttpServer::Request &request : server.received) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.header("Host"), hostField);
            QCOMPARE(request.header("Referer"), hostField);
            QCOMPARE(request.header("X-ClientType"), QByteArray("Vesk"));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
            // The body is compared as UTF-8 bytes, so the non-ASCII character must arrive UTF-8
            // encoded.
            QCOMPARE(request.body, QString::fromUtf8("{\"a\":\"值\"}").toUtf8());
        }
    }

    // Repeated answer fields are joined into one value with a comma and no space, in the order
    // they were sent: two X-A fields, 1 and 2, read as 1,2. A single field whose value contains
    // commas of its own is kept as it stands.
    void repeatedAnswerHeadersJoinWithComma()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.body = "ok";
        a.headers = { { "X-A", "1" }, { "X-A", "2" }, { "Date", "Sun, 13 Dec 2026 08:00:00 GMT" },
            { "Set-Cookie", "s=1" }, { "Set-Cookie", "t=2" } };
        server.answer("/h", a);
        setGlobal("base", server.base());
        eval("w.post(base + '/h', 'x');");
        QCOMPARE(text("events[0].headers['X-A']"), QString("1,2"));
        QCOMPARE(text("events[0].headers['Date']"), QString("Sun, 13 Dec 2026 08:00:00 GMT"));
        QCOMPARE(text("events[0].headers['Set-Cookie']"), QString("s=1,t=2"));
    }

    // An answer that broke off, broke the protocol, passed its cap or its
    // overall time is an error, and none of it becomes the result.
    void brokenAnswersAreErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut after 8 of 1000 bytes") << "cut" << QString::fromUtf8("关闭了连接");
        QTest::newRow("chunked, cut") << "chunked cut" << QString::fromUtf8("关闭了连接");
        QTest::newRow("chunk size beyond any file") << "chunk size" << QString::fromUtf8("分块应答的长度无效");
        QTest::newRow("length not a number") << "length" << QString::fromUtf8("Content-Length 无效");
        QTest::newRow("endless") << "endless" << QString::fromUtf8("应答超过");
        QTest::newRow("dripping") << "drip" << QString::fromUtf8("请求在 1 秒内没有完成");
        QTest::newRow("100000 header fields") << "fields" << QString::fromUtf8("应答头超过 256 个字段");
    }
    void brokenAnswersAreErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The overall request time is a shared setting. The scope guard puts the saved value back
        // even when a check fails and returns early.
        const QString overallKey = QStringLiteral("System/RequestTimeout");
        const QVariant savedOverall = SysConfig::getValue(overallKey);
        const auto restore = qScopeGuard([&] { SysConfig::setValue(overallKey, savedOverall); });
        // Only the dripping server is to meet the overall time.
        SysConfig::setValue(overallKey, kind == "drip" ? 1 : 120);
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        if (kind == "cut") {
            // The body is padded with spaces to 1000 bytes, and only the first 8 are sent before
            // the connection closes.
            a.body = QByteArray("{\"price\":").leftJustified(1000, ' ');
            a.sendOnly = 8;
        } else if (kind == "chunked cut") {
            // One 8-byte chunk is sent, then the connection ends without the zero-size chunk that
            // closes a chunked answer.
            a.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n{\"price\"\r\n";
        } else if (kind == "chunk size") {
            // The chunk size has more hex digits than a 64-bit length can hold.
            a.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n{}\r\n0\r\n\r\n";
        } else if (kind == "length") {
            // The Content-Length value has a trailing letter, so it does not parse as a number.
            a.raw = "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n{\"price\":1}";
        } else if (kind == "endless") {
            // There is no length and 1024 MiB of stream, so only the answer cap can stop the
            // reading.
            a.noLength = true;
            a.streamBytes = 1024 * PeakMemory::MiB;
        } else if (kind == "drip") {
            // The answer is dripped slowly, so it cannot all arrive within the one-second overall
            // time set above.
            a.body = QByteArray(400, '1');
            a.dripMs = 50;
        } else {
            a.body = "{}";
            // 100000 fields, far beyond the 256-field limit named in the expected reason.
            for (int i = 0; i < 100000; ++i)
                a.headers.append({ "X-F" + QByteArray::number(i), "v" });
        }
        server.answer("/api", a);
        setGlobal("base", server.base());
        // The baseline is taken after the broken answer is prepared, so only what the client reads
        // counts toward the growth.
        const PeakMemory::Growth growth;
        server.answer("/ok", 200, "earlier");
        eval("w.post(base + '/ok', 'x'); w.post(base + '/api', 'x');");
        QCOMPARE(eval("events.length").toInt32(), 2);
        QCOMPARE(eval("w.HasError").toBool(), true);
        QCOMPARE(text("w.Result"), QString());
        // A broken answer gets the same error prefix as a failure before any status, followed by
        // the row's reason.
        QVERIFY2(text("w.Error").startsWith(QString::fromUtf8("读异常：")), qPrintable(text("w.Error")));
        QVERIFY2(text("w.Error").contains(reason), qPrintable(text("w.Error")));
        QCOMPARE(eval("events[1].isError").toBool(), true);
        QCOMPARE(text("events[1].content"), text("w.Error"));
        // Only the endless row is bounded in memory: growth must stay under four times the answer
        // cap, far below the 1024 MiB streamed. It is checked only where growth can be measured.
        if (kind == "endless" && growth.measurable())
            QVERIFY2(growth.bytes() < 4 * HttpLimits::MaxAnswerBytes, qPrintable(QString::number(growth.bytes())));
    }

    // The new client v never sets IsAsync, so post returns before the answer arrives. got is still
    // empty right after eval, and QTRY_COMPARE runs the event loop until the handler fills it.
    void asynchronousByDefault()
    {
        LocalHttpServer server;
        server.answer("/a", 200, "later");
        setGlobal("base", server.base());
        eval("var v = new WebClient(); var got = '';"
             "v.add_Completed(this, function (e, isError) { got = String(e.Content); });"
             "v.post(base + '/a', 'x');");
        QCOMPARE(text("got"), QString());
        QTRY_COMPARE(text("got"), QString("later"));
        // Once the handler has run, Result also holds the answer.
        QCOMPARE(text("v.Result"), QString("later"));
    }
};

QTEST_MAIN(TestWebClient)
#include "tst_webclient.moc"
