#pragma once

#include <QAbstractItemModel>
#include <QPointer>

class TreeNode;

// The item model over a tree of TreeNode objects: one column per value of a
// node. The model owns the tree it shows; the nodes report every change
// through the notifications below, so a view never reads a stale tree.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TreeModel(QObject *parent = nullptr);
    ~TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    bool moreTopNode() const { return m_moreTopNode; }
    void setMoreTopNode(bool flag) { m_moreTopNode = flag; }
    // Takes the node and its subtree: from now on the model deletes them.
    void setRoot(TreeNode *node);
    // Deletes whatever the model shows and starts again from an empty root.
    void clear();
    // Gives back a tree taken by setRoot without deleting it.
    void takeTree(TreeNode *node);
    TreeNode *root() const { return m_root; }
    TreeNode *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(TreeNode *node) const;

    void nodesAboutToBeInserted(TreeNode *parent, int first, int last);
    void nodesInserted();
    void nodesAboutToBeRemoved(TreeNode *parent, int first, int last);
    void nodesRemoved();
    void nodeChanged(TreeNode *node);

private:
    TreeNode *makeInitialRoot();

    QPointer<TreeNode> m_root;
    QPointer<TreeNode> m_initialRoot;
    bool m_moreTopNode = false;
};
