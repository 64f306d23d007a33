/*
 * Tests the script-driven DataGrid inside a shown, active form: cell editing through editors and
 * keys, row calls from script, footer sums, saveData, Enter and arrow navigation, selection, check
 * boxes, clicks, drag data, and the link and row-operation widget columns. Each test builds its
 * grid with shownGrid, which runs one script that creates g, configures it and adds it to a fresh
 * form. Checks read both the table's cells through cell() and the script side through
 * g.DataSource, getRowData and RecordCount. Script handlers push into the fixture's log, so the
 * log shows which events fired and in what order. cleanup deletes the form and flushes deferred
 * deletes, so no widget carries over to the next test.
 */
#include "grid/checkboxcolumn.h"
#include "grid/checkboxcolumndelegate.h"
#include "grid/column.h"
#include "grid/datagrid.h"
#include "grid/datecolumn.h"
#include "grid/datetimecolumn.h"
#include "grid/linkcolumn.h"
#include "grid/numbercolumn.h"
#include "grid/qdatagrid.h"
#include "grid/rowoperationcolumn.h"
#include "grid/textcolumn.h"

#include "shownform.h"

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidgetItem>
#include <QTest>

#include <functional>

// Editing, row operations, selection and the widget columns of the data
// grid, driven with synthetic keys and clicks in an active window.
class TestDataGridEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowIntegrityOnAThousandRows();
    void appendsBeforeInitialisation();
    void defaultRowCountAndModifyOnly();
    void rowOperations();
    void footerSumFollowsEveryRowChange();
    void saveDataNumbersTableRows();
    void saveDataTakesTheOpenEditor();
    void editWithEnter();
    void typedDateInTheDateEditor_data();
    void typedDateInTheDateEditor();
    void cancelBeginAndEndEdit();
    void keysOpenACell_data();
    void keysOpenACell();
    void typedCellsCommitWithEnterAndTab();
    void inputMethodTextOpensACell();
    void dateEditorsWriteOnlyChanges();
    void enterNavigation_data();
    void enterNavigation();
    void upAndDown();
    void checkBoxColumn();
    void rowClicks();
    void rowSelection();
    void selectedRowFollowsItsRecord_data();
    void selectedRowFollowsItsRecord();
    void rowDragAndDrop();
    void linkColumn();
    void rowOperationColumn();
    void deletingARowKeepsTheColumnsInView();

private:
    // Builds the form and grid from a script and shows the form active; returns null when the form
    // never becomes active.
    DataGrid *shownGrid(const QString &script, int height = 300);
    // Text of one table cell, with a marker for a cell that has no item.
    QString cell(int row, int column) const;
    // Opens an in-cell editor and returns it when it is a focused line edit.
    QLineEdit *openEditor(int row, int column);
    // Runs a script call and returns what it threw, as a string.
    QScriptValue error(const QString &call);

    ScriptFixture m_fx;
    // A QPointer, because selectedRowFollowsItsRecord deletes the form itself in each pass;
    // cleanup then deletes a null pointer instead of deleting the form twice.
    QPointer<Form> m_form;
    // Filled by shownGrid from the script variable g; cell() and openEditor() read it.
    QPointer<DataGrid> m_grid;
};

void TestDataGridEditing::initTestCase()
{
    // Registration lets the grid scripts construct each of these classes with new.
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<Column>(&m_fx.engine, "Column");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<NumberColumn>(&m_fx.engine, "NumberColumn");
    ScriptClasses::registerScriptClass<DateColumn>(&m_fx.engine, "DateColumn");
    ScriptClasses::registerScriptClass<DateTimeColumn>(&m_fx.engine, "DateTimeColumn");
    ScriptClasses::registerScriptClass<CheckBoxColumn>(&m_fx.engine, "CheckBoxColumn");
    ScriptClasses::registerScriptClass<LinkColumn>(&m_fx.engine, "LinkColumn");
    ScriptClasses::registerScriptClass<RowOperationColumn>(&m_fx.engine, "RowOperationColumn");
}

void TestDataGridEditing::init()
{
    // Each test compares only what its own handlers log.
    m_fx.clearLog();
}

void TestDataGridEditing::cleanup()
{
    delete m_form;
    // Objects queued with deleteLater while the form is torn down are destroyed now, before the
    // next test builds a new form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

DataGrid *TestDataGridEditing::shownGrid(const QString &script, int height)
{
    m_form = m_fx.newForm();
    // The form is made 100 pixels taller than the grid, so the default height of 300 gives a
    // 400-pixel form. The test's script runs after g exists and before form.addControl(g), so its
    // columns, DataSource and handlers are all set before the grid joins the form.
    m_fx.eval(QStringLiteral("form.Width = 500; form.Height = %1;"
                             "var g = new DataGrid(); g.Name = 'g'; g.Height = %2;")
                  .arg(height + 100)
                  .arg(height)
        + script + QStringLiteral("form.addControl(g);"));
    // Fetching g back from the script makes the C++ checks work on the same object the script
    // configured.
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    if (!ScriptFixture::showActive(m_form))
        return nullptr;
    // Lets pending layout and row filling run before the test inspects the table.
    QCoreApplication::processEvents();
    return m_grid;
}

QString TestDataGridEditing::cell(int row, int column) const
{
    const QTableWidgetItem *item = m_grid->tableWidget()->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

QScriptValue TestDataGridEditing::error(const QString &call)
{
    // The try/catch turns a thrown error into the returned value, or yields 'none' when nothing
    // was thrown, so a test can match the message text.
    return m_fx.engine.evaluate(
        QStringLiteral("var r; try { %1; r = 'none'; } catch (e) { r = String(e); } r").arg(call));
}

QLineEdit *TestDataGridEditing::openEditor(int row, int column)
{
    QDataGrid *table = m_grid->tableWidget();
    table->setFocus();
    table->setCurrentCell(row, column);
    // An empty item is created when the cell has none, so editItem has something to open.
    if (!table->item(row, column))
        table->setItem(row, column, new QTableWidgetItem);
    // The default triggers open an editor as the current cell moves.
    if (!table->indexWidget(table->currentIndex()))
        table->editItem(table->item(row, column));
    // Returns null when no line edit holds focus afterwards, for example when a CellBeginEdit
    // handler refused the edit or the editor is of another type.
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

void TestDataGridEditing::rowIntegrityOnAThousandRows()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = false;"
                                              "var c = new TextColumn(); c.DataField = 'name'; g.addColumn(c);"
                                              "var n = new NumberColumn(); n.DataField = 'n'; g.addColumn(n);"
                                              "var rows = []; for (var i = 0; i < 1000; ++i)"
                                              "  rows.push({name: 'r' + i, n: i});"
                                              "g.DataSource = rows;"));
    QVERIFY(grid);
    // The grid fills only the rows near the view: fewer than 20 of the 1000, so row 900 below has
    // never been filled.
    QVERIFY(grid->filledRowCount() < 20);

    // A user edit in row 900, never scrolled to, lands in map 900.
    QDataGrid *table = grid->tableWidget();
    table->setCurrentCell(0, 0);
    // Writing through the model stands in for a user edit. The value must reach row map 900, while
    // its n and the untouched row 899 keep their values.
    table->model()->setData(table->model()->index(900, 0), QStringLiteral("edited"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(900).name")).toString(), QStringLiteral("edited"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(900).n")).toInt32(), 900);
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(899).name")).toString(), QStringLiteral("r899"));

    // Appending after rows never filled overwrites none of them.
    m_fx.eval(QStringLiteral("g.appendRowData({name: 'new'});"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 1001);
    // ok ends up as the last mismatching index instead of true, so a failure names the row that
    // was overwritten.
    QCOMPARE(m_fx.eval(QStringLiteral("var ok = true; var d = g.DataSource;"
                                      "for (var i = 0; i < 1000; ++i)"
                                      "  if (d[i].name != (i == 900 ? 'edited' : 'r' + i) || d[i].n != i) ok = i;"
                                      "ok"))
                 .toString(),
        QStringLiteral("true"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.DataSource[1000].name")).toString(), QStringLiteral("new"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.DataSource[1000].n")).toString(), QString());
    // The appended row's cell already shows its text, although row 1000 is far outside the view.
    QCOMPARE(cell(1000, 0), QStringLiteral("new"));

    // The blank row inserted at 0 makes 1002 table rows. saveData returns only the 1001 data rows,
    // each with _rowIndex equal to its table row: saved row i carries i + 1.
    m_fx.eval(QStringLiteral("g.insertRowData(0, {});"));
    QCOMPARE(table->rowCount(), 1002);
    QCOMPARE(m_fx.eval(QStringLiteral("var s = g.saveData(); var bad = -1;"
                                      "for (var i = 0; i < s.length; ++i) if (s[i]._rowIndex != i + 1) bad = i;"
                                      "bad + ':' + s.length"))
                 .toString(),
        QStringLiteral("-1:1001"));
    // The message names the bad index 99999 and the upper bound 1002, the table's row count. The
    // call is repeated only to print the message on failure.
    QVERIFY2(error(QStringLiteral("g.deleteRow(99999)"))
                 .toString()
                 .contains(QString::fromUtf8("当前行号:99999,行号应大于-1且小于1002")),
        qPrintable(error(QStringLiteral("g.deleteRow(99999)")).toString()));
}

