/*
 * Qt Test suite that drives TextEdit controls through a script fixture. Each test builds a shown
 * form or a bare edit and wires script handlers that push entries to the fixture's log. It then
 * simulates keys and focus moves on the underlying QLineEdit and compares the log, text, palette
 * colour or focus against fixed expectations. init resets the log and the script flags before
 * every test, and cleanup drops the form and the application style sheet afterwards, so no test
 * inherits another's state. Data-driven tests pair a _data function with a runner that fetches its
 * columns.
 */
#include "controls/textedit.h"
#include "ui/form.h"

#include "shownform.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScopedPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// Stands for the drop-down frame: moves the focus to its next child when asked.
class FocusNextPanel : public QWidget
{
    Q_OBJECT
public slots:
    // Public slot wrapper around the protected QWidget::focusNextChild, so the call is reachable
    // from outside the class and through the meta-object system.
    void focusNext() { focusNextChild(); }
};

namespace {

// The Name of the control whose widget has the keyboard focus, for handlers
// that record where the focus is while they run.
QScriptValue focusName(QScriptContext *, QScriptEngine *)
{
    // With no focus widget, or one that belongs to no control, the lookup yields null and scripts
    // get "none".
    const Widget *control = ControlUserData::controlOf(QApplication::focusWidget());
    return control ? control->get_Name() : QStringLiteral("none");
}

// Answers the class name of the drop-down frame.
class FakeDropDownPanel : public FocusNextPanel
{
public:
    void *qt_metacast(const char *name) override
    {
        // Only that exact class name is answered with this object; every other name goes through
        // the normal QWidget chain.
        return !qstrcmp(name, "QDropDownPanel") ? this : FocusNextPanel::qt_metacast(name);
    }
};

// An editor that only stores its length, as the list-like editors do.
class StoringEdit : public TextEditBase
{
public:
    // Gives the base a plain QWidget as its edit widget, so no QLineEdit is involved.
    StoringEdit() { setEditWidget(new QWidget); }
    // Value goes through the base's text conversion helpers, while the text itself lives only in
    // m_text.
    void set_Value(const QVariant &value) override { setValueFromText(value); }
    QVariant get_Value() override { return valueAsText(); }
    QString get_Text() override { return m_text; }
    void set_Text(const QString &text) override { m_text = text; }

private:
    QString m_text;
};

QColor textColour(TextEdit *edit)
{
    // Reads the Active Text role, which tests use to tell the grey hint colour (120, 120, 120)
    // from normal black and to see style sheet effects.
    return edit->lineEdit()->palette().color(QPalette::Active, QPalette::Text);
}

} // namespace

class TestEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void returnKeyOrder_data();
    void returnKeyOrder();
    void keyPressFilter_data();
    void keyPressFilter();
    void returnWithoutFormWindow_data();
    void returnWithoutFormWindow();
    void changeCommittedOnFocusOut_data();
    void changeCommittedOnFocusOut();
    void textChangedFollowsUserEditsOnly();
    void watermarkShowsWhileEmptyAndUnfocused_data();
    void watermarkShowsWhileEmptyAndUnfocused();
    void watermarkClearedWhileShownLeavesNoHint();
    void watermarkAssignedWhileFocusedWaits();
    void passwordChar_data();
    void passwordChar();
    void readOnlyReachesSkin();
    void selectAllWaitsForEventLoop();
    void contextMenuIsTheEditorsOwn();
    void formFillsCollectsAndChecksRequired();

private:
    // A shown form with the text edits e1, e2 and e3, in that tab order.
    void buildForm();
    void focusEdit(TextEdit *edit);

    // Script engine and log shared by every test; its globals outlive each test, which is why init
    // resets swallow and keepFocus.
    ScriptFixture m_fx;
    // Owns the form; reset in cleanup before the edit pointers are nulled.
    QScopedPointer<Form> m_form;
    // Not owned: these point at controls added to m_form and are only valid while it lives.
    TextEdit *m_e1 = nullptr;
    TextEdit *m_e2 = nullptr;
    TextEdit *m_e3 = nullptr;
};

