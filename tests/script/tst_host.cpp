// The script host in-process (error reports, global functions, timers, the
// diagnostic windows, the test-result slot, class publication) and, end to
// end, require() and the include-once rule, which need script packages.

#include "applogtail.h"
#include "core/control.h"
#include "messageboxanswerer.h"
#include "script/host.h"
#include "script/scriptclasses.h"
#include "script/timer.h"
#include "script/tracewindow.h"
#include "veskprogram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScriptEngine>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

// The platform's own script libraries, read from the source tree.
QString libraryText(const QString &name)
{
    // The path climbs from the fixture folder into the source tree's lib folder. A file that can't
    // be opened gives an empty string, which the callers test with isEmpty.
    QFile file(QStringLiteral(VESK_FIXTURE_DIR "/../../lib/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Counts constructions in the static made, so a test can tell how many objects a script
// constructor produced, with or without new.
class Probe : public Control
{
    Q_OBJECT
public:
    static int made;
    Probe() { ++made; }
};
int Probe::made = 0;

// Asks for script ownership through scriptOwnership, so the engine may delete it once no script
// value refers to it. Each deletion is counted in destroyed.
class ScriptOwnedProbe : public Control
{
    Q_OBJECT
public:
    static int destroyed;
    ~ScriptOwnedProbe() override { ++destroyed; }
    QScriptEngine::ValueOwnership scriptOwnership() const override { return QScriptEngine::ScriptOwnership; }
};

int ScriptOwnedProbe::destroyed = 0;

// Stands in for a form: answers the class-name query "Form" and has its end signal.
class FormStandInBase : public QObject
{
    Q_OBJECT
signals:
    void OnDestroyed();
};
// Carries no Q_OBJECT of its own. Its metaObject and its OnDestroyed signal are the base's, and
// only qt_metacast is replaced.
class FormStandIn : public FormStandInBase
{
public:
    void *qt_metacast(const char *name) override
    {
        // Asking for the name "Form" returns this object. Every other name goes to the base's
        // moc-generated cast, so ordinary casts still behave.
        return qstrcmp(name, "Form") == 0 ? this : FormStandInBase::qt_metacast(name);
    }
};

} // namespace

// QtTest runs init before and cleanup after every slot. So each slot sees a new Host and only the
// log text written after skip().
class TestHost : public QObject
{
    Q_OBJECT

private:
    // Each test gets a fresh host: its globals, functions and classes are
    // published even though no library package lies beside the test.
    std::unique_ptr<Host> m_host;
    QScriptEngine *engine() const { return m_host->engine(); }
    QScriptValue eval(const QString &program, const QString &file = QStringLiteral("test.js"))
    {
        return engine()->evaluate(program, file, 1);
    }

    // This test's entries of the application log that contain the marker
    // (other suites may write to the same log meanwhile).
    AppLogTail m_log;
    QStringList logEntries(const QString &marker) const
    {
        // The lookahead is zero-width, so the split keeps each entry's timestamp head. For
        // example, "2024-01-02 03:04:05,678 [" at a line start opens a new piece.
        static const QRegularExpression entryStart(
            QStringLiteral("(?=^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} \\[)"),
            QRegularExpression::MultilineOption);
        QStringList found;
        // SkipEmptyParts drops the empty piece in front of the first head.
        const QStringList entries = m_log.newText().split(entryStart, Qt::SkipEmptyParts);
        for (const QString &entry : entries) {
            if (entry.contains(marker))
                found.append(entry);
        }
        return found;
    }

    // The report of the one ERROR entry holding the marker, without the entry's head and end.
    QString errorReport(const QString &marker) const
    {
        const QStringList entries = logEntries(marker);
        // Zero or several matching entries yield a text such as "<2 entries>". The caller's
        // comparison then fails and shows the count.
        if (entries.size() != 1)
            return QStringLiteral("<%1 entries>").arg(entries.size());
        const QString entry = entries.first();
        // The marker " ERROR  - " is 10 characters long, which is where the mid below starts.
        const int start = entry.indexOf(QLatin1String(" ERROR  - "));
        if (start < 0 || !entry.endsWith(QLatin1String("\n\n")))
            return QStringLiteral("<not an ERROR entry>");
        // Drops the head and the entry's last two characters, both newlines. The report keeps its
        // own trailing newline, which handleErrorReport requires.
        return entry.mid(start + 10).chopped(2);
    }

private slots:
    void init()
    {
        // Moves the tail past all log text written so far, so entries from earlier slots or other
        // suites are not counted.
        m_log.skip();
        m_host.reset(new Host);
        m_host->initEngine();
    }
    // Destroying the host after each slot keeps timers and windows from leaking into the next
    // slot.
    void cleanup() { m_host.reset(); }

    // Must run before testResultSlot, which fills the process-wide slot. QtTest runs slots in
    // declaration order.
    void takeTestResultWithoutSavedResult()
    {
        // First of the test-result tests: the slot is process-wide.
        QVERIFY(!Host::hasTestResult());
        QVERIFY(!Host::takeTestResult().isValid());
    }

    // A Host is found only for its own engine. On a bare engine, globalRequire raises a script
    // error carrying the message instead of failing in C++.
    void hostOfFindsTheHostOrRaises()
    {
        QCOMPARE(Host::hostOf(engine()), m_host.get());

        QScriptEngine bare;
        QCOMPARE(Host::hostOf(&bare), nullptr);
        bare.globalObject().setProperty("require", bare.newFunction(ScriptClasses::globalRequire));
        const QScriptValue result = bare.evaluate("try { require('lib/x'); 'no error' } catch (e) { e.message }");
        QCOMPARE(result.toString(), QString::fromUtf8("找不到 Host"));
    }

    void handleErrorReport_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("marker");
        // Compared after sorting both lists, so the order in which handleError writes properties
        // does not matter.
        QTest::addColumn<QStringList>("lines"); // the report's lines after the first, in any order

        QTest::newRow("own properties, no message line")
            << "var e = new Error('m1'); e.code = 7; e.where = 'till'; e"
            << "Error: m1" << QStringList { "  [b]code[/b]: 7", "  [b]where[/b]: till" };
        QTest::newRow("plain object") << "({ message: 'm2', lineNumber: 4, fileName: 'f.js' })"
                                      << "[object Object]"
                                      << QStringList { "  [b]lineNumber[/b]: 4", "  [b]fileName[/b]: f.js" };
        QTest::newRow("isAbort as text is reported") << "var e = new Error('m3'); e.isAbort = 'true'; e"
                                                     << "Error: m3" << QStringList { "  [b]isAbort[/b]: true" };
        QTest::newRow("isAbort as number is reported") << "var e = new TypeError('m4'); e.isAbort = 1; e"
                                                       << "TypeError: m4" << QStringList { "  [b]isAbort[/b]: 1" };
        QTest::newRow("text value") << "'m5 plain'"
                                    << "m5 plain" << QStringList {};
    }
    void handleErrorReport()
    {
        QFETCH(QString, program);
        QFETCH(QString, marker);
        QFETCH(QStringList, lines);

        // handleError writes one ERROR entry. Its first line is the value as text, such as "Error:
        // m1" or "[object Object]", followed by one line per property.
        m_host->handleError(eval(program));
        const QString report = errorReport(marker);
        QVERIFY2(report.endsWith('\n'), qPrintable(report));
        QStringList reported = report.chopped(1).split('\n');
        QCOMPARE(reported.takeFirst(), marker);
        // The unexpected lines are dropped only for Error values. For the plain-object and text
        // rows, every reported line must be listed.
        if (marker.contains("Error: ")) // an Error carries more own properties than these
            reported.erase(std::remove_if(reported.begin(), reported.end(),
                               [&](const QString &line) { return !lines.contains(line); }),
                reported.end());
        std::sort(reported.begin(), reported.end());
        std::sort(lines.begin(), lines.end());
        QCOMPARE(reported, lines);
    }

    // A true isAbort suppresses the report even when it is inherited. The data rows above show
    // that the text 'true' and the number 1 are still reported.
    void abortIsSilent()
    {
        m_host->handleError(eval("var e = new Error('m6 abort'); e.isAbort = true; e"));
        QVERIFY(logEntries("m6 abort").isEmpty());
        // Inherited from the prototype counts as well.
        m_host->handleError(eval("function A(m) { this.message = m; } A.prototype.isAbort = true; new A('m7 abort')"));
        QVERIFY(logEntries("m7 abort").isEmpty());
    }

    void backtraceOnlyFromTwoLines()
    {
        // The throw inside inner() gives two frames, inner and the top level, which is enough for
        // the backtrace section.
        eval("function inner() { throw new Error('m8 deep'); }\ninner();", "deep.js");
        QVERIFY(engine()->hasUncaughtException());
        QVERIFY(engine()->uncaughtExceptionBacktrace().size() >= 2);
        // Handling the uncaught exception also clears it, as the next check shows.
        m_host->handleError(engine()->uncaughtException());
        const QString deep = errorReport("m8 deep");
        QVERIFY2(deep.contains("\n  [b]uncaughtExceptionBacktrace[/b]:\n"), qPrintable(deep));
        QVERIFY2(deep.contains(QRegularExpression("inner\\(\\) at deep.js:1\n")), qPrintable(deep));
        // Reported once, the exception is gone.
        QVERIFY(!engine()->hasUncaughtException());

        // A top-level throw has one frame only, so no backtrace is written.
        eval("throw new Error('m9 flat');", "flat.js");
        QCOMPARE(engine()->uncaughtExceptionBacktrace().size(), 1);
        m_host->handleError(engine()->uncaughtException());
        QVERIFY(!errorReport("m9 flat").contains("uncaughtExceptionBacktrace"));
    }

    void signalHandlerErrorsAreReportedOneByOne()
    {
        // Each handler's report must carry its own backtrace, not a stale one
        // left pending by the handler before (an abort is not reported at all).
        eval("setTimeout(null, function () { var e = new Error('m10 quiet'); e.isAbort = true; throw e; }, 5);\n"
             "setTimeout(null, function () { throw 'm11 text'; }, 30);\n"
             "setTimeout(null, function () { done = true; }, 60);",
            "handlers.js");
        QTRY_VERIFY(eval("typeof done != 'undefined'").toBool());
        QVERIFY(logEntries("m10 quiet").isEmpty());
        const QString report = errorReport("m11 text");
        QVERIFY2(report.startsWith("m11 text\n"), qPrintable(report));
        QVERIFY2(report.contains("handlers.js:2\n") && !report.contains("handlers.js:1\n"), qPrintable(report));
        QVERIFY(!engine()->hasUncaughtException());
    }

    // Only the three-argument form (receiver, handler, interval) makes a timer. The interval is
    // truncated to an integer and must be at least 1: 1.9 gives 1, '25' gives 25, while 0.9, 0, -5
    // and 'soon' give none.
    void timerArguments_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("interval"); // 0: no timer
        for (const char *function : { "setTimeout", "setInterval" }) {
            const QString f = QLatin1String(function);
            QTest::addRow("%s two arguments", function) << f + "(function () { hits++; }, 50)" << 0;
            QTest::addRow("%s four arguments", function) << f + "(null, function () { hits++; }, 50, 1)" << 0;
            QTest::addRow("%s zero", function) << f + "(null, function () { hits++; }, 0)" << 0;
            QTest::addRow("%s negative", function) << f + "(null, function () { hits++; }, -5)" << 0;
            QTest::addRow("%s below one", function) << f + "(null, function () { hits++; }, 0.9)" << 0;
            QTest::addRow("%s not a number", function) << f + "(null, function () { hits++; }, 'soon')" << 0;
            QTest::addRow("%s one point nine", function) << f + "(null, function () { hits++; }, 1.9)" << 1;
            QTest::addRow("%s numeric text", function) << f + "(this, function () { hits++; }, '25')" << 25;
        }
    }
    void timerArguments()
    {
        QFETCH(QString, call);
        QFETCH(int, interval);
        eval("var hits = 0;");
        const QScriptValue timer = eval(call);
        // With no timer the call returns null. The 80 ms wait gives a timer that should not exist
        // the chance to fire.
        if (interval == 0) {
            QVERIFY(timer.isNull());
            QTest::qWait(80);
            QCOMPARE(eval("hits").toInt32(), 0);
            return;
        }
        // A QPointer is used because the timer deletes itself after clearInterval. The final QTRY
        // waits for that deletion.
        QPointer<Timer> object = qobject_cast<Timer *>(timer.toQObject());
        QVERIFY(object);
        QCOMPARE(object->qtimer()->interval(), interval);
        QTRY_VERIFY(eval("hits").toInt32() >= 1);
        if (object)
            object->clearInterval();
        QTRY_VERIFY(!object);
    }

    // The receiver becomes this inside the handler. After the one call the timer object is
    // deleted, and the extra 50 ms show that no second call follows.
    void setTimeoutFiresOnceWithReceiverAsThis()
    {
        eval("var calls = []; var receiver = { name: 'r' };"
             "var t = setTimeout(receiver, function () { calls.push(this.name); }, 10);");
        QPointer<QObject> timer = eval("t").toQObject();
        QVERIFY(timer);
        QTRY_COMPARE(eval("calls.join()").toString(), QStringLiteral("r"));
        QTRY_VERIFY(!timer);
        QTest::qWait(50);
        QCOMPARE(eval("calls.length").toInt32(), 1);
    }

    void setIntervalRepeatsUntilCleared()
    {
        // The handler clears its own timer on the third call. The timer is then deleted and n
        // stays at 3.
        eval("var n = 0; var t = setInterval(this, function () { if (++n == 3) t.clearInterval(); }, 5);");
        QPointer<QObject> timer = eval("t").toQObject();
        QTRY_VERIFY(!timer);
        QTest::qWait(50);
        QCOMPARE(eval("n").toInt32(), 3);
    }

    void pauseAndResume()
    {
        // Pausing right after creation means no call in 60 ms, while resume lets the 10 ms
        // interval run again.
        eval("var n = 0; var t = setInterval(null, function () { n++; }, 10); t.pause();");
        QTest::qWait(60);
        QCOMPARE(eval("n").toInt32(), 0);
        eval("t.resume()");
        QTRY_VERIFY(eval("n").toInt32() >= 2);
        eval("t.clearInterval()");
    }

    void timerEndsWithReceiversForm_data()
    {
        QTest::addColumn<bool>("deleteForm");
        QTest::newRow("form announces its end") << false;
        QTest::newRow("form deleted") << true;
    }
    // A receiver whose Form property holds a form ties the timer to that form. Either the
    // OnDestroyed signal or deleting the form ends the timer, and the 40 ms wait shows that the
    // call count stays put.
    void timerEndsWithReceiversForm()
    {
        QFETCH(bool, deleteForm);
        auto *form = new FormStandIn;
        engine()->globalObject().setProperty("form", engine()->newQObject(form));
        eval("var n = 0; var receiver = { Form: form };"
             "var t = setInterval(receiver, function () { n++; }, 5);");
        QPointer<QObject> timer = eval("t").toQObject();
        QTRY_VERIFY(eval("n").toInt32() >= 1);
        if (deleteForm)
            delete form;
        else
            emit form->OnDestroyed();
        QTRY_VERIFY(!timer);
        const int calls = eval("n").toInt32();
        QTest::qWait(40);
        QCOMPARE(eval("n").toInt32(), calls);
        // With the signal alone the form still exists, so the test deletes it here.
        if (!deleteForm)
            delete form;
    }

    void timerOutlivesItsForm()
    {
        // The timer forgets a form deleted after the timer has gone.
        auto *form = new FormStandIn;
        engine()->globalObject().setProperty("form", engine()->newQObject(form));
        // The 1 ms timer fires once and deletes itself before the form goes. Deleting the form
        // afterwards must not reach the vanished timer.
        eval("var t = setTimeout({ Form: form }, function () {}, 1);");
        QPointer<QObject> timer = eval("t").toQObject();
        QTRY_VERIFY(!timer);
        delete form;
        // Flushing posted events runs any deferred work triggered by the deletion inside this
        // test.
        QCoreApplication::sendPostedEvents();
    }

    // sleep returns null every time. It waits only for a positive number, truncated to
    // milliseconds, so 30.9 waits at least 30 ms. A missing argument, 0, negatives, text and
    // -Infinity return at once.
    void sleepWaitsOnlyForPositiveNumbers_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("none") << "sleep()" << 0;
        QTest::newRow("zero") << "sleep(0)" << 0;
        QTest::newRow("negative") << "sleep(-1)" << 0;
        QTest::newRow("not a number") << "sleep('later')" << 0;
        QTest::newRow("infinite") << "sleep(-Infinity)" << 0;
        QTest::newRow("thirty") << "sleep(30.9)" << 30;
    }
    void sleepWaitsOnlyForPositiveNumbers()
    {
        QFETCH(QString, call);
        QFETCH(int, atLeast);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(eval(call).isNull());
        // The upper bound only catches a wait without end, not a speed.
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(clock.elapsed() >= atLeast);
    }

    // Any target that is not an object, or a "run" that is not a function, gives an invalid
    // result.
    void callScriptMethod_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("expected"); // "<invalid>" for an invalid result
        QTest::newRow("null") << "null"
                              << "<invalid>";
        QTest::newRow("undefined object") << "undefined"
                                          << "<invalid>";
        QTest::newRow("number object") << "5"
                                       << "<invalid>";
        QTest::newRow("no such property") << "({})"
                                          << "<invalid>";
        QTest::newRow("null property") << "({ run: null })"
                                       << "<invalid>";
        QTest::newRow("number property") << "({ run: 4 })"
                                         << "<invalid>";
        QTest::newRow("undefined property") << "({ run: undefined })"
                                            << "<invalid>";
        QTest::newRow("own method") << "({ v: 2, run: function (a, b) { return this.v + a + b; } })"
                                    << "2ab";
        QTest::newRow("inherited method") << "(function () { function K() { this.v = 'k'; } K.prototype.run = function "
                                             "(a, b) { return this.v + a + b; };"
                                             " return new K(); })()"
                                          << "kab";
    }
    void callScriptMethod()
    {
        QFETCH(QString, object);
        QFETCH(QString, expected);
        // The "undefined" row passes a default QScriptValue, which is invalid, rather than
        // evaluating the script value undefined.
        const QScriptValue target = object == "undefined" ? QScriptValue() : eval("(" + object + ")");
        // The target is this in the call and the arguments follow in order. So v 2 with 'a' and
        // 'b' gives "2ab", and the inherited K.prototype.run gives "kab".
        const QScriptValue result = ::callScriptMethod(target, "run", { QScriptValue("a"), QScriptValue("b") });
        QCOMPARE(result.isValid() ? result.toString() : QStringLiteral("<invalid>"), expected);
        QVERIFY(!engine()->hasUncaughtException());
    }

    // A throwing method returns the thrown Error as its result and leaves the exception pending on
    // the engine. Nothing is written to the log; reporting is up to the caller.
    void callScriptMethodLeavesThrownValuePending()
    {
        const QScriptValue result
            = ::callScriptMethod(eval("({ run: function () { throw new Error('m12'); } })"), "run");
        QVERIFY(result.isError());
        QCOMPARE(result.property("message").toString(), QStringLiteral("m12"));
        QVERIFY(engine()->hasUncaughtException());
        QVERIFY(logEntries("m12").isEmpty());
    }

    // beginTesting sets IsTesting and empties the slot. saveTestResult stores the value and turns
    // IsTesting off. Taking the value does not empty the slot; only the next beginTesting does.
    void testResultSlot()
    {
        Host::beginTesting();
        QVERIFY(eval("__HOST.IsTesting").toBool());
        QVERIFY(!Host::hasTestResult());
        eval("var saved = { total: 3 }; __HOST.saveTestResult(saved);");
        QVERIFY(Host::hasTestResult());
        const QScriptValue taken = Host::takeTestResult();
        // The slot receives the script value itself, not a converted copy.
        QVERIFY(taken.strictlyEquals(eval("saved")));
        QVERIFY(!eval("__HOST.IsTesting").toBool());
        QVERIFY(Host::hasTestResult());
        Host::beginTesting();
        QVERIFY(!Host::hasTestResult());
    }

    void traceWindowOnlyForTheSignal()
    {
        // trace alone creates no window. Only signalAppendTrace does.
        eval("__HOST.trace('quiet')");
        QVERIFY(!m_host->traceWindow());

        eval("__HOST.signalAppendTrace('<b>first</b>'); __HOST.signalAppendTrace('second');");
        auto *window = qobject_cast<TraceWindow *>(m_host->traceWindow());
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Vesk Trace"));
        QCOMPARE(window->size(), QSize(400, 300));
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The 400×300 window sits 8 pixels inside the right and bottom of the available area: 400
        // + 8 = 408, 300 + 8 = 308.
        QCOMPARE(window->pos(), QPoint(area.width() - 408, area.height() - 308));
        // The appended text is rendered as rich text, so '<b>first</b>' reads as plain "first",
        // one line per call.
        QCOMPARE(window->view()->toPlainText(), QStringLiteral("first\nsecond\n"));

        // Closing only hides the window. The next append shows the same window again instead of
        // creating a new one.
        window->close();
        eval("__HOST.signalAppendTrace('third')");
        QVERIFY(window->isVisible());
        QCOMPARE(m_host->traceWindow(), window);
        delete window;
    }

    // A megabyte of trace, or thousands of entries, must not take the GUI
    // thread away: the window keeps a bounded text.
    void traceWindowStaysBounded()
    {
        // Joining 1024 * 1024 + 1 empty elements gives 1048576 'x' characters. The window keeps
        // fewer than 65536 of them and keeps the start.
        eval("__HOST.signalAppendTrace(new Array(1024 * 1024 + 1).join('x'))");
        auto *window = qobject_cast<TraceWindow *>(m_host->traceWindow());
        QVERIFY(window);
        const QString text = window->view()->toPlainText();
        QVERIFY2(text.size() < 64 * 1024, qPrintable(QString::number(text.size())));
        QVERIFY(text.startsWith(QStringLiteral("xxxx")));

        // Five thousand short appends push the long text out. The block count stays under 5000 and
        // the newest line remains last.
        eval("for (var i = 0; i < 5000; ++i) __HOST.signalAppendTrace('line ' + i);");
        QTextDocument *document = window->view()->document();
        QVERIFY2(document->blockCount() < 5000, qPrintable(QString::number(document->blockCount())));
        QVERIFY(!window->view()->toPlainText().contains(QStringLiteral("xxxx")));
        QVERIFY(window->view()->toPlainText().endsWith(QStringLiteral("line 4999\n")));
        delete window;
    }

    void unitTestWindowShowsTheLastText()
    {
        // showJSUnitResult only stores the text. The window appears on signalShowJSUnitResult and
        // shows the last stored text rendered, so "two".
        eval("__HOST.showJSUnitResult('<p>one</p>'); __HOST.showJSUnitResult('<p>two</p>');");
        QVERIFY(!m_host->unitTestWindow());
        emit m_host->signalShowJSUnitResult();
        auto *window = qobject_cast<TraceWindow *>(m_host->unitTestWindow());
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Vesk JSUnit"));
        QCOMPARE(window->size(), QSize(1000, 740));
        QCOMPARE(window->view()->toPlainText(), QStringLiteral("two"));
        delete window;
    }

    void unitTestSignalFromAnotherThreadIsQueued()
    {
        m_host->showJSUnitResult("<p>from thread</p>");
        // The signal is emitted from a worker thread. The window must not exist until this
        // thread's event loop runs, and it must belong to the GUI thread.
        QThread *thread = QThread::create([host = m_host.get()] { emit host->signalShowJSUnitResult(); });
        thread->start();
        QVERIFY(thread->wait(5000));
        delete thread;
        QVERIFY(!m_host->unitTestWindow());
        QTRY_VERIFY(m_host->unitTestWindow());
        QCOMPARE(m_host->unitTestWindow()->thread(), QThread::currentThread());
        delete m_host->unitTestWindow();
    }

    void constructorsIgnoreArgumentsAndKeepOwnership()
    {
        // Registration publishes constructors that work with or without new and ignore their
        // arguments, so 'new Probe(1, ...)' and 'Probe()' make two objects.
        ScriptClasses::registerScriptClass<Probe>(engine(), "Probe");
        ScriptClasses::registerScriptClass<ScriptOwnedProbe>(engine(), "ScriptOwnedProbe");
        Probe::made = 0;
        eval("var a = new Probe(1, 'x', {}); var b = Probe(); a.Name = 'a';");
        QCOMPARE(Probe::made, 2);
        auto *a = qobject_cast<Probe *>(eval("a").toQObject());
        QVERIFY(a && qobject_cast<Probe *>(eval("b").toQObject()));
        QVERIFY(!a->parent());
        // A constructed object knows its engine and its own wrapper, and Name maps to get_Name.
        QCOMPARE(a->engine(), engine());
        QVERIFY(a->scriptValue().strictlyEquals(eval("a")));
        QCOMPARE(a->get_Name(), QStringLiteral("a"));

        // A Probe keeps its own ownership, so it must survive the collection below and is deleted
        // by the test at the end.
        QPointer<Probe> kept = a;
        // A script-owned object passes itself as the same wrapper while it lives
        // and is collected once no script value refers to it.
        eval("var s = new ScriptOwnedProbe();");
        auto *owned = qobject_cast<ScriptOwnedProbe *>(eval("s").toQObject());
        QVERIFY(owned && owned->scriptValue().strictlyEquals(eval("s")));
        ScriptOwnedProbe::destroyed = 0;
        // Ten unreferenced objects plus the cleared globals leave nothing reachable. The loop
        // collects up to 50 times, waiting 10 ms between tries, until at least one deletion is
        // counted.
        eval("(function () { for (var i = 0; i < 10; i++) new ScriptOwnedProbe(); })(); a = null; b = null; s = null;");
        for (int i = 0; i < 50 && ScriptOwnedProbe::destroyed == 0; ++i) {
            engine()->collectGarbage();
            QTest::qWait(10);
        }
        QVERIFY(ScriptOwnedProbe::destroyed > 0);
        QVERIFY(kept);
        delete kept.data();
    }

    void coreLibraryCheckErrorAndAbort()
    {
        // The library is read from the source tree, not from a package beside the test.
        const QString core = libraryText("vesk.core.js");
        QVERIFY(!core.isEmpty());
        // The library extends the native UIUtils object that the host publishes.
        QObject nativeUtils;
        engine()->globalObject().setProperty("UIUtils", engine()->newQObject(&nativeUtils));
        eval(core, "lib/vesk.core.js");
        QVERIFY(eval("UIUtils").toQObject() == &nativeUtils);
        QVERIFY(!engine()->hasUncaughtException());

        MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
        // checkError returns its condition and shows the message only when it is true. alert(42)
        // shows "42" and returns null.
        QCOMPARE(eval("UIUtils.checkError(false, 'never shown')").toBool(), false);
        QCOMPARE(eval(QString::fromUtf8("UIUtils.checkError(true, '请输入“名称”')")).toBool(), true);
        QCOMPARE(answerer.messages(), QStringList { QString::fromUtf8("请输入“名称”") });
        QVERIFY(eval("alert(42)").isNull());
        QCOMPARE(answerer.messages().value(1), QStringLiteral("42"));

        // With a control the message is shown and the control gets the focus.
        eval("var focused = false;"
             "UIUtils.checkError(true, 'at edit', { Name: 'edit', focus: function () { focused = true; } });");
        QVERIFY(eval("focused").toBool());
        QCOMPARE(answerer.messages().value(2), QStringLiteral("at edit"));

        // An abort thrown by a handler stops it without a report.
        eval("setTimeout(null, function () { Vesk.abort('m13 stop'); after = true; }, 1);"
             "setTimeout(null, function () { done = true; }, 20);");
        QTRY_VERIFY(eval("typeof done != 'undefined'").toBool());
        QVERIFY(!eval("typeof after != 'undefined'").toBool());
        QVERIFY(logEntries("m13 stop").isEmpty());
    }

    void unitTestLibraryHandsItsReportToTheHost()
    {
        const QString jsUnit = libraryText("vesk.jsUnit.js");
        QVERIFY(!jsUnit.isEmpty());
        // The library collects tests from test() calls and from global functions named test….
        // runAll hands the HTML report to the host, with names escaped and the functions in
        // declaration order.
        eval(jsUnit, "lib/vesk.jsUnit.js");
        eval("test('sums <b>', function () { assertEquals(4, 2 + 2); });"
             "test('fails', function () { assertEquals('a', 'b', 'letters'); });"
             "function testThrows() { null.x; }"
             "function testTrue() { assertTrue(1 == 1); }"
             "JsUnit.runAll();");
        QVERIFY(!engine()->hasUncaughtException());
        // Two pass and two fail: 'fails' by its assertion, and testThrows by its thrown TypeError.
        QCOMPARE(eval("JsUnit.counts().passed + '/' + JsUnit.counts().failed").toString(), QStringLiteral("2/2"));
        const QString report = m_host->unitTestText();
        QVERIFY2(report.contains(QString::fromUtf8("通过 2，失败 2")), qPrintable(report));
        QVERIFY2(report.contains(QString::fromUtf8("letters: 期望 \"a\"，实际 \"b\"")), qPrintable(report));
        QVERIFY2(report.contains("sums &lt;b&gt;"), qPrintable(report));
        QVERIFY2(report.indexOf("testThrows") < report.indexOf("testTrue"), qPrintable(report));
    }

    // Called from a script, the inherited destroyed() signal would make the
    // engine drop its record of a live object: no script object offers it.
    void destroyedSignalIsNotOffered_data()
    {
        QTest::addColumn<QString>("object");
        QTest::newRow("made by a constructor") << "new Probe()";
        QTest::newRow("script-owned") << "new ScriptOwnedProbe()";
        QTest::newRow("published global") << "LogUtils";
        QTest::newRow("host") << "__HOST";
    }
    void destroyedSignalIsNotOffered()
    {
        QFETCH(QString, object);
        ScriptClasses::registerScriptClass<Probe>(engine(), "Probe");
        ScriptClasses::registerScriptClass<ScriptOwnedProbe>(engine(), "ScriptOwnedProbe");
        // The signal is hidden under all three names a script could use: the bare name and both
        // signatures.
        const QScriptValue kinds = eval("var o = " + object
            + "; [typeof o.destroyed, typeof o['destroyed()'], typeof o['destroyed(QObject*)']].join(',')");
        QCOMPARE(kinds.toString(), QStringLiteral("undefined,undefined,undefined"));
        // Calling it anyway throws a script error, which is cleared before the object is used
        // again.
        eval("o.destroyed(o)");
        QVERIFY(engine()->hasUncaughtException());
        engine()->clearExceptions();
        // The object is still known to its engine.
        QCOMPARE(eval("typeof o.objectName").toString(), QStringLiteral("string"));
    }

    void requireAndIncludeOnce()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        // A separate program runs with the fixture package and a home page. The checks read its
        // log, where each script marker is an INFO line starting "T:".
        QVERIFY(program.addFixturePackage(QStringLiteral("hostapp")));
        program.writeConfig({ { QStringLiteral("System/HomePage"), QStringLiteral("hostapp/req/main.js") } });
        const VeskRun run = program.run({});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);

        const QString log = program.log();
        QStringList markers;
        static const QRegularExpression marker(QStringLiteral(" INFO  - T:([^\\n]*)"));
        for (auto it = marker.globalMatch(log); it.hasNext();)
            markers.append(it.next().captured(1));
        const QStringList expected {
            "loads of a 1, c 1", // a.js required twice, c.js from a.js's folder
            "b string", // found unchanged, ".JS" kept
            QString::fromUtf8("missing 文件不存在：hostapp/req/nothere.js"),
            QString::fromUtf8("missing 文件不存在：hostapp/req/x/none.js"), QString::fromUtf8("bad 出错了"),
            "bad again passed", // a failed file counts as loaded
            "result null",
            "later yes", // from a handler: the folder of the calling script
        };
        QCOMPARE(markers, expected);
        // bad.js is required twice, but its error is reported once and names the file it came
        // from.
        QCOMPARE(log.count("Error: bad inside"), 1);
        QVERIFY(log.contains("Error: bad inside 1\n"));
        QVERIFY(log.contains("  [b]fileName[/b]: hostapp/req/sub/bad.js\n"));
    }

    // require() where a caught stack overflow left no stack to run a file in.
    void requireWithoutStackLeftFails()
    {
        // deep.js runs require() right after a caught stack overflow. The program must neither
        // crash nor exit with an error, and the log must hold the depth message.
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("hostapp")));
        program.writeConfig({ { QStringLiteral("System/HomePage"), QStringLiteral("hostapp/req/deep.js") } });
        const VeskRun run = program.run({});
        QVERIFY(run.finished);
        QVERIFY2(!run.crashed, run.standardError.constData());
        QCOMPARE(run.exitCode, 0);
        const QString log = program.log();
        QVERIFY2(log.contains(QString::fromUtf8("T:deep 出错了")), qPrintable(log));
        QVERIFY2(log.contains(QString::fromUtf8("脚本调用层次太深，无法运行 hostapp/req/sub/c.js")), qPrintable(log));
        // The file did not run then, so it runs once there is stack again.
        QVERIFY2(log.contains(QStringLiteral("T:after 1")), qPrintable(log));
    }
};

// Creates the application object the widgets and timers need, then runs every private slot in
// order.
QTEST_MAIN(TestHost)
#include "tst_host.moc"
