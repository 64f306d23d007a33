/*
 * Tests TreeView, TreeModel and DbTreeDataSource through a script engine fixture. Most tests call
 * newTree, which publishes a TreeView as the script global "tree", runs optional setup script,
 * then binds a DbTreeDataSource built from a script array of {Id,ParentId,Text} rows. The tests
 * then drive the tree from scripts and check the fixture's log, the model's rows (rendered by
 * outline), or the view's widgets. initTestCase registers the two script classes once, init clears
 * the log before each test, and cleanup deletes the widget of the last published tree, which the
 * tests expect to free the TreeView and its bound source too.
 */
#include "controls/button.h"
#include "grid/dbtreedatasource.h"
#include "grid/mytreeview.h"
#include "grid/treemodel.h"
#include "grid/treenode.h"
#include "grid/treeview.h"
#include "grid/treewidgetnode.h"

#include "shownform.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// "A(B(D),C)": a node's text, then its children in brackets.
QString outline(const TreeNode *node)
{
    // A missing node outlines as an empty string, so a source that found no top row compares equal
    // to "".
    if (!node)
        return QString();
    QString text = node->get_Text();
    // A leaf gives its text alone, while a node whose only child has empty text gives "A()", as
    // the "missing entries read as 0" row expects.
    if (node->childCount() == 0)
        return text;
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << outline(node->child(i));
    return text + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Walks the model's indexes rather than the nodes, so it shows what the view shows. Top-level rows
// are joined by commas with no enclosing brackets, e.g. "B(D),C" when the children of the top node
// are shown as top rows.
QString outline(const TreeModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(parent); ++i) {
        const QModelIndex row = model.index(i, 0, parent);
        // Unlike the node outline, a row whose children outline to an empty string gets no
        // brackets, because an empty "below" cannot be told apart from having no children.
        const QString below = outline(model, row);
        rows << row.data().toString() + (below.isEmpty() ? QString() : QLatin1Char('(') + below + QLatin1Char(')'));
    }
    return rows.join(QLatin1Char(','));
}

// A is the top row (ParentId 0), B and C are under A, and D is under B, which outlines as
// "A(B(D),C)".
const char *const kShopRows = "[{Id:1,ParentId:0,Text:'A'},{Id:2,ParentId:1,Text:'B'},"
                              "{Id:3,ParentId:1,Text:'C'},{Id:4,ParentId:2,Text:'D'}]";

} // namespace

// Each slot creates its own tree. Tests that need a second tree call cleanup themselves before
// building it.
class TestTrees : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildsFromRows_data();
    void buildsFromRows();
    void nodesSeenFromScripts();
    void appendChildNumbers_data();
    void appendChildNumbers();
    void topNodeModes();
    void modelAnnouncesEveryChange();
    void buttonsEnabledByDepth();
    void buttonsNeedMatchingHints();
    void unassignedButtonSettingsReadNull_data();
    void unassignedButtonSettingsReadNull();
    void buttonClickAndRepeatWithin300ms();
    void selectionPutBackByScript();
    void renameInPlace();
    void newNodeNamedInPlace();
    void rebindingReplacesTheBinding();
    void rebindingTheSameSourceKeepsItsTree_data();
    void rebindingTheSameSourceKeepsItsTree();
    void topNodeDeletedOnceWhateverTheFlag_data();
    void topNodeDeletedOnceWhateverTheFlag();
    void dropOntoAnotherRow();
    void rowWidgetsOnlyWhereNeeded();
    void manyNodesFreedWithTheDataSource_data();
    void manyNodesFreedWithTheDataSource();

private:
    // Builds and shows a bound tree; see the definition below.
    TreeView *newTree(const QString &rows, const QString &setup = QString());
    // Looks up a node by its text through the script's locateNode and returns null when none
    // matches.
    TreeNode *node(const QString &text);

    // The fixture lives as long as the test object, so one script engine and its globals serve
    // every test; init clears only its log.
    ScriptFixture m_fx;
    // A QPointer, so cleanup can tell when an earlier delete of the widget has already freed the
    // TreeView.
    QPointer<TreeView> m_tree;
};

void TestTrees::initTestCase()
{
    // Registered once for all tests, so scripts can construct both classes with new.
    ScriptClasses::registerScriptClass<TreeView>(&m_fx.engine, "TreeView");
    ScriptClasses::registerScriptClass<DbTreeDataSource>(&m_fx.engine, "DbTreeDataSource");
}

void TestTrees::init()
{
    // Tests compare the whole log, so entries from an earlier test must not remain.
    m_fx.clearLog();
}

void TestTrees::cleanup()
{
    // Skipped when the tree is already gone, e.g. after topNodeDeletedOnceWhateverTheFlag deleted
    // the widget itself, so nothing is deleted twice.
    if (m_tree)
        delete m_tree->widget();
}

// A shown tree view bound to a data source over the rows (a script array).
TreeView *TestTrees::newTree(const QString &rows, const QString &setup)
{
    // The setup script runs before the binding below, so settings such as button icons or
    // IsMoreTopNode are in place when the binding builds the rows.
    m_tree = m_fx.publish(new TreeView, QStringLiteral("tree"));
    m_fx.eval(setup);
    // The rows are inserted into the script as they stand, so the argument must be a valid script
    // array literal. The source stays reachable afterwards as the global "ds".
    m_fx.eval(QStringLiteral("var ds = new DbTreeDataSource(); ds.IdField = 'Id'; ds.ParentIdField = 'ParentId';"
                             "ds.TextField = 'Text'; ds.DataSource = %1; tree.DataSource = ds;")
                  .arg(rows));
    QWidget *view = m_tree->widget();
    view->resize(320, 400);
    view->show();
    // A failed wait only warns; the test goes on with a view that may not be exposed.
    if (!QTest::qWaitForWindowExposed(view))
        qWarning("tree view not exposed");
    return m_tree;
}

