/*
 * Tests how the script-facing editor controls show, take and give back their values. It covers
 * number edits, check and radio buttons, date and spin boxes, list boxes and button edits, and a
 * whole form bound to a record. Each test publishes controls into the shared script fixture under
 * script names, then drives them either by script assignments or by simulated keys and clicks on
 * the Qt widget inside. It checks the shown text, the values the script reads and the log that
 * script handlers fill. The recurring rule is that script assignments raise no Change while user
 * input does, often only once focusAway has moved focus off the control.
 */
#include "controls/buttonedit.h"
#include "controls/checkbox.h"
#include "controls/dateedit.h"
#include "controls/dropdownedit.h"
#include "controls/listbox.h"
#include "controls/numberedit.h"
#include "controls/qbuttonedit.h"
#include "controls/radiobutton.h"
#include "controls/spinbox.h"
#include "controls/textedit.h"
#include "ui/form.h"

#include "shownform.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QSpinBox>
#include <QTest>

// Slots ending in _data give the rows for the slot of the same name. m_fx is the script fixture
// shared by all slots.
class TestEditors : public QObject
{
    Q_OBJECT
private slots:
    void numberTyping_data();
    void numberTyping();
    void numberFocusOut_data();
    void numberFocusOut();
    void numberScriptText();
    void numberSignRuleForScripts_data();
    void numberSignRuleForScripts();
    void togglesRaiseOnlyUserChanges();
    void radioGroupStaysExclusive();
    void dateFormatAndBlank();
    void spinBox();
    void listBoxChoices();
    void buttonEdit();
    void formRoundTrip();

private:
    void focusAway(Form *form, QWidget *from);
    ScriptFixture m_fx;
};

// Waits for the widget to actually hold focus, moves focus to the form's window to cause a
// focus-out, and then waits until the widget has lost it.
void TestEditors::focusAway(Form *form, QWidget *from)
{
    QTRY_VERIFY(from->hasFocus());
    form->window()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(!from->hasFocus());
}

void TestEditors::numberTyping_data()
{
    // setup is a script run before typing, keys is what is typed, and text and cursor are the
    // expected line-edit contents and cursor position.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    // A refused text stays as typed, refused, where the cut one looked taken.
    QTest::newRow("above MaxValue kept refused") << "n.MaxValue = 100;"
                                                 << "105"
                                                 << "105" << 3;
    // With DecimalPrecision 3, "-123" is kept whole: the minus is not counted among the three
    // characters.
    QTest::newRow("minus not counted") << "n.DecimalPrecision = 3;"
                                       << "-123"
                                       << "-123" << 4;
    QTest::newRow("fourth character kept refused") << "n.DecimalPrecision = 3;"
                                                   << "1234"
                                                   << "1234" << 4;
    QTest::newRow("e kept refused") << ""
                                    << "1e"
                                    << "1e" << 2;
    QTest::newRow("PositiveFloat minus kept refused") << "n.NumberType = 1;"
                                                      << "-"
                                                      << "-" << 1;
    QTest::newRow("Float takes minus") << ""
                                       << "-"
                                       << "-" << 1;
    // Type 3 (PositiveInt) drops the minus outright, so typing "-5" leaves "5" with the cursor at
    // 1. Compare type 1 above, which keeps the minus on screen.
    QTest::newRow("PositiveInt refuses minus") << "n.NumberType = 3;"
                                               << "-5"
                                               << "5" << 1;
    QTest::newRow("too long then e") << "n.DecimalPrecision = 3;"
                                     << "123e"
                                     << "123e" << 4;
}

void TestEditors::numberTyping()
{
    QFETCH(QString, setup);
    QFETCH(QString, keys);
    QScopedPointer<NumberEdit> edit(m_fx.publish(new NumberEdit, QStringLiteral("n")));
    m_fx.eval(setup);
    // The TextChanged handler logs the text at each change, so that typing can be seen to reach
    // the script.
    m_fx.eval(QStringLiteral("log = []; n.add_TextChanged(null, function () { log.push(n.Text); });"));
    QTest::keyClicks(edit->lineEdit(), keys);
    QTEST(edit->lineEdit()->text(), "text");
    QTEST(edit->lineEdit()->cursorPosition(), "cursor");
    // The log is checked only for being non-empty, which holds even for rows whose text ends up
    // refused.
    QVERIFY(!m_fx.log().isEmpty());
}