void TestEdits::initTestCase()
{
    // Registered once for the whole run, since the engine and its global object persist between
    // tests.
    m_fx.engine.globalObject().setProperty(QStringLiteral("focusName"), m_fx.engine.newFunction(focusName));
}

void TestEdits::init()
{
    m_fx.clearLog();
    // A row that set swallow or keepFocus to true must not carry that into the next row or test.
    m_fx.eval(QStringLiteral("var swallow = false, keepFocus = false;"));
}

void TestEdits::cleanup()
{
    // The form goes first, then the raw pointers into it; the application style sheet is cleared
    // because readOnlyReachesSkin installs one for the whole app.
    m_form.reset();
    m_e1 = m_e2 = m_e3 = nullptr;
    qApp->setStyleSheet(QString());
}

void TestEdits::buildForm()
{
    // publish exposes each control to scripts under the given name; addControl order gives the tab
    // order e1, e2, e3.
    m_form.reset(m_fx.newForm());
    m_e1 = m_fx.publish(new TextEdit, QStringLiteral("e1"));
    m_e2 = m_fx.publish(new TextEdit, QStringLiteral("e2"));
    m_e3 = m_fx.publish(new TextEdit, QStringLiteral("e3"));
    m_form->addControl(m_e1);
    m_form->addControl(m_e2);
    m_form->addControl(m_e3);
    QVERIFY(ScriptFixture::showActive(m_form.data()));
}

void TestEdits::focusEdit(TextEdit *edit)
{
    edit->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Focus arrives through window activation and may not be immediate, so the check is retried
    // until QTRY's timeout.
    QTRY_VERIFY(edit->lineEdit()->hasFocus());
}

void TestEdits::defaults()
{
    auto *edit = new TextEdit;
    // The scoped pointer deletes the edit's widget when the test ends; no form is involved here.
    const QScopedPointer<QWidget> editWidget(edit->widget());
    QCOMPARE(edit->property("MaxLength").toInt(), 32767);
    QCOMPARE(edit->property("PasswordChar").toString(), QString());
    QCOMPARE(edit->lineEdit()->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit->lineEdit()->property("isReadOnly").toBool(), false);
    QCOMPARE(edit->lineEdit()->minimumSize(), QSize(130, 22));
    edit->set_MaxLength(5);
    QCOMPARE(edit->lineEdit()->maxLength(), 5);

    // 9999999999 cut to 32 bits, not INT_MAX.
    auto *stored = new StoringEdit;
    const QScopedPointer<QWidget> storedWidget(stored->widget());
    QCOMPARE(stored->property("MaxLength").toInt(), 1410065407);
}

void TestEdits::returnKeyOrder_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("focusAfter");

    // KeyPress sees char code 13, EnterPress runs with FocusNext still true, and by KeyDown the
    // focus is already on e2; 16777220 is Qt::Key_Return and 16777221 is Qt::Key_Enter.
    QTest::newRow("Return moves on before OnKeyDown")
        << int(Qt::Key_Return) << "" << QStringList { "keypress:13", "enter:e1:true", "keydown:16777220@e2" } << "e2";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << ""
                                  << QStringList { "keypress:13", "enter:e1:true", "keydown:16777221@e2" } << "e2";
    // Clearing FocusNext inside EnterPress leaves the focus on e1, which KeyDown then reports.
    QTest::newRow("FocusNext cleared keeps the focus")
        << int(Qt::Key_Return) << "keepFocus = true;"
        << QStringList { "keypress:13", "enter:e1:true", "keydown:16777220@e1" } << "e1";
    // Handled set in KeyPress suppresses both EnterPress and KeyDown, and the focus stays on e1.
    QTest::newRow("Handled key press stops everything")
        << int(Qt::Key_Return) << "swallow = true;" << QStringList { "keypress:13" } << "e1";
}

