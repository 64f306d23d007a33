/*
 * Exercises the HTTP client that newHttpClient() returns, first for a library name that cannot be
 * loaded and then for the default one, against a local test server. Each request is sent with a
 * set of handlers, and a Recorder turns the handler calls into a list of strings, so a test can
 * compare which calls came and in what order. The cases check how requests are sent and answered,
 * failure codes and texts, a handler deleting its own transfer, and cookie jars.
 */
#include "net/threadnetwork.h"
#include "platform/httpplugin.h"

#include <QtTest>

#include <memory>

#include "localhttpserver.h"

// The HTTP clients the engine's classes send through: the program's HTTP
// library as they use it, and what they get when it cannot be opened.
class TestThreadNetwork : public QObject
{
    Q_OBJECT

    // What a transfer's handlers reported, one line each, in order.
    struct Recorder
    {
        // Each handler except received appends one line, so comparing this list checks both which
        // handlers ran and their order; received only grows body.
        QStringList events;
        QByteArray body;
        HttpHeaders headers;
        bool finished = false;

        // The lambdas capture this, so every test declares its Recorder before the transfer, which
        // is then destroyed first and cannot call into a Recorder that is gone.
        HttpTransfer::Handlers handlers()
        {
            HttpTransfer::Handlers h;
            h.received = [this](const QByteArray &chunk) { body += chunk; };
            h.answered = [this](int status, const HttpHeaders &fields) {
                events << QStringLiteral("answered:%1").arg(status);
                headers = fields;
            };
            h.failed = [this](int code, const QString &text) {
                events << QStringLiteral("failed:%1:%2").arg(code).arg(text);
            };
            h.finished = [this] {
                events << QStringLiteral("finished");
                finished = true;
            };
            return h;
        }
    };

    // Case-insensitive lookup that returns the first matching field's value, or an empty array
    // when there is none, so an absent field and an empty one look the same here.
    static QByteArray field(const HttpHeaders &headers, const QByteArray &name)
    {
        for (const auto &pair : headers)
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        return QByteArray();
    }

private slots:
    void missingLibraryFailsEveryRequestFromTheEventLoop()
    {
        const std::unique_ptr<HttpClient> client(newHttpClient(QStringLiteral("no_such_http")));
        QVERIFY(client);
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:1/file.txt"));
        Recorder recorder;
        // Right after send() the transfer must still be running with nothing reported, because the
        // failure has to arrive from the event loop.
        const std::unique_ptr<HttpTransfer> transfer(client->send(request, recorder.handlers()));
        // Like any request, it ends from the event loop, never inside send().
        QVERIFY(transfer->isRunning());
        QVERIFY(recorder.events.isEmpty());
        // Polls the event loop until the finished handler runs; exactly two events then means one
        // failed line followed by finished.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 20000);
        QCOMPARE(recorder.events.size(), 2);
        QVERIFY2(recorder.events.at(0).startsWith(QLatin1String("failed:99:")), qPrintable(recorder.events.at(0)));
        QVERIFY2(recorder.events.at(0).contains(QLatin1String("libvesk_no_such_http.so")),
            qPrintable(recorder.events.at(0)));
        QVERIFY(!transfer->isRunning());
        QCOMPARE(transfer->error(), 99);
        QVERIFY(!transfer->statusCode().isValid());

        // An abort ends it at once; a detached one reports nothing at all.
        Recorder aborted;
        const std::unique_ptr<HttpTransfer> second(client->send(request, aborted.handlers()));
        // abort() reports at once: the two events are checked with no waiting, and the failure
        // code is 5.
        second->abort();
        QCOMPARE(aborted.events.size(), 2);
        QVERIFY(aborted.events.at(0).startsWith(QLatin1String("failed:5:")));
        Recorder silenced;
        std::unique_ptr<HttpTransfer> third(client->send(request, silenced.handlers()));
        // After detach(), none of the third transfer's handlers may run.
        third->detach();
        Recorder last;
        // The fourth request's end gives the event loop time in which the detached third could
        // have reported, so silenced must still be empty when it comes.
        const std::unique_ptr<HttpTransfer> fourth(client->send(request, last.handlers()));
        QTRY_VERIFY_WITH_TIMEOUT(last.finished, 20000);
        QVERIFY(silenced.events.isEmpty());
        // A cookie jar without the library holds nothing.
        const std::unique_ptr<HttpCookieJar> jar(client->newCookieJar());
        jar->setCookie("a", "1", request.url);
        QVERIFY(jar->cookieHeaderFor(request.url).isEmpty());
    }

