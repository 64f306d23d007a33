// Cells of a data grid filled from the real keyboard, with no click to open
// them: typed text opens a cell, Tab and Enter commit it and move on, typing
// in a read-only column finds a row, F2 opens a cell with its text, Escape
// gives the typing up. Tab leaves a read-only grid, Ctrl+Tab any grid. Keys
// go where X sends them, with no window manager and under openbox. Dates,
// times and numbers are typed as their cells show them; a text that is none
// keeps its editor open, says why, and Escape drops it.
// vesk-test: xvfb

#include "containers/hintbox.h"
#include "controls/button.h"
#include "grid/datagrid.h"
#include "grid/datecolumn.h"
#include "grid/datetimecolumn.h"
#include "grid/numbercolumn.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "hintsseen.h"
#include "shownform.h"
#include "ui/uiutils.h"
#include "utils/fileutils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

class TestDataGridKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void membersTypedIn_data();
    void membersTypedIn();
    void keyboardLeavesTheGrid_data();
    void keyboardLeavesTheGrid();
    void escapeGivesTheTypingUp_data();
    void escapeGivesTheTypingUp();
    void numberCellRefusesWhatItCannotTake_data();
    void numberCellRefusesWhatItCannotTake();
    void typedValuesAsShown_data();
    void typedValuesAsShown();
    void columnChooserByKeys_data();
    void columnChooserByKeys();
    void columnChooserLetsWindowKeysAct_data();
    void columnChooserLetsWindowKeysAct();

private:
    ScriptFixture m_fx;
};

void TestDataGridKeys::initTestCase()
{
    if (!XWindows::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<Button>(&m_fx.engine, "Button");
    ScriptClasses::registerScriptClass<DateColumn>(&m_fx.engine, "DateColumn");
    ScriptClasses::registerScriptClass<DateTimeColumn>(&m_fx.engine, "DateTimeColumn");
    ScriptClasses::registerScriptClass<NumberColumn>(&m_fx.engine, "NumberColumn");
    UIUtils::setHintBoxFactory(createHintBox);
    QVERIFY(XWindows::mapCharacters(QString::fromUtf8("０１２３４５６７８９－")));
}

// Every test of keys runs with no window manager and under openbox.
static void addWindowManagerRows()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// Shows the form whose script made the grid `g`, makes the cell current and
// answers the grid's table once X sends the keys to it; null when it does not.
static QDataGrid *tableWithTheKeys(ScriptFixture &fx, Form *form, int row, int column)
{
    auto *grid = qobject_cast<DataGrid *>(fx.eval(QStringLiteral("g")).toQObject());
    if (!grid || !ScriptFixture::showActive(form))
        return nullptr;
    QDataGrid *table = grid->tableWidget();
    table->setFocus();
    table->setCurrentCell(row, column);
    // Keys are typed only once X sends them to the window.
    const bool keys
        = QTest::qWaitFor([&] { return XWindows::hasKeyboard(form->window()) && table->hasFocus(); }, 10000);
    return keys ? table : nullptr;
}

void TestDataGridKeys::membersTypedIn_data()
{
    addWindowManagerRows();
}

void TestDataGridKeys::membersTypedIn()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    m_fx.clearLog();
    // The members page's grid: opened by a double click, from the mouse.
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral(
        "form.Width = 520; form.Height = 300;"
        "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
        "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
        "var p = new TextColumn(); p.DataField = 'phone'; g.addColumn(p);"
        "var r = new TextColumn(); r.DataField = 'grade'; r.IsReadOnly = true; g.addColumn(r);"
        "g.DataSource = [{name: 'Ann', phone: '1', grade: 'a'}, {name: 'Bob', phone: '2', grade: 'b'},"
        "  {name: 'Cid', phone: '3', grade: 'c'}];"
        "g.add_CellEndEdit(this, function(s, e) { log.push('end:' + e.Value); });"
        "g.add_Change(this, function() { log.push('change'); });"
        "form.addControl(g);"));
    QDataGrid *table = tableWithTheKeys(m_fx, form, 1, 0);
    QVERIFY(table);

    const auto rowText = [&](int row) {
        return m_fx.eval(QStringLiteral("var d = g.getRowData(%1); d.name + ',' + d.phone + ',' + d.grade").arg(row))
            .toString();
    };
    QVERIFY(XWindows::type(QStringLiteral("Bea")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QVERIFY(XWindows::type(QStringLiteral("555")));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(rowText(1), QStringLiteral("Bea,555,b"));
    QTRY_COMPARE(table->currentColumn(), 2);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(m_fx.log(), QStringList({ "end:Bea", "change", "end:555", "change" }));

    // The grade column is read-only: typing finds the row that starts so.
    QVERIFY(XWindows::type(QStringLiteral("c")));
    QTRY_COMPARE(table->currentRow(), 2);
    QCOMPARE(m_fx.eval(QStringLiteral("g.SelectedRowIndex")).toInt32(), 2);
    QVERIFY(!table->indexWidget(table->currentIndex()));

    // F2 opens the phone with its text, kept for changing.
    QVERIFY(XWindows::keys({ QStringLiteral("Left"), QStringLiteral("F2") }));
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), QStringLiteral("3"));
    QVERIFY(XWindows::keys({ QStringLiteral("End"), QStringLiteral("9"), QStringLiteral("KP_Enter") }));
    QTRY_COMPARE(rowText(2), QStringLiteral("Cid,39,c"));
    QCOMPARE(rowText(0), QStringLiteral("Ann,1,a"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 3);
    delete form;
}

