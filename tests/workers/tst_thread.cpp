// Script worker threads end to end in-process: a worker engine reads its
// action from a package in the program folder, so the suite runs itself again
// from a folder of its own holding the library and the fixture package.

#include "hostscript.h"
#include "ownprogramfolder.h"
#include "script/host.h"
#include "veskprogram.h"
#include "workers/systhread.h"
#include "workers/thread.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QScriptEngine>
#include <QtTest>

namespace {

// Records which thread each script call of mark() ran on.
class ThreadProbe : public QObject
{
    Q_OBJECT
public:
    QList<QPair<QString, QThread *>> marks() const
    {
        QMutexLocker lock(&m_lock);
        return m_marks;
    }

public slots:
    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_marks.clear();
    }
    void mark(const QString &what)
    {
        QMutexLocker lock(&m_lock);
        m_marks.append(qMakePair(what, QThread::currentThread()));
    }

private:
    mutable QMutex m_lock;
    QList<QPair<QString, QThread *>> m_marks;
};

QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &entry : entries)
        result.insert(entry.first, entry.second);
    return result;
}

} // namespace

class TestThread : public QObject
{
    Q_OBJECT

    HostScript m_script;
    ThreadProbe m_probe;

    QScriptEngine *engine() const { return m_script.engine(); }
    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    QScriptValue global(const char *name) const { return m_script.global(name); }
    Thread *scriptThread() const { return qobject_cast<Thread *>(global("t").toQObject()); }

    // Starts `t` on the given action; handlers collect into the globals notes
    // (OnNotify) and ended (OnTerminated).
    bool startWorker(const QString &type, const QString &function, const QString &params = QStringLiteral("{}"))
    {
        eval(QStringLiteral("var notes = []; var ended = null; var t = new Thread();"
                            "t.add_Notify(this, function (sender, message) {"
                            "    probe.mark('notify'); notes.push({ same: sender === t, message: message }); });"
                            "t.add_Terminated(this, function (sender, message) {"
                            "    probe.mark('terminated');"
                            "    ended = { same: sender === t, message: message, type: typeof message,"
                            "              notes: notes.length }; });"));
        return eval(QStringLiteral("t.run('threadjobs/jobs.js', '%1', '%2', %3)").arg(type, function, params)).toBool();
    }

private slots:
    void init()
    {
        m_script.reset(new Host);
        QVERIFY2(m_script.host()->initEngine(), "the library package must lie in the program folder");
        m_probe.clear();
        engine()->globalObject().setProperty(QStringLiteral("probe"), engine()->newQObject(&m_probe));
    }

    void cleanup()
    {
        // Deferred deletions of finished threads belong to this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_script.reset();
    }

