// Rows dragged with the real X pointer: from one grid onto a row of another,
// within one grid, and onto a node of a category tree.
// vesk-test: xvfb

#include "grid/datagrid.h"
#include "grid/dbtreedatasource.h"
#include "grid/mytreeview.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "grid/treemodel.h"
#include "grid/treenode.h"
#include "grid/treeview.h"
#include "shownform.h"
#include "xpointer.h"

#include <QHBoxLayout>
#include <QtTest>

// Drags rows with real pointer motion between data grids and onto a tree view, all laid out side
// by side in one frameless window that init creates and cleanup deletes. Each test builds its
// grids through the script fixture with grid(), shows the window with showAll(), and has XPointer
// press, move and release from a row centre to a target point in another viewport. Script drop
// handlers push their arguments into the fixture's log. Tests poll that log, since the drop may
// arrive through the event loop after the drag call returns.
class TestDataGridDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsOntoAnotherGrid();
    void rowOntoItsOwnGrid();
    void rowsOntoATreeNode();
    void noDropWhereNotAccepted();

private:
    DataGrid *grid(const QString &name, const QString &setup);
    bool showAll();
    QPoint rowCentre(DataGrid *grid, int row) const;

    ScriptFixture m_fx;
    QPointer<QWidget> m_window;
};

void TestDataGridDrop::initTestCase()
{
    // Without an available pointer tool no drag can be made, so every test is skipped rather than
    // failed.
    if (!XPointer::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<DbTreeDataSource>(&m_fx.engine, "DbTreeDataSource");
}

void TestDataGridDrop::init()
{
    m_fx.clearLog();
    m_window = new QWidget;
    // The window is frameless and placed at a fixed 900 by 300 geometry. The layout created next
    // gives grids and the tree their places from left to right.
    m_window->setWindowFlags(Qt::FramelessWindowHint);
    new QHBoxLayout(m_window);
    m_window->setGeometry(40, 40, 900, 300);
}

void TestDataGridDrop::cleanup()
{
    // Widgets added to the window's layout are its children, so the grids and the tree go with it.
    delete m_window;
}

DataGrid *TestDataGridDrop::grid(const QString &name, const QString &setup)
{
    auto *grid = m_fx.publish(new DataGrid, name);
    // The setup script runs in the same evaluation, after the column and DisplayRols are set. For
    // "src" the script ends with "src.DisplayRols = 'name';" followed by the setup.
    m_fx.eval(QStringLiteral("var c = new TextColumn(); c.DataField = 'name'; c.Width = 120; %1.addColumn(c);"
                             "%1.DisplayRols = 'name';")
                  .arg(name)
        + setup);
    grid->ensureInitialized();
    m_window->layout()->addWidget(grid->widget());
    return grid;
}

bool TestDataGridDrop::showAll()
{
    m_window->show();
    m_window->activateWindow();
    // Returns false when the window never becomes active, and the tests turn that into a failure.
    // The 100 ms wait lets pending events run before rows are located.
    if (!QTest::qWaitForWindowActive(m_window))
        return false;
    QTest::qWait(100);
    return true;
}

QPoint TestDataGridDrop::rowCentre(DataGrid *grid, int row) const
{
    QDataGrid *table = grid->tableWidget();
    // The point is in viewport coordinates, so every click and drag passes the table's viewport as
    // its widget.
    return table->visualItemRect(table->item(row, 0)).center();
}

void TestDataGridDrop::rowsOntoAnotherGrid()
{
    // RowSelectionMode 1 lets the Ctrl+click below add a second row, as the SelectedItems count of
    // 2 shows.
    DataGrid *source = grid(QStringLiteral("src"),
        QStringLiteral("src.IsDragEnabled = true; src.RowSelectionMode = 1;"
                       "src.DataSource = [{name: '苹果', price: 3}, {name: '梨', price: 4}, {name: '桃', price: 5}];"));
    DataGrid *target = grid(QStringLiteral("dst"),
        QStringLiteral("dst.IsAcceptDrops = true;"
                       "dst.DataSource = [{name: 'a'}, {name: 'b'}, {name: 'c'}, {name: 'd'}];"
                       "dst.add_DropEventHappend(this, function(s, e) {"
                       "  log.push(s === dst, e.RowIndex, e.RowData.length,"
                       "    e.RowData.map(function(r) { return r.name + r.price; }).join('/'), e.Column === null); });"));
    QVERIFY(showAll());
    // Two rows picked with a click and a Ctrl+click travel together.
    QWidget *rows = source->tableWidget()->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, rowCentre(source, 0));
    QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, rowCentre(source, 2));
    QCOMPARE(m_fx.eval(QStringLiteral("src.SelectedItems.length")).toInt32(), 2);
    XPointer::drag(source->tableWidget()->viewport(), rowCentre(source, 2), target->tableWidget()->viewport(),
        rowCentre(target, 1));
    // RowData holds both selected rows in table order, row 0 then row 2, although the drag began
    // on row 2. The drop row is target row 1, and no column is given.
    QTRY_COMPARE(m_fx.log(), QStringList({ "true", "1", "2", QString::fromUtf8("苹果3/桃5"), "true" }));
    // The row under the drop became the target's selected row; nothing moved in either grid.
    QCOMPARE(target->tableWidget()->currentRow(), 1);
    QCOMPARE(m_fx.eval(QStringLiteral("src.RecordCount + ':' + dst.RecordCount")).toString(), QStringLiteral("3:4"));
}