void TestEditors::numberFocusOut_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Leaving an empty Float shows "0.00" and an empty Int shows "0". DecimalScale 3 does not pad
    // "1.5" to three places.
    QTest::newRow("empty Float") << ""
                                 << ""
                                 << "0.00";
    QTest::newRow("empty Int") << "n.NumberType = 2;"
                               << ""
                               << "0";
    QTest::newRow("scale drops zeros") << "n.DecimalScale = 3;"
                                       << "1.5"
                                       << "1.5";
    QTest::newRow("scale integer") << "n.DecimalScale = 3;"
                                   << "2"
                                   << "2";
    QTest::newRow("digits") << "n.DecimalDigits = 1;"
                            << "2.2"
                            << "2.2";
}

void TestEditors::numberFocusOut()
{
    QFETCH(QString, setup);
    QFETCH(QString, typed);
    QScopedPointer<Form> form(m_fx.newForm());
    auto *edit = m_fx.publish(new NumberEdit, QStringLiteral("n"));
    // The setup runs before the edit joins the form.
    m_fx.eval(setup);
    form->addControl(edit);
    m_fx.eval(QStringLiteral("log = []; n.add_Change(null, function () { log.push('change:' + n.Text); });"));
    QVERIFY(ScriptFixture::showActive(form.data()));
    edit->lineEdit()->setFocus();
    QTest::keyClicks(edit->lineEdit(), typed);
    focusAway(form.data(), edit->lineEdit());
    QTEST(edit->lineEdit()->text(), "shown");
    // Exactly one Change is raised on leaving, and it carries the text as finally shown.
    QCOMPARE(m_fx.log(), QStringList { QStringLiteral("change:") + edit->lineEdit()->text() });
    // Typing over a zero: only the exact text "0" is emptied on entry.
    const QString left = edit->lineEdit()->text();
    edit->lineEdit()->setFocus();
    QTRY_VERIFY(edit->lineEdit()->hasFocus());
    // Only a text of exactly "0" is emptied on entry, as in the "empty Int" row. A text such as
    // "0.00" is kept as it is.
    QCOMPARE(edit->lineEdit()->text(), left == QLatin1String("0") ? QString() : left);
}

void TestEditors::numberScriptText()
{
    QScopedPointer<NumberEdit> edit(m_fx.publish(new NumberEdit, QStringLiteral("n")));
    // The defaults are a MaxLength of 32767 and a MinValue equal to the lowest 32-bit int.
    QCOMPARE(edit->get_MaxLength(), 32767);
    QCOMPARE(edit->get_MinValue(), -2147483648.0);
    m_fx.eval(QStringLiteral("n.Text = '1234.567';"));
    // Shown text is rounded to two places (1234.567 becomes 1234.57), while Value keeps the full
    // number.
    QCOMPARE(m_fx.eval(QStringLiteral("n.Text")).toString(), QStringLiteral("1234.57"));
    // Untouched, the field gives back the number it was given.
    QCOMPARE(m_fx.eval(QStringLiteral("n.Value")).toNumber(), 1234.567);
    // Out of range: shown and given back as it was given, never emptied
    // (saved as NULL) nor left at the previous record's number.
    m_fx.eval(QStringLiteral("n.MaxValue = 100; n.Text = '500';"));
    // 500 is above MaxValue 100, yet it is shown with the usual two places.
    QCOMPARE(edit->lineEdit()->text(), QStringLiteral("500.00"));
    QCOMPARE(m_fx.eval(QStringLiteral("n.Value")).toNumber(), 500.0);
    // The placeholder is replaced with 2, so NumberType becomes Int and 42.9 is shown rounded to
    // 43.
    m_fx.eval(QStringLiteral("n.NumberType = NumberTypeInt; n.Value = 42.9;")
                  .replace(QStringLiteral("NumberTypeInt"), QStringLiteral("2")));
    QCOMPARE(edit->get_Text(), QStringLiteral("43"));
    m_fx.eval(QStringLiteral("n.Value = null;"));
    QVERIFY(m_fx.eval(QStringLiteral("n.Value == null")).toBool());
    // A fraction in a whole number is refused, and leaving the field keeps
    // it as typed, with no number, rather than cut to 1.
    QScopedPointer<Form> form(m_fx.newForm());
    auto *whole = m_fx.publish(new NumberEdit, QStringLiteral("w"));
    // The type is switched to 0 and back to 2 around showing the form, so w ends as a whole-number
    // edit once shown.
    whole->set_NumberType(2);
    whole->set_NumberType(0);
    form->addControl(whole);
    QVERIFY(ScriptFixture::showActive(form.data()));
    whole->set_NumberType(2);
    // The line edit's validator is removed so that the keys for "1.5" all reach the text.
    whole->lineEdit()->setValidator(nullptr);
    whole->lineEdit()->setFocus();
    QTest::keyClicks(whole->lineEdit(), QStringLiteral("1.5"));
    focusAway(form.data(), whole->lineEdit());
    QCOMPARE(whole->lineEdit()->text(), QStringLiteral("1.5"));
    // The fraction is left on screen as typed, and the script reads Value as null.
    QVERIFY(m_fx.eval(QStringLiteral("w.Value == null")).toBool());
}

