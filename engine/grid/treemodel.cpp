/*
 * Adapts a TreeNode tree to Qt's item model. An invalid index stands for the root, whose children
 * are the top-level rows and whose values are the column headers; every other index carries its
 * node as internal pointer. Nodes call the notification methods around their own list changes, so
 * Qt's begin/end insert and remove pairs come from the tree itself. A placeholder root from
 * makeInitialRoot is replaced or extended by setRoot, and restored by clear and takeTree.
 */
#include "grid/treemodel.h"

#include "grid/treenode.h"

TreeModel::TreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    m_root = m_initialRoot = makeInitialRoot();
}

// Both are QPointers, so when they name the same node the first delete nulls the second and the
// node is not deleted twice.
TreeModel::~TreeModel()
{
    delete m_root.data();
    delete m_initialRoot.data();
}

// One blank value gives the placeholder root one column with a blank header; setModel lets nodes
// below it find this model through TreeNode::model.
TreeNode *TreeModel::makeInitialRoot()
{
    auto *root = new TreeNode(QVariantList() << QStringLiteral(" "), nullptr, nullptr);
    root->setModel(this);
    return root;
}

TreeNode *TreeModel::nodeOf(const QModelIndex &index) const
{
    if (index.isValid())
        return static_cast<TreeNode *>(index.internalPointer());
    return m_root;
}

// The root, and any node its parent does not list (row -1), get the invalid index.
QModelIndex TreeModel::indexOf(TreeNode *node) const
{
    if (!node || node == m_root)
        return QModelIndex();
    const int row = node->row();
    return row < 0 ? QModelIndex() : createIndex(row, 0, node);
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    TreeNode *parentNode = nodeOf(parent);
    TreeNode *child = parentNode ? parentNode->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

// Children of the root get no parent index, matching nodeOf's mapping of the invalid index to the
// root.
QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeNode *parentNode = nodeOf(index)->parentNode();
    if (!parentNode || parentNode == m_root)
        return QModelIndex();
    return createIndex(parentNode->row(), 0, parentNode);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    TreeNode *node = nodeOf(parent);
    return node ? node->childCount() : 0;
}

int TreeModel::columnCount(const QModelIndex &parent) const
{
    TreeNode *node = nodeOf(parent);
    return node ? node->columnCount() : 0;
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return nodeOf(index)->value(index.column());
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_root)
        return QVariant();
    return m_root->value(section);
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool TreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    TreeNode *node = nodeOf(parent);
    return node && node->removeChildren(row, count);
}

void TreeModel::setRoot(TreeNode *node)
{
    if (!node)
        return;
    // Without moreTopNode the node becomes a new top-level row under the current root, announced
    // through appendChildNode.
    if (!m_moreTopNode) {
        node->setParent(m_root);
        node->setParentNode(m_root);
        m_root->appendChildNode(node);
        return;
    }
    if (node == m_root)
        return;
    // With moreTopNode both old roots are deleted and the node becomes the root inside a model
    // reset.
    beginResetModel();
    delete m_initialRoot.data();
    delete m_root.data();
    node->setParent(nullptr);
    node->setParentNode(nullptr);
    node->setModel(this);
    m_root = node;
    endResetModel();
}

void TreeModel::clear()
{
    beginResetModel();
    delete m_root.data();
    delete m_initialRoot.data();
    m_root = m_initialRoot = makeInitialRoot();
    endResetModel();
}

void TreeModel::takeTree(TreeNode *node)
{
    if (!node || node->model() != this)
        return;
    // A non-root node just leaves its parent, announced as a row removal; the root is detached
    // from the model and replaced by a fresh placeholder.
    if (node != m_root) {
        node->takeFromParent();
        return;
    }
    beginResetModel();
    node->setModel(nullptr);
    m_root = m_initialRoot = makeInitialRoot();
    endResetModel();
}

void TreeModel::nodesAboutToBeInserted(TreeNode *parent, int first, int last)
{
    beginInsertRows(indexOf(parent), first, last);
}

void TreeModel::nodesInserted()
{
    endInsertRows();
}

void TreeModel::nodesAboutToBeRemoved(TreeNode *parent, int first, int last)
{
    beginRemoveRows(indexOf(parent), first, last);
}

void TreeModel::nodesRemoved()
{
    endRemoveRows();
}

void TreeModel::nodeChanged(TreeNode *node)
{
    const QModelIndex index = indexOf(node);
    // qMax keeps the right edge at column 0 for a node with no values.
    if (index.isValid())
        emit dataChanged(index, index.siblingAtColumn(qMax(0, node->columnCount() - 1)));
}
