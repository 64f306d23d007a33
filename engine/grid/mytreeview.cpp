/*
 * Sets up a tree view with the program's scroll bars and takes drops of text drags. Drag enter and
 * drag move accept any text, as a move when the drag began in this view. A drop on a node other
 * than the current one puts that node's Id, Text and ParentId in front of the dragged rows and
 * emits the list.
 */
#include "grid/mytreeview.h"

#include "containers/scrollbarex.h"
#include "grid/treemodel.h"
#include "grid/treenode.h"
#include "grid/treenodedata.h"

#include <QDragEnterEvent>
#include <QMimeData>

MyTreeView::MyTreeView(QWidget *parent)
    : QTreeView(parent)
{
    setAcceptDrops(true);
    // Drops arrive on the viewport, in the coordinates that indexAt reads.
    viewport()->setAcceptDrops(true);
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBar(new ScrollBarEx(Qt::Vertical, this));
    setHorizontalScrollBar(new ScrollBarEx(Qt::Horizontal, this));
    setObjectName(QStringLiteral("treeview"));
}

// The model outlives the view's item-view part: let go of it while that part
// still exists, so the model's later signals reach no half-destroyed view.
MyTreeView::~MyTreeView()
{
    setModel(nullptr);
}

void MyTreeView::placeIndexWidgets()
{
    executeDelayedItemsLayout();
    updateEditorGeometries();
}

void MyTreeView::acceptDrag(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void MyTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    acceptDrag(event);
}

void MyTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base handler may ignore a drop the model refuses, so acceptDrag runs after it and has
    // the last word.
    QTreeView::dragMoveEvent(event);
    acceptDrag(event);
}

void MyTreeView::dropEvent(QDropEvent *event)
{
    QTreeView::dropEvent(event);
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasText())
        return;
    // The rows come from the mime data's "data" property, as QDataGrid's row drag sets it. A text
    // drag without that property gives an empty list, which still gets the target at its head.
    QVariantList list = data->property("data").toList();
    const QModelIndex target = indexAt(event->pos());
    // A drop on blank space, or on the node already current, emits nothing.
    if (!target.isValid() || target == currentIndex())
        return;
    auto *treeModel = qobject_cast<TreeModel *>(model());
    TreeNode *node = treeModel ? treeModel->nodeOf(target) : nullptr;
    TreeNodeData *record = node ? node->data() : nullptr;
    if (!record)
        return;
    QVariantMap head;
    head.insert(QStringLiteral("Id"), record->get_Id());
    head.insert(QStringLiteral("Text"), record->get_Text());
    head.insert(QStringLiteral("ParentId"), record->get_ParentId());
    // The target comes first, so a receiver finds it at index 0 and the dragged rows after it.
    list.prepend(head);
    emit dropEventHappend(list);
    setFocus();
    emit selectChanged();
}

void MyTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // Re-emitted through the one-argument signal overload, which shares its name with this
    // override.
    emit currentChanged(current);
}