    void requestsGoAsDescribed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answerBody");
        QTest::newRow("get") << QByteArray("GET") << QByteArray() << QByteArray("the body");
        QTest::newRow("post") << QByteArray("POST") << QByteArray("a=1&b=2") << QByteArray("posted");
        QTest::newRow("put") << QByteArray("PUT") << QByteArray("new text") << QByteArray("stored");
        QTest::newRow("head") << QByteArray("HEAD") << QByteArray() << QByteArray();
    }
    void requestsGoAsDescribed()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answerBody);
        LocalHttpServer server;
        LocalHttpServer::Answer answer;
        answer.status = 201;
        // For HEAD the server is given a body anyway, so if the client passed a body on to the
        // handlers it would show up in recorder.body, which must stay empty.
        answer.body = method == "HEAD" ? QByteArray("never sent") : answerBody;
        // X-Twice is sent twice so that the check below sees both values joined as "a, b".
        answer.headers = { { "X-First", "1" }, { "X-Twice", "a" }, { "X-Twice", "b" } };
        server.answer(QStringLiteral("/it"), answer);

        const std::unique_ptr<HttpClient> client(newHttpClient());
        HttpRequest request;
        request.method = method;
        request.url = QUrl(server.base() + QStringLiteral("/it"));
        request.headers = { { "X-Asked", "yes" }, { "Content-Type", "text/plain" } };
        request.body = body;
        Recorder recorder;
        const std::unique_ptr<HttpTransfer> transfer(client->send(request, recorder.handlers()));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 20000);

        QCOMPARE(recorder.events, (QStringList { QStringLiteral("answered:201"), QStringLiteral("finished") }));
        QCOMPARE(recorder.body, method == "HEAD" ? QByteArray() : answerBody);
        QCOMPARE(transfer->statusCode().toInt(), 201);
        QCOMPARE(transfer->error(), 0);
        // Header fields in the order they came, repeated ones joined.
        QCOMPARE(field(recorder.headers, "X-Twice"), QByteArray("a, b"));
        QCOMPARE(field(transfer->headers(), "X-First"), QByteArray("1"));
        // The server saw exactly one request, carrying the method, the asked headers and the body
        // unchanged.
        QCOMPARE(server.received.size(), 1);
        const LocalHttpServer::Request &seen = server.received.first();
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.header("X-Asked"), QByteArray("yes"));
        QCOMPARE(seen.header("Content-Type"), QByteArray("text/plain"));
        QCOMPARE(seen.body, body);
    }

    void failureComesWithCodeAndText()
    {
        const std::unique_ptr<HttpClient> client(newHttpClient());
        HttpRequest request;
        {
            // Nobody listens there any more.
            LocalHttpServer gone;
            request.url = QUrl(gone.base() + QStringLiteral("/x"));
        }
        Recorder recorder;
        const std::unique_ptr<HttpTransfer> transfer(client->send(request, recorder.handlers()));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 20000);
        QCOMPARE(recorder.events.size(), 2);
        QVERIFY2(recorder.events.at(0).startsWith(QLatin1String("failed:1:")), qPrintable(recorder.events.at(0)));
        // Longer than the prefix means the failure text after the code is not empty.
        QVERIFY(recorder.events.at(0).size() > int(qstrlen("failed:1:")));
        QCOMPARE(transfer->error(), 1);
        QVERIFY(!transfer->statusCode().isValid());
    }

    // The engine's classes drop a request from its own handlers.
    void handlerMayDeleteItsTransfer_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("on a chunk") << QStringLiteral("received");
        QTest::newRow("on the answer") << QStringLiteral("answered");
        QTest::newRow("at the end") << QStringLiteral("finished");
    }
    void handlerMayDeleteItsTransfer()
    {
        QFETCH(QString, when);
        LocalHttpServer server;
        // A 300000-byte body, so the answer is still arriving when received first fires and the
        // transfer can be dropped partway through.
        server.answer(QStringLiteral("/big"), 200, QByteArray(300000, 'x'));
        const std::unique_ptr<HttpClient> client(newHttpClient());
        HttpRequest request;
        request.url = QUrl(server.base() + QStringLiteral("/big"));
        std::unique_ptr<HttpTransfer> transfer;
        int calls = 0;
        HttpTransfer::Handlers handlers;
        // Counts every handler call and resets the transfer from inside the handler chosen by the
        // data row, deleting the transfer from within its own callback.
        auto drop = [&](const QString &name) {
            ++calls;
            if (name == when)
                transfer.reset();
        };
        handlers.received = [&](const QByteArray &) { drop(QStringLiteral("received")); };
        handlers.answered = [&](int, const HttpHeaders &) { drop(QStringLiteral("answered")); };
        handlers.finished = [&] { drop(QStringLiteral("finished")); };
        transfer.reset(client->send(request, handlers));
        QTRY_VERIFY_WITH_TIMEOUT(!transfer, 20000);
        // Once the transfer is gone, 200 ms more of the event loop must bring no further handler
        // calls.
        const int seen = calls;
        QTest::qWait(200);
        QCOMPARE(calls, seen);
    }

    void cookieJarKeepsWhatAnswersSet()
    {
        const std::unique_ptr<HttpClient> client(newHttpClient());
        const std::unique_ptr<HttpCookieJar> jar(client->newCookieJar());
        const QUrl site(QStringLiteral("http://127.0.0.1:8080/shop/cart"));
        // Two lines of answer text set two cookies; the Path attribute must not appear in the
        // header that is built later.
        jar->setCookiesFromAnswer("session=abc; Path=/\nlang=zh", site);
        jar->setCookie("user", "7", site);
        const QByteArray header = jar->cookieHeaderFor(site);
        QVERIFY2(header.contains("session=abc") && header.contains("lang=zh") && header.contains("user=7"),
            header.constData());
        // Three cookies joined by "; " give exactly two separators.
        QCOMPARE(header.count("; "), 2);
        // A different host gets no Cookie header at all.
        QCOMPARE(jar->cookieHeaderFor(QUrl(QStringLiteral("http://other.example/"))), QByteArray());
        // Every jar is its own.
        const std::unique_ptr<HttpCookieJar> other(client->newCookieJar());
        QCOMPARE(other->cookieHeaderFor(site), QByteArray());
    }
};

QTEST_MAIN(TestThreadNetwork)
#include "tst_threadnetwork.moc"
