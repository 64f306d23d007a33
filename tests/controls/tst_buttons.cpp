/*
 * Tests that each way of pressing a script Button (mouse, Return, Enter, its ShortCut, Escape on a
 * cancel button) raises Click once and only after a delay, and that two quick presses raise
 * DoubleClick instead. It also covers Escape and Cancel in a modal dialog and after show, an icon
 * file that cannot be found, and how Action properties and triggers map onto its QAction. Controls
 * are built by script in the ScriptFixture, whose log array collects what the script handlers
 * push. init empties that log and cleanup destroys the form held in m_form, so every test starts
 * from nothing.
 */
#include "controls/action.h"
#include "controls/button.h"
#include "controls/textedit.h"
#include "modalwatchdog.h"
#include "utils/fileutils.h"

#include "shownform.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>
#include <QTimer>

class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    // Registers the three script classes once, so that `new Button()`, `new Action()` and `new
    // TextEdit()` work in the script of every test.
    void initTestCase();
    // Clears the script log before each test, so each comparison sees only entries pushed by that
    // test.
    void init();
    void cleanup();

    void clickRoutes_data();
    void clickRoutes();
    void doubleClickRoutes_data();
    void doubleClickRoutes();
    void escapeInModalDialogCloses();
    void cancelSetAfterShowIsIgnored();
    void missingIconKeepsPrevious();
    void actionProperties();
    void actionTriggerRoutes_data();
    void actionTriggerRoutes();

private:
    // A shown main form holding the text edit e1 and the button b, made by
    // the script classes; extra script runs before the form is shown.
    void buildForm(const QString &beforeShow = QString());
    Button *button() const;
    TextEdit *edit() const;

    ScriptFixture m_fx;
    QScopedPointer<Form> m_form;
};

void TestButtons::initTestCase()
{
    ScriptClasses::registerScriptClass<Button>(&m_fx.engine, "Button");
    ScriptClasses::registerScriptClass<Action>(&m_fx.engine, "Action");
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
}

void TestButtons::init()
{
    m_fx.clearLog();
}

// Deletes the form built by buildForm after each test. Tests that never call buildForm leave
// m_form null, and the reset then does nothing.
void TestButtons::cleanup()
{
    m_form.reset();
}

void TestButtons::buildForm(const QString &beforeShow)
{
    m_form.reset(m_fx.newForm());
    // The script adds e1 before b, so the focus chain runs edit first. beforeShow is appended to
    // this script, so properties it sets (Cancel, ShortCut, extra handlers) are in place before
    // showActive.
    m_fx.eval(QStringLiteral("var e1 = new TextEdit(); e1.Name = 'e1';"
                             "var b = new Button(); b.Name = 'b'; b.Text = 'OK';"
                             "b.add_Click(b, function(s) { log.push('click:' + s.Name); });"
                             "b.add_KeyDown(b, function(s, e) { log.push('keydown:' + e.Key); });"
                             "form.addControl(e1); form.addControl(b);")
        + beforeShow);
    QVERIFY(ScriptFixture::showActive(m_form.data()));
}

Button *TestButtons::button() const
{
    // Looks up the script global b and casts it back. The result is null if b is missing or is not
    // a Button.
    return qobject_cast<Button *>(m_fx.engine.globalObject().property(QStringLiteral("b")).toQObject());
}

TextEdit *TestButtons::edit() const
{
    return qobject_cast<TextEdit *>(m_fx.engine.globalObject().property(QStringLiteral("e1")).toQObject());
}

void TestButtons::clickRoutes_data()
{
    QTest::addColumn<QString>("route");

    QTest::newRow("mouse") << "mouse";
    QTest::newRow("Return") << "Return";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("shortcut") << "shortcut";
    QTest::newRow("Escape on a cancel button") << "Escape";
}

void TestButtons::clickRoutes()
{
    QFETCH(QString, route);

    // Cancel and ShortCut are both set before the form is shown. cancelSetAfterShowIsIgnored
    // covers setting Cancel afterwards.
    buildForm(QStringLiteral("b.Cancel = true; b.ShortCut = 'Ctrl+K';"));
    QPushButton *push = button()->pushButton();
    QLineEdit *line = edit()->lineEdit();
    // Escape and the shortcut are sent to the line edit, so the press has to reach the button
    // through the form. The other three routes are sent to the button itself.
    if (route == QLatin1String("Escape") || route == QLatin1String("shortcut"))
        line->setFocus();
    else
        push->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() == line || push->hasFocus());

    QElapsedTimer elapsed;
    elapsed.start();
    if (route == QLatin1String("mouse"))
        QTest::mouseClick(push, Qt::LeftButton);
    else if (route == QLatin1String("Return"))
        QTest::keyClick(push, Qt::Key_Return);
    else if (route == QLatin1String("Enter"))
        QTest::keyClick(push, Qt::Key_Enter);
    else if (route == QLatin1String("shortcut"))
        QTest::keyClick(line, Qt::Key_K, Qt::ControlModifier);
    else
        QTest::keyClick(line, Qt::Key_Escape);

    // Every route goes through the click timer: nothing yet, then one click.
    QCOMPARE(m_fx.log(), QStringList());
    QTRY_COMPARE(m_fx.log(), QStringList { "click:b" });
    // The Click comes at least 40 ms after the press, even though none was logged the moment it
    // was sent.
    QVERIFY2(elapsed.elapsed() >= 40, qPrintable(QString::number(elapsed.elapsed())));
    // Pressing a cancel button with Escape moves the focus from the edit to that button.
    if (route == QLatin1String("Escape"))
        QVERIFY(push->hasFocus());
}

