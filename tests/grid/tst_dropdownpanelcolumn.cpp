/*
 * Drives a data grid's DropDownPanelColumn through a script engine and real key events in an
 * active window. The script in kSource defines the supplier panel source: its grid's row double
 * click calls the edit's doSelect. showGrid builds a grid with the look-up column between a code
 * and a note column and gives it a named source; openEditor opens the look-up cell, editOf reaches
 * the inner DropDownPanelEdit, and rowField reads row data back through script. The script is
 * evaluated once for all tests, so a test that changes the suppliers array restores it; cleanup
 * removes each test's form.
 */
#include "containers/dropdownpaneledit.h"
#include "containers/qdropdownpaneledit.h"
#include "controls/qbuttonedit.h"
#include "grid/datagrid.h"
#include "grid/dropdownpanelcolumn.h"
#include "grid/qdatagrid.h"
#include "messageboxanswerer.h"
#include "shownform.h"
#include "ui/pagemanager.h"
#include "ui/qdropdownpanel.h"
#include "ui/uiutils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTableWidgetItem>
#include <QTest>

namespace {

// A supplier look-up whose panel is a real data grid: a double click on its
// row (which Enter in the edit makes) writes the pick back into the edit.
const char kSource[] = R"(
var suppliers = [{id: 7, name: 'apple'}, {id: 8, name: 'avocado'}, {id: 9, name: 'banana'}];
var source = {
    set_OwningColumn: function (c) { log.push('column'); this.column = c; },
    set_OwningEdit: function (e) { this.edit = e; },
    createPanel: function () {
        var panel = new VPanel();
        var grid = new DataGrid();
        var name = new TextColumn(); name.DataField = 'name'; grid.addColumn(name);
        grid.add_RowDoubleClick(this, function () {
            var r = grid.SelectedRowData;
            log.push('pick:' + r.name);
            this.edit.doSelect(r.id, r.name);
        });
        this.grid = grid;
        panel.addControl(grid);
        return panel;
    },
    initialize: function () { this.grid.DataSource = suppliers; },
    search: function (t) {
        this.grid.DataSource = suppliers.filter(function (s) { return s.name.indexOf(t) == 0; });
    }
};
)";

// Counts the Enter presses that reach the cell editor itself.
class EnterCounter : public QObject
{
public:
    // Raised once per Enter or Return key press that reaches the watched object; the test reads it
    // after sending its keys.
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            // The cast to QKeyEvent is valid only because the event type was checked as KeyPress
            // just above.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Enter || key == Qt::Key_Return)
                ++count;
        }
        // Returning false lets every event, Enter included, go on to the editor, so the filter
        // only counts and never changes what the editor does.
        return false;
    }
};

} // namespace

// The look-up column of the data grid, driven with keys in an active window.
class TestDropDownPanelColumn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unassignedPanelSourceReadsNull();
    void panelSourceAndEditorFilling();
    void enterPicksAndWritesKeyAndText();
    void tabGivesOneEnter();
    void cachedPanelIsReported();
    // Each row gives a start cell, a script run before closing, and the cell the grid should then
    // be on.
    void closePanelMovesOn_data();
    void closePanelMovesOn();
    void cellPanelKeepsBelowTheCell_data();
    void cellPanelKeepsBelowTheCell();

private:
    // The argument is pasted as script text into col.PanelSource, so any global script object can
    // be named; the default names the supplier source from kSource.
    bool showGrid(const QString &source = QStringLiteral("source"));
    QDropDownPanelEdit *openEditor(int row);
    DropDownPanelEdit *editOf(QDropDownPanelEdit *editor) const;
    QString rowField(int row, const char *field);

    // Holds the engine and the script's log; it lives across all tests, so globals such as
    // suppliers persist between them.
    ScriptFixture m_fx;
    // QPointer members read null once the form or grid is deleted, so cleanup and later checks
    // never touch a deleted object.
    QPointer<Form> m_form;
    QPointer<DataGrid> m_grid;
};