void TestEdits::returnKeyOrder()
{
    QFETCH(int, key);
    QFETCH(QString, flags);
    QFETCH(QStringList, expected);
    QFETCH(QString, focusAfter);

    buildForm();
    // Flags run before the handlers are added; the handlers read swallow and keepFocus only when
    // they fire.
    m_fx.eval(flags);
    m_fx.eval(
        QStringLiteral("e1.add_KeyPress(e1, function(s, e) { log.push('keypress:' + e.Char.charCodeAt(0)); if "
                       "(swallow) e.Handled = true; });"
                       "e1.add_EnterPress(e1, function(s, e) { log.push('enter:' + s.Name + ':' + e.FocusNext);"
                       "  if (keepFocus) e.FocusNext = false; });"
                       "e1.add_KeyDown(e1, function(s, e) { log.push('keydown:' + e.Key + '@' + focusName()); });"));
    focusEdit(m_e1);
    QTest::keyClick(m_e1->lineEdit(), Qt::Key(key));
    QCOMPARE(m_fx.log(), expected);
    // Evaluated after the key, so it reports where the Return handling left the focus.
    QCOMPARE(m_fx.eval(QStringLiteral("focusName()")).toString(), focusAfter);
}

void TestEdits::keyPressFilter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("text");

    // A letter raises KeyPress then KeyDown (65 is Qt::Key_A) and is appended to "xy"; with
    // Handled set the character is dropped and KeyDown never fires.
    QTest::newRow("letter") << int(Qt::Key_A) << false << QStringList { "keypress:a", "keydown:65" } << "xya";
    QTest::newRow("letter handled") << int(Qt::Key_A) << true << QStringList { "keypress:a" } << "xy";
    // Editing and arrow keys raise only KeyDown, so the handled column has no effect on them:
    // Backspace at position 2 gives "x", Delete at 0 gives "y", Left leaves "xy".
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << true << QStringList { "keydown:16777219" } << "x";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << true << QStringList { "keydown:16777223" } << "y";
    QTest::newRow("arrow") << int(Qt::Key_Left) << true << QStringList { "keydown:16777234" } << "xy";
}

void TestEdits::keyPressFilter()
{
    QFETCH(int, key);
    QFETCH(bool, handled);
    QFETCH(QStringList, expected);
    QFETCH(QString, text);

    buildForm();
    m_fx.eval(
        QStringLiteral("swallow = %1;"
                       "e1.Text = 'xy';"
                       "e1.add_KeyPress(e1, function(s, e) { log.push('keypress:' + e.Char); e.Handled = swallow; });"
                       "e1.add_KeyDown(e1, function(s, e) { log.push('keydown:' + e.Key); });")
            .arg(handled ? "true" : "false"));
    focusEdit(m_e1);
    // Delete acts on the character after the cursor.
    m_e1->lineEdit()->setCursorPosition(key == Qt::Key_Delete ? 0 : 2);
    QTest::keyClick(m_e1->lineEdit(), Qt::Key(key));
    QCOMPARE(m_fx.log(), expected);
    QCOMPARE(m_e1->lineEdit()->text(), text);
}

void TestEdits::returnWithoutFormWindow_data()
{
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("moves");

    // An edit owned by a form moves the focus to the panel's next child on Return even though the
    // form has no window; an unowned edit keeps the focus.
    QTest::newRow("form content in a drop-down panel") << true << true;
    QTest::newRow("edit without an owning form") << false << false;
}

void TestEdits::returnWithoutFormWindow()
{
    QFETCH(bool, owned);
    QFETCH(bool, moves);

    // The panel poses as the drop-down frame and hosts the line edit outside any form window.
    FakeDropDownPanel panel;
    auto *layout = new QVBoxLayout(&panel);
    QScopedPointer<Form> form(m_fx.newForm());
    auto *edit = m_fx.publish(new TextEdit, QStringLiteral("inPanel"));
    if (owned) {
        form->addControl(edit);
        // The form was never shown, so it must be rebuilt for owner() to be set; window() stays
        // null.
        form->rebuildControlList();
        QCOMPARE(edit->owner(), form.data());
        QVERIFY(!form->window());
    }
    // Moving the line edit into the panel's layout reparents it to the panel.
    layout->addWidget(edit->lineEdit());
    auto *next = new QLineEdit;
    layout->addWidget(next);
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    edit->lineEdit()->setFocus();
    QTRY_VERIFY(edit->lineEdit()->hasFocus());

    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    QCOMPARE(next->hasFocus(), moves);
    QCOMPARE(edit->lineEdit()->hasFocus(), !moves);
    // The edit belongs to the panel now, not to the form.
    delete edit->lineEdit();
}