TreeNode *TestTrees::node(const QString &text)
{
    // The text is placed inside single quotes as it stands, so it must contain no single quote.
    return qobject_cast<TreeNode *>(m_fx.eval(QStringLiteral("tree.locateNode('%1')").arg(text)).toQObject());
}

// Each row gives the rows as a script array, the ParentIdValue that marks the top row, and the
// expected node outline.
void TestTrees::buildsFromRows_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("parentIdValue");
    QTest::addColumn<QString>("tree");

    QTest::newRow("nested") << kShopRows << 0 << "A(B(D),C)";
    // Children keep the order of the array: C comes before B, so the outline is "A(C,B(D))".
    QTest::newRow("rows in any order") << "[{Id:4,ParentId:2,Text:'D'},{Id:3,ParentId:1,Text:'C'},"
                                          "{Id:1,ParentId:0,Text:'A'},{Id:2,ParentId:1,Text:'B'}]"
                                       << 0 << "A(C,B(D))";
    // Only the first row whose ParentId matches becomes the top node; Z and its child Y are left
    // out of the tree.
    QTest::newRow("second top row unused") << "[{Id:1,ParentId:0,Text:'A'},{Id:2,ParentId:0,Text:'Z'},"
                                              "{Id:3,ParentId:2,Text:'Y'}]"
                                           << 0 << "A";
    // No row has ParentId 0, so there is no top node and the outline is empty.
    QTest::newRow("no top row") << "[{Id:1,ParentId:5,Text:'A'}]" << 0 << "";
    QTest::newRow("no rows") << "[]" << 0 << "";
    // With ParentIdValue 7, the row with Id 7 and ParentId 7 becomes the top node, and the tree
    // stops there instead of listing it again as its own child.
    QTest::newRow("row that is its own parent") << "[{Id:7,ParentId:7,Text:'loop'}]" << 7 << "loop";
    // The second record with Id 1 sits under B but is not added again, which stops the cycle:
    // "A(B)".
    QTest::newRow("cycle back to the top") << "[{Id:1,ParentId:0,Text:'A'},{Id:2,ParentId:1,Text:'B'},"
                                              "{Id:1,ParentId:2,Text:'again'}]"
                                           << 0 << "A(B)";
    // A row without ParentId reads as 0 and so becomes the top node; a row without Text gives a
    // child with empty text, hence "A()".
    QTest::newRow("missing entries read as 0") << "[{Id:1,Text:'A'},{Id:2,ParentId:1}]" << 0 << "A()";
}

void TestTrees::buildsFromRows()
{
    QFETCH(QString, rows);
    QFETCH(int, parentIdValue);
    QFETCH(QString, tree);

    // ParentIdValue is set before DataSource, so the rows are built against it.
    m_fx.eval(QStringLiteral("var src = new DbTreeDataSource(); src.IdField = 'Id'; src.ParentIdField = 'ParentId';"
                             "src.TextField = 'Text'; src.ParentIdValue = %1; src.DataSource = %2;")
                  .arg(parentIdValue)
                  .arg(rows));
    QPointer<DbTreeDataSource> source = qobject_cast<DbTreeDataSource *>(m_fx.eval("src").toQObject());
    QVERIFY(source);
    QCOMPARE(outline(source->topNode()), tree);
    // A rebuild replaces the tree; the one no view shows goes with it.
    QPointer<TreeNode> first = source->topNode();
    m_fx.eval(QStringLiteral("src.DataSource = %1;").arg(rows));
    QCOMPARE(outline(source->topNode()), tree);
    // Only checked when there was a tree; for an empty outline there was no top node, so first was
    // null from the start.
    if (!tree.isEmpty())
        QVERIFY(!first);
    // This source is bound to no view, so the test frees it itself.
    delete source.data();
}

void TestTrees::nodesSeenFromScripts()
{
    // A TreeView with no data source finds nothing: String(null) logs "null".
    m_fx.eval("var bare = new TreeView(); log.push(String(bare.locateNode('A')));");
    newTree(kShopRows);
    // The expected log reads as follows. D's parent is B. A's parent and an unknown text both give
    // null. A has 2 children, the first B; A's record has Id 1 and D's record has ParentId 2.
    // IsExpanded reads false after being set, and A is still found after remove(). Renaming D to
    // D2 also renames its record, so 'D' is no longer found and 'D2' is. After Data = null,
    // ParentNode reads null while Text can still be set.
    m_fx.eval("var d = tree.locateNode('D');"
              "log.push(d.ParentNode.Text, String(tree.locateNode('A').ParentNode), String(tree.locateNode('nope')));"
              "var a = tree.locateNode('A'); log.push(a.ChildNodes.length, a.ChildNodes[0].Text, a.Data.Id,"
              "                                        d.Data.ParentId);"
              "a.IsExpanded = true; log.push(a.IsExpanded); a.remove(); log.push(tree.locateNode('A') === null);"
              "d.Text = 'D2'; log.push(d.Data.Text, String(tree.locateNode('D')), tree.locateNode('D2').Text);"
              "d.Data = null; d.Text = 'D3'; log.push(String(d.ParentNode), d.Text);");
    QCOMPARE(m_fx.log(),
        QStringList(
            { "null", "B", "null", "null", "2", "B", "1", "2", "false", "false", "D2", "null", "D2", "null", "D3" }));
}