void TestDataGridDrop::rowOntoItsOwnGrid()
{
    // No row is clicked first: the drag from row 0 is what carries it, as RowData[0] being 'x'
    // shows.
    DataGrid *both = grid(QStringLiteral("g"),
        QStringLiteral("g.IsDragEnabled = true; g.IsAcceptDrops = true; g.RowSelectionMode = 0;"
                       "g.DataSource = [{name: 'x'}, {name: 'y'}, {name: 'z'}];"
                       "g.add_DropEventHappend(this, function(s, e) {"
                       "  log.push(e.RowIndex + ':' + e.RowData[0].name); });"));
    QVERIFY(showAll());
    XPointer::drag(both->tableWidget()->viewport(), rowCentre(both, 0), both->tableWidget()->viewport(),
        rowCentre(both, 2));
    QTRY_COMPARE(m_fx.log(), QStringList({ "2:x" }));
}

void TestDataGridDrop::rowsOntoATreeNode()
{
    DataGrid *source = grid(QStringLiteral("src"),
        QStringLiteral("src.IsDragEnabled = true; src.RowSelectionMode = 1;"
                       "src.DataSource = [{name: '苹果', code: 'G1'}, {name: '梨', code: 'G2'}];"));
    auto *tree = m_fx.publish(new TreeView, QStringLiteral("tree"));
    // Node 1 is the root with parent 0, and nodes 2 and 3 are its children. The handler's list
    // holds the target node first and then the dragged rows.
    m_fx.eval(QStringLiteral(
        "var ds = new DbTreeDataSource(); ds.IdField = 'Id'; ds.ParentIdField = 'ParentId'; ds.TextField = 'Text';"
        "ds.DataSource = [{Id: 1, ParentId: 0, Text: '全部'}, {Id: 2, ParentId: 1, Text: '水果'},"
        "  {Id: 3, ParentId: 1, Text: '饮料'}];"
        "tree.DataSource = ds;"
        "tree.add_DropEventHappen(this, function(s, list) {"
        "  log.push(list.length, list[0].Text, list[0].Id, list[1].code); });"));
    m_window->layout()->addWidget(tree->widget());
    QVERIFY(showAll());
    MyTreeView *view = tree->view();
    view->expandAll();
    auto *drinks = qobject_cast<TreeNode *>(m_fx.eval(QStringLiteral("tree.locateNode('饮料')")).toQObject());
    QVERIFY(drinks);
    const QRect rect = view->visualRect(tree->model()->indexOf(drinks));
    QVERIFY(rect.isValid());
    m_fx.eval(QStringLiteral("src.setRowSelected(1, true);"));
    XPointer::drag(source->tableWidget()->viewport(), rowCentre(source, 1), view->viewport(), rect.center());
    // The list holds two entries: the node with Id 3, then row 1 with code G2.
    QTRY_COMPARE(m_fx.log(), QStringList({ "2", QString::fromUtf8("饮料"), "3", "G2" }));
}

void TestDataGridDrop::noDropWhereNotAccepted()
{
    DataGrid *source = grid(QStringLiteral("src"),
        QStringLiteral("src.IsDragEnabled = true; src.RowSelectionMode = 1; src.DataSource = [{name: '苹果'}];"));
    DataGrid *closed = grid(QStringLiteral("shut"),
        QStringLiteral("shut.DataSource = [{name: 'a'}, {name: 'b'}];"
                       "shut.add_DropEventHappend(this, function(s, e) { log.push('dropped'); });"));
    QVERIFY(showAll());
    m_fx.eval(QStringLiteral("src.setRowSelected(0, true);"));
    XPointer::drag(source->tableWidget()->viewport(), rowCentre(source, 0), closed->tableWidget()->viewport(),
        rowCentre(closed, 1));
    // A fixed wait is used here, because polling cannot wait for something that must not happen.
    QTest::qWait(200);
    QCOMPARE(m_fx.log(), QStringList());
    // The refused drop also leaves the target grid with no current row.
    QCOMPARE(closed->tableWidget()->currentRow(), -1);
}

QTEST_MAIN(TestDataGridDrop)
#include "tst_datagriddrop.moc"
