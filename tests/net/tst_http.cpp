#include "net/decodingclient.h"
#include "net/http.h"
#include "net/httpdownload.h"
#include "net/synchttp.h"
#include "script/scriptclasses.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "platform/httpplugin.h"

#include "compressedanswers.h"
#include "hostscript.h"
#include "localhttpserver.h"
#include "peakmemory.h"
#include "smalldisk.h"
#include "testcertificates.h"
#include "testfiles.h"
#include "tlsrawserver.h"

namespace {

QByteArray sampleFile(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Unsigned: the product passes the range of int in larger files.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 7919u) >> 3);
    return bytes;
}

// 300,000 bytes of text lines that compress to about half.
QByteArray sampleText()
{
    QByteArray text;
    quint32 x = 12345;
    for (int row = 0; text.size() < 300000; ++row) {
        x = x * 1103515245u + 12345u;
        text += "row " + QByteArray::number(row) + ' ' + QByteArray::number(x >> 8, 16) + '\n';
    }
    return text.left(300000);
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// An answer written out whole, as a server or proxy that breaks the rules sends it.
QByteArray rawAnswer(const QByteArray &statusLine, const QByteArray &headers, const QByteArray &body)
{
    return statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The ways of saving a URL's file into a folder, and where each puts /d/f.bin.
const char *const FileSavers[] = { "SyncHttp, the URL's path", "SyncHttp, the current folder", "SyncHttp, a folder",
    "SyncHttp, a folder, not waiting", "Http.downloadFile" };

// Every client that takes a whole answer and waits for its end.
const char *const WaitingClients[] = { "SyncHttp, the URL's path", "SyncHttp, the current folder", "SyncHttp, a folder",
    "Http.downloadFile", "Http.getFile", "Http.get" };

QString savedName(const QString &saver)
{
    if (saver == "SyncHttp, the URL's path")
        return QStringLiteral("d/f.bin");
    if (saver == "SyncHttp, the current folder")
        return QStringLiteral("f.bin");
    return QStringLiteral("saved/f.bin");
}

} // namespace

// Http as scripts use it, against a server of the test's own.
class TestHttp : public QObject
{
    Q_OBJECT

    HostScript m_script;
    QTemporaryDir *m_cwd = nullptr;
    QString m_oldCwd;
    QTemporaryDir m_certificateDir;
    std::unique_ptr<TestCertificates> m_certificates;

    // Made at the first case that needs them; their authority stands in
    // for the system's from then on.
    const TestCertificates &certificates()
    {
        if (!m_certificates) {
            m_certificates = std::make_unique<TestCertificates>(m_certificateDir.path());
            qputenv("SSL_CERT_FILE", m_certificates->caFile().toUtf8());
        }
        return *m_certificates;
    }

    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    QScriptValue global(const char *name) const { return m_script.global(name); }
    void setGlobal(const char *name, const QString &value)
    {
        m_script.engine()->globalObject().setProperty(QLatin1String(name), value);
    }
    QString text(const QString &program) { return eval(program).toString(); }
    int eventCount() { return eval("events.length").toInt32(); }

    // A new Http `h` whose events collect into `events`, one summary object each.
    void makeHttp()
    {
        eval("var events = [];"
             "function text(v) { return v === undefined || v === null ? '' : String(v); }"
             "var h = new Http();"
             "function note(kind) { return function (e) { events.push({ kind: kind, code: e.ErrorCode,"
             "    content: text(e.Content), context: e.Context, headers: e.ResponseHeader }); }; }"
             "h.add_Finished(this, note('finished'));"
             "h.add_RequestHead(this, note('head'));"
             "h.add_ProcFinished(this, function (e, data) {"
             "    events.push({ kind: 'form', code: e.ErrorCode, content: text(data) }); });"
             "h.OnErrorHappend.connect(this, note('error'));");
    }

    // What a client made of the answer at url (also the script global
    // `url`): the body it handed over (a download's saved file), or its error.
    struct Taken
    {
        QByteArray got;
        bool failed = false;
        QString why;
    };
    Taken takeWith(const QString &client, const QString &url)
    {
        setGlobal("url", url);
        Taken taken;
        if (client == "SyncHttp.downloadFile") {
            SyncHttp http;
            taken.got = http.downloadFile(url, QStringLiteral("saved"), false);
            taken.failed = http.get_HasError();
            taken.why = http.lastError();
        } else if (client == "Http.getFile") {
            // It raises no event on success: its object's end tells.
            makeHttp();
            eval("h.getFile(url, 'saved/t.txt');");
            QPointer<QObject> object = global("h").toQObject();
            if (!QTest::qWaitFor([&object] { return !object; }, 20000)) {
                taken.failed = true;
                taken.why = QStringLiteral("not ended");
                return taken;
            }
            taken.failed = eventCount() > 0;
            taken.why = taken.failed ? text("events[0].content") : QString();
            taken.got = taken.failed ? QByteArray() : readFile("saved/t.txt");
        } else if (client.startsWith("Http.")) {
            makeHttp();
            if (client == "Http.downloadFile")
                eval("h.downloadFile(url, 'saved', {}, 0);");
            else if (client == "Http.get")
                eval("h.get(url, {}, 0);");
            else
                eval("h.post(url, 'x', {}, 0);");
            if (!QTest::qWaitFor([this] { return eventCount() == 1; }, 5000)) {
                taken.failed = true;
                taken.why = QStringLiteral("no event");
                return taken;
            }
            const int code = eval("events[0].code").toInt32();
            taken.failed = code != 0;
            // Scripts' Http tells the error by its code alone.
            taken.why = code != 0 ? QString::number(code) : QString();
            taken.got = client == "Http.downloadFile" ? (taken.failed ? QByteArray() : readFile("saved/t.txt"))
                                                      : text("events[0].content").toLatin1();
        } else {
            eval("var w = new WebClient(); w.IsAsync = false; w.post(url, 'x');");
            taken.failed = eval("w.HasError").toBool();
            taken.why = text("w.Error");
            taken.got = text("w.Result").toLatin1();
        }
        return taken;
    }

private slots:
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

    // One request on the wire at a time, in the order queued; each event
    // carries its own answer only.
    void queueSendsInOrderWithOneBodyEach()
    {
        LocalHttpServer server;
        server.answer("/one", 200, "first");
        server.answer("/two", 200, "");
        server.answer("/three", 404, "missing");
        setGlobal("base", server.base());
        makeHttp();
        eval("h.get(base + '/one', {}, 1); h.get(base + '/two', {}, 'two'); h.post(base + '/three', 'body', {}, 3);"
             "h.head(base + '/one', {}, 4);");
        QTRY_COMPARE(eventCount(), 4);
        QCOMPARE(server.requests, (QStringList { "/one", "/two", "/three", "/one" }));
        QCOMPARE(eval("events.map(function (e) { return e.kind + ':' + e.context + ':' + e.content; }).join('|')")
                     .toString(),
            QString("finished:1:first|finished:two:|finished:3:missing|head:4:"));
        QCOMPARE(eval("events[0].code").toInt32(), 0);
        QCOMPARE(eval("events[2].code").toInt32(), int(QNetworkReply::ContentNotFoundError));
        QCOMPARE(eval("events[0].headers['Content-Length']").toString(), QString("5"));
        QCOMPARE(server.received.at(2).body, QByteArray("body"));
        // A post that names no type goes as a form.
        QCOMPARE(server.received.at(2).method, QByteArray("POST"));
        QCOMPARE(server.received.at(2).header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void cookiesGoToTheHeadersAndTheJar()
    {
        LocalHttpServer server;
        server.answer("/c", 200, "ok");
        setGlobal("base", server.base());
        makeHttp();
        eval("h.get(base + '/c', { 'Cookie': 'a=1; b=2', 'X-Token': 't' }, 0);"
             // A HEAD sends no raw headers: its cookies come from the jar alone.
             "h.head(base + '/c', {}, 0);");
        QTRY_COMPARE(eventCount(), 2);
        QCOMPARE(server.received.at(0).header("X-Token"), QByteArray("t"));
        for (const LocalHttpServer::Request &request : server.received) {
            const QByteArray cookie = request.header("Cookie");
            QVERIFY2(cookie.contains("a=1") && cookie.contains("b=2"), cookie.constData());
        }
        QVERIFY(server.received.at(1).header("X-Token").isEmpty());
    }

    // Cookies an answer sets go with later requests of the same object only.
    void answerCookiesStayWithTheirObject()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer login;
        login.body = "in";
        login.headers = { { "Set-Cookie", "sid=5; Path=/" } };
        server.answer("/login", login);
        server.answer("/next", 200, "next");
        setGlobal("base", server.base());
        makeHttp();
        eval("h.get(base + '/login', {}, 0); h.get(base + '/next', {}, 0);"
             "var other = new Http(); other.add_Finished(this, note('other')); other.get(base + '/next', {}, 0);");
        QTRY_COMPARE(eventCount(), 3);
        QCOMPARE(server.received.size(), 3);
        int withCookie = 0;
        for (const LocalHttpServer::Request &request : server.received) {
            if (request.path == "/next")
                withCookie += request.header("Cookie") == "sid=5";
        }
        QCOMPARE(withCookie, 1);
    }

    void utf8AnswersAreDecoded()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.body = "\xEF\xBB\xBF" + QString::fromUtf8("你好").toUtf8();
        server.answer("/u", a);
        setGlobal("base", server.base());
        makeHttp();
        eval("h.get(base + '/u', {}, 0);");
        QTRY_COMPARE(eventCount(), 1);
        QCOMPARE(eval("events[0].content").toString(), QString::fromUtf8("你好"));
    }

    void downloadFileWritesTheFileAndQueueGoesOn()
    {
        LocalHttpServer server;
        const QByteArray file = sampleFile(70000);
        server.answer("/d/pic.bin", 200, file);
        server.answer("/after", 200, "after");
        setGlobal("base", server.base());
        makeHttp();
        QVERIFY(writeFile("keep.bin", "old"));
        eval("h.downloadFile(base + '/d/pic.bin', 'sub/dir', {}, 1);"
             // Names no file: fails at once, and the queue goes on.
             "h.downloadFile(base + '/d/', '', {}, 2);"
             // Fails on the server: the old file stays.
             "h.downloadFile(base + '/keep.bin', '', {}, 3);"
             "h.get(base + '/after', {}, 4);");
        QTRY_COMPARE(eventCount(), 4);
        QVERIFY(readFile("sub/dir/pic.bin") == file);
        QCOMPARE(eval("events[0].code").toInt32(), 0);
        QCOMPARE(eval("events[1].code").toInt32(), -1);
        QVERIFY(eval("events[1].content").toString().startsWith(QString::fromUtf8("下载地址中没有可保存的文件名")));
        QVERIFY(eval("events[2].code").toInt32() != 0);
        QCOMPARE(readFile("keep.bin"), QByteArray("old"));
        QCOMPARE(eval("events[3].content").toString(), QString("after"));
    }

    // An answer that is no file (a redirect not followed, an error page) is
    // an error naming its status; nothing of its page reaches a file.
    void downloadFileOfANonSuccessIsAnError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("named");
        // The test server's reason phrase is "X"; a status that is no error
        // to HTTP is named by its number too.
        QTest::newRow("302") << 302 << "server replied: 302 X";
        QTest::newRow("404") << 404 << "server replied: X";
        QTest::newRow("500") << 500 << "server replied: X";
    }
    void downloadFileOfANonSuccessIsAnError()
    {
        QFETCH(int, status);
        QFETCH(QString, named);
        LocalHttpServer server;
        LocalHttpServer::Answer answer;
        answer.status = status;
        answer.body = "the page";
        answer.headers = { { "Location", "/elsewhere.bin" } };
        server.answer("/moved.bin", answer);
        setGlobal("base", server.base());
        makeHttp();
        QVERIFY(writeFile("moved.bin", "old"));
        eval("h.downloadFile(base + '/moved.bin', '', {}, 1);");
        QTRY_COMPARE(eventCount(), 1);
        QVERIFY(eval("events[0].code").toInt32() != 0);
        QVERIFY2(text("events[0].content").contains(named), qPrintable(text("events[0].content")));
        QVERIFY(!text("events[0].content").contains("the page"));
        QCOMPARE(readFile("moved.bin"), QByteArray("old"));
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList { "moved.bin" });
    }

    // Takes the file at url as client does, waiting for its end: a saver
    // puts it where savedName() says, "Http.get" hands it over. Whether it
    // failed and why (for Http, its ErrorCode and Content).
    Taken saveFrom(const QString &client, const QString &url)
    {
        Taken taken;
        if (client.startsWith("Http.")) {
            setGlobal("url", url);
            makeHttp();
            if (client == "Http.getFile") {
                // It raises no event on success: its object's end tells.
                eval("h.getFile(url, 'saved/f.bin');");
                QPointer<QObject> object = global("h").toQObject();
                if (!QTest::qWaitFor([&object] { return !object; }, 20000)) {
                    taken.failed = true;
                    taken.why = QStringLiteral("not ended");
                    return taken;
                }
                taken.failed = eventCount() > 0;
                taken.why = taken.failed ? text("events[0].code + ' ' + events[0].content") : QString();
                return taken;
            }
            if (client == "Http.get")
                eval("h.get(url, {}, 0);");
            else
                eval("h.downloadFile(url, 'saved', {}, 0);");
            if (!QTest::qWaitFor([this] { return eventCount() == 1; }, 10000)) {
                taken.failed = true;
                taken.why = QStringLiteral("no event");
                return taken;
            }
            taken.failed = eval("events[0].code").toInt32() != 0;
            taken.why = taken.failed ? text("events[0].code + ' ' + events[0].content") : QString();
            if (client == "Http.get")
                taken.got = text("events[0].content").toLatin1();
            return taken;
        }
        SyncHttp http;
        if (client == "SyncHttp, a folder")
            taken.got = http.downloadFile(url, QStringLiteral("saved"), false);
        else
            taken.got = http.downloadFile(url, client == "SyncHttp, the current folder");
        taken.failed = http.get_HasError();
        taken.why = http.lastError();
        return taken;
    }

    // Saves /d/f.bin from the server as saver does; whether it failed and
    // why, once it has ended.
    Taken saveWith(const QString &saver, LocalHttpServer &server)
    {
        const QString url = server.base() + "/d/f.bin";
        if (saver != "SyncHttp, a folder, not waiting")
            return saveFrom(saver, url);
        Taken taken;
        SyncHttp http;
        http.downloadFile(url, QStringLiteral("saved"), true);
        // Nothing tells its end: another download, answered well after
        // it, is waited for instead.
        LocalHttpServer::Answer later { 200, "later" };
        later.delayMs = 300;
        server.answer("/later.txt", later);
        http.downloadFile(server.base() + "/later.txt", QStringLiteral("later"), false);
        taken.failed = !QFileInfo::exists("saved/f.bin") || readFile("saved/f.bin") == "the old file";
        return taken;
    }

    // A download asks for the whole file: only an answer that is the whole
    // file is saved. A piece of it (whatever range it names), pieces in a
    // multipart body, or no body at all leave the file at that name as it
    // was, and the caller is told of a failure naming the status.
    void downloadsSaveOnlyTheWholeFile_data()
    {
        QTest::addColumn<QString>("saver");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        const QByteArray half = sampleFile(6800);
        const QByteArray middle = sampleFile(10000).mid(1000, 3400);
        const QByteArray parts
            = "--PIECES\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 0-99/6800\r\n\r\n"
            + half.left(100)
            + "\r\n--PIECES\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes "
              "200-299/6800\r\n\r\n"
            + half.mid(200, 100) + "\r\n--PIECES--\r\n";
        const QList<std::tuple<const char *, QByteArray, int>> answers {
            { "206 of the first half",
                rawAnswer("HTTP/1.1 206 Partial Content", "Content-Range: bytes 0-3399/6800\r\n", half.left(3400)),
                206 },
            { "206 from the middle",
                rawAnswer("HTTP/1.1 206 Partial Content", "Content-Range: bytes 1000-4399/10000\r\n", middle), 206 },
            { "206 of two pieces",
                rawAnswer(
                    "HTTP/1.1 206 Partial Content", "Content-Type: multipart/byteranges; boundary=PIECES\r\n", parts),
                206 },
            { "204", "HTTP/1.1 204 No Content\r\n\r\n", 204 },
            { "205", rawAnswer("HTTP/1.1 205 Reset Content", QByteArray(), QByteArray()), 205 },
            { "200", rawAnswer("HTTP/1.1 200 OK", QByteArray(), half), 200 },
        };
        for (const char *saver : FileSavers)
            for (const auto &answer : answers)
                QTest::addRow("%s, %s", saver, std::get<0>(answer))
                    << QString::fromLatin1(saver) << std::get<1>(answer) << std::get<2>(answer);
    }
    void downloadsSaveOnlyTheWholeFile()
    {
        QFETCH(QString, saver);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        const QString local = savedName(saver);
        QVERIFY(QDir().mkpath(QFileInfo(local).path()));
        QVERIFY(writeFile(local, "the old file"));
        LocalHttpServer server;
        LocalHttpServer::Answer raw;
        raw.raw = answer;
        server.answer("/d/f.bin", raw);

        const Taken taken = saveWith(saver, server);

        QCOMPARE(server.requests.count("/d/f.bin"), 1);
        QCOMPARE(server.received.first().header("Range"), QByteArray());
        const QStringList left = QDir(QFileInfo(local).path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList { QFileInfo(local).fileName() });
        if (status == 200) {
            QVERIFY2(!taken.failed, qPrintable(taken.why));
            QCOMPARE(sha256(readFile(local)), sha256(sampleFile(6800)));
            return;
        }
        QCOMPARE(sha256(readFile(local)), sha256("the old file"));
        QVERIFY(taken.failed);
        QCOMPARE(taken.got, QByteArray());
        if (!saver.endsWith("not waiting"))
            QVERIFY2(taken.why.contains(QStringLiteral("HTTP %1").arg(status)), qPrintable(taken.why));
    }

    // A link standing at the file's name, to a file outside the program's
    // folder, is replaced by the download; the file it led to stays as it was.
    void downloadsReplaceALinkAtTheName_data()
    {
        QTest::addColumn<QString>("saver");
        QTest::addColumn<bool>("symbolic");
        for (const char *saver : FileSavers) {
            QTest::addRow("%s, symbolic link", saver) << QString::fromLatin1(saver) << true;
            QTest::addRow("%s, hard link", saver) << QString::fromLatin1(saver) << false;
        }
    }
    void downloadsReplaceALinkAtTheName()
    {
        QFETCH(QString, saver);
        QFETCH(bool, symbolic);
        QTemporaryDir outside;
        const QString elsewhere = outside.filePath("precious.txt");
        QVERIFY(writeFile(elsewhere, "somebody else's file"));
        const QString local = savedName(saver);
        QVERIFY(QDir().mkpath(QFileInfo(local).path()));
        const QByteArray localName = QFile::encodeName(local), target = QFile::encodeName(elsewhere);
        QCOMPARE(symbolic ? ::symlink(target.constData(), localName.constData())
                          : ::link(target.constData(), localName.constData()),
            0);
        LocalHttpServer server;
        server.answer("/d/f.bin", 200, sampleFile(6800));

        const Taken taken = saveWith(saver, server);

        QVERIFY2(!taken.failed, qPrintable(taken.why));
        QCOMPARE(sha256(readFile(elsewhere)), sha256("somebody else's file"));
        QCOMPARE(sha256(readFile(local)), sha256(sampleFile(6800)));
        const QFileInfo saved(local);
        QVERIFY(!saved.isSymLink());
        struct stat info;
        QCOMPARE(::lstat(localName.constData(), &info), 0);
        QCOMPARE(int(info.st_nlink), 1);
    }

    // The object goes once its queue is done; a script that still holds it
    // gets a script error, and a request queued from the last handler keeps
    // it alive.
    void endsItselfWhenIdle()
    {
        LocalHttpServer server;
        server.answer("/a", 200, "a");
        setGlobal("base", server.base());
        makeHttp();
        eval("var again = true; h.add_Finished(this, function () { if (again) { again = false;"
             " h.get(base + '/a', {}, 'again'); } });"
             "h.get(base + '/a', {}, 1);");
        QPointer<QObject> object = global("h").toQObject();
        QVERIFY(object);
        QTRY_COMPARE(eventCount(), 2);
        QTRY_VERIFY(!object);
        QCOMPARE(m_script.evalText("h.get(base + '/a', {}, 2); 'sent'").startsWith("throws:"), true);
        QCOMPARE(server.requests.size(), 2);
    }

    // The end of the queue does not cut off a form still on its way, nor a
    // file still being fetched.
    void endWaitsForFormsAndFetches()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer slow;
        slow.body = "form answer";
        slow.delayMs = 300;
        server.answer("/form", slow);
        server.answer("/quick", 200, "quick");
        LocalHttpServer::Answer file;
        file.body = sampleFile(1000);
        file.ranges = true;
        file.delayMs = 300;
        server.answer("/f.bin", file);
        setGlobal("base", server.base());
        makeHttp();
        eval("h.postForm(base + '/form', { a: 1 }); h.getFile(base + '/f.bin', 'f.bin'); h.get(base + '/quick', {}, "
             "0);");
        QPointer<QObject> object = global("h").toQObject();
        QTRY_COMPARE(eventCount(), 2);
        QCOMPARE(eval("events.map(function (e) { return e.kind + ':' + e.content; }).join('|')").toString(),
            QString("finished:quick|form:form answer"));
        QTRY_VERIFY(!object);
        QVERIFY(readFile("f.bin") == sampleFile(1000));
    }

    void formBodyIsExact_data()
    {
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QVariant>("file");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray b = "---------------------------123";
        QTest::newRow("no file") << QVariantMap { { "a", 1 } } << QVariant()
                                 << QByteArray("--" + b
                                        + "\r\nContent-Disposition: form-data; name=\"a\"\r\n"
                                          "Content-Transfer-Encoding: 8bit\r\n\r\n1"
                                          "\r\n--"
                                        + b
                                        + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"\"\r\n"
                                          "Content-Transfer-Encoding: 8bit\r\n\r\n"
                                          "\r\n--"
                                        + b + "--\r\n");
        QTest::newRow("one file")
            << QVariantMap { { "a", 1 } }
            << QVariant(QVariantMap {
                   { "Name", "up" }, { "FilePath", "c:/x/p.txt" }, { "FileData", QByteArray("DATA\x01") } })
            << QByteArray("--" + b
                   + "\r\nContent-Disposition: form-data; name=\"a\"\r\n"
                     "Content-Transfer-Encoding: 8bit\r\n\r\n1"
                     "\r\n--"
                   + b
                   + "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"c:/x/p.txt\"\r\n"
                     "Content-Transfer-Encoding: 8bit\r\n\r\nDATA\x01"
                     "\r\n--"
                   + b + "--\r\n");
        QTest::newRow("two params, key order")
            << QVariantMap { { "b", QString::fromUtf8("值") }, { "a", "x" } } << QVariant()
            << QByteArray("--" + b
                   + "\r\nContent-Disposition: form-data; name=\"a\"\r\n"
                     "Content-Transfer-Encoding: 8bit\r\n\r\nx\r\n"
                     "--"
                   + b
                   + "\r\nContent-Disposition: form-data; name=\"b\"\r\n"
                     "Content-Transfer-Encoding: 8bit\r\n\r\n"
                   + QString::fromUtf8("值").toUtf8() + "\r\n--" + b
                   + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"\"\r\n"
                     "Content-Transfer-Encoding: 8bit\r\n\r\n"
                     "\r\n--"
                   + b + "--\r\n");
    }
    // A quote or a line break in a name or a file name would end the quoted
    // name and add header lines of its own: they are escaped as curl -F
    // escapes them.
    void formNamesAreEscaped()
    {
        const QByteArray body
            = Http::formBody("---------------------------1", QVariantMap { { "a\"b\r\nX-Injected: 1", "v" } },
                QVariantMap { { "Name", "up\"" }, { "FilePath", "evil.sh\"\r\nX-Part: 2" }, { "FileData", "d" } });
        QVERIFY2(body.contains("name=\"a%22b%0D%0AX-Injected: 1\"\r\n"), body.constData());
        QVERIFY2(body.contains("name=\"up%22\"; filename=\"evil.sh%22%0D%0AX-Part: 2\"\r\n"), body.constData());
        for (const QByteArray &line : body.split('\n'))
            QVERIFY2(!line.startsWith("X-"), body.constData());
        // Drawn afresh each time, not from the clock.
        QVERIFY(Http::formBoundary() != Http::formBoundary());
    }

    void formBodyIsExact()
    {
        QFETCH(QVariantMap, params);
        QFETCH(QVariant, file);
        QFETCH(QByteArray, expected);
        QCOMPARE(Http::formBody("---------------------------123", params, file), expected);
        QVERIFY(QRegularExpression("^-{27}\\d+$").match(QString::fromLatin1(Http::formBoundary())).hasMatch());
    }

    void postFormSendsTheBody()
    {
        LocalHttpServer server;
        server.answer("/form", 200, "stored");
        setGlobal("base", server.base());
        makeHttp();
        eval("h.postForm(base + '/form', { a: 1 }, { Name: 'up', FilePath: 'p.txt', FileData: 'xyz' },"
             " { COOKIE: 's=9', 'X-App': 'v' });");
        QTRY_COMPARE(eventCount(), 1);
        QCOMPARE(eval("events[0].kind + ':' + events[0].content").toString(), QString("form:stored"));
        const LocalHttpServer::Request &request = server.received.first();
        const QByteArray type = request.header("Content-Type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary=---------------------------"), type.constData());
        const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
        QCOMPARE(request.body,
            Http::formBody(boundary, QVariantMap { { "a", 1 } },
                QVariantMap { { "Name", "up" }, { "FilePath", "p.txt" }, { "FileData", QByteArray("xyz") } }));
        // A cookie key in any letter case goes to the jar, not into a header of its own.
        QCOMPARE(request.header("Cookie"), QByteArray("s=9"));
        QCOMPARE(request.header("X-App"), QByteArray("v"));
        QVERIFY(request.header("COOKIE") == "s=9");
        int cookieHeaders = 0;
        for (const auto &h : request.headers)
            cookieHeaders += h.first.compare("cookie", Qt::CaseInsensitive) == 0;
        QCOMPARE(cookieHeaders, 1);
    }

    void getFileResumesIntoTheGivenPath()
    {
        LocalHttpServer server;
        const QByteArray file = sampleFile(350000);
        LocalHttpServer::Answer a;
        a.body = file;
        a.ranges = true;
        a.headers = { { "ETag", "\"v1\"" } };
        server.answer("/big.bin", a);
        QVERIFY(QDir().mkpath("save"));
        QVERIFY(writeFile("save/target.dat.lrdl", file.left(300000)));
        QVERIFY(writeFile("save/target.dat.lrdv", "\"v1\"\n"));
        setGlobal("base", server.base());
        makeHttp();
        eval("h.getFile(base + '/big.bin?x=1', 'save/target.dat');");
        QPointer<QObject> object = global("h").toQObject();
        QTRY_VERIFY(!object);
        QVERIFY(readFile("save/target.dat") == file);
        QVERIFY(!QFileInfo::exists("save/target.dat.lrdl"));
        QVERIFY(!QFileInfo::exists("save/target.dat.lrdv"));
        QCOMPARE(server.rangesAsked(), QStringList { "bytes=300000-" });
        // The query goes with the size request and the file alike.
        for (const LocalHttpServer::Request &r : server.received)
            QCOMPARE(r.path, QString("/big.bin?x=1"));
        QCOMPARE(eventCount(), 0);
    }

    // An answer read whole that has no end, ends too early or breaks the
    // protocol is an error, and nothing of it is handed over; one past its
    // cap is named in Content instead.
    void brokenAnswersEndWithAnError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("endless") << "endless" << HttpLimits::TooLargeError;
        QTest::newRow("cut short") << "cut" << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("chunk size beyond any file") << "chunk" << int(QNetworkReply::ProtocolFailure);
        QTest::newRow("100000 header fields") << "fields" << int(QNetworkReply::ProtocolFailure);
    }
    void brokenAnswersEndWithAnError()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        if (kind == "endless") {
            a.noLength = true;
            a.streamBytes = 1024 * PeakMemory::MiB;
        } else if (kind == "cut") {
            a.body = QByteArray(1000, 'c');
            a.sendOnly = 8;
        } else if (kind == "chunk") {
            a.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nabc";
        } else {
            a.body = "b";
            for (int i = 0; i < 100000; ++i)
                a.headers.append({ "X-F" + QByteArray::number(i), "v" });
        }
        server.answer("/a", a);
        server.answer("/after", 200, "after");
        setGlobal("base", server.base());
        makeHttp();
        const PeakMemory::Growth growth;
        eval("h.get(base + '/a', {}, 1); h.head(base + '/a', {}, 2); h.get(base + '/after', {}, 3);");
        QTRY_COMPARE_WITH_TIMEOUT(eventCount(), 3, 30000);
        QCOMPARE(eval("events[0].code").toInt32(), code);
        QCOMPARE(eval("events[0].content").toString(),
            kind == "endless" ? HttpLimits::tooLargeText(HttpLimits::MaxAnswerBytes) : QString());
        // A header that passes its bounds fails a HEAD as well.
        QCOMPARE(eval("events[1].code").toInt32() != 0, kind == "fields");
        QCOMPARE(eval("events[2].content").toString(), QString("after"));
        if (kind == "endless" && growth.measurable())
            QVERIFY2(growth.bytes() < 3 * HttpLimits::MaxAnswerBytes, qPrintable(QString::number(growth.bytes())));
    }

    // Every client but the file fetch takes a compressed answer through one
    // decoder that checks the stream to its end: a stream cut short (however
    // the answer was framed), broken or followed by more bytes is an error,
    // never a body or a file.
    void compressedAnswersAreCheckedToTheirEnd_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("reason");
        const QList<CompressedAnswers::Case> all = CompressedAnswers::cases(sampleText());
        for (const char *client :
            { "SyncHttp.downloadFile", "Http.downloadFile", "Http.get", "Http.post", "WebClient" })
            for (const CompressedAnswers::Case &c : all)
                QTest::addRow("%s, %s", client, c.name)
                    << client << c.wire << c.whole
                    << (c.cut ? DecodingClient::cutText() : DecodingClient::brokenText(QString()));
    }
    void compressedAnswersAreCheckedToTheirEnd()
    {
        QFETCH(QString, client);
        QFETCH(QByteArray, wire);
        QFETCH(bool, whole);
        QFETCH(QString, reason);
        const QByteArray body = sampleText();
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.raw = wire;
        server.answer("/d/t.txt", a);

        const Taken taken = takeWith(client, server.base() + "/d/t.txt");
        if (taken.failed && client.startsWith("Http.") && client != "Http.getFile")
            QCOMPARE(taken.why.toInt(), int(QNetworkReply::ProtocolFailure));
        if (!taken.failed && client == "SyncHttp.downloadFile")
            QCOMPARE(readFile("saved/t.txt"), body);

        if (whole) {
            QVERIFY2(!taken.failed, qPrintable(taken.why));
            QCOMPARE(taken.got.size(), body.size());
            QVERIFY(taken.got == body);
            return;
        }
        QVERIFY2(taken.failed, qPrintable(QStringLiteral("taken as an answer of %1 bytes").arg(taken.got.size())));
        QCOMPARE(taken.got, QByteArray());
        // Scripts' Http tells the error by its code alone.
        if (client == "SyncHttp.downloadFile" || client == "WebClient")
            QVERIFY2(taken.why.contains(reason), qPrintable(taken.why));
        // Nothing of it is kept as a file, neither whole nor in part.
        QCOMPARE(QDir("saved").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // getFile reads an answer's codings as the other clients do: stacked
    // ones undone last first (five deep at most: a stack of hundreds is
    // refused unread, naming them), "x-gzip", a trailing comma, and an empty
    // body as an empty file. A stream cut inside fails both.
    void getFileReadsCodingsAsEveryClient_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("named");
        const QByteArray body = sampleText();
        const QByteArray twice = deflated(deflated(body));
        const QByteArray inner = deflated(body);
        QTest::newRow("gzip, gzip") << CompressedAnswers::framed("gzip, gzip", twice) << body << true << QString();
        QTest::newRow("x-gzip") << CompressedAnswers::framed("x-gzip", inner) << body << true << QString();
        QTest::newRow("trailing comma") << CompressedAnswers::framed("gzip,", inner) << body << true << QString();
        QTest::newRow("deflate, identity, gzip in chunks")
            << CompressedAnswers::answer("Content-Encoding: deflate, identity, gzip\r\nTransfer-Encoding: chunked\r\n",
                   CompressedAnswers::chunked(deflated(deflated(body, 15), 15 + 16)))
            << body << true << QString();
        QTest::newRow("gzip five times") << CompressedAnswers::framed(stackedGzipName(5), stackedGzip(body, 5)) << body
                                         << true << QString();
        QTest::newRow("empty gzip body") << CompressedAnswers::framed("gzip", QByteArray()) << QByteArray() << true
                                         << QString();
        QTest::newRow("empty gzip, gzip body, closed") << CompressedAnswers::answer("Content-Encoding: gzip, gzip\r\n",
            QByteArray()) << QByteArray() << true << QString();
        QTest::newRow("gzip, gzip, the inner stream cut")
            << CompressedAnswers::framed("gzip, gzip", deflated(inner.left(inner.size() / 2))) << QByteArray() << false
            << QString();
        QTest::newRow("gzip 200 times") << CompressedAnswers::framed(stackedGzipName(200), stackedGzip(body, 200))
                                        << QByteArray() << false << QString("200");
    }
    void getFileReadsCodingsAsEveryClient()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, expected);
        QFETCH(bool, whole);
        QFETCH(QString, named);
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.raw = wire;
        server.answer("/d/t.txt", a);
        setGlobal("url", server.base() + "/d/t.txt");
        makeHttp();
        eval("h.get(url, {}, 0); h.getFile(url, 't.dat');");
        QPointer<QObject> object = global("h").toQObject();
        QTRY_VERIFY_WITH_TIMEOUT(!object, 20000);

        const QString got = eval("events.map(function (e) { return e.kind + ':' + (e.code === 0 ? 0 : 'error') "
                                 "+ ':' + e.content.length; }).join('|')")
                                .toString();
        if (!whole) {
            QCOMPARE(got.section(':', 0, 1), QString("finished:error"));
            QCOMPARE(eval("events.length").toInt32(), 2);
            QCOMPARE(eval("events[1].kind").toString(), QString("error"));
            // The script is told which codings were refused.
            if (!named.isEmpty()) {
                const QString said = text("events[1].content");
                QVERIFY2(said.contains(named) && said.contains("gzip, gzip"), qPrintable(said));
            }
            QVERIFY(!QFileInfo::exists("t.dat"));
            QVERIFY(!QFileInfo::exists("t.dat.lrdl"));
            return;
        }
        QCOMPARE(got, QStringLiteral("finished:0:%1").arg(expected.size()));
        QVERIFY(text("events[0].content").toLatin1() == expected);
        QVERIFY(QFileInfo("t.dat").isFile());
        QCOMPARE(readFile("t.dat").size(), expected.size());
        QVERIFY(readFile("t.dat") == expected);
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList { "t.dat" });
    }

    // Codings stacked past five are refused by every client on the header,
    // before a decoder is made: nothing is handed over or saved, the
    // reason names them, and a header naming thousands costs no more
    // memory than any other answer.
    void codingStacksAreBoundedInEveryClient_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("layers");
        for (const char *client :
            { "SyncHttp.downloadFile", "Http.downloadFile", "Http.get", "Http.getFile", "WebClient" })
            for (const int layers : { 5, 6, 8000 })
                QTest::addRow("%s, %d layers", client, layers) << client << layers;
    }
    void codingStacksAreBoundedInEveryClient()
    {
        QFETCH(QString, client);
        QFETCH(int, layers);
        // 8000 layers of stored blocks: a header of 48 KB, a body of 190 KB.
        const QByteArray body = sampleText().left(1000);
        static QHash<int, QByteArray> coded;
        if (!coded.contains(layers))
            coded.insert(layers, stackedGzip(body, layers));
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.raw = CompressedAnswers::framed(stackedGzipName(layers), coded.value(layers));
        server.answer("/d/t.txt", a);

        const PeakMemory::Growth growth;
        const Taken taken = takeWith(client, server.base() + "/d/t.txt");
        if (taken.failed && client.startsWith("Http.") && client != "Http.getFile")
            QCOMPARE(taken.why.toInt(), int(QNetworkReply::ProtocolFailure));

        if (layers <= 5) {
            QVERIFY2(!taken.failed, qPrintable(taken.why));
            QVERIFY(taken.got == body);
            return;
        }
        QVERIFY2(taken.failed, qPrintable(QStringLiteral("taken as an answer of %1 bytes").arg(taken.got.size())));
        QCOMPARE(taken.got, QByteArray());
        // Scripts' Http tells the error by its code alone, but for getFile.
        if (!client.startsWith("Http.") || client == "Http.getFile")
            QVERIFY2(taken.why.contains(QString::fromUtf8("内容编码多达 %1 层").arg(layers))
                    && taken.why.contains("gzip, gzip"),
                qPrintable(taken.why));
        QCOMPARE(QDir("saved").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        if (growth.measurable())
            QVERIFY2(growth.bytes() < 32 * PeakMemory::MiB, qPrintable(QString::number(growth.bytes())));
    }

    // Chunks are framing: an answer that names them twice (on one line or
    // two), under another coding of the transfer, or as a coding of the
    // content is refused as broken by every client, nothing is handed over
    // or saved, and the reason says what was wrong.
    void chunksNamedAmissAreRefusedByEveryClient_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QByteArray>("wire");
        const QByteArray body = sampleText().left(1000);
        const QByteArray twice = CompressedAnswers::chunked(CompressedAnswers::chunked(body));
        const QList<QPair<const char *, QByteArray>> framings = {
            { "chunked, chunked", CompressedAnswers::answer("Transfer-Encoding: chunked, chunked\r\n", twice) },
            { "two chunked lines",
                CompressedAnswers::answer("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", twice) },
            { "chunked, then gzip",
                CompressedAnswers::answer(
                    "Transfer-Encoding: chunked, gzip\r\n", CompressedAnswers::chunked(deflated(body))) },
            { "chunked as a content coding",
                CompressedAnswers::answer("Content-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", twice) },
        };
        for (const char *client :
            { "SyncHttp.downloadFile", "Http.downloadFile", "Http.get", "Http.getFile", "WebClient" })
            for (const auto &framing : framings)
                QTest::addRow("%s, %s", client, framing.first) << client << framing.second;
    }
    void chunksNamedAmissAreRefusedByEveryClient()
    {
        QFETCH(QString, client);
        QFETCH(QByteArray, wire);
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.raw = wire;
        server.answer("/d/t.txt", a);

        const Taken taken = takeWith(client, server.base() + "/d/t.txt");

        QVERIFY2(taken.failed, qPrintable(QStringLiteral("taken as an answer of %1 bytes").arg(taken.got.size())));
        QCOMPARE(taken.got, QByteArray());
        if (client.startsWith("Http.") && client != "Http.getFile")
            QCOMPARE(taken.why.toInt(), int(QNetworkReply::ProtocolFailure));
        else
            QVERIFY2(taken.why.contains(QString::fromUtf8("分块有误")) && taken.why.contains("chunked"),
                qPrintable(taken.why));
        QCOMPARE(QDir("saved").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Codings of the transfer stacked past five the HTTP library refuses
    // itself, on a header line nobody else sees; the reason is still ours,
    // calls them codings of the transfer and gives the bound, with those
    // of earlier lines. Five pass, and are undone.
    void transferCodingStacksAreToldInOurWords_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<int>("layers");
        QTest::addColumn<QString>("named");
        for (const char *client : { "SyncHttp.downloadFile", "Http.getFile", "WebClient" }) {
            QTest::addRow("%s, five", client)
                << client << QByteArray("Transfer-Encoding: " + stackedGzipName(5) + ", chunked\r\n") << 5 << QString();
            QTest::addRow("%s, seven on a line", client)
                << client << QByteArray("Transfer-Encoding: " + stackedGzipName(7) + ", chunked\r\n") << 7 << QString();
            QTest::addRow("%s, three then four", client)
                << client
                << QByteArray("Transfer-Encoding: deflate, gzip, gzip\r\nTransfer-Encoding: gzip, gzip, gzip, gzip, "
                              "chunked\r\n")
                << 7 << QString("deflate, gzip, gzip, …");
        }
    }
    void transferCodingStacksAreToldInOurWords()
    {
        QFETCH(QString, client);
        QFETCH(QByteArray, fields);
        QFETCH(int, layers);
        QFETCH(QString, named);
        const QByteArray body = sampleText().left(1000);
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.raw = CompressedAnswers::answer(fields, CompressedAnswers::chunked(stackedGzip(body, layers)));
        server.answer("/d/t.txt", a);

        const Taken taken = takeWith(client, server.base() + "/d/t.txt");

        if (layers <= 5) {
            QVERIFY2(!taken.failed, qPrintable(taken.why));
            QVERIFY(taken.got == body);
            return;
        }
        QVERIFY(taken.failed);
        QCOMPARE(taken.got, QByteArray());
        QVERIFY2(taken.why.contains(QString::fromUtf8("传输编码超过 5 层（最多 5 层），无法解码："))
                && !taken.why.contains("Reject") && taken.why.contains(named),
            qPrintable(taken.why));
        QCOMPARE(QDir("saved").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A disk that fills up: both ways of saving a file name the system's
    // cause, and neither leaves a file behind (getFile keeps no prefix
    // that nothing names the version of).
    void fullDiskIsNamedAndLeavesNothing()
    {
        SmallDisk disk(64 * 1024);
        if (!disk.isValid())
            QSKIP("mounting a small tmpfs needs root");
        LocalHttpServer server;
        server.answer("/big.bin", 200, sampleFile(300000));
        setGlobal("base", server.base());
        setGlobal("disk", disk.path());
        makeHttp();
        eval("h.downloadFile(base + '/big.bin', disk, {}, 1); h.getFile(base + '/big.bin', disk + '/fetched.bin');");
        QPointer<QObject> object = global("h").toQObject();
        QTRY_VERIFY_WITH_TIMEOUT(!object, 20000);

        QCOMPARE(eval("events.map(function (e) { return e.kind + ':' + e.code; }).sort().join('|')").toString(),
            QString("error:-1|finished:-1"));
        const QString full = QString::fromLocal8Bit(strerror(ENOSPC));
        for (const char *kind : { "finished", "error" }) {
            const QString said
                = eval(QStringLiteral("events.filter(function (e) { return e.kind === '%1'; })[0].content").arg(kind))
                      .toString();
            QVERIFY2(said.contains(full) && said.contains(disk.path()), qPrintable(said));
        }
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Files are written as they arrive: a long answer passes through
    // without the process holding it.
    void filesGoStraightToDisk()
    {
        const qint64 size = 256 * PeakMemory::MiB;
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.noLength = true;
        a.streamBytes = size;
        server.answer("/big.bin", a);
        server.answer("/fetched.bin", a);
        setGlobal("base", server.base());
        makeHttp();
        const PeakMemory::Growth growth;
        eval("h.getFile(base + '/fetched.bin', 'fetched.bin'); h.downloadFile(base + '/big.bin', 'd', {}, 1);");
        QPointer<QObject> object = global("h").toQObject();
        QTRY_VERIFY_WITH_TIMEOUT(!object, 60000);
        QCOMPARE(eval("events.map(function (e) { return e.kind + ':' + e.code; }).join('|')").toString(),
            QString("finished:0"));
        QCOMPARE(QFileInfo("d/big.bin").size(), size);
        QCOMPARE(QFileInfo("fetched.bin").size(), size);
        if (growth.measurable())
            QVERIFY2(growth.bytes() < 64 * PeakMemory::MiB, qPrintable(QString::number(growth.bytes())));
    }

    // A download that cannot be saved, or whose answer broke, says so; the
    // queue goes on.
    void unsavedDownloadsFail()
    {
        LocalHttpServer server;
        const QString longName = QString(300, QLatin1Char('n'));
        server.answer("/" + longName, 200, "body");
        LocalHttpServer::Answer chunk;
        chunk.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nabc";
        server.answer("/chunk.bin", chunk);
        server.answer("/after", 200, "after");
        setGlobal("base", server.base());
        setGlobal("longName", longName);
        makeHttp();
        eval("h.downloadFile(base + '/' + longName, '', {}, 1); h.downloadFile(base + '/chunk.bin', '', {}, 2);"
             "h.getFile(base + '/chunk.bin', 'fetched.bin'); h.get(base + '/after', {}, 3);");
        QTRY_COMPARE(eventCount(), 4);
        QCOMPARE(eval("events.map(function (e) { return e.kind + ':' + e.code; }).sort().join('|')").toString(),
            QString("error:-1|finished:-1|finished:0|finished:%1").arg(int(QNetworkReply::ProtocolFailure)));
        QCOMPARE(eval("events.filter(function (e) { return e.context === 1; })[0].code").toInt32(), -1);
        QVERIFY(!eval("events.filter(function (e) { return e.context === 1; })[0].content").toString().isEmpty());
        QVERIFY(!QFileInfo::exists("chunk.bin"));
        QVERIFY(!QFileInfo::exists("fetched.bin"));
    }

    // A second getFile waits for the first instead of being dropped.
    void getFilesRunOneAfterTheOther()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer one;
        one.body = sampleFile(150000);
        one.ranges = true;
        server.answer("/one.bin", one);
        LocalHttpServer::Answer two = one;
        two.body = sampleFile(1000);
        server.answer("/two.bin", two);
        setGlobal("base", server.base());
        makeHttp();
        eval("h.getFile(base + '/one.bin', 'one.bin'); h.getFile(base + '/two.bin', 'two.bin');");
        QPointer<QObject> object = global("h").toQObject();
        QTRY_VERIFY(!object);
        QVERIFY(readFile("one.bin") == sampleFile(150000));
        QVERIFY(readFile("two.bin") == sampleFile(1000));
        QCOMPARE(eventCount(), 0);
    }

    // A server that ignores ranges sends the whole file: a fresh fetch
    // takes it, and a resume starts over with it.
    void getFileFromAServerWithoutRanges_data()
    {
        QTest::addColumn<int>("partialBytes");
        QTest::newRow("fresh") << 0;
        QTest::newRow("resume") << 10;
    }
    void getFileFromAServerWithoutRanges()
    {
        QFETCH(int, partialBytes);
        LocalHttpServer server;
        LocalHttpServer::Answer whole { 200, sampleFile(150000) };
        whole.headers = { { "ETag", "\"v1\"" } };
        server.answer("/big.bin", whole);
        if (partialBytes > 0) {
            QVERIFY(writeFile("t.dat.lrdl", sampleFile(partialBytes)));
            QVERIFY(writeFile("t.dat.lrdv", "\"v1\"\n"));
        }
        setGlobal("base", server.base());
        makeHttp();
        eval("h.getFile(base + '/big.bin', 't.dat');");
        QPointer<QObject> object = global("h").toQObject();
        QTRY_VERIFY(!object);
        QCOMPARE(eventCount(), 0);
        QVERIFY(readFile("t.dat") == sampleFile(150000));
        QVERIFY(!QFileInfo::exists("t.dat.lrdl"));
        QCOMPARE(server.rangesAsked(), QStringList { partialBytes > 0 ? "bytes=10-" : "" });
    }

    // Two Http objects fetching to one path: one fails at once with its
    // reason and asks nothing, and the other one's file is whole.
    void getFileOfTwoObjectsToOnePath()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer slow;
        slow.body = sampleFile(150000);
        slow.ranges = true;
        slow.delayMs = 300;
        server.answer("/big.bin", slow);
        setGlobal("base", server.base());
        makeHttp();
        eval("var second = new Http(); second.OnErrorHappend.connect(this, note('second'));"
             "h.getFile(base + '/big.bin', 't.dat'); second.getFile(base + '/big.bin', 't.dat');");
        QPointer<QObject> first = global("h").toQObject();
        QPointer<QObject> second = global("second").toQObject();
        QTRY_VERIFY(!first && !second);
        // Whichever thread claimed the file first keeps it.
        QCOMPARE(eventCount(), 1);
        QVERIFY2(eval("events[0].content").toString().contains(QString::fromUtf8("该文件正由另一个下载写入")),
            qPrintable(eval("events[0].content").toString()));
        QCOMPARE(server.received.size(), 2);
        QVERIFY(readFile("t.dat") == sampleFile(150000));
        QVERIFY(!QFileInfo::exists("t.dat.lrdl"));
    }

    // An answer that ends the fetch gives its status, whatever its class;
    // no byte of it reaches a file. The size request's own refusal ends
    // nothing: the file is asked for, and here refused the same way.
    void getFileReportsTheStatusThatEndedIt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("onTheFile");
        QTest::newRow("302 for the size and the file") << 302 << false;
        QTest::newRow("401 for the size and the file") << 401 << false;
        QTest::newRow("500 for the size and the file") << 500 << false;
        QTest::newRow("302 for the file") << 302 << true;
        QTest::newRow("401 for the file") << 401 << true;
        QTest::newRow("500 for the file") << 500 << true;
    }
    void getFileReportsTheStatusThatEndedIt()
    {
        QFETCH(int, status);
        QFETCH(bool, onTheFile);
        LocalHttpServer server;
        LocalHttpServer::Answer file;
        file.body = sampleFile(150000);
        file.ranges = true;
        LocalHttpServer::Answer refused { status, "<html>refused</html>" };
        refused.headers = { { "Location", "/elsewhere" }, { "WWW-Authenticate", "Basic realm=\"shop\"" } };
        file.headers = { { "ETag", "\"v1\"" } };
        if (onTheFile)
            server.answer("/big.bin", file);
        server.answer("/big.bin", refused);
        QVERIFY(writeFile("t.dat.lrdl", sampleFile(10)));
        QVERIFY(writeFile("t.dat.lrdv", "\"v1\"\n"));
        setGlobal("base", server.base());
        makeHttp();
        eval("h.getFile(base + '/big.bin', 't.dat');");
        QTRY_COMPARE(eventCount(), 1);
        QCOMPARE(eval("events[0].kind").toString(), QString("error"));
        QCOMPARE(eval("events[0].code").toInt32(), status);
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(!QFileInfo::exists("t.dat"));
        QCOMPARE(readFile("t.dat.lrdl"), sampleFile(10));
    }
    // A header the server never ended (it closed after the status line, or
    // inside a field) is no answer, however much of it came: every client
    // fails, and the file at the name stays as it was, byte for byte.
    // getFile alike when its size request was refused or said 0.
    void headerNeverEndedIsNoAnswer_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("sizeStatus");
        QTest::addColumn<QByteArray>("wire");
        const QList<QPair<const char *, QByteArray>> cuts { { "after the status line", "HTTP/1.1 200 OK\r\n" },
            { "after a field", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" },
            { "inside a field", "HTTP/1.1 200 OK\r\nContent-Len" } };
        for (const char *client : WaitingClients) {
            for (const auto &cut : cuts) {
                if (QByteArray(client) != "Http.getFile") {
                    QTest::addRow("%s, %s", client, cut.first) << QString::fromLatin1(client) << 0 << cut.second;
                    continue;
                }
                QTest::addRow("%s, size refused, %s", client, cut.first)
                    << QString::fromLatin1(client) << 405 << cut.second;
                QTest::addRow("%s, size 0, %s", client, cut.first) << QString::fromLatin1(client) << 200 << cut.second;
            }
        }
    }
    void headerNeverEndedIsNoAnswer()
    {
        QFETCH(QString, client);
        QFETCH(int, sizeStatus);
        QFETCH(QByteArray, wire);
        const QString local = client == "Http.get" ? QString() : savedName(client);
        if (!local.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(local).path()));
            QVERIFY(writeFile(local, "the old file"));
        }
        LocalHttpServer server;
        if (sizeStatus != 0) {
            LocalHttpServer::Answer size { sizeStatus, QByteArray() };
            size.method = "HEAD";
            server.answer("/d/f.bin", size);
        }
        LocalHttpServer::Answer cut;
        cut.method = "GET";
        cut.raw = wire;
        server.answer("/d/f.bin", cut);

        const Taken taken = saveFrom(client, server.base() + "/d/f.bin");

        QVERIFY(taken.failed);
        QVERIFY(!taken.why.isEmpty());
        QCOMPARE(taken.got, QByteArray());
        QVERIFY(server.requests.contains("/d/f.bin"));
        if (local.isEmpty())
            return;
        QCOMPARE(sha256(readFile(local)), sha256("the old file"));
        QCOMPARE(QDir(QFileInfo(local).path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QFileInfo(local).fileName() });
    }

    // Over TLS an answer that ends with its connection (neither a length
    // nor chunks) is whole only once the server has ended TLS with its
    // closing alert: a connection closed without it may have been cut
    // anywhere, by anyone on the way. An answer ended properly is saved.
    void unframedTlsAnswerNeedsTheClosingAlert_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("closingAlert");
        for (const char *client : WaitingClients) {
            QTest::addRow("%s, ended with the alert", client) << QString::fromLatin1(client) << true;
            QTest::addRow("%s, cut without it", client) << QString::fromLatin1(client) << false;
        }
    }
    void unframedTlsAnswerNeedsTheClosingAlert()
    {
        QFETCH(QString, client);
        QFETCH(bool, closingAlert);
        QVERIFY(certificates().isValid());
        TlsRawServer server(certificates().certificate("good"), certificates().key("good"));
        QVERIFY(server.isValid());
        const QByteArray file = sampleText();
        // The same answer, all of it or its first third.
        const QByteArray sent = closingAlert ? file : file.left(100000);
        server.answer(
            "GET", { "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + sent, closingAlert });
        server.answer("HEAD", { "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", true });
        const QString local = client == "Http.get" ? QString() : savedName(client);
        if (!local.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(local).path()));
            QVERIFY(writeFile(local, "the old file"));
        }

        const Taken taken = saveFrom(client, server.base() + "/d/f.bin");

        QVERIFY(server.requests.contains("GET /d/f.bin"));
        QCOMPARE(taken.failed, !closingAlert);
        if (closingAlert) {
            QVERIFY2(!taken.failed, qPrintable(taken.why));
            QCOMPARE(sha256(local.isEmpty() ? taken.got : readFile(local)), sha256(file));
        } else {
            QVERIFY(!taken.why.isEmpty());
            QCOMPARE(taken.got, QByteArray());
            if (!local.isEmpty())
                QCOMPARE(sha256(readFile(local)), sha256("the old file"));
        }
        if (!local.isEmpty())
            QCOMPARE(QDir(QFileInfo(local).path()).entryList(QDir::Files | QDir::Hidden),
                QStringList { QFileInfo(local).fileName() });
    }

    // ErrorCode 299 never comes without its reason in Content, whichever
    // request gave it: an answer past the cap of one kept in memory (its
    // length said so, or its bytes passed it), or a status with no page.
    void code299AlwaysSaysWhy_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("content");
        const QString pastCap = HttpLimits::tooLargeText(HttpLimits::MaxAnswerBytes);
        for (const char *call : { "get", "post", "postForm" }) {
            QTest::addRow("%s, a length of 4294967297", call) << call << "announced" << pastCap;
            QTest::addRow("%s, 65 MB without a length", call) << call << "sent" << pastCap;
        }
        const QString noPage = QString::fromUtf8("服务端返回了 HTTP 400");
        for (const char *call : { "get", "head", "post", "postForm" })
            QTest::addRow("%s, 400 without a page", call) << call << "400" << noPage;
    }
    void code299AlwaysSaysWhy()
    {
        QFETCH(QString, call);
        QFETCH(QString, answer);
        QFETCH(QString, content);
        LocalHttpServer server;
        LocalHttpServer::Answer a { 400, QByteArray() };
        if (answer == "announced") {
            a.raw = "HTTP/1.1 200 OK\r\nContent-Length: 4294967297\r\n\r\nthe start of it";
        } else if (answer == "sent") {
            a.status = 200;
            a.noLength = true;
            a.streamBytes = 65 * PeakMemory::MiB;
        }
        server.answer("/a", a);
        setGlobal("url", server.base() + "/a");
        makeHttp();
        if (call == "postForm")
            eval("h.postForm(url, { a: '1' }, { Name: 'f', FilePath: 'f.txt', FileData: 'x' });");
        else if (call == "post")
            eval("h.post(url, 'x', {}, 0);");
        else
            eval("h." + call + "(url, {}, 0);");
        QTRY_COMPARE_WITH_TIMEOUT(eventCount(), 1, 30000);
        QCOMPARE(eval("events[0].code").toInt32(), HttpLimits::TooLargeError);
        QCOMPARE(text("events[0].content"), content);
    }

    // A connection that ends before any answer (at once, with a reset, or
    // after no more than an interim 100 or 103) is told in our words by
    // every client that gives a reason, never with the interim status as
    // the one that ended it; Http's own answers keep Content empty.
    void closedBeforeAnyAnswerIsToldInOurWords_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("how");
        for (const char *client : { "Http.getFile", "the download engine", "WebClient", "SyncHttp, a folder",
                 "Http.downloadFile", "Http.get" }) {
            for (const char *how : { "closed", "reset", "100, then closed", "103, then closed" })
                QTest::addRow("%s, %s", client, how) << QString::fromLatin1(client) << QString::fromLatin1(how);
        }
    }
    void closedBeforeAnyAnswerIsToldInOurWords()
    {
        QFETCH(QString, client);
        QFETCH(QString, how);
        LocalHttpServer server;
        LocalHttpServer::Answer size { 200, sampleFile(1000) };
        size.method = "HEAD";
        server.answer("/d/f.bin", size);
        LocalHttpServer::Answer broken;
        if (how == "closed")
            broken.silentMs = 1;
        else if (how == "reset")
            broken.reset = true;
        else if (how == "100, then closed")
            broken.raw = "HTTP/1.1 100 Continue\r\n\r\n";
        else
            broken.raw = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n";
        server.answer("/d/f.bin", broken);
        const QString url = server.base() + "/d/f.bin";
        const QString reason = QString::fromUtf8("服务端没有应答就关闭了连接");

        if (client == "the download engine") {
            HttpDownload download;
            QStringList reports;
            connect(&download, &HttpDownload::senddownloadinfo,
                [&reports](const QString &text, qint64, qint64, qint64) { reports.append(text); });
            download.append(url, "saved", 1);
            download.start(false);
            QCOMPARE(reports, QStringList { QString::fromUtf8("下载中断：") + reason });
        } else if (client == "WebClient") {
            setGlobal("url", url);
            eval("var w = new WebClient(); w.IsAsync = false; var code = -2;"
                 "w.OnCompleted.connect(function (e) { code = e.ErrorCode; }); w.post(url, 'x');");
            QVERIFY(eval("w.HasError").toBool());
            QCOMPARE(text("w.Error"), QString::fromUtf8("读异常：") + reason);
            QCOMPARE(eval("code").toInt32(), 0);
        } else if (client == "SyncHttp, a folder") {
            const Taken taken = saveFrom(client, url);
            QVERIFY(taken.failed);
            QVERIFY2(taken.why.endsWith(reason), qPrintable(taken.why));
        } else {
            const Taken taken = saveFrom(client, url);
            QVERIFY(taken.failed);
            if (client == "Http.getFile") {
                QCOMPARE(eval("events[0].code").toInt32(), -1);
                QCOMPARE(text("events[0].content"), QString::fromUtf8("下载中断：") + reason);
            } else {
                QCOMPARE(eval("events[0].code").toInt32(), int(QNetworkReply::RemoteHostClosedError));
                QCOMPARE(text("events[0].content"), QString());
            }
        }
        QVERIFY(!QFileInfo::exists("saved/f.bin"));
    }

    // A length past what a file may be is refused before the body, the
    // file stays, and Content says why beside the ErrorCode.
    void downloadFileTooLargeSaysWhy()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer huge;
        huge.raw = "HTTP/1.1 200 OK\r\nContent-Length: 999999999999999999\r\n\r\nthe start of it";
        server.answer("/d/f.bin", huge);
        QVERIFY(QDir().mkpath("saved"));
        QVERIFY(writeFile("saved/f.bin", "the old file"));

        const Taken taken = saveFrom("Http.downloadFile", server.base() + "/d/f.bin");

        QCOMPARE(eval("events[0].code").toInt32(), HttpLimits::TooLargeError);
        QCOMPARE(text("events[0].content"), HttpLimits::tooLargeText(HttpLimits::MaxFileBytes));
        QVERIFY(taken.failed);
        QCOMPARE(readFile("saved/f.bin"), QByteArray("the old file"));
        QCOMPARE(QDir("saved").entryList(QDir::Files | QDir::Hidden), QStringList { "f.bin" });
    }

    // A size request the server redirects, refuses, fails or breaks off
    // says nothing of the file: the file is asked for all the same, and its
    // own answer decides. So it is for getFile and for the download engine
    // of the update.
    void fileGoesOnWhenTheSizeRequestFails_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("sizeAnswer");
        const QStringList answers { "302", "404", "405", "500", "cut inside the status line",
            "cut after the status line", "cut inside a field", "closed without an answer", "reset",
            "closed after an interim answer" };
        for (const char *client : { "Http.getFile", "the download engine" }) {
            for (const QString &answer : answers)
                QTest::addRow("%s, %s", client, qPrintable(answer)) << QString::fromLatin1(client) << answer;
        }
    }
    void fileGoesOnWhenTheSizeRequestFails()
    {
        QFETCH(QString, client);
        QFETCH(QString, sizeAnswer);
        LocalHttpServer server;
        LocalHttpServer::Answer size { sizeAnswer.toInt(), "<html>no size</html>" };
        size.method = "HEAD";
        size.headers = { { "Location", "/elsewhere" } };
        if (sizeAnswer == "cut inside the status line")
            size.raw = "HTTP/1.1 20";
        else if (sizeAnswer == "cut after the status line")
            size.raw = "HTTP/1.1 200 OK\r\n";
        else if (sizeAnswer == "cut inside a field")
            size.raw = "HTTP/1.1 200 OK\r\nContent-Len";
        else if (sizeAnswer == "closed without an answer")
            size.silentMs = 1;
        else if (sizeAnswer == "reset")
            size.reset = true;
        else if (sizeAnswer == "closed after an interim answer")
            size.raw = "HTTP/1.1 100 Continue\r\n\r\n";
        server.answer("/d/f.bin", size);
        LocalHttpServer::Answer file { 200, sampleFile(300000) };
        file.method = "GET";
        file.ranges = true;
        server.answer("/d/f.bin", file);
        QVERIFY(QDir().mkpath("saved"));
        QVERIFY(writeFile("saved/f.bin", "the old file"));

        if (client == "Http.getFile") {
            const Taken taken = saveFrom(client, server.base() + "/d/f.bin");
            QVERIFY2(!taken.failed, qPrintable(taken.why));
        } else {
            HttpDownload download;
            QStringList reports;
            connect(&download, &HttpDownload::senddownloadinfo,
                [&reports](const QString &text, qint64, qint64, qint64) { reports.append(text); });
            download.setTransferTimeout(10000);
            download.append(server.base() + "/d/f.bin", "saved", 1);
            download.start(false);
            QCOMPARE(reports, QStringList { "Noerror" });
            // Its speed statistics, written beside the file.
            QFile::remove("saved/downloadrecord.txt");
        }

        QCOMPARE(sha256(readFile("saved/f.bin")), sha256(sampleFile(300000)));
        QCOMPARE(QDir("saved").entryList(QDir::Files | QDir::Hidden), QStringList { "f.bin" });
        QCOMPARE(server.received.size(), 2);
        QCOMPARE(server.received.at(0).method, QByteArray("HEAD"));
        QCOMPARE(server.received.at(1).method, QByteArray("GET"));
    }
};

QTEST_MAIN(TestHttp)
#include "tst_http.moc"