void TestDropDownPanelColumn::initTestCase()
{
    ScriptClasses::registerClasses(&m_fx.engine);
    // Runs the shared script once, after the classes it uses are registered with the engine.
    m_fx.eval(QString::fromUtf8(kSource));
}

void TestDropDownPanelColumn::init()
{
    // Empties the script log so each test sees only the entries its own actions produce.
    m_fx.clearLog();
}

void TestDropDownPanelColumn::cleanup()
{
    // m_form may already be null; deleting a null pointer does nothing.
    delete m_form;
    // Runs deletions posted during the test now, so editors and panels scheduled with deleteLater
    // are gone before the next test builds its form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestDropDownPanelColumn::showGrid(const QString &source)
{
    m_form = m_fx.newForm();
    // Columns are code at index 1 minus one, the look-up at index 1 and note at index 2;
    // openEditor and the column checks below depend on this order.
    m_fx.eval(QStringLiteral("form.Width = 500; form.Height = 300;"
                             "var g = new DataGrid(); g.Height = 200; g.IsReadOnly = false;"
                             "var code = new TextColumn(); code.DataField = 'code'; g.addColumn(code);"
                             "var col = new DropDownPanelColumn(); col.DataField = 'sid'; col.DisplayField = 'sname';"
                             "g.addColumn(col); col.PanelSource = %1;"
                             "var note = new TextColumn(); note.DataField = 'note'; g.addColumn(note);"
                             "g.DataSource = [{code: 'a', sid: 1, sname: 'first', note: 'x'},"
                             "                {code: 'b', sid: 2, sname: 'second', note: 'y'}];"
                             "form.addControl(g);")
                  .arg(source));
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    // A failure returns false so QVERIFY(showGrid()) stops the test instead of sending keys to a
    // window that is not active.
    if (!m_grid || !ScriptFixture::showActive(m_form))
        return false;
    // Handles pending show and layout events before the tests send input.
    QCoreApplication::processEvents();
    return true;
}

QDropDownPanelEdit *TestDropDownPanelColumn::openEditor(int row)
{
    QDataGrid *table = m_grid->tableWidget();
    table->setFocus();
    // Column 1 is the look-up column built in showGrid.
    table->setCurrentCell(row, 1);
    // If the cell already has an editor widget, making it current is enough; otherwise editItem
    // opens one.
    if (!table->indexWidget(table->currentIndex()))
        table->editItem(table->item(row, 1));
    // Null when the current editor is not a QDropDownPanelEdit, which the callers check with
    // QVERIFY.
    return qobject_cast<QDropDownPanelEdit *>(m_grid->currentEditor());
}

DropDownPanelEdit *TestDropDownPanelColumn::editOf(QDropDownPanelEdit *editor) const
{
    // Searches only the editor's direct children; a null editor gives null without searching.
    return editor ? editor->findChild<DropDownPanelEdit *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString TestDropDownPanelColumn::rowField(int row, const char *field)
{
    // The field is read through the script's String(), so a key of 8 comes back as "8".
    return m_fx.eval(QStringLiteral("String(g.getRowData(%1).%2)").arg(row).arg(QLatin1String(field))).toString();
}

void TestDropDownPanelColumn::unassignedPanelSourceReadsNull()
{
    const QString seen = m_fx.eval(QStringLiteral("var c = new DropDownPanelColumn(); var v = c.PanelSource;"
                                                  "var seen = [v === null, typeof v, v ? 'set' : 'unset'];"
                                                  "c.PanelSource = source; seen.push(c.PanelSource === source);"
                                                  "seen.join('|');"))
                             .toString();
    // An unset column reads null, whose typeof is "object" and which is falsy; after assignment
    // the same object reads back.
    QCOMPARE(seen, QStringLiteral("true|object|unset|true"));
}

void TestDropDownPanelColumn::panelSourceAndEditorFilling()
{
    QVERIFY(showGrid());
    // Exactly one entry: assigning PanelSource called set_OwningColumn once; set_OwningEdit writes
    // nothing to the log.
    QCOMPARE(m_fx.log(), QStringList(QStringLiteral("column")));
    QVERIFY(m_fx.eval(QStringLiteral("source.column === col")).toBool());

    // The editor shows the row's text and holds its key.
    QDropDownPanelEdit *editor = openEditor(1);
    QVERIFY(editor);
    DropDownPanelEdit *edit = editOf(editor);
    QVERIFY(edit);
    QVERIFY(edit->isCellEditor());
    QCOMPARE(editor->text(), QStringLiteral("second"));
    // The key 2 and the text "second" come from row 1's sid and sname.
    QCOMPARE(edit->get_Value().toInt(), 2);

    // Leaving the cell commits the text; the grid's current editor goes.
    QPointer<QDropDownPanelEdit> watched = editor;
    // Moving focus back to the table ends the edit; the editor is deleted later, so QTRY waits for
    // the pointer to clear.
    m_grid->tableWidget()->setFocus();
    QTRY_VERIFY(!watched);
    QVERIFY(!m_grid->currentEditor());
    QCOMPARE(rowField(1, "sname"), QStringLiteral("second"));
    QCOMPARE(rowField(1, "sid"), QStringLiteral("2"));
}

void TestDropDownPanelColumn::enterPicksAndWritesKeyAndText()
{
    QVERIFY(showGrid());
    m_fx.eval(QStringLiteral("col.add_Change(null, function (s, e) { log.push('change:' + e.RowData.sid + ':' + "
                             "e.OldValue + '>' + e.Value); });"));
    m_fx.clearLog();
    QDropDownPanelEdit *editor = openEditor(0);
    QVERIFY(editor);
    QPointer<DropDownPanelEdit> edit = editOf(editor);
    QLineEdit *line = editor->lineEdit();
    // Keys are sent only once focus has reached the line edit, as it would for a user.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(line));
    line->selectAll();
    // The source's search keeps names starting with the typed text, so "av" leaves avocado as the
    // only row.
    QTest::keyClicks(line, QStringLiteral("av"));
    QVERIFY(editor->hasPanel());
    QVERIFY(edit->resultGrid());

    // Clicking into the open panel keeps the editor open.
    auto *result = qobject_cast<QTableWidget *>(edit->resultGrid()->widget());
    QVERIFY(result);
    result->setFocus();
    QVERIFY(editor->hasPanel());
    QCOMPARE(m_grid->currentEditor(), static_cast<QWidget *>(editor));
    line->setFocus();

    // Enter picks through the result grid's double click and the grid moves on.
    QTest::keyClick(line, Qt::Key_Return);
    // The panel's pick is logged before the column's Change. By then the row's sid is already 8,
    // and the value went from first to avocado.
    QCOMPARE(m_fx.log(), QStringList({ QStringLiteral("pick:avocado"), QStringLiteral("change:8:first>avocado") }));
    QCOMPARE(rowField(0, "sid"), QStringLiteral("8"));
    QCOMPARE(rowField(0, "sname"), QStringLiteral("avocado"));
    QCOMPARE(rowField(0, "code"), QStringLiteral("a"));
    QCOMPARE(rowField(0, "note"), QStringLiteral("x"));
    QCOMPARE(rowField(1, "sid"), QStringLiteral("2"));
    QCOMPARE(m_grid->tableWidget()->item(0, 1)->text(), QStringLiteral("avocado"));
    // After the pick the grid moved on from the look-up column to note at column 2.
    QCOMPARE(m_grid->tableWidget()->currentColumn(), 2);
    // Still two records: the pick wrote into row 0 and added no row.
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 2);

    // A new key under the same name is written too.
    m_fx.eval(QStringLiteral("suppliers.push({id: 10, name: 'avocado'});"));
    editor = openEditor(0);
    QVERIFY(editor);
    edit = editOf(editor);
    edit->set_Value(10);
    m_grid->tableWidget()->setFocus();
    QTRY_COMPARE(rowField(0, "sid"), QStringLiteral("10"));
    QCOMPARE(rowField(0, "sname"), QStringLiteral("avocado"));
    // Restores the shared suppliers array for the tests that follow.
    m_fx.eval(QStringLiteral("suppliers.pop();"));
}

void TestDropDownPanelColumn::tabGivesOneEnter()
{
    QVERIFY(showGrid());
    QDropDownPanelEdit *editor = openEditor(1);
    QVERIFY(editor);
    EnterCounter counter;
    // The filter sits on the QDropDownPanelEdit, not its line edit, so it counts the Enter presses
    // that reach the editor itself.
    editor->installEventFilter(&counter);
    QLineEdit *line = editor->lineEdit();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(line));
    line->selectAll();
    // No supplier starts so: the panel closes and the typed text stands alone.
    QTest::keyClicks(line, QStringLiteral("zz"));
    QVERIFY(!editor->hasPanel());
    QTest::keyClick(line, Qt::Key_Tab);
    // One Tab produced exactly one Enter at the editor, then moved to column 2 of the same row.
    QCOMPARE(counter.count, 1);
    QCOMPARE(m_grid->tableWidget()->currentRow(), 1);
    QCOMPARE(m_grid->tableWidget()->currentColumn(), 2);
    QCOMPARE(rowField(1, "sname"), QStringLiteral("zz"));
    // The typed text names no supplier: the old key does not stay with it.
    QCOMPARE(rowField(1, "sid"), QString());
}

