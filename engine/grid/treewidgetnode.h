#pragma once

#include <QWidget>

// The widget laid over one row of a tree view: the in-place editor and the
// row's tool bar. It tells the view when the mouse enters and leaves it.
class TreeWidgetNode : public QWidget
{
    Q_OBJECT
public:
    explicit TreeWidgetNode(QWidget *parent = nullptr);

signals:
    void showtoolbar(TreeWidgetNode *node);
    void hidetoolbar(TreeWidgetNode *node);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
