#pragma once

#include <QTreeView>
#include <QVariantList>

// The tree view under TreeView: the program's scroll bars, and rows of other
// controls (a grid's dragged rows) dropped onto a node.
class MyTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit MyTreeView(QWidget *parent = nullptr);
    ~MyTreeView() override;

    // Lays out pending rows and puts every row widget on its row now, so that
    // a row widget made between two layouts reads its final place and width.
    void placeIndexWidgets();

signals:
    void dropEventHappend(const QVariantList &list);
    void selectChanged();
    void currentChanged(const QModelIndex &current);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void acceptDrag(QDropEvent *event);
};