void TestDropDownPanelColumn::cachedPanelIsReported()
{
    // This source returns the same panel on every call and has no owning-column or owning-edit
    // setters.
    m_fx.eval(
        QStringLiteral("var cached = {"
                       "  createPanel: function () {"
                       "    if (!this.panel) { this.panel = new VPanel(); this.panel.addControl(new DataGrid()); }"
                       "    return this.panel; } };"));
    QVERIFY(showGrid(QStringLiteral("cached")));
    QDropDownPanelEdit *editor = openEditor(0);
    QVERIFY(editor);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor->lineEdit()));
    editor->lineEdit()->clear();
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    QVERIFY(editor->hasPanel());
    QVERIFY(editOf(editor)->panelContent());

    // The panel went with the first editor; the next cell edit gets the dead one back.
    QPointer<QDropDownPanelEdit> first = editor;
    editor->deletePanel();
    m_grid->tableWidget()->setFocus();
    QTRY_VERIFY(!first);
    QVERIFY(m_fx.eval(QStringLiteral("cached.panel")).toQObject() == nullptr);

    // Presses 确定 on the message box the next createPanel failure shows, so the test does not block
    // on it.
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    editor = openEditor(1);
    QVERIFY(editor);
    editor->lineEdit()->clear();
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    QCOMPARE(answerer.messages(), QStringList(QString::fromUtf8("DropDownPanel::createPanel失败!")));
    // After the failure the editor has neither panel content nor a result grid.
    QVERIFY(!editOf(editor)->panelContent());
    QVERIFY(!editOf(editor)->resultGrid());
}