// A grid between two buttons, its second row current and the keyboard in it.
struct GridBetweenButtons
{
    QPointer<Form> form;
    DataGrid *grid = nullptr;
    QDataGrid *table = nullptr;
    QWidget *before = nullptr;
    QWidget *after = nullptr;
};

static bool showGridBetweenButtons(ScriptFixture &fx, bool readOnly, GridBetweenButtons *shown)
{
    shown->form = fx.newForm();
    fx.eval(QStringLiteral("form.Width = 520; form.Height = 300;"
                           "var before = new Button(); before.Name = 'before'; before.Text = 'before';"
                           "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = %1; g.EditMode = 2;"
                           "g.RowSelectionMode = 0;"
                           "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
                           "var p = new TextColumn(); p.DataField = 'phone'; g.addColumn(p);"
                           "g.DataSource = [{name: 'Ann', phone: '1'}, {name: 'Bob', phone: '2'},"
                           "  {name: 'Cid', phone: '3'}];"
                           "g.add_Change(this, function() { log.push('change'); });"
                           "var after = new Button(); after.Name = 'after'; after.Text = 'after';"
                           "form.addControl(before); form.addControl(g); form.addControl(after);")
                .arg(readOnly ? QStringLiteral("true") : QStringLiteral("false")));
    shown->grid = qobject_cast<DataGrid *>(fx.eval(QStringLiteral("g")).toQObject());
    shown->table = tableWithTheKeys(fx, shown->form, 1, 0);
    if (!shown->table)
        return false;
    shown->before = shown->form->window()->findChild<QPushButton *>(QStringLiteral("before"));
    shown->after = shown->form->window()->findChild<QPushButton *>(QStringLiteral("after"));
    return shown->before && shown->after;
}

void TestDataGridKeys::keyboardLeavesTheGrid_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("key");
    // Where the keyboard is after the key: "after", "before", or "cell"
    // with the next cell current.
    QTest::addColumn<QString>("lands");
    const struct
    {
        const char *name;
        bool readOnly;
        const char *key;
        const char *lands;
    } cases[] = {
        { "Tab leaves a read-only grid", true, "Tab", "after" },
        { "Shift+Tab leaves a read-only grid backwards", true, "shift+Tab", "before" },
        { "Tab walks the cells of an editable grid", false, "Tab", "cell" },
        { "Ctrl+Tab leaves an editable grid", false, "ctrl+Tab", "after" },
        { "Ctrl+Shift+Tab leaves it backwards", false, "ctrl+shift+Tab", "before" },
        { "Ctrl+Tab leaves a read-only grid too", true, "ctrl+Tab", "after" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.readOnly << QString::fromLatin1(c.key) << QString::fromLatin1(c.lands);
        }
    }
}

