/*
 * Tests a script-facing TreeWidget and its TreeWidgetItem through a ScriptFixture engine. init
 * publishes a fresh tree to the script as "tree" and builds it in script: fruit gets apple and
 * pear before it becomes a top item, grape is added to fruit afterwards, and milk is the second
 * top item. Every test calls show() first so the rows are exposed and expanded, and cleanup
 * deletes the tree's widget. The tests check that child rows are shown, that the check box reports
 * only user toggles, that row events pass their item, and that deleting the widget frees every
 * item.
 */
#include "grid/treewidget.h"
#include "grid/treewidgetitem.h"

#include "shownform.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

class TestTreeWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void childrenBeforeAndAfterAddTopItemShow();
    void checkBoxReportsOnlyUserToggles();
    void rowEventsNameTheirItem();
    void itemsHaveOneOwner();

private:
    void show();
    // Evaluates the name as a script expression; qobject_cast yields null if the value is not a
    // TreeWidgetItem.
    TreeWidgetItem *item(const char *name) { return qobject_cast<TreeWidgetItem *>(m_fx.eval(name).toQObject()); }

    ScriptFixture m_fx;
    // A QPointer, so cleanup and itemsHaveOneOwner can tell whether deleting the widget also
    // destroyed the tree.
    QPointer<TreeWidget> m_tree;
};

void TestTreeWidget::initTestCase()
{
    // Registered once for the whole run so the script in init can call new TreeWidget and new
    // TreeWidgetItem.
    ScriptClasses::registerScriptClass<TreeWidget>(&m_fx.engine, "TreeWidget");
    ScriptClasses::registerScriptClass<TreeWidgetItem>(&m_fx.engine, "TreeWidgetItem");
}

void TestTreeWidget::init()
{
    // Each test compares the whole log, so it must start empty.
    m_fx.clearLog();
    m_tree = m_fx.publish(new TreeWidget, QStringLiteral("tree"));
    // Parent filled before it is added, child added after.
    m_fx.eval("function item(text) { var it = new TreeWidgetItem(); it.Text = text; return it; }"
              "var fruit = item('水果'), apple = item('苹果'), pear = item('梨'), milk = item('牛奶');"
              "fruit.addChild(apple); fruit.addChild(pear); tree.addTopItem(fruit);"
              "var grape = item('葡萄'); fruit.addChild(grape); tree.addTopItem(milk);");
}

void TestTreeWidget::cleanup()
{
    // itemsHaveOneOwner has already deleted the widget; the QPointer is then null and this is
    // skipped.
    if (m_tree)
        delete m_tree->widget();
}

void TestTreeWidget::show()
{
    QWidget *view = m_tree->widget();
    view->resize(300, 400);
    view->show();
    // Waits for exposure so the isVisible checks and mouse clicks act on real, mapped widgets.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    m_tree->treeWidget()->expandAll();
}

void TestTreeWidget::childrenBeforeAndAfterAddTopItemShow()
{
    show();
    QTreeWidget *tree = m_tree->treeWidget();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem *fruit = tree->topLevelItem(0);
    // Three children: apple and pear, added before addTopItem, and grape, added after it.
    QCOMPARE(fruit->childCount(), 3);
    QStringList shown;
    for (int i = 0; i < fruit->childCount(); ++i) {
        auto *label = qobject_cast<QLabel *>(tree->itemWidget(fruit->child(i), 0));
        QVERIFY(label && label->isVisible());
        QVERIFY(label->findChild<QCheckBox *>(QStringLiteral("TreeItem_CheckBox"))->isVisible());
        shown << label->text();
    }
    QCOMPARE(shown, QStringList({ "苹果", "梨", "葡萄" }));
    // Traced: getChildrenCount is 3, getChildAt(2) is grape, index 3 is past the end and gives
    // null, and getChildren()[1] is pear.
    QCOMPARE(m_fx.eval("fruit.getChildrenCount() + ' ' + fruit.getChildAt(2).Text + ' ' + fruit.getChildAt(3) + ' '"
                       "+ fruit.getChildren()[1].Text")
                 .toString(),
        QString::fromUtf8("3 葡萄 null 梨"));

    // Hiding one item's check box must leave its label visible and apple's setting untouched.
    m_fx.eval("pear.IsShowCheckBox = false;");
    QVERIFY(!item("pear")->checkBox()->isVisible());
    QVERIFY(item("pear")->label()->isVisible());
    QCOMPARE(m_fx.eval("pear.IsShowCheckBox + ' ' + apple.IsShowCheckBox").toString(), QStringLiteral("false true"));
}

void TestTreeWidget::checkBoxReportsOnlyUserToggles()
{
    show();
    m_fx.eval("apple.add_CheckBoxChange(this, function (sender) { log.push(sender.Text + ' ' + sender.IsChecked); });"
              "apple.IsChecked = true; log.push(apple.IsChecked); apple.IsChecked = false;");
    // Only the directly pushed "true" appears, so setting IsChecked from script raised no
    // CheckBoxChange.
    QCOMPARE(m_fx.log(), QStringList({ "true" }));
    QCheckBox *box = item("apple")->checkBox();
    // A real mouse click is the user toggle that must be reported, with the item and its new
    // state.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QCOMPARE(m_fx.log(), QStringList({ "true", "苹果 true" }));
}

void TestTreeWidget::rowEventsNameTheirItem()
{
    show();
    m_fx.eval("tree.add_Click(this, function (sender) { log.push('click ' + sender.Text); });"
              "tree.add_SelectChange(this, function (sender) { log.push('select ' + sender.Text); });"
              "tree.add_Expanded(this, function (sender) { log.push('expanded ' + sender.Text); });"
              "log.push(String(tree.getCurrentItem()));");
    QTreeWidget *tree = m_tree->treeWidget();
    QLabel *grape = item("grape")->label();
    // Clicks near the left edge of grape's label, at half its height.
    QTest::mouseClick(grape, Qt::LeftButton, Qt::NoModifier, QPoint(5, grape->height() / 2));
    // The current item is null before any click; select is logged before click.
    QCOMPARE(m_fx.log(), QStringList({ "null", "select 葡萄", "click 葡萄" }));
    QCOMPARE(m_fx.eval("tree.getCurrentItem() === grape").toBool(), true);

    m_fx.clearLog();
    tree->setCurrentItem(tree->topLevelItem(0));
    // The second call on an already expanded item must add no second "expanded" entry.
    m_fx.eval("tree.expandCurrentItem(); tree.expandCurrentItem();");
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    // Setting the current item from C++ also reports select.
    QCOMPARE(m_fx.log(), QStringList({ "select 水果", "expanded 水果" }));
}

void TestTreeWidget::itemsHaveOneOwner()
{
    show();
    QPointer<TreeWidgetItem> fruit = item("fruit");
    QPointer<TreeWidgetItem> grape = item("grape");
    QPointer<QLabel> label = grape->label();
    // A free item, filled but never added, is the script's to free.
    m_fx.eval("var loose = item('散装'); loose.addChild(item('里面')); loose.free();");
    delete m_tree->widget();
    // Deleting the widget alone must destroy the tree, its items and their labels.
    QVERIFY(!m_tree);
    QVERIFY(!fruit);
    QVERIFY(!grape);
    QVERIFY(!label);
}

QTEST_MAIN(TestTreeWidget)
#include "tst_treewidget.moc"