// A new child is named from the word "分类" plus a number. The cases fix how the siblings' names are
// read to choose that number.
void TestTrees::appendChildNumbers_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no children") << ""
                                 << "分类1";
    // The number is one more than the highest one in use (3 gives 4); the gap at 2 is not filled,
    // and names of another form are ignored.
    QTest::newRow("gaps and other names") << "分类1,分类3,X"
                                          << "分类4";
    QTest::newRow("letters count as 0") << "分类abc"
                                        << "分类1";
    QTest::newRow("word twice does not count") << "分类7分类"
                                               << "分类1";
    QTest::newRow("word not at the front") << "新分类9"
                                           << "分类1";
}

void TestTrees::appendChildNumbers()
{
    QFETCH(QString, children);
    QFETCH(QString, expected);

    // Children get Ids from 10 up, so none clashes with the top row's Id 1.
    QStringList rows { "{Id:1,ParentId:0,Text:'top'}" };
    const QStringList names = children.isEmpty() ? QStringList() : children.split(QLatin1Char(','));
    for (int i = 0; i < names.size(); ++i)
        rows << QStringLiteral("{Id:%1,ParentId:1,Text:'%2'}").arg(10 + i).arg(names.at(i));
    newTree(QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']'));
    // The new node is appended under 'top'. Its record takes the same text, Id -1 and ParentId 1,
    // and the child count grows by one.
    m_fx.eval("var n = tree.locateNode('top').appendChild(); log.push(n.Text, n.Data.Text, n.Data.Id, n.Data.ParentId,"
              "  tree.locateNode('top').ChildNodes.length);");
    QCOMPARE(m_fx.log(), QStringList({ expected, expected, "-1", "1", QString::number(names.size() + 1) }));
    // The view shows the new row at once.
    const QModelIndex top = m_tree->model()->index(0, 0);
    QCOMPARE(m_tree->model()->index(names.size(), 0, top).data().toString(), expected);
}

// By default only the top row is shown, and it is expanded. With IsMoreTopNode its children become
// the top rows, and the test expects B not to be expanded even though IsExpandAll is set.
void TestTrees::topNodeModes()
{
    const QString rows = "[{Id:1,ParentId:0,Text:'top'},{Id:2,ParentId:1,Text:'x'},{Id:3,ParentId:1,Text:'y'},"
                         "{Id:4,ParentId:1,Text:'z'}]";
    newTree(rows);
    QCOMPARE(m_tree->model()->rowCount(), 1);
    QCOMPARE(outline(*m_tree->model()), QStringLiteral("top(x,y,z)"));
    QVERIFY(m_tree->view()->isExpanded(m_tree->model()->index(0, 0)));
    // Frees the first tree so that newTree can publish a second one. The final cleanup then frees
    // that second tree.
    cleanup();

    newTree(kShopRows, "tree.IsMoreTopNode = true; tree.IsExpandAll = true;");
    QCOMPARE(outline(*m_tree->model()), QStringLiteral("B(D),C"));
    QVERIFY(!m_tree->view()->isExpanded(m_tree->model()->index(0, 0)));
}

