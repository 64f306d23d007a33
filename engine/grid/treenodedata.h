#pragma once

#include "core/control.h"

// The record behind one tree node: its id, its text and its parent's id. An
// Id of -1 marks a node added by a script and not stored anywhere yet.
class TreeNodeData : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Id READ get_Id WRITE set_Id)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(int ParentId READ get_ParentId WRITE set_ParentId)
public:
    explicit TreeNodeData(QObject *parent = nullptr);

    int get_Id() const { return m_id; }
    void set_Id(int value) { m_id = value; }
    QString get_Text() const { return m_text; }
    void set_Text(const QString &value) { m_text = value; }
    int get_ParentId() const { return m_parentId; }
    void set_ParentId(int value) { m_parentId = value; }

private:
    int m_id = -1;
    QString m_text = QLatin1String("");
    int m_parentId = -1;
};
