#pragma once

#include "ui/widget.h"

#include <QList>
#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;
class TreeWidgetItem;

// A tree that scripts build item by item. It owns every item added to it.
class TreeWidget : public Widget
{
    Q_OBJECT
public:
    TreeWidget();
    ~TreeWidget() override;

    QTreeWidget *treeWidget() const;
    // The item that shows a row of the Qt tree; null for none.
    TreeWidgetItem *itemOf(QTreeWidgetItem *row) const;

signals:
    void OnSelectChange(QScriptValue sender);
    void OnExpanded(QScriptValue sender);

public slots:
    void addTopItem(TreeWidgetItem *item);
    QScriptValue getCurrentItem();
    void expandCurrentItem();
    void add_SelectChange(const QScriptValue &receiver, const QScriptValue &function);
    void add_Expanded(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void addItem(TreeWidgetItem *item);
    void raiseSelectChange();
    void raiseClick(QTreeWidgetItem *row, int column);
    void raiseExpanded(QTreeWidgetItem *row);

private:
    QScriptValue valueOf(TreeWidgetItem *item);

    QPointer<QTreeWidget> m_tree;
    QList<QPointer<TreeWidgetItem>> m_topItems;
};