void TestEdits::changeCommittedOnFocusOut_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    // Change and the form's Change fire on focus out only when the text differs from the last
    // committed text; script assignments commit without firing.
    QTest::newRow("typed, then left") << QStringList { "in", "type:abc", "out" }
                                      << QStringList { "change:abc", "form" };
    QTest::newRow("left again without typing")
        << QStringList { "in", "type:abc", "out", "in", "out" } << QStringList { "change:abc", "form" };
    QTest::newRow("assigned, then in and out") << QStringList { "text:abc", "in", "out" } << QStringList {};
    // Typing "c" and erasing it returns to the committed "ab", so nothing fires.
    QTest::newRow("typed back to the committed text")
        << QStringList { "text:ab", "in", "type:c", "backspace", "out" } << QStringList {};
    QTest::newRow("each committed change once") << QStringList { "in", "type:a", "out", "in", "type:b", "out" }
                                                << QStringList { "change:a", "form", "change:ab", "form" };
    // The committed text keeps the blanks that Text trims away.
    QTest::newRow("assigned with blanks")
        << QStringList { "text: abc ", "in", "out", "in", "out" } << QStringList { "change:abc", "form" };
}

void TestEdits::changeCommittedOnFocusOut()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    buildForm();
    m_fx.eval(QStringLiteral("e1.add_Change(e1, function(s) { log.push('change:' + s.Text); });"
                             "form.add_Change(form, function() { log.push('form'); });"));
    // Steps are in, out, backspace, type:<text> and text:<text>; the last two prefixes are five
    // characters long, hence mid(5).
    for (const QString &step : steps) {
        if (step == QLatin1String("in")) {
            focusEdit(m_e1);
        } else if (step == QLatin1String("out")) {
            focusEdit(m_e2);
        } else if (step == QLatin1String("backspace")) {
            QTest::keyClick(m_e1->lineEdit(), Qt::Key_Backspace);
        } else if (step.startsWith(QLatin1String("type:"))) {
            // Moves the cursor to the end without selecting, so the typed text is appended rather
            // than replacing anything.
            m_e1->lineEdit()->end(false);
            QTest::keyClicks(m_e1->lineEdit(), step.mid(5));
        } else if (step.startsWith(QLatin1String("text:"))) {
            m_e1->set_Text(step.mid(5));
        }
    }
    QCOMPARE(m_fx.log(), expected);
}

void TestEdits::textChangedFollowsUserEditsOnly()
{
    buildForm();
    // The script's Text, Value and Watermark assignments must log nothing; only keystrokes raise
    // TextChanged.
    m_fx.eval(QStringLiteral("e1.add_TextChanged(e1, function(s) { log.push('edited:' + s.Text); });"
                             "e1.Text = 'set'; e1.Value = 'filled'; e1.Watermark = 'hint';"));
    focusEdit(m_e1);
    m_e1->lineEdit()->end(false);
    QTest::keyClicks(m_e1->lineEdit(), QStringLiteral("xy"));
    // One entry per typed character, and "filled" shows that Value overwrote the earlier Text.
    QCOMPARE(m_fx.log(), (QStringList { "edited:filledx", "edited:filledxy" }));
}

void TestEdits::watermarkShowsWhileEmptyAndUnfocused_data()
{
    QTest::addColumn<QString>("hint");
    QTest::newRow("plain") << QString::fromUtf8("请输入姓名");
    // The editor reads its text trimmed: the hint must still be known as the hint.
    QTest::newRow("blanks around") << QString::fromUtf8("  请输入姓名 ");
}