void TestDataGridKeys::keyboardLeavesTheGrid()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, readOnly);
    QFETCH(QString, key);
    QFETCH(QString, lands);
    RUN_UNDER_OPENBOX_IF(windowManager);
    GridBetweenButtons shown;
    QVERIFY(showGridBetweenButtons(m_fx, readOnly, &shown));
    QVERIFY(XWindows::keys({ key }));
    if (lands == QLatin1String("cell")) {
        QTRY_COMPARE(shown.table->currentColumn(), 1);
        QVERIFY(shown.table->hasFocus());
    } else {
        QTRY_COMPARE(QApplication::focusWidget(), lands == QLatin1String("after") ? shown.after : shown.before);
        // The grid keeps its row for when the keyboard comes back.
        QCOMPARE(shown.table->currentRow(), 1);
        QCOMPARE(shown.table->currentColumn(), 0);
    }
    delete shown.form;
}

void TestDataGridKeys::escapeGivesTheTypingUp_data()
{
    addWindowManagerRows();
}

void TestDataGridKeys::escapeGivesTheTypingUp()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    m_fx.clearLog();
    GridBetweenButtons shown;
    QVERIFY(showGridBetweenButtons(m_fx, false, &shown));
    const auto editor = [&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); };
    QVERIFY(XWindows::keys({ QStringLiteral("F2") }));
    QTRY_VERIFY(editor());
    QVERIFY(XWindows::type(QStringLiteral("xyz")));
    QTRY_COMPARE(editor()->text(), QStringLiteral("xyz"));
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!editor() && shown.table->hasFocus());
    QVERIFY(!shown.table->indexWidget(shown.table->currentIndex()));
    QCOMPARE(shown.table->item(1, 0)->text(), QStringLiteral("Bob"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(1).name")).toString(), QStringLiteral("Bob"));
    QCOMPARE(shown.table->currentRow(), 1);
    QCOMPARE(shown.table->currentColumn(), 0);
    // Nothing was written, and the grid takes the next edit.
    QCOMPARE(m_fx.log(), QStringList());
    QVERIFY(XWindows::type(QStringLiteral("Bea")) && XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("g.getRowData(1).name")).toString(), QStringLiteral("Bea"));
    delete shown.form;
}

// A number cell takes a number as typed or refuses it with its reason at
// the cell: a whole number refuses a point or a comma, and a number longer
// than the column takes is refused, never cut. The rest of a refused number
// is refused with it, Enter included, so no part of it is taken for the
// whole; Escape gives it up and the cell keeps its value.
void TestDataGridKeys::numberCellRefusesWhatItCannotTake_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // The cell's value after Enter (and Escape when refused).
    QTest::addColumn<QString>("value");
    // The reason shown; empty when the number is taken.
    QTest::addColumn<QString>("reason");
    const struct
    {
        const char *name;
        int column;
        const char *typed;
        const char *value;
        const char *reason;
    } cases[] = {
        { "a fraction in a whole number", 1, "1.5", "53", "只能输入整数" },
        { "a comma in a whole number", 1, "8,5", "53", "只能输入整数" },
        { "a whole number too long", 1, "99999999999", "53", "最多只能输入 9 位" },
        { "a price too long", 0, "12345678901", "2.22", "最多只能输入 9 位" },
        { "a whole number", 1, "275", "275", "" },
        { "a price with decimals", 0, "2.75", "2.75", "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.column << QString::fromLatin1(c.typed) << QString::fromLatin1(c.value)
                << QString::fromUtf8(c.reason);
        }
    }
}