void TestDataGridEditing::appendsBeforeInitialisation()
{
    // Rows added before the grid is shown neither overwrite row 0 nor get lost.
    DataGrid *grid = shownGrid(QStringLiteral("var c = new TextColumn(); c.DataField = 'name'; g.addColumn(c);"
                                              "g.DataSource = [{name: 'a'}, {name: 'b'}];"
                                              "g.appendRowData({name: 'c'}); g.insertRowData(0, {name: 'z'});"));
    QVERIFY(grid);
    // The whole script runs before the grid is added to the form: a and b, then c appended, then z
    // inserted at 0, give z, a, b, c.
    QCOMPARE(QStringList({ cell(0, 0), cell(1, 0), cell(2, 0), cell(3, 0) }), QStringList({ "z", "a", "b", "c" }));
    QCOMPARE(m_fx.eval(QStringLiteral("g.DataSource.map(function(r) { return r.name; }).join()")).toString(),
        QStringLiteral("z,a,b,c"));
}

void TestDataGridEditing::defaultRowCountAndModifyOnly()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.DefaultRowCount = 3;"
                                              "var c = new TextColumn(); c.DataField = 'name'; g.addColumn(c);"
                                              "g.add_Change(this, function() { log.push('change'); });"));
    QVERIFY(grid);
    // DefaultRowCount 3 gives three blank table rows that carry no data.
    QCOMPARE(grid->tableWidget()->rowCount(), 3);
    for (const char *name : { "a", "b", "c", "d" })
        m_fx.eval(QStringLiteral("g.appendRowData({name: '%1'});").arg(QLatin1String(name)));
    // The first three appends fill the three blank rows and only the fourth adds a table row, so
    // there are 4 rows, not 7.
    QCOMPARE(grid->tableWidget()->rowCount(), 4);
    QCOMPARE(QStringList({ cell(0, 0), cell(1, 0), cell(2, 0), cell(3, 0) }), QStringList({ "a", "b", "c", "d" }));
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 4);
    // Change fires once for each append.
    QCOMPARE(m_fx.log().size(), 4);

    // An editable modify-only grid neither inserts nor deletes rows, but changes them.
    m_fx.eval(QStringLiteral("g.IsReadOnly = false; g.IsModifyOnly = true;"
                             "g.insertRowData(0, {name: 'x'}); g.deleteRow(1); g.appendRowData({name: 'e'});"
                             "g.modifyRowData(0, {name: 'A'});"));
    // Under IsModifyOnly the insert, delete and append do nothing: the row count stays 4 and only
    // modifyRowData's 'A' lands in row 0.
    QCOMPARE(grid->tableWidget()->rowCount(), 4);
    QCOMPARE(m_fx.eval(QStringLiteral("g.DataSource.map(function(r) { return r.name; }).join()")).toString(),
        QStringLiteral("A,b,c,d"));
}

