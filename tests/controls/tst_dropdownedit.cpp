// The drop-down list over a row list and the font chooser: building the
// items, script assignments that raise nothing, and user choices that raise
// one change each.
#include "controls/dropdownedit.h"
#include "controls/fontdropdownedit.h"
#include "ui/form.h"

#include "shownform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QScopedPointer>
#include <QTest>

// Each private slot is one test, and a slot ending in _data gives the rows for the slot of the
// same name. m_fx is the one script fixture all tests share: controls are published into it under
// script names, and the entries that script handlers push into the script's log array are read
// back through m_fx.log().
class TestDropDownEdit : public QObject
{
    Q_OBJECT
private slots:
    void itemsNeedBothFields();
    void scriptSelection_data();
    void scriptSelection();
    void userChoiceRaisesOneChange();
    void editableText();
    void listHoldsMaxVisibleItems_data();
    void listHoldsMaxVisibleItems();
    void fontChooser();
    void fontValueIsTheShownFamily();

private:
    // Publishes a new DropDownEdit under the given script name and binds three rows to it. The
    // rows are One/1, Two/2 and Three/'c', so the tests can check both numeric and text values.
    DropDownEdit *filled(const QString &name);
    void focusAway(Form *form, QWidget *from);
    ScriptFixture m_fx;
};

DropDownEdit *TestDropDownEdit::filled(const QString &name)
{
    auto *edit = m_fx.publish(new DropDownEdit, name);
    // The script is the name followed by a string whose %1 is also the name. For "d" it becomes
    // "d.DataTextField = 't'; d.DataValueField = 'v'; d.DataSource = [...]". The two fields are
    // set before the rows are given.
    m_fx.eval(name
        + QStringLiteral(".DataTextField = 't'; %1.DataValueField = 'v';"
                         "%1.DataSource = [{t:'One', v:1}, {t:'Two', v:2}, {t:'Three', v:'c'}];")
              .arg(name));
    return edit;
}

// Waits until the widget really holds focus, because after showing, focus can arrive late. It then
// moves focus to the form's window so the control gets a focus-out, and waits again until it has
// lost focus.
void TestDropDownEdit::focusAway(Form *form, QWidget *from)
{
    QTRY_VERIFY(from->hasFocus());
    form->window()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(!from->hasFocus());
}

void TestDropDownEdit::itemsNeedBothFields()
{
    // Before any rows are bound, the defaults are checked: no selection (-1), seven visible items,
    // no free editing and a null Value.
    QScopedPointer<DropDownEdit> edit(m_fx.publish(new DropDownEdit, QStringLiteral("d")));
    QCOMPARE(edit->get_SelectedIndex(), -1);
    QCOMPARE(edit->get_MaxVisibleItems(), 7);
    QVERIFY(!edit->get_IsEditAllowed());
    QVERIFY(m_fx.eval(QStringLiteral("d.Value == null")).toBool());
    // A data source with only the text field gives no rows. The list fills only once the value
    // field is also set, so both fields are needed.
    m_fx.eval(QStringLiteral("d.DataSource = [{t:'One', v:1}, {t:'Two', v:2}]; d.DataTextField = 't';"));
    QCOMPARE(edit->comboBox()->count(), 0);
    m_fx.eval(QStringLiteral("d.DataValueField = 'v';"));
    QCOMPARE(edit->comboBox()->count(), 2);
    // Each row asks for a height of 22 through its size-hint role.
    QCOMPARE(edit->comboBox()->itemData(1, Qt::SizeHintRole).toSize().height(), 22);
    QCOMPARE(m_fx.eval(QStringLiteral("d.DataSource.length")).toInt32(), 2);
}

void TestDropDownEdit::scriptSelection_data()
{
    QTest::addColumn<QString>("assign");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value"); // as the script reads it; "null" for none
    // Each row makes one script assignment and gives the index and value expected after it. Note
    // the last rows: an unknown Value clears the selection to -1, but an unmatched Text ('two')
    // expects row 0 with value 1.
    QTest::newRow("value selects its row") << "d.Value = 2;" << 1 << "2";
    QTest::newRow("value given as text") << "d.Value = '2';" << 1 << "2";
    QTest::newRow("text value") << "d.Value = 'c';" << 2 << "c";
    QTest::newRow("unknown value selects nothing") << "d.Value = 9;" << -1 << "null";
    QTest::newRow("null selects nothing") << "d.Value = null;" << -1 << "null";
    QTest::newRow("blank selects nothing") << "d.Value = '';" << -1 << "null";
    QTest::newRow("text selects its row") << "d.Text = 'Two';" << 1 << "2";
    QTest::newRow("text is case-sensitive") << "d.Text = 'two';" << 0 << "1";
    QTest::newRow("index") << "d.SelectedIndex = 2;" << 2 << "c";
}

