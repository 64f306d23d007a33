// End to end: a start script from a package builds a form whose edits are
// filled from a record; a user types into them, presses Return to move on and
// saves. The test runs a copy of itself in a fresh program folder (with the
// library package and the script's package), where the copy drives the real
// host like a user and reports what happened.

#include "controls/button.h"
#include "controls/textedit.h"
#include "script/host.h"
#include "ui/form.h"

#include "messageboxanswerer.h"
#include "veskprogram.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScriptEngine>
#include <QTest>

namespace {

const char kDriverVariable[] = "VESK_EDITFLOW_DRIVER";

QString focusedControl()
{
    const Widget *control = ControlUserData::controlOf(QApplication::focusWidget());
    return control ? control->get_Name() : QStringLiteral("none");
}

bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

int fail(const char *what)
{
    fprintf(stderr, "driver: %s\n", what);
    return 2;
}

// The copy's side: runs the start script through the host and acts as the user.
int runDriver()
{
    Host host;
    if (!host.initEngine())
        return fail("engine set-up failed");
    QScriptEngine *engine = host.engine();
    if (!host.runFile(QStringLiteral("editflow/start.js"), QString()))
        return fail("start script failed");

    const auto global
        = [engine](const char *name) { return engine->globalObject().property(QLatin1String(name)).toQObject(); };
    auto *form = qobject_cast<Form *>(global("form"));
    auto *name = qobject_cast<TextEdit *>(global("name"));
    auto *phone = qobject_cast<TextEdit *>(global("phone"));
    auto *save = qobject_cast<Button *>(global("save"));
    if (!form || !name || !phone || !save || !form->window())
        return fail("controls missing");
    if (!activate(form->window()))
        return fail("window not active");
    const auto eventCount = [engine] { return engine->evaluate(QStringLiteral("events.length")).toInt32(); };

    QJsonObject report;
    report.insert(QStringLiteral("nameShown"), name->lineEdit()->text());
    report.insert(QStringLiteral("phoneShown"), phone->lineEdit()->text());

    // Saving with the required phone still empty: the library tells the user
    // at the control, or in the message window, which is answered here.
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    save->pushButton()->setFocus();
    QTest::keyClick(save->pushButton(), Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return eventCount() == 1; }, 5000))
        return fail("first save not seen");
    if (!activate(form->window()))
        return fail("window not active again");

    name->lineEdit()->setFocus();
    if (!QTest::qWaitFor([&] { return name->lineEdit()->hasFocus(); }, 5000))
        return fail("no focus in name");
    name->lineEdit()->selectAll();
    QTest::sendKeyEvent(QTest::Click, name->lineEdit(), Qt::Key_unknown, QString::fromUtf8("李四"), Qt::NoModifier);
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    report.insert(QStringLiteral("focusAfterName"), focusedControl());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("13800000000"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    report.insert(QStringLiteral("focusAfterPhone"), focusedControl());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return eventCount() == 6; }, 5000))
        fprintf(stderr, "driver: events so far %d\n", eventCount());

    report.insert(QStringLiteral("events"),
        QJsonArray::fromStringList(engine->evaluate(QStringLiteral("events")).toVariant().toStringList()));
    fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

} // namespace

class TestEditFlow : public QObject
{
    Q_OBJECT

private slots:
    void typedValuesAreSaved();
};

void TestEditFlow::typedValuesAreSaved()
{
    VeskProgram program;
    QVERIFY(program.isValid());
    QVERIFY(program.addFixturePackage(QStringLiteral("editflow")));
    QVERIFY(program.addProgram(QCoreApplication::applicationFilePath(), QStringLiteral("driver")));
    program.writeConfig({});

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QLatin1String(kDriverVariable), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(program.path(QStringLiteral("driver")), QStringList());
    const VeskRun run = VeskProgram::wait(process, 60000);
    QVERIFY2(run.finished && run.exitCode == 0,
        qPrintable(QString::fromUtf8(run.standardError) + QStringLiteral("\nlog:\n") + program.log()));

    const QJsonObject report = QJsonDocument::fromJson(run.standardOutput).object();
    QCOMPARE(report.value(QStringLiteral("nameShown")).toString(), QString::fromUtf8("张三"));
    // The record had no phone: the edit is filled with nothing.
    QCOMPARE(report.value(QStringLiteral("phoneShown")).toString(), QString());
    QCOMPARE(report.value(QStringLiteral("focusAfterName")).toString(), QStringLiteral("phone"));
    QCOMPARE(report.value(QStringLiteral("focusAfterPhone")).toString(), QStringLiteral("save"));
    const QStringList expected {
        // The required check stopped the first save.
        QStringLiteral("saved:{}"),
        QStringLiteral("enter:name"),
        QStringLiteral("form-change"),
        QStringLiteral("change:13800000000"),
        QStringLiteral("form-change"),
        QString::fromUtf8("saved:{NAME=李四,NOTE=老客户,PHONE=13800000000}"),
    };
    QCOMPARE(report.value(QStringLiteral("events")).toVariant().toStringList(), expected);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kDriverVariable))
        return runDriver();
    TestEditFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editflow.moc"