void TestDataGridEditing::rowOperations()
{
    DataGrid *grid = shownGrid(
        QStringLiteral("g.IsReadOnly = false; g.ShowFooter = true;"
                       "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
                       "var n = new NumberColumn(); n.DataField = 'qty'; n.SummaryKind = 1;"
                       "g.addColumn(n);"
                       "var k = new CheckBoxColumn(); k.DataField = 'ok'; g.addColumn(k);"
                       "g.DataSource = [{name: 'a', qty: 1, ok: 1, id: 7}, {name: 'b', qty: 2, ok: 0, id: 8}];"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();

    // Modifying merges: fields not given keep their values and still show.
    m_fx.eval(QStringLiteral("g.modifyRowData(0, {qty: 5});"));
    QCOMPARE(
        m_fx.eval(QStringLiteral("[g.getRowData(0).name, g.getRowData(0).qty, g.getRowData(0).id].join()")).toString(),
        QStringLiteral("a,5,7"));
    // NumberColumn shows two decimals, so qty 5 appears as "5.00".
    QCOMPARE(QStringList({ cell(0, 0), cell(0, 1) }), QStringList({ "a", "5.00" }));
    // SummaryKind 1 makes SummaryValue the column sum: 5 + 2 = 7 after the merge.
    QCOMPARE(m_fx.eval(QStringLiteral("n.SummaryValue")).toNumber(), 7.0);

    // A row never leaves the list for looking empty: blank text, zero and an unticked box.
    table->setCurrentCell(1, 0);
    table->item(1, 0)->setText(QString());
    // Row 1 now has blank text, an empty qty and ok 0, and still keeps its row map, as its id 8
    // shows.
    table->model()->setData(table->model()->index(1, 1), QString());
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 2);
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(1).id")).toInt32(), 8);

    // A blank row becomes a data row with the first value typed into it.
    m_fx.eval(QStringLiteral("g.insertRowData(1, {});"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 2);
    // The inserted blank row has no row map, so RecordCount stays 2 and findRowData(1) is null.
    QVERIFY(m_fx.eval(QStringLiteral("g.findRowData(1)")).isNull());
    table->setCurrentCell(1, 0);
    table->item(1, 0)->setText(QStringLiteral("mid"));
    // DataSource follows table order: a, the row just typed into, then the emptied b row, whose
    // name is ''.
    QCOMPARE(m_fx.eval(QStringLiteral("g.DataSource.map(function(r) { return r.name; }).join()")).toString(),
        QStringLiteral("a,mid,"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(2).id")).toInt32(), 8);

    // Clearing a row keeps every later data row reachable by its table row.
    m_fx.eval(QStringLiteral("g.clearRowData(1);"));
    QVERIFY(m_fx.eval(QStringLiteral("g.findRowData(1)")).isNull());
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(2).id")).toInt32(), 8);
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 2);

    // The last data row of an editable grid takes its table rows with it; a read-only grid keeps one.
    m_fx.eval(QStringLiteral("g.deleteRow(0); g.deleteRow(1);"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 0);
    QCOMPARE(table->rowCount(), 0);
    m_fx.eval(QStringLiteral("g.IsReadOnly = true; g.appendRowData({name: 'x'}); g.deleteRow(0);"));
    QCOMPARE(table->rowCount(), 1);
    // One blank table row is left after the read-only delete, and the sum goes back to 0.
    QCOMPARE(QString::number(m_fx.eval(QStringLiteral("n.SummaryValue")).toNumber()), QStringLiteral("0"));

    // Each expected message carries the bad index and the allowed bound. The table has 1 row here,
    // so modifyRowData and clearRowData allow rows below 1 and insertRowData allows positions
    // below 2, one past the end. The grid has 3 columns, so column 3 is out of range.
    const struct
    {
        const char *call;
        const char *message;
    } errors[] = {
        { "g.modifyRowData(-1, {})", "当前行号:-1,行号应大于-1且小于1" },
        { "g.insertRowData(5, {})", "行号应大于-1且小于2" },
        { "g.clearRowData(1)", "当前行号:1,行号应大于-1且小于1" },
        { "g.setRowColumnTextColor(0, 3, 'red')", "当前列号:3,列号应大于-1且小于3" },
    };
    for (const auto &e : errors) {
        const QString result = error(QLatin1String(e.call)).toString();
        QVERIFY2(result.contains(QString::fromUtf8(e.message)), qPrintable(result));
    }
}

// The footer's sum after each kind of change to the rows, edits of single
// cells among them, against the sum of DataSource added up in row order:
// equal to the last bit, so fractions that do not add up exactly show an
// out-of-date or misplaced number.
void TestDataGridEditing::footerSumFollowsEveryRowChange()
{
    DataGrid *grid = shownGrid(
        QStringLiteral("g.IsReadOnly = false; g.ShowFooter = true; g.AllowSort = true;"
                       "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
                       "var n = new NumberColumn(); n.DataField = 'qty'; n.SummaryKind = 1; g.addColumn(n);"
                       "g.DataSource = [{name: 'a', qty: 0.1}, {name: 'b', qty: 0.2}, {name: 'c', qty: '0.7'},"
                       "  {name: 'd', qty: 'abc'}, {name: 'e'}];"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    // Makes a row current, then writes text into column 1 through the model, in place of a typed
    // edit.
    const auto type = [table](int row, const QString &text) {
        table->setCurrentCell(row, 0);
        table->model()->setData(table->model()->index(row, 1), text);
    };
    const auto run = [this](const char *script) { m_fx.eval(QString::fromLatin1(script)); };
    // The changes run in order on the same grid, each starting from the state the one before left.
    const struct
    {
        const char *change;
        std::function<void()> apply;
    } changes[] = {
        { "assigned", [] {} },
        { "cell typed", [&] { type(1, QStringLiteral("0.3")); } },
        { "cell typed as text", [&] { type(0, QStringLiteral("x")); } },
        { "row modified", [&] { run("g.modifyRowData(0, {qty: 1.1});"); } },
        { "row inserted", [&] { run("g.insertRowData(1, {name: 'f', qty: 2.2});"); } },
        { "cell below the inserted row typed", [&] { type(3, QStringLiteral("0.6")); } },
        { "row appended", [&] { run("g.appendRowData({name: 'g', qty: 0.3});"); } },
        { "row deleted", [&] { run("g.deleteRow(2);"); } },
        { "cell below the deleted row typed", [&] { type(2, QStringLiteral("0.9")); } },
        { "sorted", [&] { grid->sortGridRows(1, true); } },
        { "first sorted cell typed", [&] { type(0, QStringLiteral("0.8")); } },
        { "blank row inserted", [&] { run("g.insertRowData(0, {});"); } },
        { "blank row typed", [&] { type(0, QStringLiteral("3.3")); } },
        { "cell below the typed row typed", [&] { type(1, QStringLiteral("0.01")); } },
        { "row cleared", [&] { run("g.clearRowData(2);"); } },
        { "cell below the cleared row typed", [&] { type(3, QStringLiteral("0.07")); } },
        { "new field typed", [&] { run("g.modifyRowData(0, {extra: 1});"); } },
        { "saved", [&] { run("g.saveData();"); } },
        { "cell typed after saving", [&] { type(1, QStringLiteral("0.03")); } },
        { "reassigned", [&] { run("g.DataSource = [{qty: 0.7}, {qty: 0.1}, {qty: 0.2}];"); } },
        { "cell typed after reassigning", [&] { type(2, QStringLiteral("0.4")); } },
        { "cleared", [&] { run("g.clear();"); } },
    };
    for (const auto &change : changes) {
        change.apply();
        // The expected sum skips values Number() cannot read, such as 'abc' and a missing qty, and
        // counts the string '0.7' as 0.7. Compared with == and printed to 17 digits, so a sum
        // taken in another order or left stale shows.
        const QScriptValue expected = m_fx.eval(QStringLiteral(
            "var s = 0; g.DataSource.forEach(function(r) { var v = Number(r.qty); if (isFinite(v)) s += v; }); s"));
        const QScriptValue summed = m_fx.eval(QStringLiteral("n.SummaryValue"));
        QVERIFY2(summed.toNumber() == expected.toNumber(),
            qPrintable(QStringLiteral("%1: %2, expected %3")
                           .arg(QLatin1String(change.change))
                           .arg(summed.toNumber(), 0, 'g', 17)
                           .arg(expected.toNumber(), 0, 'g', 17)));
        // The footer text is read only after pending events have run.
        QCoreApplication::processEvents();
        // The footer shows the same sum to two decimals.
        QCOMPARE(table->footerText(2), QString::asprintf("%0.2f", expected.toNumber()));
    }
}

void TestDataGridEditing::saveDataNumbersTableRows()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.DefaultRowCount = 2;"
                                              "var c = new TextColumn(); c.DataField = 'name'; g.addColumn(c);"));
    QVERIFY(grid);
    // After the first append fills one of the two blank rows, the table is a, blank. The two
    // inserts at 0 give blank, blank, a, blank, and the last append fills the trailing blank, so a
    // sits in table row 2 and b in row 3.
    m_fx.eval(QStringLiteral("g.appendRowData({name: 'a'}); g.insertRowData(0, {}); g.insertRowData(0, {});"
                             "g.appendRowData({name: 'b'});"));
    // Table rows: blank, blank, a, b.
    QCOMPARE(
        m_fx.eval(QStringLiteral("g.saveData().map(function(r) { return r.name + r._rowIndex; }).join()")).toString(),
        QStringLiteral("a2,b3"));
}

// A save started by a key or a timer leaves the cell editor open: what it
// holds is written to the row before the rows are handed over, with the
// change Enter raises, and the editor keeps its text and cursor for the
// typing to go on. Escape afterwards gives the typing up: the cell and the
// row get the value from before the edit back, with its change; a grid with
// no editor open gives its rows as they are.
void TestDataGridEditing::saveDataTakesTheOpenEditor()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = false; g.EditMode = 2;"
                                              "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
                                              "var n = new TextColumn(); n.DataField = 'stock'; g.addColumn(n);"
                                              "g.DataSource = [{name: 'a', stock: 1}, {name: 'b', stock: 2}];"
                                              "n.add_Change(this, function(s, e) {"
                                              "  log.push('change:' + e.OldValue + '>' + e.Value); });"));
    QVERIFY(grid);
    const QString rows = QStringLiteral("g.saveData().map(function(r) { return r.name + ':' + r.stock; }).join()");
    QCOMPARE(m_fx.eval(rows).toString(), QStringLiteral("a:1,b:2"));

    // Opens row 1's stock cell, which holds 2.
    QLineEdit *editor = openEditor(1, 1);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("7"));
    // The guard turns null if the grid deletes the editor, which the check after the event loop
    // relies on.
    const QPointer<QLineEdit> open(editor);
    // Saving while the editor is open writes 7 into row b and raises the column's Change, 2 to 7.
    QCOMPARE(m_fx.eval(rows).toString(), QStringLiteral("a:1,b:7"));
    QCOMPARE(m_fx.log(), QStringList({ "change:2>7" }));
    QCoreApplication::processEvents();
    QVERIFY(open && grid->tableWidget()->isEditing());
    QCOMPARE(grid->tableWidget()->indexWidget(grid->tableWidget()->currentIndex()), editor);
    QCOMPARE(editor->text(), QStringLiteral("7"));
    // The cursor is still after the one typed digit.
    QCOMPARE(editor->cursorPosition(), 1);
    QCOMPARE(cell(1, 1), QStringLiteral("7"));

    QTest::keyClicks(editor, QStringLiteral("8"));
    // The second save reports 7 to 78: OldValue is what the previous save wrote, not the 2 from
    // before editing.
    QCOMPARE(m_fx.eval(rows).toString(), QStringLiteral("a:1,b:78"));
    QCOMPARE(editor->text(), QStringLiteral("78"));
    QCOMPARE(m_fx.log(), QStringList({ "change:2>7", "change:7>78" }));
    // Escape gives up only what was typed since the last save: what the
    // save took stays, as the application may have stored it.
    QTest::keyClicks(editor, QStringLiteral("9"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!grid->tableWidget()->isEditing());
    // Escape drops only the 9 typed after the last save; cell and row keep 78, and no Change is
    // raised.
    QCOMPARE(cell(1, 1), QStringLiteral("78"));
    QCOMPARE(m_fx.eval(rows).toString(), QStringLiteral("a:1,b:78"));
    QCOMPARE(m_fx.log(), QStringList({ "change:2>7", "change:7>78" }));
}