void TestDropDownEdit::scriptSelection()
{
    QFETCH(QString, assign);
    QScopedPointer<Form> form(m_fx.newForm());
    DropDownEdit *edit = filled(QStringLiteral("d"));
    form->addControl(edit);
    // Both the control and the form get a Change handler, so a change raised by either one would
    // show in the log.
    m_fx.eval(QStringLiteral("log = []; d.add_Change(null, function () { log.push('change'); });"
                             "form.add_Change(null, function () { log.push('form'); });"));
    m_fx.eval(assign);
    QTEST(edit->get_SelectedIndex(), "index");
    // A null Value is turned into the string 'null' so the string column can hold it. For example,
    // Value 2 reads as "2".
    QTEST(m_fx.eval(QStringLiteral("d.Value == null ? 'null' : String(d.Value)")).toString(), "value");
    // An empty log means that a script assignment raises no Change, neither on the control nor on
    // the form.
    QVERIFY(m_fx.log().isEmpty());
}

void TestDropDownEdit::userChoiceRaisesOneChange()
{
    QScopedPointer<Form> form(m_fx.newForm());
    DropDownEdit *edit = filled(QStringLiteral("d"));
    form->addControl(edit);
    // Value is set to 1, selecting row 0, before the log and handlers exist, so this starting
    // selection is not logged. The handler reads d.Value, so the log shows the value the control
    // holds at the time its Change runs.
    m_fx.eval(QStringLiteral("d.Value = 1;"
                             "log = []; d.add_Change(null, function () { log.push('change:' + d.Value); });"
                             "form.add_Change(null, function () { log.push('form'); });"));
    QVERIFY(ScriptFixture::showActive(form.data()));
    edit->comboBox()->setFocus();
    // Down moves the selection from row 0 to row 1. The control's change is expected first,
    // already holding value 2, and the form's change after it.
    QTest::keyClick(edit->comboBox(), Qt::Key_Down);
    QCOMPARE(edit->get_SelectedIndex(), 1);
    QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("change:2"), QStringLiteral("form") }));
    focusAway(form.data(), edit->comboBox());
    // Leaving the control afterwards must not raise the change a second time.
    QCOMPARE(m_fx.log().size(), 2);
    // Picking from the open list is a user choice as well.
    m_fx.clearLog();
    edit->comboBox()->showPopup();
    QAbstractItemView *view = edit->comboBox()->view();
    QTRY_VERIFY(view->isVisible());
    const QRect third = view->visualRect(view->model()->index(2, 0));
    // Clicks the middle of the third row in the open list. QTRY is used because the pick is
    // handled after the click returns.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
    QTRY_COMPARE(m_fx.log(), (QStringList { QStringLiteral("change:c"), QStringLiteral("form") }));
}

void TestDropDownEdit::editableText()
{
    QScopedPointer<DropDownEdit> edit(filled(QStringLiteral("d")));
    // With IsReadOnly false, the combo box becomes editable and IsEditAllowed reads true. Value 2
    // selects row 1 before the free text is written.
    m_fx.eval(QStringLiteral("d.IsReadOnly = false; d.Value = 2;"));
    QVERIFY(edit->comboBox()->isEditable());
    QVERIFY(m_fx.eval(QStringLiteral("d.IsEditAllowed")).toBool());
    // Free text keeps the chosen row's value and shows in the edit.
    m_fx.eval(QStringLiteral("d.Text = 'Other';"));
    QCOMPARE(edit->comboBox()->currentText(), QStringLiteral("Other"));
    QCOMPARE(edit->get_SelectedIndex(), 1);
    QCOMPARE(m_fx.eval(QStringLiteral("d.Value")).toInt32(), 2);
}

void TestDropDownEdit::listHoldsMaxVisibleItems_data()
{
    QTest::addColumn<bool>("font");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("maxVisible");

    // font picks the font chooser path. The "default of seven" row leaves MaxVisibleItems
    // unassigned, so the default is what gets checked.
    QTest::newRow("read-only list") << false << false << 5;
    QTest::newRow("editable list") << false << true << 5;
    QTest::newRow("default of seven") << false << false << 7;
    QTest::newRow("font chooser") << true << false << 4;
}