// Uses a bare TreeModel and QTreeView without a TreeView. QAbstractItemModelTester fails the test
// on any signal that does not match the rows the model then reports.
void TestTrees::modelAnnouncesEveryChange()
{
    TreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeView view;
    view.setModel(&model);
    view.show();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    m_fx.eval(QStringLiteral("var src = new DbTreeDataSource(); src.IdField = 'Id'; src.ParentIdField = 'ParentId';"
                             "src.TextField = 'Text'; src.DataSource = %1;")
                  .arg(kShopRows));
    auto *source = qobject_cast<DbTreeDataSource *>(m_fx.eval("src").toQObject());
    QPointer<TreeNode> top = source->topNode();
    // Showing a root in an empty model counts as one row insertion, not a reset.
    model.setRoot(top);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(outline(model), QStringLiteral("A(B(D),C)"));
    view.expandAll();

    // Appends under a shown node, renames, removals, a node freed by a script.
    QPointer<TreeNode> b = top->child(0);
    m_fx.engine.globalObject().setProperty("b", b->scriptValue());
    // Three insertions in all: 分类1 under B, 分类1 under that new node, plus the first. Renaming the
    // new node to E gives the single dataChanged.
    m_fx.eval("var n = b.appendChild(); n.appendChild(); n.Text = 'E';");
    QCOMPARE(inserted.count(), 3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(outline(model), QStringLiteral("A(B(D,E(分类1)),C)"));
    // Removes D, row 0 under B.
    QVERIFY(model.removeRows(0, 1, model.indexOf(b)));
    // Rows 1 to 5 go past B's children, so the call fails and sends no removal.
    QVERIFY(!model.removeRows(1, 5, model.indexOf(b)));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(outline(model), QStringLiteral("A(B(E(分类1)),C)"));
    // Deleting a node directly (E, now B's first child) still removes its row: removed reaches 2,
    // and "分类1" goes with E.
    delete b->child(0);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(outline(model), QStringLiteral("A(B,C)"));

    // Shown as the root: a reset; clearing: another.
    model.clear();
    // clear frees the node it was showing, so the QPointer to A reads null.
    QVERIFY(!top);
    QCOMPARE(outline(model), QString());
    // Assigning the rows again rebuilds the source, because its earlier top node was freed by
    // clear.
    m_fx.eval("src.DataSource = src.DataSource;");
    model.setMoreTopNode(true);
    model.setRoot(source->topNode());
    QCOMPARE(reset.count(), 2);
    QCOMPARE(outline(model), QStringLiteral("B(D),C"));
    m_fx.eval("src.DataSource = src.DataSource;");
    model.clear();
    QCOMPARE(reset.count(), 3);
    // This source is bound to no TreeView, so the test frees it.
    delete source;

    // Nodes of two columns: only column 0 has children.
    model.setMoreTopNode(false);
    // The nodes are built by hand with two values each, so the model shows two columns;
    // appendChildNode links a child into its parent's list.
    auto *wide = new TreeNode(QVariantList { "w", "2" }, nullptr, nullptr);
    auto *x = new TreeNode(QVariantList { "x", "3" }, wide, nullptr);
    wide->appendChildNode(x);
    x->appendChildNode(new TreeNode(QVariantList { "y", "4" }, x, nullptr));
    model.setRoot(wide);
    const QModelIndex w = model.index(0, 0);
    // x, column 0 under w, has its one child y.
    QCOMPARE(model.rowCount(model.index(0, 0, w)), 1);
    const QModelIndex xSecond = model.index(0, 1, w);
    QVERIFY(xSecond.isValid());
    QCOMPARE(xSecond.data().toString(), QStringLiteral("3"));
    // Column 1 of x holds its second value "3" but reports no rows, since children hang only off
    // column 0.
    QCOMPARE(model.rowCount(xSecond), 0);
}

void TestTrees::buttonsEnabledByDepth()
{
    // Four levels deep, with three icons and three hints, so every node gets three buttons.
    newTree("[{Id:1,ParentId:0,Text:'L1'},{Id:2,ParentId:1,Text:'L2'},{Id:3,ParentId:2,Text:'L3'},"
            "{Id:4,ParentId:3,Text:'L4'}]",
        "tree.TreeNodeButtonIcons = 'add.png,rename.png,delete.png'; tree.TreeNodeButtonHints = '添加,改名,删除';");
    // The top node offers only adding, the middle levels offer all three buttons, and the fourth
    // level offers everything but adding.
    const QList<QPair<QString, QList<bool>>> expected {
        { "L1", { true, false, false } },
        { "L2", { true, true, true } },
        { "L3", { true, true, true } },
        { "L4", { false, true, true } },
    };
    for (const auto &row : expected) {
        TreeNode *n = node(row.first);
        QVERIFY(n);
        QList<bool> enabled;
        for (int i = 0; i < 3; ++i) {
            Button *button = n->toolbarButton(i);
            QVERIFY2(button, qPrintable(row.first));
            enabled << button->pushButton()->isEnabled();
        }
        QCOMPARE(enabled, row.second);
        // Three icons give buttons 0 to 2 only.
        QVERIFY(!n->toolbarButton(3));
        QVERIFY(n->inPlaceEditor());
    }
    // Hints are matched to buttons by position: button 1 gets the second hint.
    QCOMPARE(node("L2")->toolbarButton(1)->get_Hint(), QString::fromUtf8("改名"));
}

void TestTrees::buttonsNeedMatchingHints()
{
    // Three icons but two hints give no buttons, no in-place editor and no row widget, and
    // beginEdit then shows no line edit.
    newTree(kShopRows, "tree.TreeNodeButtonIcons = 'a.png,b.png,c.png'; tree.TreeNodeButtonHints = 'x,y';");
    QVERIFY(!node("A")->toolbarButton(0));
    QVERIFY(!node("A")->inPlaceEditor());
    QVERIFY(!m_tree->view()->indexWidget(m_tree->model()->index(0, 0)));
    m_fx.eval("tree.locateNode('A').beginEdit();");
    QCOMPARE(m_tree->view()->findChildren<QLineEdit *>().size(), 0);
}

void TestTrees::unassignedButtonSettingsReadNull_data()
{
    QTest::addColumn<QString>("property");
    QTest::newRow("icons") << "TreeNodeButtonIcons";
    QTest::newRow("hints") << "TreeNodeButtonHints";
}

void TestTrees::unassignedButtonSettingsReadNull()
{
    QFETCH(QString, property);
    // Reads the unset property, then sets it and reads it back; the parts are joined with '|' so
    // one string compare checks all four.
    const QString code = QStringLiteral("var t = new TreeView(); var v = t.%1;"
                                        "var seen = [v === null, typeof v, v ? 'set' : 'unset'];"
                                        "t.%1 = 'a,b'; seen.push(t.%1); seen.join('|');")
                             .arg(property);
    // An unset property reads as script null: typeof gives "object" and it counts as false.
    QCOMPARE(m_fx.eval(code).toString(), QStringLiteral("true|object|unset|a,b"));
}

void TestTrees::buttonClickAndRepeatWithin300ms()
{
    // The handler logs the node text, the 1-based button index, and the button's Name, and keeps
    // the button in lastButton.
    newTree(kShopRows,
        "tree.TreeNodeButtonIcons = 'a.png,b.png'; tree.TreeNodeButtonHints = 'x,y';"
        "tree.add_TreeNodeButtonClick(this, function (e) {"
        "  log.push(e.Node.Text, e.ButtonIndex, e.Button.Name); lastButton = e.Button; });");
    Button *first = node("C")->toolbarButton(0);
    QVERIFY(first);
    first->pushButton()->click();
    // A second click right after the first is ignored, so only one entry of three values is
    // logged.
    first->pushButton()->click();
    QCOMPARE(m_fx.log(), QStringList({ "C", "1", "bton" }));
    QCOMPARE(m_fx.eval("lastButton").toQObject(), first);
    // A button click also selects its node and fills its in-place editor with the node's text.
    QCOMPARE(m_fx.eval("tree.SelectedNode.Text").toString(), QStringLiteral("C"));
    QCOMPARE(node("C")->inPlaceEditor()->property("text").toString(), QStringLiteral("C"));
    // Accepted again once the 300 ms are over.
    m_fx.clearLog();
    // The comma expression clicks B's second button on every retry until one click is accepted
    // once the 300 ms have passed, giving the three entries of one event; the retries give up
    // after 2000 ms.
    QTRY_COMPARE_WITH_TIMEOUT((node("B")->toolbarButton(1)->pushButton()->click(), m_fx.log().size()), 3, 2000);
    // The second button reports index "2".
    QCOMPARE(m_fx.log().mid(0, 2), QStringList({ "B", "2" }));
}

// A script puts the selection back (its user chose to stay where a click
// would have led away): the node becomes the current row and the only row
// highlighted, with one OnSelectionChanged; null clears the selection; a node
// of another tree or anything else changes nothing.
void TestTrees::selectionPutBackByScript()
{
    newTree(kShopRows, "tree.add_SelectionChanged(this, function (node) { log.push(node.Text); });");
    // Collects the texts of the selected indexes, so the selection is checked as the view holds it
    // and not only as the script reads it.
    const auto highlighted = [&] {
        QStringList texts;
        for (const QModelIndex &index : m_tree->view()->selectionModel()->selectedIndexes())
            texts.append(index.data().toString());
        return texts;
    };
    m_fx.clearLog();
    m_fx.eval("tree.SelectedNode = tree.locateNode('D');");
    QCOMPARE(m_fx.eval("tree.SelectedNode.Text").toString(), QStringLiteral("D"));
    QCOMPARE(highlighted(), QStringList(QStringLiteral("D")));
    QCOMPARE(m_fx.log(), QStringList(QStringLiteral("D")));

    m_fx.eval("var elsewhere = new DbTreeDataSource(); elsewhere.IdField = 'Id'; elsewhere.ParentIdField = 'ParentId';"
              "elsewhere.TextField = 'Text'; elsewhere.DataSource = [{Id:1,ParentId:0,Text:'Z'}];");
    // A node of another source, undefined, a number, a string and a plain object each leave D
    // selected.
    for (const char *other : { "elsewhere", "undefined", "5", "'D'", "({})" }) {
        m_fx.eval(QStringLiteral("tree.SelectedNode = %1;").arg(QLatin1String(other)));
        QCOMPARE(m_fx.eval("tree.SelectedNode.Text").toString(), QStringLiteral("D"));
    }
    QCOMPARE(highlighted(), QStringList(QStringLiteral("D")));

    m_fx.eval("tree.SelectedNode = null;");
    QVERIFY(m_fx.eval("tree.SelectedNode === null").toBool());
    QVERIFY(highlighted().isEmpty());
    // Still the single entry from selecting D: neither the ignored values nor clearing to null
    // sent SelectionChanged.
    QCOMPARE(m_fx.log(), QStringList(QStringLiteral("D")));
}

void TestTrees::renameInPlace()
{
    // Two icons with matching hints give each node its in-place editor. The handler logs whether
    // the sender is the tree, the node text and the record text.
    newTree(kShopRows,
        "tree.TreeNodeButtonIcons = 'a.png,b.png'; tree.TreeNodeButtonHints = 'x,y';"
        "tree.add_TreeNodeChange(this, function (sender, e) {"
        "  log.push(sender === tree, e.Node.Text, e.Node.Data.Text); });");
    m_tree->widget()->window()->activateWindow();
    const QModelIndex b = m_tree->model()->indexOf(node("B"));
    m_tree->view()->setCurrentIndex(b);
    m_fx.eval("tree.locateNode('B').beginEdit();");
    auto *editor = qobject_cast<QLineEdit *>(node("B")->inPlaceEditor());
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("B"));

    // A name of only spaces keeps the old name B, but the change event still fires once.
    editor->setText(QStringLiteral("   "));
    emit editor->editingFinished();
    QVERIFY(!editor->isVisible());
    QCOMPARE(m_fx.log(), QStringList({ "true", "B", "B" }));
    // The hidden editor's own focus loss finishes nothing more.
    emit editor->editingFinished();
    QCOMPARE(m_fx.log().size(), 3);

    m_fx.clearLog();
    m_fx.eval("tree.locateNode('B').beginEdit();");
    // A new name reaches the node, its record and the model row.
    editor->setText(QString::fromUtf8("饮料"));
    emit editor->editingFinished();
    QCOMPARE(m_fx.log(), QStringList({ "true", "饮料", "饮料" }));
    QCOMPARE(b.data().toString(), QString::fromUtf8("饮料"));
}

