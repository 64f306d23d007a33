/*
 * Re-emits mouse moves and wheel turns as signals for the owner.
 */
#include "controls/graphicsview.h"

#include <QMouseEvent>
#include <QWheelEvent>

GraphicsView::GraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
}

void GraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    emit onMouseMoveEvent(event);
    QGraphicsView::mouseMoveEvent(event);
}

void GraphicsView::wheelEvent(QWheelEvent *event)
{
    // The base handler is never called, so the wheel cannot scroll.
    emit onWheelEvent(event);
}
