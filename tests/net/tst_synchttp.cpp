#include "net/synchttp.h"

#include "core/sysconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "localhttpserver.h"
#include "peakmemory.h"
#include "platform/httpplugin.h"
#include "testfiles.h"

#include <memory>

namespace {

// Sets a setting for one case and puts the old value back after it.
class SettingForCase
{
public:
    SettingForCase(const QString &key, const QVariant &value)
        : m_key(key)
        , m_saved(SysConfig::getValue(key))
    {
        SysConfig::setValue(key, value);
    }
    ~SettingForCase() { SysConfig::setValue(m_key, m_saved); }

private:
    QString m_key;
    QVariant m_saved;
};

} // namespace

// Downloads land below the current directory, so every case runs in a fresh one.
class TestSyncHttp : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir *cwd = nullptr;
    QString oldCwd;

private slots:
    void init()
    {
        oldCwd = QDir::currentPath();
        cwd = new QTemporaryDir;
        QVERIFY(QDir::setCurrent(cwd->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(oldCwd);
        delete cwd;
    }

    void localFileFollowsTheForm_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("downloadPath");
        QTest::addColumn<QString>("expectedFile");
        QTest::newRow("url path, folders created") << 0 << ""
                                                   << "dir/sub/a.txt";
        QTest::newRow("current directory") << 1 << ""
                                           << "a.txt";
        QTest::newRow("download folder") << 2 << "x/y"
                                         << "x/y/a.txt";
        QTest::newRow("empty download folder") << 2 << ""
                                               << "a.txt";
    }
    void localFileFollowsTheForm()
    {
        QFETCH(int, form);
        QFETCH(QString, downloadPath);
        QFETCH(QString, expectedFile);
        LocalHttpServer server;
        server.answer("/dir/sub/a.txt", 200, "body of a");
        SyncHttp http;
        const QString url = server.base() + "/dir/sub/a.txt";
        const QByteArray result
            = form == 2 ? http.downloadFile(url, downloadPath, false) : http.downloadFile(url, form == 1);
        QCOMPARE(result, QByteArray("body of a"));
        QVERIFY(!http.get_HasError());
        QCOMPARE(http.property("HasError").toBool(), false);
        QCOMPARE(readFile(cwd->path() + "/" + expectedFile), QByteArray("body of a"));
        QCOMPARE(QDir(cwd->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // Two downloads in a row: each returns its own answer, so a loop of
    // large downloads holds one answer at a time, not the sum of them.
    void eachDownloadReturnsItsOwnAnswer()
    {
        LocalHttpServer server;
        server.answer("/one.txt", 200, "first;");
        server.answer("/two.txt", 200, "second");
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + "/one.txt"), QByteArray("first;"));
        QCOMPARE(http.downloadFile(server.base() + "/two.txt"), QByteArray("second"));
        QCOMPARE(readFile("one.txt"), QByteArray("first;"));
        QCOMPARE(readFile("two.txt"), QByteArray("second"));
    }

    // A timer that runs while a call waits may make a call of its own, on the
    // same object (the script global) or another; each returns its own answer.
    void nestedCallsEachReturnTheirOwnAnswer_data()
    {
        QTest::addColumn<bool>("sameObject");
        QTest::addColumn<bool>("innerEndsFirst");
        QTest::newRow("the same object") << true << true;
        QTest::newRow("the same object, the outer answer first") << true << false;
        QTest::newRow("another object") << false << true;
        QTest::newRow("another object, the outer answer first") << false << false;
    }
    void nestedCallsEachReturnTheirOwnAnswer()
    {
        QFETCH(bool, sameObject);
        QFETCH(bool, innerEndsFirst);
        LocalHttpServer server;
        LocalHttpServer::Answer outerAnswer { 200, "outer answer" };
        outerAnswer.delayMs = innerEndsFirst ? 600 : 200;
        server.answer("/outer.txt", outerAnswer);
        LocalHttpServer::Answer innerAnswer { 200, "inner answer" };
        innerAnswer.delayMs = innerEndsFirst ? 0 : 600;
        server.answer("/inner.txt", innerAnswer);
        SyncHttp outer;
        SyncHttp other;
        SyncHttp &innerHttp = sameObject ? outer : other;
        QByteArray inner;
        bool innerError = true;
        bool innerRan = false;
        QTimer::singleShot(100, [&] {
            inner = innerHttp.downloadFile(server.base() + "/inner.txt", true);
            innerError = innerHttp.get_HasError();
            innerRan = true;
        });
        const QByteArray answer = outer.downloadFile(server.base() + "/outer.txt", true);
        QVERIFY(innerRan);
        QCOMPARE(inner, QByteArray("inner answer"));
        QVERIFY(!innerError);
        QCOMPARE(answer, QByteArray("outer answer"));
        QVERIFY(!outer.get_HasError());
        QCOMPARE(outer.lastStatus(), 200);
        QCOMPARE(readFile("inner.txt"), QByteArray("inner answer"));
        QCOMPARE(readFile("outer.txt"), QByteArray("outer answer"));
    }

    // Called on a worker thread (a script's Thread) the wait runs there, on
    // that thread's client, while the object itself belongs to the main thread.
    void worksOnAWorkerThread()
    {
        LocalHttpServer server;
        server.answer("/w.txt", 200, "from a worker");
        const QString url = server.base() + "/w.txt";
        SyncHttp http;
        QByteArray result;
        bool hasError = true;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            result = http.downloadFile(url, true);
            hasError = http.get_HasError();
        }));
        worker->start();
        // The server answers from this thread's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        QCOMPARE(result, QByteArray("from a worker"));
        QVERIFY(!hasError);
        QCOMPARE(server.requests, QStringList { "/w.txt" });
        QCOMPARE(readFile("w.txt"), QByteArray("from a worker"));
    }

    // A failed download reports the error and never replaces or creates the file.
    void failuresLeaveTheFileAlone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("announced");
        QTest::newRow("404") << 404 << QByteArray("not found page") << qint64(-1);
        // The network layer reports no error for a redirect it does not follow.
        QTest::newRow("redirect") << 302 << QByteArray("moved") << qint64(-1);
        QTest::newRow("cut-off body") << 200 << QByteArray("partial") << qint64(1000);
        QTest::newRow("refused connection") << 0 << QByteArray() << qint64(-1);
        // Takes the connection and never answers; -1 stands for that here.
        QTest::newRow("silent server") << -1 << QByteArray() << qint64(-1);
        // Answers that break the protocol: -2 sends the body as the whole answer.
        QTest::newRow("chunk size beyond any file")
            << -2 << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nabc")
            << qint64(-1);
        QTest::newRow("chunked, cut before the last chunk")
            << -2 << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n") << qint64(-1);
        QTest::newRow("length not a number")
            << -2 << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n12x") << qint64(-1);
    }
    void failuresLeaveTheFileAlone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, announced);
        QFile existing("f.txt");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();

        QString base;
        {
            LocalHttpServer server;
            if (status == -2) {
                LocalHttpServer::Answer raw;
                raw.raw = body;
                server.answer("/f.txt", raw);
            } else if (status < 0)
                server.answer("/f.txt", LocalHttpServer::Answer { 200, {}, -1, 30000 });
            else
                server.answer("/f.txt", status, body, announced);
            base = server.base();
            if (status != 0) {
                SyncHttp http;
                if (status == -1)
                    http.setTimeout(300);
                // What a failed download brought is not handed over.
                QCOMPARE(http.downloadFile(base + "/f.txt", true), QByteArray());
                QVERIFY(http.get_HasError());
                QCOMPARE(server.requests.size(), 1);
                // Given up by the client, not ended by the server.
                if (status == -1)
                    QTRY_COMPARE(server.hangUps, 1);
            }
        }
        if (status == 0) {
            SyncHttp http;
            QCOMPARE(http.downloadFile(base + "/f.txt", true), QByteArray());
            QVERIFY(http.get_HasError());
        }
        QCOMPARE(readFile("f.txt"), QByteArray("kept"));
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList { "f.txt" });
    }

    // Made without an explicit timeout, as the script global is: a server that
    // takes the connection and stays silent is given up after the settings'
    // "System/DownloadTimeout" seconds, long before it would hang up itself.
    void silentServerIsGivenUpAfterTheConfiguredTimeout()
    {
        const QString key = QStringLiteral("System/DownloadTimeout");
        const QVariant saved = SysConfig::getValue(key);
        const auto restore = qScopeGuard([&] { SysConfig::setValue(key, saved); });
        SysConfig::setValue(key, 1);
        LocalHttpServer server;
        server.answer("/s.txt", LocalHttpServer::Answer { 200, {}, -1, 10000 });
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + "/s.txt", true), QByteArray());
        QVERIFY(http.get_HasError());
        QTRY_COMPARE(server.hangUps, 1);
        QVERIFY(!QFileInfo::exists("s.txt"));
    }

    void urlsThatNameNoFileSendNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("ends in a slash") << "/dir/";
        QTest::newRow("no path") << "";
        QTest::newRow("climbs out") << "/a/%2E%2E/%2E%2E/escape.txt";
        QTest::newRow("file name is dot-dot") << "/a/..";
        QTest::newRow("file name is an encoded dot-dot") << "/a/%2e%2e";
    }
    // Refused before anything is sent, and said to be a failure.
    void urlsThatNameNoFileSendNothing()
    {
        QFETCH(QString, path);
        LocalHttpServer server;
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + path, false), QByteArray());
        QVERIFY(http.get_HasError());
        // The form with a folder keeps the file name alone, which may be a plain one.
        if (!path.endsWith("escape.txt")) {
            QCOMPARE(http.downloadFile(server.base() + path, QString(), false), QByteArray());
            QVERIFY(http.get_HasError());
        }
        QCOMPARE(server.requests, QStringList());
        QVERIFY(!QFileInfo::exists(QDir(cwd->path()).absoluteFilePath("../escape.txt")));
    }

    // An answer without an end: the client stops at its cap with an error,
    // holding a fraction of what the server would send.
    void endlessAnswerStopsAtTheCap()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer endless;
        endless.noLength = true;
        endless.streamBytes = 1024 * PeakMemory::MiB;
        server.answer("/endless.bin", endless);
        const PeakMemory::Growth growth;
        server.answer("/first.txt", 200, "kept;");
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + "/first.txt", true), QByteArray("kept;"));
        // None of the endless one is handed over.
        QCOMPARE(http.downloadFile(server.base() + "/endless.bin", true), QByteArray());
        QVERIFY(http.get_HasError());
        QVERIFY(!QFileInfo::exists("endless.bin"));
        if (growth.measurable())
            QVERIFY2(growth.bytes() < 3 * HttpLimits::MaxAnswerBytes, qPrintable(QString::number(growth.bytes())));
    }

    // A server that drips its answer keeps the silence timer from firing;
    // the whole request is bounded all the same.
    void drippingServerIsGivenUpInTheEnd()
    {
        const SettingForCase overall(QStringLiteral("System/RequestTimeout"), 1);
        LocalHttpServer server;
        LocalHttpServer::Answer drip;
        drip.body = QByteArray(400, 'd');
        drip.dripMs = 50;
        server.answer("/drip.txt", drip);
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + "/drip.txt", true), QByteArray());
        QVERIFY(http.get_HasError());
        QVERIFY(!QFileInfo::exists("drip.txt"));
    }

    // A header of many fields, or one huge field, ends the request at once;
    // a header of ordinary size still passes.
    void headerBeyondItsBoundsFails_data()
    {
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("fieldBytes");
        QTest::addColumn<bool>("fails");
        QTest::newRow("100000 fields") << 100000 << 10 << true;
        QTest::newRow("one field over the size") << 1 << HttpLimits::MaxHeaderBytes << true;
        QTest::newRow("just over the count") << HttpLimits::MaxHeaderFields << 10 << true;
        QTest::newRow("ordinary") << 100 << 100 << false;
    }
    void headerBeyondItsBoundsFails()
    {
        QFETCH(int, fields);
        QFETCH(int, fieldBytes);
        QFETCH(bool, fails);
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.body = "body";
        for (int i = 0; i < fields; ++i)
            a.headers.append({ "X-F" + QByteArray::number(i), QByteArray(fieldBytes, 'v') });
        server.answer("/h.txt", a);
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + "/h.txt", true), fails ? QByteArray() : QByteArray("body"));
        QCOMPARE(http.get_HasError(), fails);
        QCOMPARE(QFileInfo::exists("h.txt"), !fails);
    }

    void withoutWaitingTheFileStillArrives()
    {
        LocalHttpServer server;
        server.answer("/late.txt", 200, "later");
        SyncHttp http;
        QCOMPARE(http.downloadFile(server.base() + "/late.txt", QString(), true), QByteArray());
        QTRY_COMPARE(readFile("late.txt"), QByteArray("later"));
        QVERIFY(!http.get_HasError());
    }

    // Left to finish on its own, a download that fails or is refused says so
    // once it knows: HasError, read after the call has returned, is true and
    // the reason is kept; the file at the name stays as it was, and nothing
    // is left beside it.
    void withoutWaitingAFailureIsToldWhenItComes_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("reason");
        const QByteArray piece
            = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-3/10\r\nContent-Length: 4\r\n\r\nabcd";
        QTest::newRow("unasked 206") << piece << "HTTP 206";
        const QByteArray parts = "--B\r\nContent-Range: bytes 0-3/10\r\n\r\nabcd\r\n--B\r\nContent-Range: bytes "
                                 "6-9/10\r\n\r\nghij\r\n--B--\r\n";
        const QByteArray multipart
            = "HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=B\r\nContent-Length: "
            + QByteArray::number(parts.size()) + "\r\n\r\n" + parts;
        QTest::newRow("multipart 206") << multipart << "HTTP 206";
        QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << "HTTP 204";
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone") << "Not Found";
        QTest::newRow("short body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort")
                                    << QString::fromUtf8("收到 5 字节");
        QTest::newRow("header never ended") << QByteArray("HTTP/1.1 200 OK\r\n") << QString::fromUtf8("应答头");
        // Stands for a server that refuses the connection.
        QTest::newRow("refused connection") << QByteArray() << "Connection refused";
    }
    void withoutWaitingAFailureIsToldWhenItComes()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath("saved"));
        QVERIFY(writeFile("saved/f.txt", "the old file"));
        auto server = std::make_unique<LocalHttpServer>();
        const QString url = server->base() + "/f.txt";
        if (wire.isEmpty())
            server.reset();
        else {
            LocalHttpServer::Answer answer;
            answer.raw = wire;
            server->answer("/f.txt", answer);
        }
        SyncHttp http;

        QCOMPARE(http.downloadFile(url, "saved", true), QByteArray());
        QVERIFY(!http.get_HasError());

        QTRY_VERIFY(http.get_HasError());
        QVERIFY2(http.lastError().contains(reason), qPrintable(http.lastError()));
        QCOMPARE(readFile("saved/f.txt"), QByteArray("the old file"));
        QCOMPARE(QDir("saved").entryList(QDir::Files | QDir::Hidden), QStringList { "f.txt" });
    }
};

QTEST_MAIN(TestSyncHttp)
#include "tst_synchttp.moc"
