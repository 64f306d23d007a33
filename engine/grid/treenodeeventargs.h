/*
 * Script-visible argument objects for the tree view's events. The base class holds, as a script
 * value, the node the event concerns. The button-click arguments add the clicked button and its
 * position, while the change arguments add nothing, so handlers of both read Node. Every property
 * stores what it is given, without checks.
 */
#pragma once

#include "core/control.h"

#include <QScriptValue>

// The arguments objects of the tree view's events; the view makes one per
// event with itself as parent.

class TreeNodeEventArgsBase : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue Node READ get_Node WRITE set_Node)
public:
    explicit TreeNodeEventArgsBase(QObject *parent = nullptr)
        : EventArgs(parent)
    {
    }
    QScriptValue get_Node() const { return m_node; }
    void set_Node(const QScriptValue &value) { m_node = value; }

private:
    // Stays an invalid script value until set_Node is called.
    QScriptValue m_node;
};

class TreeNodeButtonClickEventArgs : public TreeNodeEventArgsBase
{
    Q_OBJECT
    Q_PROPERTY(int ButtonIndex READ get_ButtonIndex WRITE set_ButtonIndex)
    Q_PROPERTY(QScriptValue Button READ get_Button WRITE set_Button)
public:
    explicit TreeNodeButtonClickEventArgs(QObject *parent = nullptr)
        : TreeNodeEventArgsBase(parent)
    {
    }
    int get_ButtonIndex() const { return m_buttonIndex; }
    // Not checked here. The view stores the button's index within the bar's layout.
    void set_ButtonIndex(int value) { m_buttonIndex = value; }
    QScriptValue get_Button() const { return m_button; }
    void set_Button(const QScriptValue &value) { m_button = value; }

private:
    int m_buttonIndex = 0;
    QScriptValue m_button;
};

class TreeNodeChangeEventArgs : public TreeNodeEventArgsBase
{
    Q_OBJECT
public:
    explicit TreeNodeChangeEventArgs(QObject *parent = nullptr)
        : TreeNodeEventArgsBase(parent)
    {
    }
};
