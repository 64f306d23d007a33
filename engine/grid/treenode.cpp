/*
 * Implements the script-facing tree node: each node holds a value list whose first entry is its
 * Text, an optional TreeNodeData record, a child list and a parent link. Every list change goes
 * through the model found at the top of the parent chain, bracketed by its about-to and done
 * notifications. valueOf makes script values in the node's engine, and editing requests go to the
 * TreeView kept as a script value.
 */
#include "grid/treenode.h"

#include "grid/treemodel.h"
#include "grid/treenodedata.h"
#include "grid/treeview.h"

#include <QScriptEngine>

namespace {

const char *const kCategoryWord = "分类";

// The number of a child named "分类" + number; 0 for any other name.
int categoryNumber(const QString &text)
{
    // Exactly two parts with an empty first one means the text starts with the word and holds it
    // once; toInt reads the rest, so kCategoryWord + "12" gives 12.
    const QStringList parts = text.split(QString::fromUtf8(kCategoryWord), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 2 || !parts.first().isEmpty())
        return -1;
    return parts.last().toInt();
}

} // namespace

TreeNode::TreeNode() = default;

// setParent only makes the node a Qt child of parent; it joins the parent's list only through
// appendChildNode.
TreeNode::TreeNode(const QVariantList &values, TreeNode *parent, TreeNodeData *data)
    : m_data(data)
    , m_values(values)
    , m_parentNode(parent)
{
    setParent(parent);
}

TreeNode::~TreeNode()
{
    detachFromParent();
}

// A node freed by a script leaves its parent's list through the model, so
// that no view keeps an index into it.
void TreeNode::detachFromParent()
{
    TreeNode *parent = m_parentNode;
    if (!parent)
        return;
    // -1 when the parent never listed the node or removeChildren already erased it, so no second
    // removal is announced.
    const int position = parent->m_children.indexOf(this);
    if (position < 0)
        return;
    TreeModel *shownBy = parent->model();
    if (shownBy)
        shownBy->nodesAboutToBeRemoved(parent, position, position);
    parent->m_children.removeAt(position);
    if (shownBy)
        shownBy->nodesRemoved();
}

// Clearing both links keeps the parent's deletion from deleting this subtree and makes model()
// stop at this node.
void TreeNode::takeFromParent()
{
    detachFromParent();
    m_parentNode = nullptr;
    setParent(nullptr);
}

QString TreeNode::get_Text() const
{
    return m_values.isEmpty() ? QString(QLatin1String("")) : m_values.first().toString();
}

void TreeNode::set_Text(const QString &text)
{
    if (m_values.isEmpty())
        m_values.append(text);
    else
        m_values[0] = text;
    // Mirrors the text into the record and asks the model to repaint the row.
    if (m_data)
        m_data->set_Text(text);
    if (TreeModel *shownBy = model())
        shownBy->nodeChanged(this);
}

QScriptValue TreeNode::valueOf(Control *other) const
{
    if (!other)
        return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
    // A record or node without an engine gets this node's, so its script value can be built.
    if (!other->engine())
        other->setEngine(engine());
    const QScriptValue value = other->scriptValue();
    return value.isValid() ? value : QScriptValue(QScriptValue::NullValue);
}

QScriptValue TreeNode::get_Data()
{
    return valueOf(m_data);
}

void TreeNode::set_Data(const QScriptValue &value)
{
    m_data = qobject_cast<TreeNodeData *>(value.toQObject());
}

QScriptValue TreeNode::get_ChildNodes()
{
    if (!engine())
        return QScriptValue();
    QScriptValue array = engine()->newArray(quint32(m_children.size()));
    for (int i = 0; i < m_children.size(); ++i)
        array.setProperty(quint32(i), valueOf(m_children.at(i)));
    return array;
}

QScriptValue TreeNode::get_ParentNode()
{
    // Null when the node has no record, its record's ParentId is 0, or it has no parent node.
    if (!m_data || m_data->get_ParentId() == 0 || !m_parentNode)
        return valueOf(nullptr);
    return valueOf(m_parentNode);
}

TreeNode *TreeNode::child(int i) const
{
    return i >= 0 && i < m_children.size() ? m_children.at(i) : nullptr;
}

QVariant TreeNode::value(int column) const
{
    return m_values.value(column);
}

int TreeNode::row() const
{
    if (!m_parentNode)
        return 0;
    return m_parentNode->m_children.indexOf(const_cast<TreeNode *>(this));
}

void TreeNode::appendChildNode(TreeNode *node)
{
    // Sets neither parent link; callers such as appendChild and setRoot set them first.
    TreeModel *shownBy = model();
    if (shownBy)
        shownBy->nodesAboutToBeInserted(this, m_children.size(), m_children.size());
    m_children.append(node);
    if (shownBy)
        shownBy->nodesInserted();
}

bool TreeNode::removeChildren(int position, int count)
{
    // Range check, e.g. position 2 and count 3 over 4 children: 5 > 4, refused.
    if (position < 0 || count < 0 || position + count > m_children.size())
        return false;
    if (count == 0)
        return true;
    TreeModel *shownBy = model();
    if (shownBy)
        shownBy->nodesAboutToBeRemoved(this, position, position + count - 1);
    QList<TreeNode *> removed = m_children.mid(position, count);
    m_children.erase(m_children.begin() + position, m_children.begin() + position + count);
    if (shownBy)
        shownBy->nodesRemoved();
    // Deleted only after nodesRemoved, so views drop the rows before the nodes go.
    qDeleteAll(removed);
    return true;
}

TreeModel *TreeNode::model() const
{
    const TreeNode *top = this;
    // Only the top node's model counts, so a subtree follows its top node into or out of a model.
    while (top->m_parentNode)
        top = top->m_parentNode;
    return top->m_model;
}

QScriptValue TreeNode::appendChild()
{
    auto *record = new TreeNodeData(this);
    record->setEngine(engine());
    // Negative results of categoryNumber are absorbed by qMax from 0; with children kCategoryWord
    // + "1" and kCategoryWord + "3" the new child is named kCategoryWord + "4".
    int highest = 0;
    for (const TreeNode *child : qAsConst(m_children))
        highest = qMax(highest, categoryNumber(child->get_Text()));
    const QString text = QString::fromUtf8(kCategoryWord) + QString::number(highest + 1);
    record->set_Text(text);
    auto *node = new TreeNode(QVariantList() << QString(QLatin1String("")), this, record);
    node->setEngine(engine());
    node->m_values[0] = text;
    // -1 when this node has no record.
    record->set_ParentId(m_data ? m_data->get_Id() : -1);
    node->m_treeView = m_treeView;
    appendChildNode(node);
    return valueOf(node);
}

void TreeNode::beginEdit()
{
    // Does nothing when the stored view is not a TreeView.
    if (auto *view = qobject_cast<TreeView *>(m_treeView.toQObject()))
        view->beginEdit(this);
}

QWidget *TreeNode::inPlaceEditor()
{
    auto *view = qobject_cast<TreeView *>(m_treeView.toQObject());
    return view ? view->inPlaceEditor(this) : nullptr;
}

Button *TreeNode::toolbarButton(int index)
{
    auto *view = qobject_cast<TreeView *>(m_treeView.toQObject());
    return view ? view->toolbarButton(this, index) : nullptr;
}
