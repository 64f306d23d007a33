#pragma once

#include "core/control.h"
#include "grid/treemodel.h"
#include "grid/treenodedata.h"

#include <QPointer>
#include <QVariantList>

class Button;
class QWidget;


// One node of a tree that a TreeView shows. A node's children are its Qt
// children, so deleting a node deletes its subtree. Every change of the
// tree goes through the model that shows it, when one does.
class TreeNode : public Control
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(QScriptValue Data READ get_Data WRITE set_Data)
    Q_PROPERTY(QScriptValue ChildNodes READ get_ChildNodes)
    Q_PROPERTY(QScriptValue ParentNode READ get_ParentNode)
    Q_PROPERTY(bool IsExpanded READ get_IsExpanded WRITE set_IsExpanded)
public:
    TreeNode();
    TreeNode(const QVariantList &values, TreeNode *parent, TreeNodeData *data);
    ~TreeNode() override;

    QString get_Text() const;
    void set_Text(const QString &text);
    QScriptValue get_Data();
    void set_Data(const QScriptValue &value);
    QScriptValue get_ChildNodes();
    QScriptValue get_ParentNode();
    bool get_IsExpanded() const { return m_expanded; }
    void set_IsExpanded(bool) { }

    TreeNodeData *data() const { return m_data; }
    TreeNode *child(int i) const;
    int childCount() const { return m_children.size(); }
    int columnCount() const { return m_values.size(); }
    QVariant value(int column) const;
    int row() const;
    void appendChildNode(TreeNode *node);
    TreeNode *parentNode() const { return m_parentNode; }
    void setParentNode(TreeNode *node) { m_parentNode = node; }
    bool removeChildren(int position, int count);
    // Leaves the parent without being deleted: the caller owns the subtree.
    void takeFromParent();
    QScriptValue treeView() const { return m_treeView; }
    void setTreeView(const QScriptValue &view) { m_treeView = view; }
    QWidget *inPlaceEditor();
    Button *toolbarButton(int index);
    // The depth of the node's row when the tree view that showed it last gave
    // its rows buttons; 0 when the row gets none (nodes added after binding).
    int rowButtonsDepth() const { return m_rowButtonsDepth; }
    void setRowButtonsDepth(int depth) { m_rowButtonsDepth = depth; }

    // The model that shows this node: the one whose root is at the top of
    // the node's chain of parents; null when no model shows it.
    TreeModel *model() const;
    void setModel(TreeModel *model) { m_model = model; }
    // The script value of another node or record, made in this node's engine.
    QScriptValue valueOf(Control *other) const;

public slots:
    void remove() { }
    QScriptValue appendChild();
    void beginEdit();

private:
    void detachFromParent();

    QPointer<TreeNodeData> m_data;
    QVariantList m_values;
    QList<TreeNode *> m_children;
    QPointer<TreeNode> m_parentNode;
    bool m_expanded = false;
    int m_rowButtonsDepth = 0;
    QScriptValue m_treeView;
    QPointer<TreeModel> m_model;
};
