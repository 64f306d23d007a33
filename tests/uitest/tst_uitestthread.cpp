// The UI test thread drives a small application in this process: test
// scripts wait for its form, type into it, answer its message boxes and read
// its values, while the application runs on the GUI thread. The last case
// runs the real vesk with a test script that fails.
#include "script/host.h"
#include "script/startup.h"
#include "uitest/uitestthread.h"

#include "ownprogramfolder.h"
#include "uitestrun.h"
#include "veskprogram.h"

#include <QApplication>
#include <QMessageBox>
#include <QScriptEngine>
#include <QTimer>
#include <QtTest>

namespace {

// Runs the test script beside the application and answers each case as
// "<name>: ok" or "<name>: <failure>", in order.
QStringList runTestScript(Host &application, const QString &path)
{
    UITestThread *thread = Startup::startUITest(application, path);
    if (!thread)
        return { QStringLiteral("did not start") };
    if (!QTest::qWaitFor([thread] { return thread->isDone(); }, 60000))
        return { QStringLiteral("did not finish") };
    thread->wait();
    const QScriptValue lines = thread->testEngine()->evaluate(
        QStringLiteral("JsUnit.results.map(function (r) { return r.name + ': ' + (r.passed ? 'ok' : r.message); })"));
    // Like the engine, the suite keeps its test threads to the end.
    return qscriptvalue_cast<QStringList>(lines);
}

QStringList allPassed(const QStringList &names)
{
    QStringList lines;
    for (const QString &name : names)
        lines.append(name + QLatin1String(": ok"));
    return lines;
}

} // namespace

class TestUITestThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_application.initEngine());
        QVERIFY(m_application.runFile(QStringLiteral("uitestapp/app.js"), QString()));
    }

    void formsInputAndEvaluation()
    {
        QCOMPARE(runTestScript(m_application, QStringLiteral("uitestapp/forms.js")),
            allPassed({ QStringLiteral("waitForm finds the login form and evaluate reads its title"),
                QStringLiteral("input types into a field"), QStringLiteral("a form that never comes"),
                QStringLiteral("evaluate throws what the code threw"),
                QStringLiteral("the application's result reaches the test"),
                QStringLiteral("a control that is not there"),
                QStringLiteral("evaluate throws the application's own error"),
                QStringLiteral("a long text is typed while the application runs") }));
    }

    void engineMessageWindowAnswered()
    {
        QCOMPARE(runTestScript(m_application, QStringLiteral("uitestapp/messages.js")),
            allPassed({ QStringLiteral("a question answered yes"), QStringLiteral("a question answered no"),
                QStringLiteral("a message answered ok"), QStringLiteral("no message box") }));
    }

    // Handlers that wait in a message box while the action runs: the test
    // answers the box and goes on.
    void messageBoxesOpenedInsideActions()
    {
        QCOMPARE(runTestScript(m_application, QStringLiteral("uitestapp/boxes.js")),
            allPassed({ QStringLiteral("Enter whose handler shows a message"),
                QStringLiteral("a row's delete button asks first"),
                QStringLiteral("evaluate of code that shows a message"),
                QStringLiteral("a stand-in's method that shows a message") }));
    }

    void gridsPopupsAndHints()
    {
        QCOMPARE(runTestScript(m_application, QStringLiteral("uitestapp/controls.js")),
            allPassed({ QStringLiteral("clickDataGrid selects the row clicked"),
                QStringLiteral("clickDataGrid with no row clicks the column header"),
                QStringLiteral("inputDataGrid shows the text and moves on by the column's caption"),
                QStringLiteral("clickDataGridButton presses the row's button"),
                QStringLiteral("input types into the cell editor open in a grid"),
                QStringLiteral("focusNext sends Enter to a field"), QStringLiteral("waitPopup finds the popup shown"),
                QStringLiteral("waitHintBox finds the balloon shown") }));
    }

    void dropDownAndDateEdits()
    {
        QCOMPARE(runTestScript(m_application, QStringLiteral("uitestapp/editors.js")),
            allPassed({ QStringLiteral("clickEditButton answers the panel the button opened"),
                QStringLiteral("inputDropDownPanelEdit answers the panel the typing searched"),
                QStringLiteral("input gives a date edit its text") }));
    }

    void standardMessageBoxAnswered()
    {
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        QTimer::singleShot(0, this, [&answer] {
            answer = QMessageBox::question(nullptr, QStringLiteral("vesk"), QString::fromUtf8("要保存吗？"));
        });
        QCOMPARE(runTestScript(m_application, QStringLiteral("uitestapp/standardbox.js")),
            allPassed({ QStringLiteral("a standard box answered no") }));
        QTRY_COMPARE(answer, QMessageBox::No);
    }

    // The real engine: the failing script is logged with its line, the
    // result line tells a build machine that the run failed, and the
    // application goes on running until it is ended.
    void failingScriptReportedInTheLog()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("uitestapp")));
        program.writeConfig({});
        QProcess vesk;
        program.startProcess(vesk, { QStringLiteral("uitestapp/app.js"), QStringLiteral("uitestapp/fails.js") });
        QVERIFY(vesk.waitForStarted(10000));
        const QString resultLine = QString::fromUtf8("UI 测试结果：uitestapp/fails.js 通过 1，失败 1，测试脚本出错");
        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(resultLine), 30000);
        const QString log = program.log();
        QVERIFY2(log.contains(QString::fromUtf8("] ERROR  - UI 测试结果：uitestapp/fails.js")), qPrintable(log));
        QVERIFY2(log.contains(QString::fromUtf8("  失败：a case that fails：")), qPrintable(log));
        QVERIFY2(log.contains(QString::fromUtf8("找不到控件 noSuchControl")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[b]lineNumber[/b]: 9")), qPrintable(log));
        QCOMPARE(vesk.state(), QProcess::Running);
        vesk.kill();
        vesk.waitForFinished(5000);
    }

    // A box the test never answers fails its case; the next case runs and
    // the result line is written while the box still waits.
    void unansweredBoxStillEndsTheRun()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("uitestapp")));
        program.writeConfig({});
        const UITestOutcome outcome
            = runUITest(program, QStringLiteral("uitestapp/app.js"), QStringLiteral("uitestapp/unanswered.js"), 60000);
        QVERIFY2(outcome.reported, qPrintable(outcome.log));
        QVERIFY2(outcome.resultLine.contains(QString::fromUtf8("通过 1，失败 1")), qPrintable(outcome.log));
        const QString failure = QString::fromUtf8("  失败：a message left open：");
        const int at = outcome.log.indexOf(failure);
        QVERIFY2(at >= 0, qPrintable(outcome.log));
        const QString reason = outcome.log.mid(at + failure.size()).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(reason.contains(QString::fromUtf8("等待事件处理完成失败")), qPrintable(outcome.log));
    }

    // closeForm and quit reach the application: either ends the real engine,
    // quit() at once.
    void closeFormAndQuitEndTheRun_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("closeForm") << QStringLiteral("uitestapp/closes.js");
        QTest::newRow("quit") << QStringLiteral("uitestapp/quits.js");
    }

    void closeFormAndQuitEndTheRun()
    {
        QFETCH(QString, script);
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("uitestapp")));
        program.writeConfig({});
        const VeskRun run = program.run({ QStringLiteral("uitestapp/app.js"), script }, 60000);
        QVERIFY2(run.finished && !run.crashed, qPrintable(program.log()));
        QCOMPARE(run.exitCode, 0);
        // The run's result line is written before the engine ends.
        QVERIFY2(
            program.log().contains(QString::fromUtf8("UI 测试结果：") + script + QString::fromUtf8(" 通过 0，失败 0")),
            qPrintable(program.log()));
    }

private:
    Host m_application;
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("VESK_UITEST_SUITE_FOLDER")) {
        QCoreApplication app(argc, argv);
        return runInOwnProgramFolder(
            "VESK_UITEST_SUITE_FOLDER", { QStringLiteral("uitestapp") }, app.arguments().mid(1));
    }
    QApplication app(argc, argv);
    TestUITestThread test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uitestthread.moc"