void TestTrees::newNodeNamedInPlace()
{
    // The handlers log every selection change and, on each change event, the node text, record
    // text and record Id joined with '|'.
    newTree(kShopRows,
        "tree.TreeNodeButtonIcons = 'a.png,b.png'; tree.TreeNodeButtonHints = 'x,y';"
        "tree.add_SelectionChanged(this, function (node) { log.push('selected ' + node.Text); });"
        "tree.add_TreeNodeChange(this, function (sender, e) {"
        "  log.push(e.Node.Text + '|' + e.Node.Data.Text + '|' + e.Node.Data.Id); });");
    m_tree->view()->setCurrentIndex(m_tree->model()->indexOf(node("C")));
    m_fx.clearLog();
    // appendChild gives the new node "分类1" under C. The log expects two selection entries for it,
    // and the current row moves to it.
    m_fx.eval("var fresh = tree.locateNode('C').appendChild(); fresh.beginEdit();");
    QCOMPARE(m_fx.log(), QStringList({ "selected 分类1", "selected 分类1" }));
    auto *freshNode = qobject_cast<TreeNode *>(m_fx.eval("fresh").toQObject());
    const QModelIndex row = m_tree->model()->indexOf(freshNode);
    QCOMPARE(m_tree->view()->currentIndex(), QModelIndex(row));
    auto *editor = qobject_cast<QLineEdit *>(freshNode->inPlaceEditor());
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QString::fromUtf8("分类1"));

    m_fx.clearLog();
    editor->setText(QString::fromUtf8("  "));
    // A blank name for a new node clears both texts, and its record keeps Id -1: "||-1".
    emit editor->editingFinished();
    // A blank name of a new node empties both the record and the shown text.
    QCOMPARE(m_fx.log(), QStringList({ "||-1" }));
    QCOMPARE(row.data().toString(), QString());

    m_fx.clearLog();
    m_fx.eval("fresh.beginEdit();");
    editor->setText(QString::fromUtf8("坚果"));
    emit editor->editingFinished();
    // The change event is compared as the last entry of the log.
    QCOMPARE(m_fx.log().last(), QString::fromUtf8("坚果|坚果|-1"));
    QCOMPARE(row.data().toString(), QString::fromUtf8("坚果"));
}