void TestDataGridEditing::editWithEnter()
{
    DataGrid *grid
        = shownGrid(QStringLiteral("g.IsReadOnly = false; g.ShowFooter = true; g.EditMode = 2;"
                                   "var n = new NumberColumn(); n.DataField = 'amount'; n.SummaryKind = 1;"
                                   "g.addColumn(n);"
                                   "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
                                   "g.DataSource = [{amount: 1, name: 'a'}, {amount: 2, name: 'b'}];"
                                   "g.add_CellEndEdit(this, function(s, e) {"
                                   "  log.push('end:' + e.Value + ':' + e.RowData.amount + ':' + e.RowIndex); });"
                                   "n.add_Change(this, function(s, e) {"
                                   "  log.push('change:' + e.OldValue + '>' + e.Value + ':' + e.RowIndex); });"));
    QVERIFY(grid);
    QLineEdit *editor = openEditor(0, 0);
    QVERIFY(editor);
    // The editor opens with the column's two-decimal text, not with the stored 1.
    QCOMPARE(editor->text(), QStringLiteral("1.00"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12.5"));
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();
    // CellEndEdit fires before the column's Change, and its RowData still holds the old amount 1.
    QCOMPARE(m_fx.log(), QStringList({ "end:12.5:1:0", "change:1>12.5:0" }));
    QCOMPARE(cell(0, 0), QStringLiteral("12.50"));
    // The cell shows the number in the column's format; the row holds the number.
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(0).amount + 1")).toNumber(), 13.5);
    // Enter commits and moves to the next column.
    QCOMPARE(grid->tableWidget()->currentColumn(), 1);
    // The footer sums 12.5 + 2 = 14.5. The sum is polled, since it may be updated after the events
    // already processed.
    QTRY_COMPARE(grid->tableWidget()->footerText(1), QStringLiteral("14.50"));

    // The decimal editor refuses a third decimal: shown as typed, Enter
    // takes nothing of it.
    editor = openEditor(1, 0);
    QVERIFY(editor);
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("3.456"));
    QCOMPARE(editor->text(), QStringLiteral("3.456"));
    // The editor still shows "3.456" but reports the text as not acceptable.
    QVERIFY(!editor->hasAcceptableInput());
}

// The date and date-time editors start on today for an empty cell; opened
// and left with Enter they must leave the row as it was, empty or filled,
// while a change made in them is written.
void TestDataGridEditing::dateEditorsWriteOnlyChanges()
{
    DataGrid *grid = shownGrid(QStringLiteral(
        "g.IsReadOnly = false; g.EditMode = 2;"
        "var d = new DateColumn(); d.DataField = 'd'; g.addColumn(d);"
        "var t = new DateTimeColumn(); t.DataField = 't'; g.addColumn(t);"
        "var n = new TextColumn(); n.DataField = 'n'; g.addColumn(n);"
        "g.DataSource = [{d: '', t: '', n: 'a'}, {d: '1990-05-01', t: '1990-05-01 08:30:00', n: 'b'}];"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    // JSON snapshot of every row, taken before any editor is opened.
    const QString before = m_fx.eval(QStringLiteral("JSON.stringify(g.saveData())")).toString();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            openEditor(row, column);
            auto *editor = qobject_cast<QDateTimeEdit *>(table->indexWidget(table->currentIndex()));
            QVERIFY2(editor, qPrintable(QStringLiteral("no editor in %1,%2").arg(row).arg(column)));
            // Enter with nothing changed, in each date and date-time cell of both rows.
            QTest::keyClick(editor, Qt::Key_Enter);
            QCoreApplication::processEvents();
        }
    }
    // No row changed, although the editors for the empty row 0 started on today.
    QCOMPARE(m_fx.eval(QStringLiteral("JSON.stringify(g.saveData())")).toString(), before);
    QCOMPARE(cell(0, 0), QString());
    // The empty cells stay empty in the table as well.
    QCOMPARE(cell(0, 1), QString());

    openEditor(1, 0);
    auto *editor = qobject_cast<QDateTimeEdit *>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    editor->setCurrentSection(QDateTimeEdit::DaySection);
    // PageUp on the day section steps ten days: 1990-05-01 becomes 1990-05-11.
    QTest::keyClick(editor, Qt::Key_PageUp);
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();
    QCOMPARE(cell(1, 0), QStringLiteral("1990-05-11"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(1).d")).toString(), QStringLiteral("1990-05-11"));

    openEditor(0, 1);
    editor = qobject_cast<QDateTimeEdit *>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    editor->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(editor, Qt::Key_PageUp);
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();
    // The empty date-time cell's editor starts at today, midnight, so PageUp on the hour section
    // gives today at 10:00:00.
    QCOMPARE(cell(0, 1), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:00:00"));
}

// The in-cell date editor takes a date typed as the control's date edit
// does: separators move on, and a text that is no date leaves the row alone.
void TestDataGridEditing::typedDateInTheDateEditor_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("dashes") << "1985-03-22"
                            << "1985-03-22";
    // Dots are accepted as separators, and single-digit month and day are padded.
    QTest::newRow("one-digit parts with dots") << "1985.3.2"
                                               << "1985-03-02";
    QTest::newRow("eight digits") << "19850322"
                                  << "1985-03-22";
    // 30 February is no date, so the row keeps the 1990-05-01 it started with.
    QTest::newRow("no thirtieth of February") << "1985-02-30"
                                              << "1990-05-01";
}

void TestDataGridEditing::typedDateInTheDateEditor()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // A locale whose short date is all digits, as a Chinese desktop's.
    const QLocale saved;
    // The default locale is switched only for this test; the scope guard restores it on every
    // return, a failed check included.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = false; g.EditMode = 2;"
                                              "var d = new DateColumn(); d.DataField = 'd'; g.addColumn(d);"
                                              "g.DataSource = [{d: '1990-05-01'}];"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    openEditor(0, 0);
    auto *editor = qobject_cast<QDateEdit *>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    // The editor must use a numeric month format, not a month name.
    QVERIFY2(!editor->displayFormat().contains(QLatin1String("MMM")), qPrintable(editor->displayFormat()));
    // Ctrl+A selects the whole date, so the typed text replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();
    // Compared as dates, so the stored format does not matter.
    QCOMPARE(
        m_fx.eval(QStringLiteral("g.getRowData(0).d")).toVariant().toDate(), QDate::fromString(stored, Qt::ISODate));
}

void TestDataGridEditing::cancelBeginAndEndEdit()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = false; g.EditMode = 2;"
                                              "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
                                              "var u = new TextColumn(); u.DataField = 'note'; g.addColumn(u);"
                                              "g.DataSource = [{name: 'a', note: 'x'}];"
                                              "g.add_CellBeginEdit(this, function(s, e) {"
                                              "  log.push('begin:' + e.RowIndex); e.Cancel = (e.Column === u); });"
                                              "g.add_CellEndEdit(this, function(s, e) { e.Cancel = true; });"));
    QVERIFY(grid);
    // Cell (0, 1) belongs to u: the refused begin still logs begin:0 once but opens no editor.
    QVERIFY2(!openEditor(0, 1), "a refused edit opens no editor");
    QCOMPARE(m_fx.log(), QStringList({ "begin:0" }));

    QPointer<QLineEdit> editor = openEditor(0, 0);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("typed"));
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();
    // The refused commit leaves both the cell and the row map on 'a'.
    QCOMPARE(cell(0, 0), QStringLiteral("a"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(0).name")).toString(), QStringLiteral("a"));
    // The refused typing stays in the editor, to be mended or given up.
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("typed"));
}