void TestDataGridKeys::numberCellRefusesWhatItCannotTake()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    RUN_UNDER_OPENBOX_IF(windowManager);
    UIUtils::hideHint();
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral(
        "form.Width = 520; form.Height = 300;"
        "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
        "var price = new NumberColumn(); price.DataField = 'price'; g.addColumn(price);"
        "var stock = new NumberColumn(); stock.DataField = 'stock'; stock.NumberType = 3;"
        "stock.DisplayEmptyForZero = 0; g.addColumn(stock);"
        "g.DataSource = [{price: 1.11, stock: 7}, {price: 2.22, stock: 53}];"
        "form.addControl(g);"));
    QDataGrid *table = tableWithTheKeys(m_fx, form, 1, column);
    QVERIFY(table);
    const QString field = column == 0 ? QStringLiteral("price") : QStringLiteral("stock");
    const auto cell = [&] { return m_fx.eval(QStringLiteral("String(g.getRowData(1).%1)").arg(field)).toString(); };

    QVERIFY(XWindows::type(typed));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    if (reason.isEmpty()) {
        QTRY_COMPARE(cell(), value);
        QVERIFY(!UIUtils::currentHint());
    } else {
        QTRY_VERIFY(UIUtils::currentHint());
        QCOMPARE(UIUtils::currentHint()->property("Text").toString(), reason);
        // Enter took nothing: the cell is still being typed in, and shows
        // the text as typed, not the part before the refused key.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
        QCOMPARE(cell(), value);
        QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(cell(), value);
    }
    UIUtils::hideHint();
    delete form;
}

void TestDataGridKeys::typedValuesAsShown_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // What the row holds after Enter; for a text refused, the hint quotes it
    // and the row keeps its value after Escape.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("hinted");
    const struct
    {
        const char *name;
        int column;
        const char *typed;
        const char *stored;
        const char *hinted;
    } cases[] = {
        { "a date", 0, "1985-03-22", "1985-03-22", "" },
        { "a date with full-width dashes", 0, "2024－05－06", "2024-05-06", "" },
        { "a date in full-width digits", 0, "２０２４－０５－０６", "2024-05-06", "" },
        { "no thirtieth of February", 0, "2023-02-30", "2020-06-15", "“2023-02-30”" },
        // The seconds not typed are those the cell held.
        { "a date and minutes", 1, "2025-07-08 15:45", "2025-07-08 15:45:30", "" },
        { "a date and seconds", 1, "2023-07-15 10:20:30", "2023-07-15 10:20:30", "" },
        { "no twenty-fifth hour", 1, "2025-07-08 25:45", "2024-01-31 10:20:30", "“2025-07-08 25:45:" },
        { "half a number", 2, "-", "5", "“-”" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.column << QString::fromUtf8(c.typed) << QString::fromUtf8(c.stored)
                << QString::fromUtf8(c.hinted);
        }
    }
}

void TestDataGridKeys::typedValuesAsShown()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, hinted);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 520; form.Height = 300;"
                             "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2;"
                             "var d = new DateColumn(); d.DataField = 'd'; g.addColumn(d);"
                             "var t = new DateTimeColumn(); t.DataField = 't'; g.addColumn(t);"
                             "var n = new NumberColumn(); n.DataField = 'n'; g.addColumn(n);"
                             "g.DataSource = [{d: '2020-06-15', t: '2024-01-31 10:20:30', n: 5}];"
                             "form.addControl(g);"));
    QDataGrid *table = tableWithTheKeys(m_fx, form, 0, column);
    QVERIFY(table);
    const auto held = [&] {
        const QVariant value
            = m_fx.eval(QStringLiteral("g.getRowData(0).%1").arg(QStringLiteral("dtn").at(column))).toVariant();
        return value.type() == QVariant::DateTime || value.type() == QVariant::Date
            ? value.toDate().toString(QStringLiteral("yyyy-MM-dd"))
            : value.toString();
    };
    const auto editorText = [&] {
        QWidget *editor = table->indexWidget(table->currentIndex());
        QLineEdit *line = editor ? qobject_cast<QLineEdit *>(editor) : nullptr;
        if (editor && !line)
            line = editor->findChild<QLineEdit *>();
        return line ? line->text() : QString();
    };

    QVERIFY(XWindows::keys({ QStringLiteral("F2") }));
    QTRY_VERIFY(table->indexWidget(table->currentIndex()));
    HintsSeen hints;
    QVERIFY(XWindows::type(typed));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    if (hinted.isEmpty()) {
        QTRY_VERIFY(!table->isEditing());
        QTRY_COMPARE(held(), stored);
        QVERIFY2(hints.texts().isEmpty(), qPrintable(hints.texts()));
    } else {
        // The editor stays, with the text as typed, and says why.
        QTRY_VERIFY2(hints.texts().contains(hinted), qPrintable(hints.texts()));
        QVERIFY(table->isEditing());
        QCOMPARE(table->currentColumn(), column);
        // The seconds nobody typed show as they would be read, those the cell held.
        QCOMPARE(editorText(), column == 1 ? typed + QStringLiteral(":30") : typed);
        QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
        QTRY_VERIFY(!table->isEditing());
        QCOMPARE(held(), stored);
    }
    UIUtils::hideHint();
    delete form;
}