void TestEditors::numberSignRuleForScripts_data()
{
    // type is the NumberType code (0 Float, 1 PositiveFloat, 2 Int, 3 PositiveInt, going by the
    // row names). The decimal types are shown with two places and the whole-number types with
    // none.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("shown");
    QTest::newRow("PositiveInt shows -5") << 3 << "-5"
                                          << "-5";
    QTest::newRow("PositiveInt takes 0") << 3 << "0"
                                         << "0";
    QTest::newRow("PositiveFloat shows -5") << 1 << "-5"
                                            << "-5.00";
    QTest::newRow("PositiveFloat takes 5") << 1 << "5"
                                           << "5.00";
    QTest::newRow("Int takes -5") << 2 << "-5"
                                  << "-5";
    QTest::newRow("Float takes -5") << 0 << "-5"
                                    << "-5.00";
}

// A number a script gives is shown as given, even where the user could not
// type it: emptied, a stored number was saved as NULL. The user cannot type
// a minus into a positive whole number, and one typed into a positive
// decimal number stays as typed, refused.
void TestEditors::numberSignRuleForScripts()
{
    QFETCH(int, type);
    QFETCH(QString, written);
    QFETCH(QString, shown);
    QScopedPointer<NumberEdit> edit(m_fx.publish(new NumberEdit, QStringLiteral("n")));
    // MinValue -10 puts -5 within range, so only the sign rule for the type is being tested here.
    m_fx.eval(QStringLiteral("n.NumberType = %1; n.MinValue = -10; n.Text = '%2';").arg(type).arg(written));
    QCOMPARE(edit->lineEdit()->text(), shown);
    // The same number is given again, this time as a Value literal after the text is cleared, and
    // it must show the same way.
    m_fx.eval(QStringLiteral("n.Text = ''; n.Value = %1;").arg(written));
    QCOMPARE(edit->lineEdit()->text(), shown);
    // The same rule for the user.
    m_fx.eval(QStringLiteral("n.Text = '';"));
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("-"));
    // A typed minus is dropped only for type 3, and every other type keeps it on screen.
    QCOMPARE(edit->lineEdit()->text(), type == 3 ? QString() : QStringLiteral("-"));
    if (type == 1)
        QCOMPARE(edit->typingRefusal(), QString::fromUtf8("不能为负数"));
}