// Binds the source, then binds it again after rebuilding, then binds another source, then binds a
// value that is not a source.
void TestTrees::rebindingReplacesTheBinding()
{
    newTree(kShopRows);
    QPointer<DbTreeDataSource> first = qobject_cast<DbTreeDataSource *>(m_fx.eval("ds").toQObject());
    QPointer<TreeNode> firstTop = first->topNode();

    // The same source again, rebuilt: it stays, and shows its new tree.
    m_fx.eval("ds.DataSource = [{Id:1,ParentId:0,Text:'N'},{Id:2,ParentId:1,Text:'M'}]; tree.DataSource = ds;");
    QVERIFY(first);
    QVERIFY(!firstTop);
    QCOMPARE(outline(*m_tree->model()), QStringLiteral("N(M)"));
    QVERIFY(m_fx.eval("tree.DataSource === ds").toBool());

    // Another source, bound while the view is hidden: the old one goes.
    m_tree->widget()->hide();
    m_fx.eval("var other = new DbTreeDataSource(); other.IdField = 'Id'; other.ParentIdField = 'ParentId';"
              "other.TextField = 'Text'; other.DataSource = [{Id:5,ParentId:0,Text:'P'}]; tree.DataSource = other;");
    QVERIFY(!first);
    QCOMPARE(outline(*m_tree->model()), QStringLiteral("P"));
    QCOMPARE(m_fx.eval("tree.SelectedNode.Text").toString(), QStringLiteral("P"));

    // Anything but a source unbinds.
    QPointer<QObject> other = m_fx.eval("other").toQObject();
    // A value that is not a source frees the bound source, empties the model, and leaves
    // DataSource and SelectedNode null.
    m_fx.eval("tree.DataSource = 5;");
    QVERIFY(!other);
    QCOMPARE(m_tree->model()->rowCount(), 0);
    QVERIFY(m_fx.eval("tree.DataSource === null && tree.SelectedNode === null").toBool());
}

void TestTrees::rebindingTheSameSourceKeepsItsTree_data()
{
    // IsMoreTopNode at the first binding and at the rebinding. The rows shown follow the second
    // value only.
    QTest::addColumn<bool>("boundWith");
    QTest::addColumn<bool>("reboundWith");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one top row") << false << false << "A(B(D),C)";
    QTest::newRow("children as top rows") << true << true << "B(D),C";
    QTest::newRow("one top row, then its children") << false << true << "B(D),C";
    QTest::newRow("children, then one top row") << true << false << "A(B(D),C)";
}