void TestDataGridKeys::columnChooserByKeys_data()
{
    addWindowManagerRows();
}

// Ctrl+A opens the column chooser with the keys in it: the arrows, Home and
// End move, a letter goes to the column that starts with it, Space ticks
// or clears, Escape and Enter close. A column hidden under the cursor takes
// no typing; the last column shown stays, and 全部清除 keeps the first.
void TestDataGridKeys::columnChooserByKeys()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    // Columns hidden by an earlier run would come back from the saved widths.
    QFile::remove(FileUtils::appFilePath(QStringLiteral("data//datagrid.xml")));
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral(
        "form.Width = 520; form.Height = 300;"
        "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 1;"
        "g.GuidName = 'chooserKeys'; g.ShowCornerButton = true;"
        "var t = new TextColumn(); t.DataField = 'name'; t.Caption = 'Name'; g.addColumn(t);"
        "var p = new TextColumn(); p.DataField = 'phone'; p.Caption = 'Phone'; g.addColumn(p);"
        "var r = new TextColumn(); r.DataField = 'grade'; r.Caption = 'Grade'; g.addColumn(r);"
        "g.DataSource = [{name: 'Ann', phone: '1', grade: 'a'}, {name: 'Bob', phone: '2', grade: 'b'}];"
        "form.addControl(g);"));
    QDataGrid *table = tableWithTheKeys(m_fx, form, 1, 1);
    QVERIFY(table);
    // The box of the open chooser that has the keys: "selectAll" or a column's index.
    const auto keysOn = [&] {
        QFrame *chooser = table->chooserPanel();
        QWidget *focus = QApplication::focusWidget();
        return chooser && chooser->isVisible() && focus && chooser->isAncestorOf(focus) ? focus->objectName()
                                                                                        : QString();
    };
    const auto box
        = [&](const char *name) { return table->chooserPanel()->findChild<QCheckBox *>(QLatin1String(name)); };
    const auto row = [&](int index) {
        return m_fx.eval(QStringLiteral("var d = g.getRowData(%1); d.name + ',' + d.phone + ',' + d.grade").arg(index))
            .toString();
    };

    // Phone hidden under the cursor: the typing goes to the column shown
    // beside it, as the frame on it says.
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QTRY_COMPARE(keysOn(), QStringLiteral("0"));
    // The box is framed as after a Tab, so the user sees where Space goes.
    QVERIFY(table->chooserPanel()->testAttribute(Qt::WA_KeyboardFocusChange));
    QVERIFY(XWindows::keys({ QStringLiteral("Down") }));
    QTRY_COMPARE(keysOn(), QStringLiteral("1"));
    QVERIFY(XWindows::keys({ QStringLiteral("space") }));
    QTRY_VERIFY(table->isColumnHidden(1));
    QCOMPARE(table->currentColumn(), 2);
    QVERIFY(m_fx.eval(QStringLiteral("g.FocusedColumn === r")).toBool());
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!table->chooserPanel() && table->hasFocus());
    QVERIFY(XWindows::type(QStringLiteral("x")) && XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(row(1), QStringLiteral("Bob,2,x"));

    // Grade hidden too, then Name refused: one column always shows.
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QTRY_COMPARE(keysOn(), QStringLiteral("0"));
    QVERIFY(XWindows::keys({ QStringLiteral("End") }));
    QTRY_COMPARE(keysOn(), QStringLiteral("2"));
    QVERIFY(XWindows::keys({ QStringLiteral("space") }));
    QTRY_VERIFY(table->isColumnHidden(2));
    QCOMPARE(table->currentColumn(), 0);
    QVERIFY(XWindows::keys({ QStringLiteral("Up"), QStringLiteral("Up") }));
    QTRY_COMPARE(keysOn(), QStringLiteral("0"));
    QVERIFY(XWindows::keys({ QStringLiteral("space") }));
    QTest::qWait(200);
    QVERIFY(box("0")->isChecked());
    QVERIFY(!table->isColumnHidden(0));

    // 全部选中 shows all, 全部清除 then keeps the first; a letter goes to
    // its column, and Enter closes the list.
    QVERIFY(XWindows::keys({ QStringLiteral("Home") }));
    QTRY_COMPARE(keysOn(), QStringLiteral("selectAll"));
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部选中"));
    QVERIFY(!box("selectAll")->isChecked());
    QVERIFY(XWindows::keys({ QStringLiteral("space") }));
    QTRY_VERIFY(!table->isColumnHidden(1) && !table->isColumnHidden(2));
    // Every column on show: the first box is ticked, and says what it does next.
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部清除"));
    QVERIFY(box("selectAll")->isChecked());
    QVERIFY(XWindows::keys({ QStringLiteral("space") }));
    QTRY_VERIFY(table->isColumnHidden(1) && table->isColumnHidden(2));
    QVERIFY(!table->isColumnHidden(0) && box("0")->isChecked());
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部选中"));
    QVERIFY(!box("selectAll")->isChecked());
    QVERIFY(XWindows::type(QStringLiteral("g")));
    QTRY_COMPARE(keysOn(), QStringLiteral("2"));
    QVERIFY(XWindows::keys({ QStringLiteral("space") }));
    QTRY_VERIFY(!table->isColumnHidden(2));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!table->chooserPanel() && table->hasFocus());
    QCOMPARE(row(0), QStringLiteral("Ann,1,a"));
    QCOMPARE(row(1), QStringLiteral("Bob,2,x"));
    delete form;
    QFile::remove(FileUtils::appFilePath(QStringLiteral("data//datagrid.xml")));
}