void TestDropDownPanelColumn::closePanelMovesOn_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("nextRow");
    QTest::addColumn<int>("nextColumn");
    QTest::newRow("next column") << 0 << 1 << QString() << 0 << 2;
    // From the last column of row 0 the move wraps to column 0 of row 1.
    QTest::newRow("last column wraps") << 0 << 2 << QString() << 1 << 0;
    // With note marked as a tab stop, closing from the look-up cell lands on row 1, column 0
    // rather than on note.
    QTest::newRow("stop columns only") << 0 << 1 << QStringLiteral("note.IsTabStop = true;") << 1 << 0;
    // From the last cell of the last row, the current cell becomes column 0 of that same row.
    QTest::newRow("last row stays") << 1 << 2 << QString() << 1 << 0;
}

void TestDropDownPanelColumn::closePanelMovesOn()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, script);
    QVERIFY(showGrid());
    m_fx.eval(script);
    m_grid->tableWidget()->setCurrentCell(row, column);
    // closePanel is called through script on the column, not on an editor.
    m_fx.eval(QStringLiteral("col.closePanel();"));
    QTEST(m_grid->tableWidget()->currentRow(), "nextRow");
    QTEST(m_grid->tableWidget()->currentColumn(), "nextColumn");
    // The focus went back into the grid (its editor may open on the new cell).
    QWidget *focus = QApplication::focusWidget();
    // Focus may sit on the table or on any widget inside it, such as an editor opened on the new
    // cell.
    QVERIFY(focus == m_grid->tableWidget() || m_grid->tableWidget()->isAncestorOf(focus));
}

