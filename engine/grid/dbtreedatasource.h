#pragma once

#include "grid/treenode.h"

#include <QPointer>
#include <QVariantList>

// Builds a tree of nodes from a flat list of rows, each naming its own id,
// its parent's id and its text. The built top node belongs to the source
// until a tree view shows it.
class DbTreeDataSource : public TreeNode
{
    Q_OBJECT
    Q_PROPERTY(QString IdField READ get_IdField WRITE set_IdField)
    Q_PROPERTY(QString ParentIdField READ get_ParentIdField WRITE set_ParentIdField)
    Q_PROPERTY(QString TextField READ get_TextField WRITE set_TextField)
    Q_PROPERTY(int ParentIdValue READ get_ParentIdValue WRITE set_ParentIdValue)
    Q_PROPERTY(QVariantList DataSource READ get_DataSource WRITE set_DataSource)
public:
    DbTreeDataSource();
    ~DbTreeDataSource() override;

    QString get_IdField() const { return m_idField; }
    void set_IdField(const QString &value) { m_idField = value; }
    QString get_ParentIdField() const { return m_parentIdField; }
    void set_ParentIdField(const QString &value) { m_parentIdField = value; }
    QString get_TextField() const { return m_textField; }
    void set_TextField(const QString &value) { m_textField = value; }
    int get_ParentIdValue() const { return m_parentIdValue; }
    void set_ParentIdValue(int value) { m_parentIdValue = value; }
    QVariantList get_DataSource() const { return m_rows; }
    void set_DataSource(const QVariantList &rows);

    TreeNode *topNode() const { return m_topNode; }
    void clearTopNode() { m_topNode = nullptr; }

private:
    void build();
    void releaseTopNode();

    QString m_idField = QLatin1String("");
    QString m_parentIdField = QLatin1String("");
    QString m_textField = QLatin1String("");
    int m_parentIdValue = 0;
    QVariantList m_rows;
    QPointer<TreeNode> m_topNode;
};