void TestDataGridKeys::columnChooserLetsWindowKeysAct_data()
{
    addWindowManagerRows();
}

// A key of the window (a button's shortcut) with the column chooser open
// acts as with it closed, the chooser going first as Escape takes it; the
// key that opens the chooser closes it.
void TestDataGridKeys::columnChooserLetsWindowKeysAct()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 520; form.Height = 300; var saves = [];"
                             "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2;"
                             "g.GuidName = 'chooserPasses'; g.ShowCornerButton = true; g.RowSelectionMode = 1;"
                             "var t = new TextColumn(); t.DataField = 'name'; t.Caption = 'Name'; g.addColumn(t);"
                             "var p = new TextColumn(); p.DataField = 'phone'; p.Caption = 'Phone'; g.addColumn(p);"
                             "g.DataSource = [{name: 'Ann', phone: '1'}, {name: 'Bob', phone: '2'}];"
                             "var b = new Button(); b.Text = '&Save';"
                             "b.add_Click(null, function () { saves.push(g.hasOpenEdit()); });"
                             "form.addControl(g); form.addControl(b);"));
    QDataGrid *table = tableWithTheKeys(m_fx, form, 1, 1);
    QVERIFY(table);
    const auto chooserShown = [&] { return table->chooserPanel() && table->chooserPanel()->isVisible(); };
    const auto saves = [&] { return m_fx.eval(QStringLiteral("saves.length")).toInt32(); };

    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(chooserShown());
    QVERIFY(XWindows::keys({ QStringLiteral("alt+s") }));
    QTRY_COMPARE(saves(), 1);
    QVERIFY(!chooserShown());
    QTRY_VERIFY(table->hasFocus());

    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(chooserShown());
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(!chooserShown());
    QTest::qWait(200);
    QVERIFY(!chooserShown());
    QCOMPARE(saves(), 1);
    // The keys are the grid's again.
    QVERIFY(XWindows::type(QStringLiteral("x")) && XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("g.getRowData(1).phone")).toString(), QStringLiteral("x"));
    delete form;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDataGridKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datagridkeys.moc"
