// Child processes seen from a script: output events, the end event, a second
// run on the same object, the application's end, and the child's own side
// (send), for which this suite starts itself as the child.

#include "hostscript.h"
#include "script/host.h"
#include "script/scriptclasses.h"
#include "workers/process.h"

#include <QApplication>
#include <QPointer>
#include <QScriptEngine>
#include <QTextCodec>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

const char SendChildMode[] = "--send-child";

bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

    HostScript m_script;

    QScriptEngine *engine() const { return m_script.engine(); }
    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    QScriptValue global(const char *name) const { return m_script.global(name); }
    Process *scriptProcess() const { return qobject_cast<Process *>(global("p").toQObject()); }

    // A Process `p` whose events collect into text, chunks, finished (the
    // exit codes in order) and sameSender.
    void makeProcess()
    {
        eval(QStringLiteral("var p = new Process(); var text = ''; var chunks = 0; var finished = [];"
                            "var sameSender = true;"
                            "p.add_Received(this, function (sender, message) {"
                            "    text += message; chunks++; sameSender = sameSender && sender === p; });"
                            "p.add_Finished(this, function (sender, exitCode) {"
                            "    finished.push(exitCode); sameSender = sameSender && sender === p; });"));
    }
    bool runShell(const QString &command)
    {
        engine()->globalObject().setProperty(QStringLiteral("command"), command);
        return eval(QStringLiteral("p.run('/bin/sh', ['-c', command])")).toBool();
    }
    int finishedCount() const { return global("finished").property(QStringLiteral("length")).toInt32(); }

private slots:
    void init()
    {
        m_script.reset(new Host);
        // The classes alone: the full set-up would look for the library
        // package and log its absence into the shared test folder.
        ScriptClasses::registerClasses(engine());
        ScriptClasses::registerConversions(engine());
    }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_script.reset();
    }

    void outputAndExitCode_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("chunks and exit code")
            << "printf '第一行\\n'; sleep 0.2; printf second; exit 3" << QString::fromUtf8("第一行\nsecond") << 3;
        QTest::newRow("character split between chunks")
            << "printf '\\344\\270'; sleep 0.3; printf '\\255'" << QString::fromUtf8("中") << 0;
        QTest::newRow("no output") << "exit 0" << QString() << 0;
    }
    void outputAndExitCode()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        makeProcess();
        QPointer<Process> process = scriptProcess();
        QVERIFY(runShell(command));
        QTRY_COMPARE_WITH_TIMEOUT(finishedCount(), 1, 20000);
        QCOMPARE(global("text").toString(), text);
        QCOMPARE(global("finished").property(0).toInt32(), exitCode);
        QVERIFY(global("sameSender").toBool());
        // The object goes after its end event, and the event comes once.
        QTRY_VERIFY(process.isNull());
        QCOMPARE(finishedCount(), 1);
    }

    void missingProgramIsNotStarted()
    {
        makeProcess();
        QVERIFY(!eval(QStringLiteral("p.run('/no/such/program', [])")).toBool());
        QTest::qWait(50);
        QCOMPARE(finishedCount(), 0);
    }

    void secondRunReleasesTheFirstChild()
    {
        makeProcess();
        QVERIFY(runShell(QStringLiteral("echo first; exec sleep 30")));
        QTRY_COMPARE(global("text").toString(), QStringLiteral("first\n"));
        const qint64 firstPid = scriptProcess()->childProcess()->processId();
        QVERIFY(firstPid > 0);

        QVERIFY(runShell(QStringLiteral("echo second; exit 5")));
        QTRY_VERIFY(processGone(firstPid));
        QTRY_COMPARE_WITH_TIMEOUT(finishedCount(), 1, 20000);
        // Only the second child is heard from: the first one's end is not reported.
        QCOMPARE(global("text").toString(), QStringLiteral("first\nsecond\n"));
        QCOMPARE(global("finished").property(0).toInt32(), 5);
        QTest::qWait(50);
        QCOMPARE(finishedCount(), 1);
    }

    void lastWindowClosedKillsTheChild()
    {
        makeProcess();
        QPointer<Process> process = scriptProcess();
        QVERIFY(runShell(QStringLiteral("exec sleep 30")));
        const qint64 pid = process->childProcess()->processId();
        emit qApp->lastWindowClosed();
        QTRY_VERIFY(process.isNull());
        QVERIFY(processGone(pid));
        QCOMPARE(finishedCount(), 0);
    }

    void sendWritesInTheLocaleCodePage_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("received");
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << QString::fromUtf8("总计 12.50")
                               << QString::fromUtf8("总计 12.50");
        QTest::newRow("outside the code page")
            << QByteArray("ISO-8859-1") << QString::fromUtf8("a中b") << QStringLiteral("a?b");
    }
    void sendWritesInTheLocaleCodePage()
    {
        QFETCH(QByteArray, codec);
        QFETCH(QString, sent);
        QFETCH(QString, received);
        // A child of this very program sends; this side's Process hears it.
        makeProcess();
        const QStringList arguments { QLatin1String(SendChildMode), QString::fromLatin1(codec),
            QString::fromLatin1(sent.toUtf8().toHex()) };
        QVERIFY(scriptProcess()->run(QCoreApplication::applicationFilePath(), arguments));
        QTRY_COMPARE_WITH_TIMEOUT(finishedCount(), 1, 20000);
        QCOMPARE(global("finished").property(0).toInt32(), 0);
        QCOMPARE(global("text").toString(), received);
    }
};

namespace {

// The child's side: sends the text (UTF-8 in hex) with the given code page
// as the locale's.
int runSendChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString text = QString::fromUtf8(QByteArray::fromHex(argv[3]));
    QTextCodec *codec = QTextCodec::codecForName(argv[2]);
    if (!codec)
        return 3;
    QTextCodec::setCodecForLocale(codec);
    Process process;
    process.send(text);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], SendChildMode) == 0)
        return runSendChild(argc, argv);
    QApplication app(argc, argv);
    TestProcess test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_process.moc"
