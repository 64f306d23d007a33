/*
 * Checks that five clients (SyncHttp.downloadFile, Http.downloadFile, Http.get, Http.post and
 * WebClient) handle each compressed answer from CompressedAnswers::cases the same way. The data
 * function pairs every client with every case. The test has a local server send the case's raw
 * wire bytes, runs one client against it and reads back what it produced: the saved file, the
 * Finished event's content, or WebClient's Result. A whole case must yield exactly sampleText();
 * any other must fail, hand over nothing and leave no entry in "saved". Each case runs in a fresh
 * temporary working folder with a freshly registered script host.
 */
#include "net/decodingclient.h"
#include "net/synchttp.h"
#include "script/host.h"
#include "script/scriptclasses.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "compressedanswers.h"
#include "hostscript.h"
#include "localhttpserver.h"
#include "testfiles.h"

namespace {

// Qt's QNetworkReply::ProtocolFailure.
const int ProtocolFailure = 399;

// 300,000 bytes of text lines that compress to about half.
QByteArray sampleText()
{
    QByteArray text;
    quint32 x = 12345;
    for (int row = 0; text.size() < 300000; ++row) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence and the text are the same on
        // every call; the data function and the test both depend on that.
        x = x * 1103515245u + 12345u;
        text += "row " + QByteArray::number(row) + ' ' + QByteArray::number(x >> 8, 16) + '\n';
    }
    // The loop stops only after passing 300,000 bytes, so the last row is trimmed to make the size
    // exact.
    return text.left(300000);
}

} // namespace

// Every client but the file fetch takes a compressed answer through one
// decoder that checks the stream to its end: a cut, broken or overlong
// stream is an error, never a body or a file.
class TestDecodingClient : public QObject
{
    Q_OBJECT

    HostScript m_script;
    QTemporaryDir *m_cwd = nullptr;
    QString m_oldCwd;

    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    QString text(const QString &program) { return eval(program).toString(); }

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
        // Runs deletions still queued from the case before the script host that created those
        // objects is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_script.reset();
        // The working folder is restored before the temporary folder is deleted, so the process is
        // not left inside a removed folder.
        QDir::setCurrent(m_oldCwd);
        delete m_cwd;
    }

    void compressedAnswersAreCheckedToTheirEnd_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("reason");
        // A cut case expects cutText(); every other failing case expects brokenText() with an
        // empty detail. The test only checks that the error contains this text.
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
        const QString url = server.base() + "/d/t.txt";
        m_script.engine()->globalObject().setProperty("url", url);

        // What the client made of it: the body it hands over, or its error.
        QByteArray got;
        bool failed = false;
        QString why;
        if (client == "SyncHttp.downloadFile") {
            SyncHttp http;
            got = http.downloadFile(url, QStringLiteral("saved"), false);
            failed = http.get_HasError();
            why = http.lastError();
            if (!failed)
                QCOMPARE(readFile("saved/t.txt"), body);
        } else if (client.startsWith("Http.")) {
            eval("var events = [];"
                 "var h = new Http();"
                 "h.add_Finished(this, function (e) { events.push({ code: e.ErrorCode, content: e.Content }); });");
            if (client == "Http.downloadFile")
                eval("h.downloadFile(url, 'saved', {}, 0);");
            else if (client == "Http.get")
                eval("h.get(url, {}, 0);");
            else
                eval("h.post(url, 'x', {}, 0);");
            // Waits for exactly one Finished event; a second event would fail the comparison.
            QTRY_COMPARE(eval("events.length").toInt32(), 1);
            const int code = eval("events[0].code").toInt32();
            failed = code != 0;
            // Scripts' Http reports a broken or cut stream as ProtocolFailure and no other nonzero
            // code.
            if (failed)
                QCOMPARE(code, ProtocolFailure);
            if (client == "Http.downloadFile")
                got = failed ? QByteArray() : readFile("saved/t.txt");
            else
                got = text("String(events[0].content)").toLatin1();
        } else {
            // With IsAsync off, post returns only after the answer, so HasError, Error and Result
            // can be read at once.
            eval("var w = new WebClient(); w.IsAsync = false; w.post(url, 'x');");
            failed = eval("w.HasError").toBool();
            why = text("w.Error");
            got = text("w.Result").toLatin1();
        }

        if (whole) {
            QVERIFY2(!failed, qPrintable(why));
            // Sizes are compared first so a mismatch prints two numbers; the 300 KB bodies
            // themselves are compared without printing them.
            QCOMPARE(got.size(), body.size());
            QVERIFY(got == body);
            return;
        }
        // On a wrong success, the message reports how many bytes the client accepted.
        QVERIFY2(failed, qPrintable(QStringLiteral("taken as an answer of %1 bytes").arg(got.size())));
        QCOMPARE(got, QByteArray());
        // Scripts' Http tells the error by its code alone.
        if (client == "SyncHttp.downloadFile" || client == "WebClient")
            QVERIFY2(why.contains(reason), qPrintable(why));
        // Nothing of it is kept as a file, neither whole nor in part.
        QCOMPARE(QDir("saved").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestDecodingClient)
#include "tst_decodingclient.moc"
