/*
 * Wraps a one-column QTreeWidget for scripts. addTopItem registers a top item, then addItem makes
 * each item's label the widget of its row, both through recursion and through later addItem
 * signals. Qt's selection, click and expand signals are traced back to the TreeWidgetItem of the
 * row by itemOf. itemOf climbs from the row to its top row, then goes down through the children
 * lists. The signals are re-emitted with that item's script value. m_topItems holds guarded
 * pointers, so a top item deleted elsewhere is skipped.
 */
#include "grid/treewidget.h"

#include "grid/treewidgetitem.h"

#include <QLabel>
#include <QTreeWidget>

TreeWidget::TreeWidget()
    : m_tree(new QTreeWidget)
{
    // One column with no header: each row shows only its item's label widget.
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TreeWidget::raiseSelectChange);
    connect(m_tree, &QTreeWidget::itemClicked, this, &TreeWidget::raiseClick);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &TreeWidget::raiseExpanded);
    setWidget(m_tree);
}

// Top items from the last; each takes its children with it.
TreeWidget::~TreeWidget()
{
    while (!m_topItems.isEmpty())
        delete m_topItems.takeLast().data();
}

#define TREE_WIDGET_EVENT(Event, Signature)                                                                            \
    void TreeWidget::add_##Event(const QScriptValue &receiver, const QScriptValue &function)                           \
    {                                                                                                                  \
        connectScriptEvent(SIGNAL(Signature), receiver, function);                                                     \
    }
TREE_WIDGET_EVENT(SelectChange, OnSelectChange(QScriptValue))
TREE_WIDGET_EVENT(Expanded, OnExpanded(QScriptValue))

QTreeWidget *TreeWidget::treeWidget() const
{
    return m_tree;
}

void TreeWidget::addTopItem(TreeWidgetItem *item)
{
    // A top item that is already registered is ignored, so its row never goes into the Qt tree
    // twice.
    if (!item || !m_tree || m_topItems.contains(item))
        return;
    m_topItems.append(item);
    m_tree->addTopLevelItem(item->treeItem());
    // The row now belongs to the Qt tree, so the item's destructor must leave it alone.
    item->markAdded();
    addItem(item);
}

// Children added before the item reached the tree arrive through the
// recursion, those added later through the item's signal.
void TreeWidget::addItem(TreeWidgetItem *item)
{
    if (!item || !m_tree)
        return;
    m_tree->setItemWidget(item->treeItem(), 0, item->label());
    // UniqueConnection means a second call for the same item adds no second connection, so each
    // later child is set up once.
    connect(item, &TreeWidgetItem::addItem, this, &TreeWidget::addItem, Qt::UniqueConnection);
    for (TreeWidgetItem *child : item->children())
        addItem(child);
}

TreeWidgetItem *TreeWidget::itemOf(QTreeWidgetItem *row) const
{
    if (!row)
        return nullptr;
    // Holds the row and then each of its ancestors up to a top row; a grandchild gives [row,
    // parent, top].
    QList<QTreeWidgetItem *> chain { row };
    while (chain.last()->parent())
        chain.append(chain.last()->parent());
    TreeWidgetItem *match = nullptr;
    // A guarded pointer whose item is gone reads null and is passed over.
    for (const QPointer<TreeWidgetItem> &top : m_topItems) {
        if (top && top->treeItem() == chain.last()) {
            match = top;
            break;
        }
    }
    // Starts below the top and goes down one level at a time. For [row, parent, top], level 1
    // finds parent among the top's children and level 0 finds row among parent's children. A
    // missing link leaves null, which ends the loop.
    for (int level = chain.size() - 2; match && level >= 0; --level) {
        TreeWidgetItem *next = nullptr;
        for (TreeWidgetItem *child : match->children()) {
            if (child->treeItem() == chain.at(level)) {
                next = child;
                break;
            }
        }
        match = next;
    }
    return match;
}

QScriptValue TreeWidget::valueOf(TreeWidgetItem *item)
{
    // A missing item gives the engine's null value, or a plain null when this widget has no
    // engine.
    if (!item)
        return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
    // An item without an engine borrows this widget's, so it can produce a script value.
    if (!item->engine())
        item->setEngine(engine());
    return item->scriptValue();
}

QScriptValue TreeWidget::getCurrentItem()
{
    return valueOf(m_tree ? itemOf(m_tree->currentItem()) : nullptr);
}

void TreeWidget::expandCurrentItem()
{
    QTreeWidgetItem *row = m_tree ? m_tree->currentItem() : nullptr;
    // Toggles the row, so a second call collapses what the first expanded.
    if (row)
        row->setExpanded(!row->isExpanded());
}

void TreeWidget::raiseSelectChange()
{
    // A row that maps to no item (none current, or not found) emits nothing.
    if (TreeWidgetItem *item = itemOf(m_tree ? m_tree->currentItem() : nullptr))
        emit OnSelectChange(valueOf(item));
}

void TreeWidget::raiseClick(QTreeWidgetItem *row, int)
{
    if (TreeWidgetItem *item = itemOf(row))
        emit OnClick(valueOf(item));
}

void TreeWidget::raiseExpanded(QTreeWidgetItem *row)
{
    if (TreeWidgetItem *item = itemOf(row))
        emit OnExpanded(valueOf(item));
}
