#include "net/webclient.h"
#include "script/scriptclasses.h"

#include <QtTest>

#include "hostscript.h"
#include "localhttpserver.h"

// WebClient as scripts use it, waiting for each answer (IsAsync false) unless
// a case says otherwise.
class TestWebClient : public QObject
{
    Q_OBJECT

    HostScript m_script;

    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    QString text(const QString &program) { return eval(program).toString(); }
    void setGlobal(const char *name, const QString &value)
    {
        m_script.engine()->globalObject().setProperty(QLatin1String(name), value);
    }

private slots:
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
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_script.reset();
    }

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
        const bool failed = !error.isEmpty();
        QCOMPARE(eval("w.HasError").toBool(), failed);
        QCOMPARE(text("w.Result"), failed ? QString() : QString::fromUtf8(body));
        QCOMPARE(text("w.Error"), error);
        QCOMPARE(eval("events[1].isError").toBool(), failed);
        QCOMPARE(eval("events[1].code").toInt32(), status);
        QCOMPARE(text("events[1].content"), failed ? error : QString::fromUtf8(body));
        QCOMPARE(server.requests.last(), QString("/api"));
    }

    void noAnswerIsStatusZero()
    {
        QString base;
        {
            LocalHttpServer server;
            base = server.base();
        }
        setGlobal("base", base);
        eval("w.post(base + '/x', 'x');");
        QCOMPARE(text("w.Error"), QString::fromUtf8("网络错误，错误号 0，服务器返回：\n"));
        QCOMPARE(eval("events[0].code").toInt32(), 0);
    }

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
            QCOMPARE(request.body, QString::fromUtf8("{\"a\":\"值\"}").toUtf8());
        }
    }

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
        QCOMPARE(text("v.Result"), QString("later"));
    }
};

QTEST_MAIN(TestWebClient)
#include "tst_webclient.moc"