// Scripts hold the nodes of a bound tree: binding its source again must
// neither delete them nor leave the view without rows.
void TestTrees::rebindingTheSameSourceKeepsItsTree()
{
    QFETCH(bool, boundWith);
    QFETCH(bool, reboundWith);
    QFETCH(QString, shown);
    newTree(kShopRows, QStringLiteral("tree.IsMoreTopNode = %1;").arg(boundWith ? "true" : "false"));
    QPointer<QObject> source = m_fx.eval("ds").toQObject();
    QPointer<TreeNode> top = node("A");
    QPointer<TreeNode> held = node("D");
    QVERIFY(held);
    // The script keeps D in the global held before rebinding, so a deleted node would show up
    // through the QPointer below.
    m_fx.eval(QStringLiteral("var held = tree.locateNode('D'); tree.IsMoreTopNode = %1; tree.DataSource = ds;")
                  .arg(reboundWith ? "true" : "false"));
    QVERIFY(source);
    QVERIFY(top);
    QVERIFY(held);
    QVERIFY(m_fx.eval("tree.DataSource === ds && tree.locateNode('D') === held").toBool());
    QCOMPARE(outline(*m_tree->model()), shown);
    // Still the shown node: a change through it reaches the view.
    m_fx.eval("held.Text = 'E';");
    // Only one D appears in each expected outline, so replacing D with E gives the new outline.
    QCOMPARE(outline(*m_tree->model()), QString(shown).replace(QLatin1Char('D'), QLatin1Char('E')));
    QVERIFY(!m_fx.eval("tree.SelectedNode").isNull());
}

void TestTrees::topNodeDeletedOnceWhateverTheFlag_data()
{
    QTest::addColumn<bool>("boundWith");
    QTest::newRow("bound with false, then true") << false;
    QTest::newRow("bound with true, then false") << true;
}

void TestTrees::topNodeDeletedOnceWhateverTheFlag()
{
    QFETCH(bool, boundWith);
    // The flag is flipped at 727 without rebinding, so the flag in force at deletion differs from
    // the one the tree was bound with.
    newTree(kShopRows, QStringLiteral("tree.IsMoreTopNode = %1;").arg(boundWith ? "true" : "false"));
    QPointer<QObject> source = m_fx.eval("ds").toQObject();
    QPointer<TreeNode> top = node("A");
    m_fx.eval(QStringLiteral("tree.IsMoreTopNode = %1;").arg(boundWith ? "false" : "true"));
    // Freed as a form frees it: through its widget.
    delete m_tree->widget();
    QVERIFY(!m_tree);
    QVERIFY(!source);
    QVERIFY(!top);
}

void TestTrees::dropOntoAnotherRow()
{
    // The handler logs whether the sender is the tree, the list length, the target record's Text,
    // Id and ParentId, and the second list item.
    newTree(kShopRows,
        "tree.add_DropEventHappen(this, function (sender, list) {"
        "  log.push(sender === tree, list.length, list[0].Text, list[0].Id, list[0].ParentId, list[1]);"
        "});");
    MyTreeView *view = m_tree->view();
    auto dropAt = [&](const QString &text) {
        QMimeData data;
        data.setText(QStringLiteral("rows"));
        // The dragged value travels as the dynamic property "data" of the mime data. For a drop on
        // D it arrives as list[1], after D's record.
        data.setProperty("data", QVariantList { QStringLiteral("G10001") });
        const QRect rect = view->visualRect(m_tree->model()->indexOf(node(text)));
        // Qt hands a drop only to the widget that accepted the drag's entry.
        QDragEnterEvent enter(rect.center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(rect.center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
    };
    // A drop on the current row, A, raises no event, so the log stays empty.
    dropAt(QStringLiteral("A")); // the current row
    QCOMPARE(m_fx.log(), QStringList());
    dropAt(QStringLiteral("D"));
    // D's record has Id 4 and ParentId 2.
    QCOMPARE(m_fx.log(), QStringList({ "true", "2", "D", "4", "2", "G10001" }));
}

// A tree of 2,000 nodes with row buttons binds without a widget per row: a
// row gets its widget when it first needs one, with the buttons and enabling
// it always had, and all rows share one style sheet.
void TestTrees::rowWidgetsOnlyWhereNeeded()
{
    QStringList rows;
    for (int id = 1; id <= 2000; ++id)
        rows << QStringLiteral("{Id:%1,ParentId:%2,Text:'n%1'}").arg(id).arg(id == 1 ? 0 : (id - 2) / 10 + 1);
    newTree(QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']'),
        "tree.TreeNodeButtonIcons = 'a.png,b.png,c.png'; tree.TreeNodeButtonHints = 'x,y,z';");
    MyTreeView *view = m_tree->view();
    // Counts the row widgets made so far anywhere under the view.
    const auto rowWidgets = [view] { return view->findChildren<TreeWidgetNode *>().size(); };
    // Counts widgets on the viewport that carry a style sheet of their own; the rows are meant to
    // share the viewport's.
    const auto ownStyleSheets = [view] {
        int count = 0;
        for (QWidget *widget : view->viewport()->findChildren<QWidget *>())
            count += widget->styleSheet().isEmpty() ? 0 : 1;
        return count;
    };
    const int atBinding = rowWidgets();
    // Binding 2,000 rows makes at most one row widget.
    QVERIFY2(atBinding <= 1, qPrintable(QString::number(atBinding)));

    // n1500 is five rows deep, n500 four, n1 on top: each has its enabling.
    const QList<QPair<QString, QList<bool>>> expected {
        { "n1500", { true, true, true } },
        { "n500", { false, true, true } },
        { "n1", { true, false, false } },
    };
    for (const auto &row : expected) {
        TreeNode *n = node(row.first);
        QList<bool> enabled;
        for (int i = 0; i < 3; ++i) {
            Button *button = n->toolbarButton(i);
            QVERIFY2(button, qPrintable(row.first));
            enabled << button->pushButton()->isEnabled();
        }
        QCOMPARE(enabled, row.second);
        QVERIFY(n->inPlaceEditor());
    }
    // Asking each of the three nodes for a button made its row widget: at least three now, and no
    // more than three beyond those made at binding.
    QVERIFY(rowWidgets() >= 3 && rowWidgets() <= atBinding + 3);
    QCOMPARE(ownStyleSheets(), 0);
    QVERIFY(!view->viewport()->styleSheet().isEmpty());

    // A row far down: placed on its row once shown, as high as rows without a widget.
    const QModelIndex far = m_tree->model()->indexOf(node("n1500"));
    // scrollTo brings n1500 into view. QTRY waits until its widget is visible, then checks that
    // the widget sits on its own row.
    view->scrollTo(far);
    QWidget *farWidget = view->indexWidget(far);
    QTRY_VERIFY(farWidget->isVisible());
    QCOMPARE(view->indexAt(farWidget->pos()), far);
    // Rows are 30 pixels high with a widget (n1500) and without one (n1499).
    QCOMPARE(view->visualRect(far).height(), 30);
    QCOMPARE(view->visualRect(m_tree->model()->indexOf(node("n1499"))).height(), 30);

    // The current row's widget is there when asked for; a node added after
    // binding gets none until the next binding.
    view->setCurrentIndex(m_tree->model()->indexOf(node("n7")));
    QVERIFY(qobject_cast<TreeWidgetNode *>(m_tree->currentNodeWidget()));
    m_fx.eval("var added = tree.locateNode('n7').appendChild();");
    auto *added = qobject_cast<TreeNode *>(m_fx.eval("added").toQObject());
    // A node appended after binding has no buttons until the same source is bound again.
    QVERIFY(!added->toolbarButton(0));
    m_fx.eval("tree.DataSource = ds;");
    QVERIFY(added->toolbarButton(0));
    // QTRY keeps processing events until the row widgets drop back to two or fewer after the
    // rebinding.
    QTRY_VERIFY(rowWidgets() <= 2);
}

void TestTrees::manyNodesFreedWithTheDataSource_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("source no view shows") << false;
    QTest::newRow("source bound to a view") << true;
}

