// The row buttons of a long category tree under the real X pointer: a row far
// down shows its buttons while the pointer is over it, and a click on one of
// them reports that row's node and the button's place in the row.
// vesk-test: xvfb

#include "controls/button.h"
#include "grid/dbtreedatasource.h"
#include "grid/mytreeview.h"
#include "grid/treemodel.h"
#include "grid/treenode.h"
#include "grid/treeview.h"
#include "shownform.h"
#include "xpointer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

namespace {

// Ten children a node, breadth first: "分类1" on top, "分类2".."分类11" below
// it, and so on; "分类112" and later are four rows deep.
QString categoryRows(int count)
{
    QStringList rows;
    for (int id = 1; id <= count; ++id)
        rows << QStringLiteral("{Id:%1,ParentId:%2,Text:'分类%1'}").arg(id).arg(id == 1 ? 0 : (id - 2) / 10 + 1);
    return QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The tool bar of a row, when the row has its widget.
QWidget *toolBarOf(QWidget *rowWidget)
{
    return rowWidget ? rowWidget->findChild<QWidget *>(QStringLiteral("toolbar")) : nullptr;
}

} // namespace

class TestTreeRowClicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowFarDownShowsItsButtonsAndReportsClicks();
    void buttonsFollowThePointer();

private:
    void showTree(int nodes);
    QModelIndex rowOf(const QString &text);
    bool buttonsShown(const QModelIndex &row);

    ScriptFixture m_fx;
    QPointer<QWidget> m_window;
    QPointer<TreeView> m_tree;
};

void TestTreeRowClicks::initTestCase()
{
    if (!XPointer::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerScriptClass<TreeView>(&m_fx.engine, "TreeView");
    ScriptClasses::registerScriptClass<DbTreeDataSource>(&m_fx.engine, "DbTreeDataSource");
}

void TestTreeRowClicks::init()
{
    m_fx.clearLog();
    m_window = new QWidget;
    m_window->setWindowFlags(Qt::FramelessWindowHint);
    new QHBoxLayout(m_window);
    m_window->setGeometry(40, 40, 360, 400);
}

void TestTreeRowClicks::cleanup()
{
    delete m_window;
}

void TestTreeRowClicks::showTree(int nodes)
{
    m_tree = m_fx.publish(new TreeView, QStringLiteral("tree"));
    m_fx.eval(QStringLiteral("tree.TreeNodeButtonIcons = 'add.png,rename.png,delete.png'; "
                             "tree.TreeNodeButtonHints = '添加,改名,删除';"
                             "tree.add_TreeNodeButtonClick(this, function (e) {"
                             "  log.push(e.Node.Text, e.ButtonIndex, e.Button.Name, tree.SelectedNode === e.Node); });"
                             "var ds = new DbTreeDataSource(); ds.IdField = 'Id'; ds.ParentIdField = 'ParentId';"
                             "ds.TextField = 'Text'; ds.DataSource = %1; tree.DataSource = ds;")
                  .arg(categoryRows(nodes)));
    m_window->layout()->addWidget(m_tree->widget());
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::qWait(100);
}

QModelIndex TestTreeRowClicks::rowOf(const QString &text)
{
    auto *node = qobject_cast<TreeNode *>(m_fx.eval(QStringLiteral("tree.locateNode('%1')").arg(text)).toQObject());
    return node ? m_tree->model()->indexOf(node) : QModelIndex();
}

bool TestTreeRowClicks::buttonsShown(const QModelIndex &row)
{
    QWidget *bar = toolBarOf(m_tree->view()->indexWidget(row));
    return bar && bar->isVisible();
}

void TestTreeRowClicks::rowFarDownShowsItsButtonsAndReportsClicks()
{
    showTree(600);
    MyTreeView *view = m_tree->view();
    const QModelIndex row = rowOf(QString::fromUtf8("分类590"));
    QVERIFY(row.isValid());
    view->scrollTo(row, QAbstractItemView::PositionAtCenter);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    const QRect rect = view->visualRect(row);
    QVERIFY(view->viewport()->rect().contains(rect.center()));

    XPointer::moveTo(view->viewport(), rect.center());
    QTRY_VERIFY(buttonsShown(row));
    // Four rows deep: everything but adding a child.
    QWidget *rowWidget = view->indexWidget(row);
    const QList<QPushButton *> buttons = toolBarOf(rowWidget)->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(0)->isEnabled(), false);
    QCOMPARE(buttons.at(2)->isEnabled(), true);

    QPushButton *third = buttons.at(2);
    XPointer::click(third, third->rect().center());
    QTRY_COMPARE(m_fx.log(), QStringList({ QString::fromUtf8("分类590"), "3", "bton", "true" }));
    QCOMPARE(view->currentIndex(), row);

    // Off the tree, the buttons go.
    XPointer::moveTo(m_window, QPoint(m_window->width() + 40, 10));
    QTRY_VERIFY(!buttonsShown(row));
}

void TestTreeRowClicks::buttonsFollowThePointer()
{
    showTree(100);
    MyTreeView *view = m_tree->view();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QTest::qWait(50);
    const QModelIndex lower = view->indexAt(view->viewport()->rect().center());
    const QModelIndex upper = view->indexAbove(lower);
    QVERIFY(lower.isValid() && upper.isValid());

    XPointer::moveTo(view->viewport(), view->visualRect(upper).center());
    QTRY_VERIFY(buttonsShown(upper));
    XPointer::moveTo(view->viewport(), view->visualRect(lower).center());
    QTRY_VERIFY(buttonsShown(lower));
    QTRY_VERIFY(!buttonsShown(upper));

    // Three rows deep at most: the first button, adding a child, is offered.
    QPushButton *first = toolBarOf(view->indexWidget(lower))->findChildren<QPushButton *>().value(0);
    QVERIFY(first && first->isEnabled());
    XPointer::click(first, first->rect().center());
    QTRY_COMPARE(m_fx.log().value(1), QStringLiteral("1"));
    QCOMPARE(m_fx.log().value(0), lower.data().toString());
}

QTEST_MAIN(TestTreeRowClicks)
#include "tst_treerowclicks.moc"