    void runRefusesMissingNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("type");
        const QString jobs = QStringLiteral("threadjobs/jobs.js");
        QTest::newRow("no url") << ""
                                << "Sum";
        QTest::newRow("no class") << jobs << "";
        QTest::newRow("neither") << ""
                                 << "";
        // The class is named, never run as code.
        QTest::newRow("statement after the name") << jobs << "Sum; UserConfig.setValue('injected', 1); Sum";
        QTest::newRow("call") << jobs << "Sum()";
        QTest::newRow("expression") << jobs << "(function () { return Sum; })()";
        QTest::newRow("new in the name") << jobs << "new Sum";
        QTest::newRow("empty part") << jobs << "Jobs..Sum";
        QTest::newRow("trailing dot") << jobs << "Jobs.";
        QTest::newRow("leading digit") << jobs << "1Sum";
        QTest::newRow("line break after the name") << jobs << "Sum\n";
        QTest::newRow("index") << jobs << "Jobs['Sum']";
    }
    void runRefusesMissingNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, type);
        eval(QStringLiteral("var t = new Thread(); var ended = false;"
                            "t.add_Terminated(this, function () { ended = true; });"));
        engine()->globalObject().setProperty(QStringLiteral("url"), url);
        engine()->globalObject().setProperty(QStringLiteral("type"), type);
        const QScriptValue ok = eval(QStringLiteral("t.run(url, type, 'add')"));
        QVERIFY(ok.isBool());
        QVERIFY(!ok.toBool());
        QVERIFY(!scriptThread()->worker());
        QVERIFY(scriptThread()->findChildren<SysThread *>().isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(!global("ended").toBool());
    }

    void resultArrivesThroughOnTerminated_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("named function, PageParams hidden")
            << "Sum"
            << "add"
            << QVariant(map({ { "total", 5.0 }, { "initialized", true }, { "text", QString::fromUtf8("x中") },
                   { "own", "initialized" } }));
        QTest::newRow("dotted class name") << "Jobs.Sum"
                                           << "add"
                                           << QVariant(map({ { "total", 5.0 }, { "initialized", true },
                                                  { "text", QString::fromUtf8("x中") }, { "own", "initialized" } }));
        QTest::newRow("no function: initialize's result") << "Sum"
                                                          << "" << QVariant("from initialize");
        QTest::newRow("missing function") << "Sum"
                                          << "noSuchFunction" << QVariant();
        QTest::newRow("constructor throws") << "Broken"
                                            << "initialize" << QVariant();
        QTest::newRow("unknown class") << "NoSuchAction"
                                       << "add" << QVariant();
    }
    void resultArrivesThroughOnTerminated()
    {
        QFETCH(QString, type);
        QFETCH(QString, function);
        QFETCH(QVariant, expected);
        QVERIFY(startWorker(type, function, QStringLiteral("{ a: 2, b: 3, text: 'x' }")));
        QPointer<Thread> thread = scriptThread();
        QPointer<SysThread> worker = thread->worker();
        QVERIFY(worker);

        eval(QStringLiteral("t.wait(20000)"));
        QVERIFY(worker->isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(global("ended").isObject(), 20000);
        QVERIFY(global("ended").property("same").toBool());
        const QScriptValue message = global("ended").property("message");
        if (expected.isValid())
            QCOMPARE(message.toVariant(), expected);
        else
            QCOMPARE(global("ended").property("type").toString(), QStringLiteral("undefined"));
        QCOMPARE(m_probe.marks().constLast().second, QThread::currentThread());
        // The Thread and its worker go once the event has been delivered.
        QTRY_VERIFY(thread.isNull());
        QVERIFY(worker.isNull());
    }

    void thrownValueIsTheResult()
    {
        QVERIFY(startWorker(QStringLiteral("Sum"), QStringLiteral("fail")));
        QTRY_VERIFY_WITH_TIMEOUT(global("ended").isObject(), 20000);
        const QScriptValue message = global("ended").property("message");
        // A plain copy made on the worker: readable here after its engine is gone.
        QCOMPARE(message.property("name").toString(), QStringLiteral("Error"));
        QCOMPARE(message.property("message").toString(), QStringLiteral("boom"));
    }

    void notifyArrivesOnTheGuiThreadBeforeTheEnd()
    {
        QVERIFY(startWorker(QStringLiteral("Notifier"), QStringLiteral("notify"), QStringLiteral("{ thread: t }")));
        QTRY_VERIFY_WITH_TIMEOUT(global("ended").isObject(), 20000);
        QCOMPARE(global("ended").property("notes").toInt32(), 4);
        QCOMPARE(global("ended").property("message").toString(), QStringLiteral("notified"));
        for (int i = 0; i < 3; ++i) {
            const QScriptValue note = global("notes").property(i);
            // The worker's own `this` belongs to its engine: the Thread stands in for it.
            QVERIFY(note.property("same").toBool());
            QCOMPARE(note.property("message").property("step").toInt32(), i);
        }
        QVERIFY(global("notes").property(3).property("same").toBool());
        QCOMPARE(global("notes").property(3).property("message").toString(), QStringLiteral("own sender"));
        const auto marks = m_probe.marks();
        QCOMPARE(marks.size(), 5);
        for (const auto &mark : marks)
            QCOMPARE(mark.second, QThread::currentThread());
    }

    // Under China's summer time of 1990 (the suites run in Asia/Shanghai) a
    // date crossing as an instant moved by an hour, and a null became undefined.
    void datesAndNullsCrossBothWays()
    {
        QVERIFY(startWorker(QStringLiteral("Dates"), QStringLiteral("echo"),
            QStringLiteral("{ thread: t, date: new Date(1990, 4, 1) }")));
        QTRY_VERIFY_WITH_TIMEOUT(global("ended").isObject(), 20000);
        QCOMPARE(eval(QStringLiteral("var m = notes[0].message;"
                                     "[m.read, m.date.getDate(), m.date.getHours(), m.none === null].join()"))
                     .toString(),
            QStringLiteral("1990-5-1-0,1,0,true"));
        QCOMPARE(
            eval(QStringLiteral("var r = ended.message;"
                                "[r.date.getDate(), r.date.getHours(), r.date.getMinutes(), r.none === null].join()"))
                .toString(),
            QStringLiteral("1,12,30,true"));
    }

    void postMessageOnItsOwnThreadKeepsTheSender()
    {
        eval(QStringLiteral("var t = new Thread(); var from = { name: 'me' }; var got = null;"
                            "t.add_Notify(this, function (sender, message) { got = [sender === from, message]; });"
                            "t.postMessage(from, 7);"));
        // Emitted on the calling thread: the handler has run already.
        QVERIFY(global("got").property(0).toBool());
        QCOMPARE(global("got").property(1).toInt32(), 7);
    }

    void callRunsOnTheWorkerWhileItsScriptRuns()
    {
        QVERIFY(
            startWorker(QStringLiteral("Waiter"), QStringLiteral("waitForAnswer"), QStringLiteral("{ probe: probe }")));
        QThread *worker = scriptThread()->worker();
        // Made at once, most likely before the worker has its action: kept for it.
        // A call that throws must not break into the worker's own loop.
        eval(QStringLiteral("t.call('explode', null); t.call('', 1); t.call('setAnswer', { v: 42 });"));
        // Once the worker is done, a call runs on the caller's thread.
        eval(QStringLiteral("t.add_Terminated(this, function () { t.call('setAnswer', 'late'); });"));
        QTRY_VERIFY_WITH_TIMEOUT(global("ended").isObject(), 20000);
        QCOMPARE(global("ended").property("message").toVariant(), QVariant(map({ { "v", 42.0 } })));

        QList<QThread *> answeredOn;
        for (const auto &mark : m_probe.marks())
            if (mark.first == QLatin1String("setAnswer"))
                answeredOn.append(mark.second);
        QCOMPARE(answeredOn.size(), 2);
        QVERIFY(answeredOn.at(0) != QThread::currentThread());
        QCOMPARE(answeredOn.at(0), worker);
        QCOMPARE(answeredOn.at(1), QThread::currentThread());
    }

    void stopEndsABusyWorker()
    {
        QVERIFY(startWorker(QStringLiteral("Spinner"), QStringLiteral("spin"), QStringLiteral("{ thread: t }")));
        // Stopped inside the action's endless function, not before it.
        QTRY_COMPARE_WITH_TIMEOUT(global("notes").property("length").toInt32(), 1, 20000);
        eval(QStringLiteral("t.stop()"));
        QTRY_VERIFY_WITH_TIMEOUT(global("ended").isObject(), 20000);
        QCOMPARE(global("ended").property("type").toString(), QStringLiteral("undefined"));
    }

    void freedThreadLetsItsWorkerEnd()
    {
        // Spinning in initialize, the worker is freed before its named function.
        eval(QStringLiteral("var probeArg = { probe: probe, ms: 300 };"));
        QVERIFY(startWorker(QStringLiteral("Spinner"), QStringLiteral("afterwards"), QStringLiteral("probeArg")));
        eval(QStringLiteral("t.add_Terminated(this, function () { probe.mark('terminated'); });"));
        QPointer<Thread> thread = scriptThread();
        QPointer<SysThread> worker = thread->worker();
        eval(QStringLiteral("t.free()"));
        QTRY_VERIFY(thread.isNull());
        // Let go, the worker ends on its own without its later steps and deletes itself.
        QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 20000);
        QVERIFY(m_probe.marks().isEmpty());
    }

    // Widgets live on the GUI thread: a worker's script gets an error for each
    // call that would make or touch one, and goes on to its end; the classes
    // that make no widget are still made.
    void widgetCallsFailInTheWorker()
    {
        eval(QStringLiteral("var shown = new Button();"));
        QVERIFY(
            startWorker(QStringLiteral("GuiCalls"), QStringLiteral("tryAll"), QStringLiteral("{ control: shown }")));
        QTRY_VERIFY_WITH_TIMEOUT(global("ended").isObject(), 20000);
        const QVariantMap result = global("ended").property("message").toVariant().toMap();
        const QString refused = QStringLiteral(" 只能在主线程中使用");
        const QStringList calls = { "Form", "Button", "VPanel", "MDIPanel", "TextColumn", "PageManager.showPage",
            "PageManager.showAction", "PageManager.CurrentAction", "UIUtils.showHint", "UIUtils.getRect",
            "UIUtils.getScreenShot", "FileUtils.selectFile", "FileUtils.selectFolder", "FileUtils.getFileIcon" };
        for (const QString &call : calls) {
            const QString key = call.mid(call.indexOf(QLatin1Char('.')) + 1);
            QCOMPARE(result.value(key).toString(), call + refused);
        }
        QCOMPARE(result.value("anyThread").toString(), QStringLiteral("done"));
        // Nothing was made on the worker's thread for the GUI to trip over.
        for (QWidget *widget : QApplication::allWidgets())
            QCOMPARE(widget->thread(), QThread::currentThread());
    }

    // The real engine leaves its event loop while a worker writes settings and
    // log entries: the process-wide services must not go while it runs.
    void normalExitWithABusyWorker()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("threadjobs")));
        program.writeConfig({});
        QVERIFY(QDir().mkpath(program.path(QStringLiteral("data"))));
        for (int round = 0; round < 8; ++round) {
            QFile::remove(program.path(QStringLiteral("data/vesk.elf")));
            // A generous bound: on a busy machine eight starts with three workers
            // each take far longer than on an idle one.
            const VeskRun run = program.run({ QStringLiteral("threadjobs/exit.js") }, 90000);
            QVERIFY2(run.finished, "the engine did not end");
            QVERIFY2(!run.crashed, run.standardError.constData());
            QCOMPARE(run.exitCode, 0);
            const QString log = program.log();
            QVERIFY2(log.contains(QStringLiteral("T:closing")), qPrintable(log));
            QVERIFY2(log.contains(QStringLiteral("W:10 ")), qPrintable(log.left(2000)));
            QVERIFY2(!log.contains(QStringLiteral("ERROR")), qPrintable(log.left(2000)));
        }
    }
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("VESK_THREAD_SUITE_FOLDER")) {
        QCoreApplication app(argc, argv);
        return runInOwnProgramFolder(
            "VESK_THREAD_SUITE_FOLDER", { QStringLiteral("threadjobs") }, app.arguments().mid(1));
    }
    QApplication app(argc, argv);
    TestThread test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_thread.moc"