void TestEditors::togglesRaiseOnlyUserChanges()
{
    QScopedPointer<Form> form(m_fx.newForm());
    auto *box = m_fx.publish(new CheckBox, QStringLiteral("c"));
    form->addControl(box);
    m_fx.eval(QStringLiteral("log = []; c.add_Change(null, function () { log.push('c' + c.IsChecked); });"
                             "form.add_Change(null, function () { log.push('form'); });"));
    QVERIFY(ScriptFixture::showActive(form.data()));
    // A check box starts with a CursorType of 1.
    QCOMPARE(box->get_CursorType(), 1);
    m_fx.eval(QStringLiteral("c.Value = 'yes'; c.IsChecked = true;"));
    // After the script sets the box checked, Value reads as the boolean true, and neither
    // assignment was logged.
    QVERIFY(m_fx.eval(QStringLiteral("c.Value === true")).toBool());
    QVERIFY(m_fx.log().isEmpty());
    box->button()->click();
    // A click unchecks the box and logs the control's change, already false, before the form's
    // change.
    QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("cfalse"), QStringLiteral("form") }));
    QVERIFY(m_fx.eval(QStringLiteral("c.Value === false")).toBool());
}

void TestEditors::radioGroupStaysExclusive()
{
    QScopedPointer<Form> form(m_fx.newForm());
    auto *a = m_fx.publish(new RadioButton, QStringLiteral("ra"));
    auto *b = m_fx.publish(new RadioButton, QStringLiteral("rb"));
    form->addControl(a);
    form->addControl(b);
    m_fx.eval(QStringLiteral("log = []; ra.add_Change(null, function () { log.push('a' + ra.IsChecked); });"
                             "rb.add_Change(null, function () { log.push('b' + rb.IsChecked); });"));
    QVERIFY(ScriptFixture::showActive(form.data()));
    // Both buttons end up under the same parent widget, which is what Qt's auto-exclusive radio
    // grouping goes by.
    QCOMPARE(a->button()->parentWidget(), b->button()->parentWidget());
    a->set_IsChecked(true);
    QVERIFY(m_fx.log().isEmpty());
    b->button()->click();
    QVERIFY(!a->get_IsChecked());
    QVERIFY(b->get_IsChecked());
    // One click raises two changes, one for the button turned off and one for the button turned
    // on.
    QCOMPARE(m_fx.log().size(), 2);
    // A script can clear the group, and the group stays exclusive.
    b->set_IsChecked(false);
    QVERIFY(!a->get_IsChecked() && !b->get_IsChecked());
    a->button()->click();
    // Clicking both buttons afterwards still leaves only the last one checked.
    b->button()->click();
    QVERIFY(!a->get_IsChecked());
    QVERIFY(b->get_IsChecked());
}

void TestEditors::dateFormatAndBlank()
{
    QScopedPointer<DateEdit> edit(m_fx.publish(new DateEdit, QStringLiteral("d")));
    // Before anything is assigned, the control shows today's date in yyyy-MM-dd.
    QCOMPARE(edit->get_Text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // With DisplayFormat dd/MM/yyyy, '01/05/1990' is read as 1 May 1990.
    m_fx.eval(QStringLiteral("d.DisplayFormat = 'dd/MM/yyyy'; d.Text = '01/05/1990';"));
    QCOMPARE(edit->get_Value().toDate(), QDate(1990, 5, 1));
    QCOMPARE(edit->dateEdit()->text(), QStringLiteral("01/05/1990"));
    // In a script Date, month 1 is February, so this is 3 Feb 2001, shown as "03/02/2001".
    m_fx.eval(QStringLiteral("d.Value = new Date(2001, 1, 3);"));
    QCOMPARE(edit->get_Text(), QStringLiteral("03/02/2001"));
    m_fx.eval(QStringLiteral("d.Text = '30/02/2001';"));
    // '30/02/2001' is not a valid date, and the previous date stays.
    QCOMPARE(edit->get_Value().toDate(), QDate(2001, 2, 3));
    // Blank and null map to each other both ways.
    for (const QString &blank :
        { QStringLiteral("d.Text = '';"), QStringLiteral("d.Value = null;"), QStringLiteral("d.Value = '';") }) {
        m_fx.eval(QStringLiteral("d.Value = '2001-02-03';"));
        QCOMPARE(edit->get_Value().toDate(), QDate(2001, 2, 3));
        m_fx.eval(blank);
        QCOMPARE(edit->get_Text(), QString());
        QVERIFY2(m_fx.eval(QStringLiteral("d.Value == null")).toBool(), qPrintable(blank));
    }
}

void TestEditors::spinBox()
{
    QScopedPointer<Form> form(m_fx.newForm());
    auto *spin = m_fx.publish(new SpinBox, QStringLiteral("s"));
    form->addControl(spin);
    // The default range is -9999999 to 9999999.
    QCOMPARE(spin->get_Minimum(), -9999999);
    QCOMPARE(spin->get_Maximum(), 9999999);
    m_fx.eval(QStringLiteral("log = []; s.add_Change(null, function () { log.push(s.Value); });"
                             "s.Value = 5; s.Text = '9'; s.Suffix = ' pcs';"));
    // After Value 5, the assignment Text '9' is expected to leave the value at 5. The Suffix shows
    // in the spin box's own text but not in the control's Text.
    QCOMPARE(spin->get_Text(), QStringLiteral("5"));
    QCOMPARE(spin->spinBox()->text(), QStringLiteral("5 pcs"));
    QVERIFY(m_fx.log().isEmpty());
    QVERIFY(ScriptFixture::showActive(form.data()));
    spin->spinBox()->setFocus();
    QTest::keyClick(spin->spinBox(), Qt::Key_Up);
    QTest::keyClick(spin->spinBox(), Qt::Key_Up);
    focusAway(form.data(), spin->spinBox());
    // Each Up step raises its own Change (6, then 7), and leaving afterwards adds none.
    QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("6"), QStringLiteral("7") }));
}

