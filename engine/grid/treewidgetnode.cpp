/*
 * A plain QWidget that emits showtoolbar on mouse entry and hidetoolbar on exit, passing itself.
 */
#include "grid/treewidgetnode.h"

TreeWidgetNode::TreeWidgetNode(QWidget *parent)
    : QWidget(parent)
{
}

void TreeWidgetNode::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    emit showtoolbar(this);
}

void TreeWidgetNode::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit hidetoolbar(this);
}
