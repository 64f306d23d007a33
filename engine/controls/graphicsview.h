#pragma once

#include <QGraphicsView>

class QMouseEvent;
class QWheelEvent;

// A graphics view whose wheel only zooms (through its owner) and never scrolls.
class GraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GraphicsView(QWidget *parent = nullptr);

signals:
    void onWheelEvent(QWheelEvent *event);
    void onMouseMoveEvent(QMouseEvent *event);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