// Read-only lists used to open as a popup as tall as the screen.
void TestDropDownEdit::listHoldsMaxVisibleItems()
{
    QFETCH(bool, font);
    QFETCH(bool, editable);
    QFETCH(int, maxVisible);

    QScopedPointer<Form> form(m_fx.newForm());
    QComboBox *combo = nullptr;
    if (font) {
        auto *chooser = m_fx.publish(new FontDropDownEdit, QStringLiteral("f"));
        form->addControl(chooser);
        combo = chooser->fontComboBox();
        // The font chooser's limit is set straight on its combo box, not through a script
        // property.
        combo->setMaxVisibleItems(maxVisible);
    } else {
        auto *edit = m_fx.publish(new DropDownEdit, QStringLiteral("d"));
        form->addControl(edit);
        // Forty rows, so that the list has to scroll. IsReadOnly decides whether the combo box is
        // editable.
        m_fx.eval(QStringLiteral("var rows = []; for (var i = 0; i < 40; ++i) rows.push({t: 'Row ' + i, v: i});"
                                 "d.DataTextField = 't'; d.DataValueField = 'v'; d.DataSource = rows;"
                                 "d.IsReadOnly = %1;")
                      .arg(editable ? QStringLiteral("false") : QStringLiteral("true")));
        if (maxVisible != 7)
            m_fx.eval(QStringLiteral("d.MaxVisibleItems = %1;").arg(maxVisible));
        combo = edit->comboBox();
    }
    // With no more rows than maxVisible + 1, every row would fit and the count below would prove
    // nothing.
    QVERIFY(combo->count() > maxVisible + 1);
    QVERIFY(ScriptFixture::showActive(form.data()));
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    // The rows that show in the list, whole or in part.
    int shown = 0;
    // Counts each row whose rectangle touches the viewport, so a row that is cut off at the bottom
    // also counts.
    for (int row = 0; row < combo->count(); ++row) {
        if (view->visualRect(view->model()->index(row, 0)).intersects(view->viewport()->rect()))
            ++shown;
    }
    combo->hidePopup();
    // A row in part at the edge is allowed. For maxVisible 5, a count of 5 or 6 passes, while a
    // popup as tall as the screen would show far more.
    QVERIFY2(shown >= maxVisible && shown <= maxVisible + 1, qPrintable(QString::number(shown)));
}

void TestDropDownEdit::fontChooser()
{
    QScopedPointer<Form> form(m_fx.newForm());
    auto *chooser = m_fx.publish(new FontDropDownEdit, QStringLiteral("f"));
    form->addControl(chooser);
    QFontComboBox *combo = chooser->fontComboBox();
    QVERIFY(combo->count() > 1);
    // The text of the second item is a family name that the script can assign as Value.
    const QString second = combo->itemText(1);
    m_fx.eval(QStringLiteral("log = []; f.add_Change(null, function () { log.push('change:' + f.Value); });"));
    m_fx.eval(QStringLiteral("f.Value = '%1';").arg(second));
    QCOMPARE(chooser->get_Text(), second);
    // Value reads as the family of the font now current, not just as the string that was assigned.
    QCOMPARE(m_fx.eval(QStringLiteral("f.Value")).toString(), combo->currentFont().family());
    m_fx.eval(QStringLiteral("f.SelectedIndex = 0;"));
    QCOMPARE(chooser->get_SelectedIndex(), 0);
    // None of the script assignments, by Value or by SelectedIndex, was logged.
    QVERIFY(m_fx.log().isEmpty());
    // Only the user's pick raises a change; leaving afterwards raises none,
    // nor does the first focus-out.
    QVERIFY(ScriptFixture::showActive(form.data()));
    combo->setFocus();
    focusAway(form.data(), combo);
    QVERIFY(m_fx.log().isEmpty());
    combo->setFocus();
    // Down moves from row 0, set by the script above, to row 1.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(chooser->get_SelectedIndex(), 1);
    focusAway(form.data(), combo);
    // The log holds exactly one change, carrying the new family, which comes from the keypress
    // followed by the focus-out.
    QCOMPARE(m_fx.log(), QStringList { QStringLiteral("change:") + combo->currentFont().family() });
}

// A family the install lacks is shown under the family substituted for it:
// the value is what the user sees, not the name that was asked for.
void TestDropDownEdit::fontValueIsTheShownFamily()
{
    // As at start-up: the application font is one of the substituted families.
    QFont::insertSubstitution(QString::fromUtf8("宋体"), QStringLiteral("WenQuanYi Micro Hei"));
    // The application font is saved so that it can be put back right after the chooser is built.
    const QFont applicationFont = QApplication::font();
    // The chooser is built while the application font asks for a substituted family, so it starts
    // from that family.
    QApplication::setFont(QFont(QString::fromUtf8("宋体"), 10));
    QScopedPointer<Form> form(m_fx.newForm());
    auto *chooser = m_fx.publish(new FontDropDownEdit, QStringLiteral("f"));
    // The font is restored at once, so that only the chooser's construction sees it.
    QApplication::setFont(applicationFont);
    form->addControl(chooser);
    const QString shown = QStringLiteral("WenQuanYi Micro Hei");
    QCOMPARE(chooser->fontComboBox()->currentText(), shown);
    QCOMPARE(m_fx.eval(QStringLiteral("f.Value")).toString(), shown);
    // Moves away to row 0 first, so the assignment below has to select again rather than find the
    // family already current.
    m_fx.eval(QStringLiteral("f.SelectedIndex = 0;"));
    m_fx.eval(QString::fromUtf8("f.Value = '宋体';"));
    QCOMPARE(chooser->fontComboBox()->currentText(), shown);
    // After assigning the asked-for name, Value and Text both report the family that is shown, not
    // the name that was given.
    QCOMPARE(m_fx.eval(QStringLiteral("f.Value")).toString(), shown);
    QCOMPARE(m_fx.eval(QStringLiteral("f.Text")).toString(), shown);
}

// QTEST_MAIN creates the application object and runs every private slot in turn.
QTEST_MAIN(TestDropDownEdit)
#include "tst_dropdownedit.moc"