void TestEdits::watermarkShowsWhileEmptyAndUnfocused()
{
    QFETCH(QString, hint);
    buildForm();
    m_fx.engine.globalObject().setProperty(QStringLiteral("hint"), hint);
    m_fx.eval(QStringLiteral("e1.add_Change(e1, function(s) { log.push('change:' + s.Text); });"
                             "e1.Watermark = hint;"));
    // The hint is shown as the line edit's text in grey, yet Text and Value both read empty.
    QCOMPARE(m_e1->lineEdit()->text(), hint);
    QCOMPARE(textColour(m_e1), QColor(120, 120, 120));
    QCOMPARE(m_fx.eval(QStringLiteral("e1.Text + '|' + e1.Value")).toString(), QStringLiteral("|"));

    // Focusing clears the hint and restores black text; leaving again restores it without raising
    // Change.
    focusEdit(m_e1);
    QCOMPARE(m_e1->lineEdit()->text(), QString());
    QCOMPARE(textColour(m_e1), QColor(Qt::black));

    focusEdit(m_e2);
    QCOMPARE(m_e1->lineEdit()->text(), hint);
    QCOMPARE(textColour(m_e1), QColor(120, 120, 120));
    QCOMPARE(m_fx.log(), QStringList());

    focusEdit(m_e1);
    QTest::keyClicks(m_e1->lineEdit(), QStringLiteral("ab"));
    focusEdit(m_e2);
    QCOMPARE(m_e1->lineEdit()->text(), QStringLiteral("ab"));
    QCOMPARE(textColour(m_e1), QColor(Qt::black));
    // Typed text stays when the focus leaves and commits one Change.
    QCOMPARE(m_fx.log(), QStringList { "change:ab" });

    // Emptied by the user: the hint returns, and the emptying is the change.
    focusEdit(m_e1);
    // Select all then Backspace empties the edit, so the emptying is committed as the change "".
    m_e1->lineEdit()->selectAll();
    QTest::keyClick(m_e1->lineEdit(), Qt::Key_Backspace);
    focusEdit(m_e2);
    QCOMPARE(m_e1->lineEdit()->text(), hint);
    QCOMPARE(m_fx.log(), (QStringList { "change:ab", "change:" }));

    // Keys that reach the edit without a focus event (a window that was never
    // activated) replace the hint instead of following it.
    QTest::keyClicks(m_e1->lineEdit(), QStringLiteral("x"));
    QCOMPARE(m_e1->lineEdit()->text(), QStringLiteral("x"));
    QCOMPARE(textColour(m_e1), QColor(Qt::black));

    // A script's text over the shown hint is normal text.
    m_fx.eval(QStringLiteral("e1.Text = 'abc';"));
    // The script's text replaces the hint in the model as well, reading back as "abc" in black.
    QCOMPARE(m_fx.eval(QStringLiteral("e1.Text")).toString(), QStringLiteral("abc"));
    QCOMPARE(textColour(m_e1), QColor(Qt::black));
}