// A grid of members: an editable name and phone, a read-only grade.
const char *const kMembers = "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
                             "var p = new TextColumn(); p.DataField = 'phone'; g.addColumn(p);"
                             "var r = new TextColumn(); r.DataField = 'grade'; r.IsReadOnly = true; g.addColumn(r);"
                             "g.DataSource = [{name: 'Ann', phone: '1', grade: 'a'}, {name: 'Bob', phone: '2',"
                             " grade: 'b'}, {name: 'Cid', phone: '3', grade: 'c'}];";

void TestDataGridEditing::keysOpenACell_data()
{
    // A setup script, the column to start in, the key sent, the text the editor should show, and
    // the row current afterwards.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("editorText"); // empty: no editor opens
    QTest::addColumn<int>("toRow");

    const QString editable = QStringLiteral("g.IsReadOnly = false;");
    const int f2 = Qt::Key_F2;
    const int c = Qt::Key_C;
    const int seven = Qt::Key_7;
    QTest::newRow("F2, double-click mode") << editable + "g.EditMode = 2;" << 0 << f2 << "Ann" << 0;
    QTest::newRow("typed, double-click mode") << editable + "g.EditMode = 2;" << 1 << seven << "7" << 0;
    QTest::newRow("typed, click mode") << editable + "g.EditMode = 1;" << 0 << c << "c" << 0;
    QTest::newRow("typed, key mode") << editable + "g.EditMode = 3;" << 0 << c << "c" << 0;
    // A RowDoubleClick handler without an EditMode still lets F2 and typing open the cell.
    QTest::newRow("F2, row double-click handler")
        << editable + "g.add_RowDoubleClick(this, function() {});" << 0 << f2 << "Ann" << 0;
    QTest::newRow("typed, row double-click handler")
        << editable + "g.add_RowDoubleClick(this, function() {});" << 1 << seven << "7" << 0;
    // Column 2 is the read-only grade. Typing c moves to row 2, whose grade is 'c', and opens no
    // editor.
    QTest::newRow("read-only column searches") << editable + "g.EditMode = 2;" << 2 << c << "" << 2;
    // The CellBeginEdit handler refuses the edit: no editor, and the current row stays 0.
    QTest::newRow("refused begin neither opens nor searches")
        << editable + "g.EditMode = 2; g.add_CellBeginEdit(this, function(s, e) { e.Cancel = true; });" << 0 << c << ""
        << 0;
    QTest::newRow("read-only grid") << QStringLiteral("g.IsReadOnly = true;") << 0 << c << "" << 0;
}

// The keyboard opens an editable cell whatever EditMode gives the mouse:
// F2 with the cell's text, a typed character with that character. Typing
// in a read-only column still finds a row by its text.
void TestDataGridEditing::keysOpenACell()
{
    QFETCH(QString, setup);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(QString, editorText);
    QFETCH(int, toRow);

    DataGrid *grid = shownGrid(setup + QLatin1String(kMembers));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    table->setFocus();
    table->setCurrentCell(0, column);
    QTRY_VERIFY(table->hasFocus());
    // The cell starts with no editor open.
    QVERIFY(!table->indexWidget(table->currentIndex()));

    // F2 carries no text. Other keys carry their character in lower case: Key_C gives "C" from
    // QKeySequence, then "c".
    const QString text = key == Qt::Key_F2 ? QString() : QKeySequence(key).toString().toLower();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // The key event goes straight to the table, as it would arrive with the table focused.
    QCoreApplication::sendEvent(table, &press);
    QCoreApplication::processEvents();
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->currentIndex()));
    QCOMPARE(editor ? editor->text() : QString(), editorText);
    if (editor) {
        QCOMPARE(QApplication::focusWidget(), editor);
        // F2 keeps the text for changing; a typed character replaces it.
        QCOMPARE(editor->hasSelectedText(), key == Qt::Key_F2);
    }
    QCOMPARE(table->currentRow(), toRow);
    // The script-side SelectedRowIndex follows the current row, including after a read-only search
    // moved it.
    QCOMPARE(grid->get_SelectedRowIndex(), toRow);
}