// 5,000 nodes, ten children a node, freed with their source or with the view
// that owns the bound source: every node and every record goes, once.
void TestTrees::manyNodesFreedWithTheDataSource()
{
    QFETCH(bool, shown);
    // The rows are built as a QVariantList of maps and passed to set_DataSource directly, not as
    // script text.
    const int count = 5000;
    QVariantList rows;
    for (int id = 1; id <= count; ++id) {
        rows.append(
            QVariantMap { { QStringLiteral("Id"), id }, { QStringLiteral("ParentId"), id == 1 ? 0 : (id - 2) / 10 + 1 },
                { QStringLiteral("Text"), QString::number(id) } });
    }
    auto *source = new DbTreeDataSource;
    source->setEngine(&m_fx.engine);
    source->set_IdField(QStringLiteral("Id"));
    source->set_ParentIdField(QStringLiteral("ParentId"));
    source->set_TextField(QStringLiteral("Text"));
    source->set_DataSource(rows);

    int nodesFreed = 0;
    int recordsFreed = 0;
    QList<QPointer<QObject>> sample;
    // Walks the tree with a stack (takeLast) instead of recursion, counting the nodes, and watches
    // every node and its record for destruction.
    QVector<TreeNode *> pending { source->topNode() };
    int nodes = 0;
    while (!pending.isEmpty()) {
        TreeNode *node = pending.takeLast();
        ++nodes;
        QVERIFY(node->data());
        // The counters are locals captured by reference. That holds because all the freeing below
        // happens before this function returns.
        connect(node, &QObject::destroyed, this, [&nodesFreed] { ++nodesFreed; });
        connect(node->data(), &QObject::destroyed, this, [&recordsFreed] { ++recordsFreed; });
        // Ids 1, 998, 1995, 2992, 3989 and 4986 match, six nodes, so with their records the sample
        // holds 12 pointers.
        if (node->data()->get_Id() % 997 == 1)
            sample << QPointer<QObject>(node) << QPointer<QObject>(node->data());
        for (int i = 0; i < node->childCount(); ++i)
            pending.append(node->child(i));
    }
    QCOMPARE(nodes, count);
    QCOMPARE(sample.size(), 12);
    sample << QPointer<QObject>(source);

    if (shown) {
        m_tree = m_fx.publish(new TreeView, QStringLiteral("tree"));
        // Binding goes through a script value wrapping the source. Deleting the widget is then
        // expected to free the TreeView, the source and the whole tree.
        m_tree->set_DataSource(m_fx.engine.newQObject(source));
        QVERIFY(m_tree->model()->rowCount() > 0);
        delete m_tree->widget();
        QVERIFY(!m_tree);
    } else {
        delete source;
    }
    // Every node and every record sent destroyed, and the sampled objects, including the source,
    // all read null.
    QCOMPARE(nodesFreed, count);
    QCOMPARE(recordsFreed, count);
    for (const QPointer<QObject> &object : qAsConst(sample))
        QVERIFY(!object);
}

QTEST_MAIN(TestTrees)
#include "tst_trees.moc"