void TestEdits::watermarkClearedWhileShownLeavesNoHint()
{
    buildForm();
    m_fx.eval(QStringLiteral("e1.add_Change(e1, function(s) { log.push('change:' + s.Text); });"
                             "e1.Watermark = 'hint'; e1.Watermark = '';"));
    // Removing the hint while it is shown empties the line edit and drops the grey colour.
    QCOMPARE(m_e1->lineEdit()->text(), QString());
    QCOMPARE(textColour(m_e1), QColor(Qt::black));

    // What the user types is the value, not a hint to be hidden.
    focusEdit(m_e1);
    QTest::keyClicks(m_e1->lineEdit(), QStringLiteral("abc"));
    focusEdit(m_e2);
    QCOMPARE(m_fx.eval(QStringLiteral("e1.Text")).toString(), QStringLiteral("abc"));
    QCOMPARE(m_fx.log(), QStringList { "change:abc" });

    // A new hint replaces the shown one.
    m_fx.eval(QStringLiteral("e3.Watermark = 'old';"));
    // Assigning a second hint while the first is shown swaps the shown text and keeps the grey
    // colour.
    QCOMPARE(m_e3->lineEdit()->text(), QStringLiteral("old"));
    m_fx.eval(QStringLiteral("e3.Watermark = 'new';"));
    QCOMPARE(m_e3->lineEdit()->text(), QStringLiteral("new"));
    QCOMPARE(textColour(m_e3), QColor(120, 120, 120));

    // Text over the hint, hint removed, then new Text: the result must read "next" in black.
    m_fx.eval(QStringLiteral("e3.Text = 'shown'; e3.Watermark = ''; e3.Text = 'next';"));
    QCOMPARE(m_fx.eval(QStringLiteral("e3.Text")).toString(), QStringLiteral("next"));
    QCOMPARE(textColour(m_e3), QColor(Qt::black));
}

void TestEdits::watermarkAssignedWhileFocusedWaits()
{
    buildForm();
    focusEdit(m_e1);
    m_fx.eval(QStringLiteral("e1.add_Change(e1, function(s) { log.push('change:' + s.Text); });"
                             "e1.Watermark = 'hint';"));
    // While e1 has focus, the new hint is not displayed; it appears only once the edit is empty
    // and unfocused.
    QCOMPARE(m_e1->lineEdit()->text(), QString());
    QTest::keyClicks(m_e1->lineEdit(), QStringLiteral("ab"));
    focusEdit(m_e2);
    QCOMPARE(m_fx.eval(QStringLiteral("e1.Text")).toString(), QStringLiteral("ab"));
    QCOMPARE(m_fx.log(), QStringList { "change:ab" });

    // Emptied by the script, the edit shows the hint after one focus round trip.
    m_fx.eval(QStringLiteral("e1.Text = '';"));
    focusEdit(m_e1);
    focusEdit(m_e2);
    QCOMPARE(m_e1->lineEdit()->text(), QStringLiteral("hint"));
}

void TestEdits::passwordChar_data()
{
    QTest::addColumn<QString>("passwordChar");
    QTest::addColumn<QString>("styleSheet");

    // A non-empty character replaces the style sheet with the password character rule, 42 being
    // the code point of '*'.
    QTest::newRow("asterisk") << "*"
                              << "lineedit-password-character: 42";
    // An empty character still switches to Password echo mode but leaves the existing style sheet
    // alone.
    QTest::newRow("empty keeps the style sheet") << ""
                                                 << "color: red;";
}

void TestEdits::passwordChar()
{
    QFETCH(QString, passwordChar);
    QFETCH(QString, styleSheet);

    auto *edit = new TextEdit;
    const QScopedPointer<QWidget> editWidget(edit->widget());
    edit->lineEdit()->setStyleSheet(QStringLiteral("color: red;"));
    edit->set_PasswordChar(passwordChar);
    QCOMPARE(edit->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->lineEdit()->styleSheet(), styleSheet);
    QCOMPARE(edit->property("PasswordChar").toString(), passwordChar);
}

void TestEdits::readOnlyReachesSkin()
{
    // The app-wide rule keys on the dynamic isReadOnly property; Qt does not re-evaluate property
    // selectors on its own, so the colour change at the check below shows the edit's style was
    // refreshed.
    qApp->setStyleSheet(QStringLiteral("QLineEdit[isReadOnly=\"true\"] { color: rgb(1, 2, 3); }"));
    buildForm();
    const QColor before = textColour(m_e1);
    m_fx.eval(QStringLiteral("e1.IsReadOnly = true;"));
    QVERIFY(m_e1->lineEdit()->isReadOnly());
    QCOMPARE(m_e1->lineEdit()->property("isReadOnly").toBool(), true);
    QCOMPARE(m_fx.eval(QStringLiteral("e1.IsReadOnly")).toBool(), true);
    QCOMPARE(textColour(m_e1), QColor(1, 2, 3));

    m_fx.eval(QStringLiteral("e1.IsReadOnly = false;"));
    QVERIFY(!m_e1->lineEdit()->isReadOnly());
    // Clearing IsReadOnly must bring back the colour seen before the rule applied.
    QCOMPARE(textColour(m_e1), before);
}