void TestEditors::listBoxChoices()
{
    QScopedPointer<Form> form(m_fx.newForm());
    auto *list = m_fx.publish(new ListBox, QStringLiteral("l"));
    form->addControl(list);
    m_fx.eval(QStringLiteral("l.DataSource = [{t:'A', v:'a'}, {t:'B', v:'b'}];"));
    // Rows given before the text and value fields are set produce no items.
    QCOMPARE(list->listWidget()->count(), 0);
    m_fx.eval(QStringLiteral("l.DataTextField = 't'; l.DataValueField = 'v';"
                             "l.DataSource = [{t:'A', v:'a'}, {t:'B', v:'b'}, {t:'C', v:'c'}];"
                             "log = []; l.add_Change(null, function () { log.push('change:' + l.Value); });"
                             "l.add_ItemClick(null, function () { log.push('click:' + l.Text); });"
                             "l.add_ItemDoubleClick(null, function () { log.push('double:' + l.Value); });"));
    QCOMPARE(list->listWidget()->count(), 3);
    // A list box is read-only by default.
    QVERIFY(list->get_IsReadOnly());
    m_fx.eval(QStringLiteral("l.Value = 'b';"));
    QCOMPARE(list->get_SelectedIndex(), 1);
    QCOMPARE(m_fx.eval(QStringLiteral("l.Text + '/' + l.Value")).toString(), QStringLiteral("B/b"));
    m_fx.eval(QStringLiteral("l.Value = 'zz';"));
    // An unknown Value clears the selection and reads back as null.
    QCOMPARE(list->get_SelectedIndex(), -1);
    QVERIFY(m_fx.eval(QStringLiteral("l.Value == null")).toBool());
    m_fx.eval(QStringLiteral("l.SelectedIndex = 2;"));
    QCOMPARE(m_fx.eval(QStringLiteral("l.Value")).toString(), QStringLiteral("c"));
    QVERIFY(m_fx.log().isEmpty());
    QVERIFY(ScriptFixture::showActive(form.data()));
    QListWidget *widget = list->listWidget();
    const QPoint first = widget->visualItemRect(widget->item(0)).center();
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, first);
    // One click logs the change before the item click.
    QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("change:a"), QStringLiteral("click:A") }));
    m_fx.clearLog();
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, first);
    // Only the presence of the double-click entry is checked, not the whole log.
    QVERIFY(m_fx.log().contains(QStringLiteral("double:a")));
    // SelectedItemData gives the source object of the selected row.
    QCOMPARE(m_fx.eval(QStringLiteral("l.SelectedItemData.t")).toString(), QStringLiteral("A"));
}