void TestButtons::doubleClickRoutes_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("minimumDelay");

    // A single press waits out most of the 300 ms double-click window, at least 250 ms, before
    // Click. A second press within the window yields only DoubleClick, with no Click before it and
    // no minimum delay.
    QTest::newRow("one Return") << "Return" << 1 << QStringList { "click:b" } << 250;
    QTest::newRow("two Returns") << "Return" << 2 << QStringList { "double:b" } << 0;
    QTest::newRow("one mouse click") << "mouse" << 1 << QStringList { "click:b" } << 250;
    QTest::newRow("two mouse clicks") << "mouse" << 2 << QStringList { "double:b" } << 0;
}

void TestButtons::doubleClickRoutes()
{
    QFETCH(QString, route);
    QFETCH(int, presses);
    QFETCH(QStringList, expected);
    QFETCH(int, minimumDelay);

    buildForm(QStringLiteral("b.add_DoubleClick(b, function(s) { log.push('double:' + s.Name); });"));
    QPushButton *push = button()->pushButton();
    push->setFocus();
    QTRY_VERIFY(push->hasFocus());

    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < presses; ++i) {
        if (route == QLatin1String("mouse"))
            QTest::mouseClick(push, Qt::LeftButton);
        else
            QTest::keyClick(push, Qt::Key_Return);
    }
    QTRY_COMPARE(m_fx.log(), expected);
    QVERIFY2(elapsed.elapsed() >= minimumDelay, qPrintable(QString::number(elapsed.elapsed())));
    // Well past the 300 ms window: no late click follows.
    QTest::qWait(400);
    QCOMPARE(m_fx.log(), expected);
}

void TestButtons::escapeInModalDialogCloses()
{
    // A QPointer is used so that the delete at the end stays harmless even if the form has already
    // been destroyed.
    QPointer<Form> form(m_fx.newForm());
    m_fx.eval(QStringLiteral("var b = new Button(); b.Name = 'b'; b.Cancel = true;"
                             "b.add_Click(b, function(s) { log.push('click:' + s.Name); });"
                             "form.addControl(b);"));
    bool wasShown = false;
    // This fires 50 ms into showModal's own event loop, while the dialog is up. It sends Escape to
    // the cancel button there.
    QTimer::singleShot(50, this, [&] {
        QDialog *dialog = form ? form->dialog() : nullptr;
        wasShown = dialog && dialog->isVisible();
        if (dialog)
            QTest::keyClick(button()->pushButton(), Qt::Key_Escape);
    });
    ModalWatchdog watchdog(form);
    form->showModal();
    // fired() being false shows that showModal returned because of the Escape press, not through
    // the watchdog.
    QVERIFY(!watchdog.fired());
    QVERIFY(wasShown);
    // The dialog's own Escape wins over the cancel button.
    QTest::qWait(100);
    QCOMPARE(m_fx.log(), QStringList());
    delete form.data();
}

void TestButtons::cancelSetAfterShowIsIgnored()
{
    buildForm();
    // Cancel reads back as true, yet Escape in the edit afterwards logs no click and leaves the
    // focus in the edit.
    m_fx.eval(QStringLiteral("b.Cancel = true;"));
    QCOMPARE(m_fx.eval(QStringLiteral("b.Cancel")).toBool(), true);
    edit()->lineEdit()->setFocus();
    QTRY_VERIFY(edit()->lineEdit()->hasFocus());
    QTest::keyClick(edit()->lineEdit(), Qt::Key_Escape);
    QTest::qWait(100);
    QCOMPARE(m_fx.log(), QStringList());
    QVERIFY(edit()->lineEdit()->hasFocus());
}