// Typed into cell after cell with the keys alone, the values land in the
// row map, with the events in the order of a mouse-opened edit.
void TestDataGridEditing::typedCellsCommitWithEnterAndTab()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = false; g.EditMode = 2;") + QLatin1String(kMembers)
        + QStringLiteral("g.add_CellBeginEdit(this, function(s, e) { log.push('begin:' + e.Column.DataField); });"
                         "g.add_CellEndEdit(this, function(s, e) { log.push('end:' + e.Value); });"
                         "p.add_Change(this, function(s, e) { log.push('column:' + e.OldValue + '>' + e.Value); });"
                         "g.add_Change(this, function() { log.push('grid'); });"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    table->setFocus();
    table->setCurrentCell(1, 0);
    QTRY_VERIFY(table->hasFocus());

    // Name, Tab, phone, Enter: the current cell is then the grade. Each key
    // goes where the keyboard is, as a user's does.
    const auto type = [](const QString &text) {
        // The first character reaches the table and opens the editor; the rest reach that editor,
        // which by then has focus.
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    };
    type(QStringLiteral("Bea"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(table->currentColumn(), 1);
    // Tab commits the name and moves to column 1 without opening its editor, so "555" has to open
    // it again.
    QVERIFY(!table->indexWidget(table->currentIndex()));
    type(QStringLiteral("555"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTRY_COMPARE(table->currentColumn(), 2);
    // Enter leaves the phone editor closed, and focus returns to the table on the grade column.
    QCOMPARE(QApplication::focusWidget(), table);
    QCOMPARE(m_fx.eval(QStringLiteral("var d = g.getRowData(1); d.name + ',' + d.phone + ',' + d.grade")).toString(),
        QStringLiteral("Bea,555,b"));
    QCOMPARE(QStringList({ cell(1, 0), cell(1, 1) }), QStringList({ "Bea", "555" }));
    // Only the phone column has a Change handler, so name logs begin, end and the grid's change,
    // while phone adds column:2>555 between its end and the grid's change.
    QCOMPARE(
        m_fx.log(), QStringList({ "begin:name", "end:Bea", "grid", "begin:phone", "end:555", "column:2>555", "grid" }));
    QCOMPARE(grid->get_SelectedRowIndex(), 1);
}

void TestDataGridEditing::inputMethodTextOpensACell()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = false; g.EditMode = 2;") + QLatin1String(kMembers));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    table->setFocus();
    table->setCurrentCell(2, 0);
    QTRY_VERIFY(table->hasFocus());
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("王丽"));
    QCoreApplication::sendEvent(table, &composed);
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString::fromUtf8("王丽"));
    QTest::keyClick(editor, Qt::Key_Enter);
    // The committed input-method text opens the editor holding all of it, and Enter writes it to
    // row 2.
    QTRY_COMPARE(m_fx.eval(QStringLiteral("g.getRowData(2).name")).toString(), QString::fromUtf8("王丽"));
}

void TestDataGridEditing::enterNavigation_data()
{
    // Comma-separated columns to mark IsTabStop, the start cell, the key, the cell expected
    // afterwards, and the table's row count afterwards.
    QTest::addColumn<QString>("tabStops");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toColumn");
    QTest::addColumn<int>("rows");

    const int enter = Qt::Key_Enter;
    // Each grid has columns a, b and c and three data rows. Every row shows Enter passing over
    // columns marked IsTabStop.
    QTest::newRow("next column") << "" << 0 << 0 << enter << 0 << 1 << 3;
    QTest::newRow("skips a tab stop") << "b" << 0 << 0 << enter << 0 << 2 << 3;
    QTest::newRow("wraps to next row") << "" << 0 << 2 << enter << 1 << 0 << 3;
    QTest::newRow("wraps past tab stops") << "a" << 0 << 2 << enter << 1 << 1 << 3;
    // Moving into the last data row adds a blank row after it, so row 1's last cell leads to row 2
    // with 4 table rows.
    QTest::newRow("wrap into last row appends") << "" << 1 << 2 << enter << 2 << 0 << 4;
    QTest::newRow("last cell appends") << "" << 2 << 2 << enter << 3 << 0 << 4;
    // With c skipped, b is row 2's last stop, so Enter goes to a new row 3.
    QTest::newRow("last stop cell appends") << "c" << 2 << 1 << enter << 3 << 0 << 4;
    // Only b can be reached, so Enter stays on it and no row is added.
    QTest::newRow("only stop stays") << "a,c" << 0 << 1 << enter << 0 << 1 << 3;
    QTest::newRow("all stops stay") << "a,b,c" << 0 << 1 << enter << 0 << 1 << 3;
    // Tab moves as Enter does.
    QTest::newRow("tab as enter") << "b" << 0 << 0 << int(Qt::Key_Tab) << 0 << 2 << 3;
}

void TestDataGridEditing::enterNavigation()
{
    QFETCH(QString, tabStops);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(int, toRow);
    QFETCH(int, toColumn);
    QFETCH(int, rows);

    QString script = QStringLiteral("g.IsReadOnly = false;");
    for (const char *field : { "a", "b", "c" }) {
        script += QStringLiteral("var %1 = new TextColumn(); %1.DataField = '%1'; g.addColumn(%1);").arg(field);
        // A field listed in tabStops gets IsTabStop = true right after its column is added.
        if (tabStops.split(QLatin1Char(',')).contains(QLatin1String(field)))
            script += QStringLiteral("%1.IsTabStop = true;").arg(field);
    }
    DataGrid *grid = shownGrid(
        script + QStringLiteral("g.DataSource = [{a: 1, b: 2, c: 3}, {a: 4, b: 5, c: 6}, {a: 7, b: 8, c: 9}];"));
    QVERIFY(grid);
    QLineEdit *editor = openEditor(row, column);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key(key));
    QCoreApplication::processEvents();
    QCOMPARE(grid->tableWidget()->currentRow(), toRow);
    QCOMPARE(grid->tableWidget()->currentColumn(), toColumn);
    QCOMPARE(grid->tableWidget()->rowCount(), rows);
    // An appended row is blank: it carries no row map until something is typed into it.
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 3);
}

void TestDataGridEditing::upAndDown()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = false;"
                                              "var a = new TextColumn(); a.DataField = 'a'; g.addColumn(a);"
                                              "g.DataSource = [{a: 1}, {a: 2}];"));
    QVERIFY(grid);
    // Down from the last of two rows moves to a third, blank table row, which adds no record.
    QTest::keyClick(openEditor(1, 0), Qt::Key_Down);
    QCoreApplication::processEvents();
    QCOMPARE(grid->tableWidget()->currentRow(), 2);
    QCOMPARE(grid->tableWidget()->rowCount(), 3);
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 2);
    // Up from row 0 stays on row 0.
    QTest::keyClick(openEditor(0, 0), Qt::Key_Up);
    QCoreApplication::processEvents();
    QCOMPARE(grid->tableWidget()->currentRow(), 0);
}