void TestEdits::selectAllWaitsForEventLoop()
{
    buildForm();
    focusEdit(m_e1);
    m_fx.eval(QStringLiteral("e1.Text = 'abc'; e1.selectAll();"));
    // selectAll is deferred: right after the call nothing is selected, and QTRY_COMPARE spins the
    // event loop until the selection appears.
    QVERIFY(!m_e1->lineEdit()->hasSelectedText());
    QTRY_COMPARE(m_e1->lineEdit()->selectedText(), QStringLiteral("abc"));
}

void TestEdits::contextMenuIsTheEditorsOwn()
{
    buildForm();
    m_fx.eval(QStringLiteral("e1.add_MenuPopup(e1, function() { log.push('OnMenuPopup'); });"));
    QStringList seen;
    QTimer closer;
    // The emit is expected to block while the menu is open, so this timer polls every 50 ms,
    // records isContextMenuOpen during the popup and closes the menu so the emit returns.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            seen.append(QStringLiteral("menu open:%1").arg(m_e1->isContextMenuOpen()));
            menu->close();
        }
    });
    closer.start(50);
    emit m_e1->lineEdit()->customContextMenuRequested(QPoint(5, 5));
    closer.stop();
    // Exactly one poll saw the menu open, and the MenuPopup handler never ran for the editor's own
    // menu.
    QCOMPARE(seen, QStringList { "menu open:1" });
    QVERIFY(!m_e1->isContextMenuOpen());
    QCOMPARE(m_fx.log(), QStringList());
}

void TestEdits::formFillsCollectsAndChecksRequired()
{
    // Stub that logs required-field checks instead of reporting them, with the message and the
    // control's Name.
    m_fx.eval(QStringLiteral("var UIUtils = { checkError: function(flag, message, control) {"
                             "  log.push('check:' + message + ':' + control.Name); } };"));
    m_form.reset(m_fx.newForm());
    m_e1 = m_fx.publish(new TextEdit, QStringLiteral("e1"));
    m_e2 = m_fx.publish(new TextEdit, QStringLiteral("e2"));
    // Bindings and the data source are set before the controls join the form, so showing it fills
    // them: NAME untrimmed into e1, the null PHONE leaving e2 empty with its hint.
    m_fx.eval(QStringLiteral("e1.DataField = 'NAME'; e2.DataField = 'PHONE'; e2.Watermark = '电话';"
                             "e2.Label = '电话'; e2.Required = true;"
                             "form.DataSource = { NAME: '  王五 ', PHONE: null };"));
    m_form->addControl(m_e1);
    m_form->addControl(m_e2);
    QVERIFY(ScriptFixture::showActive(m_form.data()));
    QCOMPARE(m_e1->lineEdit()->text(), QStringLiteral("  王五 "));

    // The hint is no value: the required check stops the collection.
    QCOMPARE(m_form->saveData(), QVariantMap());
    QCOMPARE(m_fx.log(), QStringList { QString::fromUtf8("check:请输入“电话”:e2") });

    focusEdit(m_e2);
    QTest::keyClicks(m_e2->lineEdit(), QStringLiteral("123 "));
    // Saved values are trimmed: NAME loses its surrounding blanks and "123 " becomes "123".
    const QVariantMap saved = m_form->saveData();
    QCOMPARE(saved.value(QStringLiteral("NAME")).toString(), QString::fromUtf8("王五"));
    QCOMPARE(saved.value(QStringLiteral("PHONE")).toString(), QStringLiteral("123"));
}

// QTEST_MAIN creates the QApplication the widget tests need; the moc include that follows is
// required because Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(TestEdits)
#include "tst_edits.moc"