void TestButtons::missingIconKeepsPrevious()
{
    // Writes a real 8×8 PNG under the application's resource folder. set_Icon is then given a path
    // relative to that folder.
    const QString folder = FileUtils::getAppPath() + QStringLiteral("/resource/tst_buttons");
    QVERIFY(QDir().mkpath(folder));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(folder + QStringLiteral("/ok.png")));

    auto *control = new Button;
    // The scoped pointer owns the button's widget, so the widget is deleted when the test ends.
    const QScopedPointer<QWidget> owner(control->widget());
    control->set_Icon(QStringLiteral("tst_buttons/ok.png"));
    QVERIFY(!control->pushButton()->icon().isNull());
    const qint64 key = control->pushButton()->icon().cacheKey();
    control->set_Icon(QStringLiteral("tst_buttons/missing.png"));
    // An unchanged cacheKey shows that the icon in use is still ok.png. The Icon property,
    // however, reports the missing path that was last set.
    QCOMPARE(control->pushButton()->icon().cacheKey(), key);
    QCOMPARE(control->property("Icon").toString(), QStringLiteral("tst_buttons/missing.png"));
    QDir(folder).removeRecursively();
}

void TestButtons::actionProperties()
{
    m_fx.eval(QStringLiteral("var a = new Action(); a.Text = '保存';"));
    // Defaults: Checked is false, IsEnabled is true and ShortCut is empty.
    QCOMPARE(m_fx.eval(QStringLiteral("a.Checked + ',' + a.IsEnabled + ',' + a.ShortCut + ',' + a.Text")).toString(),
        QString::fromUtf8("false,true,,保存"));
    auto *action = qobject_cast<Action *>(m_fx.eval(QStringLiteral("a")).toQObject());
    QVERIFY(action);
    QVERIFY(!action->action()->isCheckable());
    m_fx.eval(QStringLiteral("a.Checked = true; a.ShortCut = 'Ctrl+Shift+S'; a.IsEnabled = false;"));
    // Setting Checked to true also makes the QAction checkable, which it was not before.
    QVERIFY(action->action()->isCheckable());
    QVERIFY(action->action()->isChecked());
    QCOMPARE(action->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QVERIFY(!action->action()->isEnabled());
    QCOMPARE(m_fx.eval(QStringLiteral("a.Checked + ',' + a.IsEnabled + ',' + a.ShortCut")).toString(),
        QStringLiteral("true,false,Ctrl+Shift+S"));
    action->free();
    // This is polled, since the script's reference becomes null only once the freed object is
    // gone.
    QTRY_VERIFY(m_fx.eval(QStringLiteral("a")).toQObject() == nullptr);
}

void TestButtons::actionTriggerRoutes_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("menu entry") << "menu" << true << QStringList { "click:true" };
    QTest::newRow("shortcut on a control") << "shortcut" << true << QStringList { "click:true" };
    QTest::newRow("disabled shortcut") << "shortcut" << false << QStringList();
}

void TestButtons::actionTriggerRoutes()
{
    QFETCH(QString, route);
    QFETCH(bool, enabled);
    QFETCH(QStringList, expected);

    buildForm(QStringLiteral("var a = new Action(); a.Text = 'Go'; a.ShortCut = 'Ctrl+J';"
                             "a.add_Click(a, function(s) { log.push('click:' + (s === a)); });"));
    m_fx.eval(QStringLiteral("a.IsEnabled = %1;").arg(enabled ? "true" : "false"));
    auto *action = qobject_cast<Action *>(m_fx.eval(QStringLiteral("a")).toQObject());
    QVERIFY(action);
    QScopedPointer<QMenu> menu;

    QElapsedTimer elapsed;
    elapsed.start();
    if (route == QLatin1String("menu")) {
        menu.reset(new QMenu);
        menu->addAction(action->action());
        menu->popup(QPoint(50, 50));
        QVERIFY(QTest::qWaitForWindowExposed(menu.data()));
        // The timer restarts once the menu is exposed, so waiting for the popup does not count
        // toward the 40 ms.
        elapsed.restart();
        QTest::mouseClick(menu.data(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action->action()).center());
    } else {
        // The action is attached to e1, which lets its Ctrl+J shortcut fire while e1 has the
        // focus.
        m_fx.eval(QStringLiteral("e1.add_Action(a);"));
        edit()->lineEdit()->setFocus();
        QTest::keyClick(edit()->lineEdit(), Qt::Key_J, Qt::ControlModifier);
    }
    // Click is deferred, so nothing is logged right after the trigger in any route.
    QCOMPARE(m_fx.log(), QStringList());
    if (expected.isEmpty()) {
        // With nothing expected, the test waits 150 ms so that a late Click would still show in
        // the check below.
        QTest::qWait(150);
    } else {
        QTRY_COMPARE(m_fx.log(), expected);
        QVERIFY2(elapsed.elapsed() >= 40, qPrintable(QString::number(elapsed.elapsed())));
    }
    QCOMPARE(m_fx.log(), expected);
    delete action->action();
}

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