// The main window near the bottom of the screen: a panel taller than the room
// the window leaves below the cell still drops below it, as long as the
// screen has the room; only the screen's edge lifts it above the cell.
void TestDropDownPanelColumn::cellPanelKeepsBelowTheCell_data()
{
    QTest::addColumn<int>("overScreen");
    QTest::addColumn<bool>("below");
    QTest::newRow("past the main window only") << -10 << true;
    QTest::newRow("past the screen too") << 10 << false;
}

void TestDropDownPanelColumn::cellPanelKeepsBelowTheCell()
{
    QFETCH(int, overScreen);
    QFETCH(bool, below);
    QVERIFY(showGrid());
    // Makes the form the main form the panel placement measures against; reset to null at the end
    // of the test.
    PageManager::setMainForm(m_form);
    const QRect area = UIUtils::availableScreenArea();
    QWidget *window = m_form->window();
    // The window's bottom is placed 30 px above the bottom of the available screen area.
    window->move(area.left() + 20, area.bottom() - 30 - window->height());
    QTRY_COMPARE(window->pos(), QPoint(area.left() + 20, area.bottom() - 30 - window->height()));
    QDropDownPanelEdit *editor = openEditor(0);
    QVERIFY(editor);
    const QRect owner = UIUtils::widgetGlobalRect(editor);
    const QRect mainWindow = UIUtils::widgetGlobalRect(window);
    // The panel's height is chosen so that, placed below the cell, it ends overScreen px past the
    // screen area's bottom. For example, with an area bottom of 1000 and a cell bottom of 900, -10
    // gives 90 (10 px to spare) and +10 gives 110.
    const int height = area.bottom() - owner.bottom() + overScreen;
    // Either height reaches past the main window, so only the screen's edge can decide the side.
    QVERIFY(owner.bottom() + height > mainWindow.bottom());
    // There is room above the cell, so lifting the panel above it is possible in both rows.
    QVERIFY(owner.top() - 1 - height > area.top());
    editor->setPanelSize(120, height);
    QLineEdit *line = editor->lineEdit();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(line));
    line->selectAll();
    // Typing "a" matches apple and avocado, which opens the panel.
    QTest::keyClicks(line, QStringLiteral("a"));
    QDropDownPanel *panel = editor->panel();
    QVERIFY(panel);
    QCOMPARE(panel->size(), QSize(120, height));
    QCOMPARE(panel->x(), owner.left());
    // Below, the panel starts at the cell's bottom edge; above, it ends at the cell's top, so its
    // y is owner.top() minus height.
    QCOMPARE(panel->y(), below ? owner.bottom() : owner.top() - height);
    PageManager::setMainForm(nullptr);
}

QTEST_MAIN(TestDropDownPanelColumn)
#include "tst_dropdownpanelcolumn.moc"