void TestEditors::buttonEdit()
{
    QScopedPointer<Form> form(m_fx.newForm());
    auto *edit = m_fx.publish(new ButtonEdit, QStringLiteral("b"));
    form->addControl(edit);
    QCOMPARE(edit->get_MaxLength(), 32767);
    // The script makes the edit read-only and assigns Text after the handlers are attached, so
    // that assignment lands in the log.
    m_fx.eval(QStringLiteral("log = []; b.add_ButtonClick(null, function () { log.push('click'); });"
                             "b.add_Change(null, function () { log.push('change'); });"
                             "b.add_TextChanged(null, function () { log.push('text'); });"
                             "b.IsReadOnly = true; b.Text = 'x';"));
    QVERIFY(ScriptFixture::showActive(form.data()));
    QButtonEdit *line = edit->buttonEdit();
    QCOMPARE(line->button()->width(), 20);
    QCOMPARE(line->button()->geometry().right(), line->width() - 2);
    // The button is 20 wide and sits 2 pixels in from the right edge, with a text margin of 17 on
    // the right.
    QCOMPARE(line->textMargins().right(), 17);
    line->setFocus();
    QTRY_VERIFY(line->hasFocus());
    QTest::mouseClick(line->button(), Qt::LeftButton);
    // Clicking the button leaves focus in the line edit.
    QVERIFY(line->hasFocus());
    focusAway(form.data(), line);
    // Only the Text assignment and the button click are logged, with no Change, even after focus
    // leaves.
    QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("text"), QStringLiteral("click") }));
}

void TestEditors::formRoundTrip()
{
    QScopedPointer<Form> form(m_fx.newForm());
    auto *name = m_fx.publish(new TextEdit, QStringLiteral("fName"));
    auto *born = m_fx.publish(new DateEdit, QStringLiteral("fBorn"));
    auto *flag = m_fx.publish(new CheckBox, QStringLiteral("fFlag"));
    auto *qty = m_fx.publish(new NumberEdit, QStringLiteral("fQty"));
    auto *tag = m_fx.publish(new ListBox, QStringLiteral("fTag"));
    auto *kind = m_fx.publish(new DropDownEdit, QStringLiteral("fKind"));
    const QList<Widget *> controls { name, born, flag, qty, tag, kind };
    const QStringList fields { "name", "born", "flag", "qty", "tag", "kind" };
    for (int i = 0; i < controls.size(); ++i) {
        // Each control is bound to the record field of the same position in fields, then added to
        // the form.
        controls[i]->set_DataField(fields[i]);
        form->addControl(controls[i]);
    }
    m_fx.eval(QStringLiteral("fTag.DataTextField = 't'; fTag.DataValueField = 'v';"
                             "fTag.DataSource = [{t:'A', v:'a'}, {t:'B', v:'b'}];"
                             "fKind.DataTextField = 't'; fKind.DataValueField = 'v';"
                             "fKind.DataSource = [{t:'One', v:1}, {t:'Two', v:2}];"
                             "log = []; form.add_Change(null, function () { log.push('change'); });"));
    QVERIFY(ScriptFixture::showActive(form.data()));
    // Loading the record fills every control, and saveData reads the values back. born returns as
    // a date and kind as the number 2.
    m_fx.eval(QString::fromUtf8("form.DataSource = {name:'张三', kind:2, born:'1990-05-01', flag:true, qty:3, tag:'b'};"
                                "var saved = form.saveData();"));
    QCOMPARE(m_fx.eval(QStringLiteral("saved.name")).toString(), QString::fromUtf8("张三"));
    QCOMPARE(m_fx.eval(QStringLiteral("saved.born")).toVariant().toDate(), QDate(1990, 5, 1));
    QVERIFY(m_fx.eval(QStringLiteral("saved.flag === true && saved.qty === 3 && saved.tag === 'b' && saved.kind === 2"))
                .toBool());
    // For a blank record, the name stays '' and the check box saves false, while every other field
    // saves null.
    m_fx.eval(QStringLiteral("form.DataSource = {name:'', kind:null, born:null, flag:null, qty:null, tag:null};"
                             "saved = form.saveData();"));
    QVERIFY(m_fx.eval(QStringLiteral("saved.name === '' && saved.born == null && saved.flag === false"
                                     " && saved.qty == null && saved.tag == null && saved.kind == null"))
                .toBool());
    // Loading records into the form raised no form Change.
    QVERIFY(m_fx.log().isEmpty());
}

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