void TestDataGridEditing::checkBoxColumn()
{
    DataGrid *grid
        = shownGrid(QStringLiteral("g.IsReadOnly = false;"
                                   "var k = new CheckBoxColumn(); k.DataField = 'ok'; k.Width = 80;"
                                   "g.addColumn(k);"
                                   "k.add_Change(this, function(s, e) { log.push(e.OldValue + '>' + e.Value); });"
                                   "g.DataSource = [{ok: 0}, {ok: 1}];"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    auto clickAt = [&](int row, bool onBox) {
        const QRect rect = table->visualItemRect(table->item(row, 0));
        QStyleOptionViewItem option;
        option.rect = rect;
        option.widget = table;
        // On-box clicks aim at the centre of the delegate's check rectangle; other clicks land 3
        // pixels inside the cell's top-left corner, away from the box.
        const QPoint at = onBox ? CheckBoxColumnDelegate::checkRect(option).center() : rect.topLeft() + QPoint(3, 3);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    auto values = [&] { return m_fx.eval(QStringLiteral("g.DataSource[0].ok + ',' + g.DataSource[1].ok")).toString(); };

    clickAt(0, true);
    QCOMPARE(values(), QStringLiteral("1,1"));
    clickAt(1, true);
    QCOMPARE(values(), QStringLiteral("1,0"));
    // Each toggle raises Change with the old and new value.
    QCOMPARE(m_fx.log(), QStringList({ "0>1", "1>0" }));
    clickAt(0, false);
    QTest::keyClick(table, Qt::Key_Space);
    // Neither the click beside the box nor Space changes the value.
    QCOMPARE(values(), QStringLiteral("1,0"));

    m_fx.eval(QStringLiteral("g.IsReadOnly = true;"));
    clickAt(0, true);
    QCOMPARE(values(), QStringLiteral("1,0"));
    // In a read-only grid a click on the box changes neither the row nor the shown state.
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
}

void TestDataGridEditing::rowClicks()
{
    DataGrid *grid
        = shownGrid(QStringLiteral("var a = new TextColumn(); a.DataField = 'a'; g.addColumn(a);"
                                   "g.DataSource = [{a: 1}, {a: 2}, {a: 3}];"
                                   "g.add_RowClick(this, function() { log.push('click:' + g.SelectedRowIndex); });"
                                   "g.add_RowDoubleClick(this, function() { log.push('double'); });"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    auto centre = [&](int row) { return table->visualItemRect(table->item(row, 0)).center(); };

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre(1));
    // A click that makes row 1 current is logged at once.
    QCOMPARE(m_fx.log(), QStringList({ "click:1" }));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre(1));
    // A click on the row already current is not logged at once.
    QCOMPARE(m_fx.log().size(), 1);
    // It is logged within two seconds, from a timer.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.log(), QStringList({ "click:1", "click:1" }), 2000);

    // A double click stops the click still waiting on the timer.
    m_fx.clearLog();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre(1));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre(1));
    QTest::qWait(450);
    // The double click cancels the click still waiting on its timer, so within 450 ms only the
    // double click is logged.
    QCOMPARE(m_fx.log(), QStringList({ "double" }));
}

void TestDataGridEditing::rowSelection()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.RowSelectionMode = 1;"
                                              "var a = new TextColumn(); a.DataField = 'a'; g.addColumn(a);"
                                              "g.DataSource = [{a: 1}, {a: 2}, {a: 3}, {a: 4}];"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    // Rows 1 and 2 are selected through the selection model, as a drag with the mouse would, with
    // no script call.
    table->selectionModel()->select(QItemSelection(table->model()->index(1, 0), table->model()->index(2, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(
        m_fx.eval(QStringLiteral("[0, 1, 2, 3].map(function(r) { return g.getRowSelected(r); }).join()")).toString(),
        QStringLiteral("false,true,true,false"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.SelectedItems.map(function(r) { return r.a; }).join()")).toString(),
        QStringLiteral("2,3"));
    // Deselecting row 2 leaves row 1 selected.
    m_fx.eval(QStringLiteral("g.setRowSelected(2, false);"));
    QVERIFY(!m_fx.eval(QStringLiteral("g.getRowSelected(2)")).toBool());
    QVERIFY(m_fx.eval(QStringLiteral("g.getRowSelected(1)")).toBool());
    // Selecting row 3 from script makes it the only selected row, so row 1 loses its selection,
    // and makes it SelectedRowIndex.
    m_fx.eval(QStringLiteral("g.setRowSelected(3, true);"));
    QCOMPARE(
        m_fx.eval(QStringLiteral("g.SelectedRowIndex + ':' + g.SelectedRowData.a")).toString(), QStringLiteral("3:4"));
    QCOMPARE(
        m_fx.eval(QStringLiteral("[0, 1, 2, 3].map(function(r) { return g.getRowSelected(r); }).join()")).toString(),
        QStringLiteral("false,false,false,true"));
    m_fx.eval(QStringLiteral("g.SelectedRowIndex = 99;"));
    // An index of 99 with four rows gives SelectedRowIndex 0, neither 99 nor the previous 3.
    QCOMPARE(grid->get_SelectedRowIndex(), 0);
}

void TestDataGridEditing::selectedRowFollowsItsRecord_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("record"); // the name SelectedRowData gives afterwards

    // Every grid starts with c selected at row 2 of a, b, c, d. Inserting at or above it moves c
    // to row 3.
    QTest::newRow("insert above") << "g.insertRowData(0, {name: 'n'});" << 3 << "c";
    QTest::newRow("insert blank above") << "g.insertRowData(1, {});" << 3 << "c";
    QTest::newRow("insert at it") << "g.insertRowData(2, {name: 'n'});" << 3 << "c";
    // Inserting below or appending leaves c on row 2.
    QTest::newRow("insert below") << "g.insertRowData(3, {name: 'n'});" << 2 << "c";
    QTest::newRow("append") << "g.appendRowData({name: 'n'});" << 2 << "c";
    // Deleting a row above moves c up to row 1.
    QTest::newRow("delete above") << "g.deleteRow(0);" << 1 << "c";
    QTest::newRow("delete below") << "g.deleteRow(3);" << 2 << "c";
    // With the selected row deleted, d moves into row 2 and becomes the selected record.
    QTest::newRow("delete it: the next takes its place") << "g.deleteSelectedRow();" << 2 << "d";
    QTest::newRow("clear above") << "g.clearRowData(1);" << 2 << "c";
    // A cleared row stays selected at row 2 but has no data, so SelectedRowData is empty.
    QTest::newRow("clear it") << "g.clearSelectedRowData();" << 2 << "";
}

void TestDataGridEditing::selectedRowFollowsItsRecord()
{
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QString, record);

    // The same operation runs on a read-only grid and on an editable one, each in a new form.
    for (const char *readOnly : { "true", "false" }) {
        DataGrid *grid = shownGrid(QStringLiteral("g.IsReadOnly = %1;"
                                                  "var a = new TextColumn(); a.DataField = 'name'; g.addColumn(a);"
                                                  "g.DataSource = [{name: 'a'}, {name: 'b'}, {name: 'c'}, {name: 'd'}];"
                                                  "g.SelectedRowIndex = 2;"
                                                  "g.add_SelectionChanged(this, function() { log.push('changed'); });")
                                       .arg(QLatin1String(readOnly)));
        QVERIFY(grid);
        QCOMPARE(grid->tableWidget()->currentRow(), 2);
        // Only the events of the operation below count.
        m_fx.clearLog();
        m_fx.eval(operation);
        QCOMPARE(m_fx.eval(QStringLiteral("g.SelectedRowIndex")).toInt32(), index);
        QCOMPARE(m_fx.eval(QStringLiteral("var d = g.SelectedRowData; d ? d.name : ''")).toString(), record);
        QCOMPARE(grid->tableWidget()->currentRow(), index);
        // The same record stays selected: nothing to announce.
        QCOMPARE(m_fx.log(), QStringList());
        // The form of this pass is deleted before the next pass builds its own.
        delete m_form;
    }
}

void TestDataGridEditing::rowDragAndDrop()
{
    DataGrid *grid = shownGrid(QStringLiteral("g.RowSelectionMode = 1; g.IsDragEnabled = true; g.IsAcceptDrops = true;"
                                              "g.DisplayRols = 'name';"
                                              "var a = new TextColumn(); a.DataField = 'name'; g.addColumn(a);"
                                              "g.DataSource = [{name: '苹果'}, {name: '梨'}, {name: '桃'}];"
                                              "g.add_DropEventHappend(this, function(s, e) { "
                                              "  log.push(e.RowIndex + ':' + e.RowData.length + ':' + e.RowData[1].name"
                                              "    + ':' + e.Column); });"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    m_fx.eval(QStringLiteral("g.setRowSelected(0, true);"));
    // With one row selected, the drag text is that row's DisplayRols field.
    QScopedPointer<QMimeData> one(table->rowDragData());
    QCOMPARE(one->text(), QString::fromUtf8("苹果"));
    table->selectionModel()->select(
        table->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QScopedPointer<QMimeData> two(table->rowDragData());
    // With a second row selected, the text is the first row's name followed by " ......".
    QCOMPARE(two->text(), QString::fromUtf8("苹果 ......"));

    // The data property carries one entry for each selected row.
    QCOMPARE(two->property("data").toList().size(), 2);
}

void TestDataGridEditing::linkColumn()
{
    DataGrid *grid
        = shownGrid(QStringLiteral("var l = new LinkColumn(); l.DataField = 'links'; l.Width = 200;"
                                   "g.addColumn(l);"
                                   "l.add_Click(this, function(s, e) { var t = e.Button.Tag;"
                                   "  log.push(e.RowIndex + ':' + e.ColumnIndex + ':' + t.index + ':' + t.key"
                                   "    + ':' + t.value); });"
                                   "g.DataSource = [{links: 'plain'},"
                                   "  {links: [{text: 'one', value: 'k1'}, {text: 'two', value: 'k2'}]},"
                                   "  {links: []}, {}];"));
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    auto linksIn = [&](int row) {
        QWidget *cell = table->cellWidget(row, 0);
        // Counts link labels: those inside the cell widget, plus one when the cell widget is
        // itself a label, or -1 when the cell has no widget.
        return cell ? cell->findChildren<QLabel *>().size() + (qobject_cast<QLabel *>(cell) ? 1 : 0) : -1;
    };
    QCOMPARE(linksIn(0), 1);
    QCOMPARE(linksIn(1), 2);
    QCOMPARE(linksIn(2), 0);
    // A plain string gives one label and a list one per entry; an empty list gives a widget with
    // no labels, and a row without the field gives no widget.
    QCOMPARE(linksIn(3), -1);
    auto *plain = ControlUserData::controlOf(table->cellWidget(0, 0));
    QVERIFY(plain);
    // The plain string's label carries index 0, an empty key, and the string as its value.
    QCOMPARE(plain->get_Tag().toMap(),
        QVariantMap({ { "index", 0 }, { "key", QString() }, { "value", QStringLiteral("plain") } }));

    const QList<QLabel *> labels = table->cellWidget(1, 0)->findChildren<QLabel *>();
    QTest::mouseClick(labels.at(1), Qt::LeftButton);
    // A click on the second label of row 1 logs row 1, column 0 and index 1. The Tag's key is the
    // entry's value 'k2' and its value is the entry's text 'two'.
    QTRY_COMPARE(m_fx.log(), QStringList({ "1:0:1:k2:two" }));
    // Clicking a link makes its row current.
    QCOMPARE(table->currentRow(), 1);
}

void TestDataGridEditing::rowOperationColumn()
{
    DataGrid *grid = shownGrid(QStringLiteral("var a = new TextColumn(); a.DataField = 'a'; g.addColumn(a);"
                                              "var o = new RowOperationColumn(); o.ButtonOpacity = 2;"
                                              "o.ButtonIcons = ['edit.png', 'delete.png', 'more.png'];"
                                              "o.ButtonHints = ['编辑', '删除'];"
                                              "g.addColumn(o);"
                                              "o.add_ButtonClick(this, function(s, e) {"
                                              "  log.push(e.RowIndex + ':' + e.ButtonIndex + ':' + e.RowData.a"
                                              "    + ':' + (e.Column === o) + ':' + e.Button.Hint); });"
                                              "var rows = []; for (var i = 0; i < 8; ++i) rows.push({a: 'r' + i});"
                                              "g.DataSource = rows;"),
        400);
    QVERIFY(grid);
    // ButtonOpacity 2 reads back as 1.
    QCOMPARE(m_fx.eval(QStringLiteral("o.ButtonOpacity")).toNumber(), 1.0);
    QWidget *bar = grid->tableWidget()->cellWidget(5, 1);
    QVERIFY(bar);
    QCOMPARE(bar->objectName(), QStringLiteral("RowOperationColumnToolBar"));
    const QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
    // One button for each of the three icons, although only two hints are given.
    QCOMPARE(buttons.size(), 3);
    buttons.at(2)->click();
    buttons.at(0)->click();
    // The third button has no hint, so its entry ends with an empty Hint; the events come in click
    // order, button 2 then button 0.
    QCOMPARE(m_fx.log(), QStringList({ "5:2:r5:true:", QString::fromUtf8("5:0:r5:true:编辑") }));
    // The operation column shows no text in its cell.
    QVERIFY(!grid->tableWidget()->item(5, 1) || grid->tableWidget()->item(5, 1)->text().isEmpty());
}

// A row deleted from its ✕ at the far right of a wide grid: the grid stays
// scrolled where it was, on the column that was current, instead of going
// back to the first column.
void TestDataGridEditing::deletingARowKeepsTheColumnsInView()
{
    // Eight 120-pixel columns plus the 70-pixel operation column make 1030 pixels in a 500-wide
    // form, so the table scrolls sideways; the operation column is column 8.
    DataGrid *grid = shownGrid(QStringLiteral("for (var c = 0; c < 8; ++c) {"
                                              "  var col = new TextColumn(); col.DataField = 'f' + c; col.Width = 120;"
                                              "  g.addColumn(col); }"
                                              "var o = new RowOperationColumn(); o.Width = 70;"
                                              "o.ButtonIcons = ['edit.png', 'delete.png']; g.addColumn(o);"
                                              "o.add_ButtonClick(this, function(s, e) {"
                                              "  g.deleteRow(e.RowIndex); g.SelectedRowIndex = e.RowIndex; });"
                                              "var rows = []; for (var i = 0; i < 12; ++i) rows.push({f0: 'r' + i});"
                                              "g.DataSource = rows;"),
        300);
    QVERIFY(grid);
    QDataGrid *table = grid->tableWidget();
    QScrollBar *across = table->horizontalScrollBar();
    QVERIFY(across->maximum() > 0);
    // The user worked on row 4's first column, then went right to the ✕ of row 4.
    table->setCurrentCell(4, 0);
    across->setValue(across->maximum());
    QCoreApplication::processEvents();
    const int scrolled = across->value();
    QVERIFY(scrolled > 0);
    QWidget *bar = table->cellWidget(4, 8);
    QVERIFY(bar);
    bar->findChildren<QPushButton *>().at(1)->click();
    QCoreApplication::processEvents();
    // Row 4 now shows r5, the row below the deleted r4.
    QCOMPARE(cell(4, 0), QStringLiteral("r5"));
    QCOMPARE(across->value(), scrolled);
    // The rows that moved up into view are filled, though nothing scrolled.
    int lastInView = table->rowAt(table->viewport()->height() - 5);
    if (lastInView < 0)
        lastInView = table->rowCount() - 1;
    QVERIFY(lastInView > 4);
    for (int row = 0; row <= lastInView; ++row)
        QCOMPARE(cell(row, 0), QStringLiteral("r%1").arg(row < 4 ? row : row + 1));
    QCOMPARE(table->currentRow(), 4);
    QCOMPARE(m_fx.eval(QStringLiteral("g.SelectedRowIndex")).toInt32(), 4);

    // The last row deleted: the row above it becomes the grid's row, not a
    // place past the end, and the view stays where it was.
    table->setCurrentCell(10, 0);
    across->setValue(across->maximum());
    QCoreApplication::processEvents();
    // After the first delete 11 rows remain, 0 to 10, and row 10 holds r11.
    m_fx.eval(QStringLiteral("g.SelectedRowIndex = 10; g.deleteRow(10);"));
    QCoreApplication::processEvents();
    QCOMPARE(across->value(), across->maximum());
    QCOMPARE(m_fx.eval(QStringLiteral("g.SelectedRowIndex")).toInt32(), 9);
    // Row 9, the row above the deleted one, becomes selected; it holds r10 because r4 was deleted
    // earlier.
    QCOMPARE(m_fx.eval(QStringLiteral("g.SelectedRowData.f0")).toString(), QStringLiteral("r10"));
}

QTEST_MAIN(TestDataGridEditing)
#include "tst_datagridediting.moc"
