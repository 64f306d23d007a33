#pragma once

#include "grid/columndelegate.h"

// Draws a check box centred in its cell and toggles it with a click on the
// box itself; a click beside it, Space, or a read-only grid change nothing.
class CheckBoxColumnDelegate : public ColumnDelegate
{
    Q_OBJECT
public:
    explicit CheckBoxColumnDelegate(Column *column);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    // Where the box is drawn, and so where a click toggles it.
    static QRect checkRect(const QStyleOptionViewItem &option);
};
