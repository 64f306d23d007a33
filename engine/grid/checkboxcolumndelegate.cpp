/*
 * Paints a check-state cell as the style's ordinary item background, with only a centred indicator
 * on top. A left click inside that indicator flips the model's check state. Painting and
 * hit-testing share checkRect, so the drawn box and the clickable area always match. Space and
 * Select are consumed without any change, so the view's default toggling never runs.
 */
#include "grid/checkboxcolumndelegate.h"

#include "grid/datagrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

CheckBoxColumnDelegate::CheckBoxColumnDelegate(Column *column)
    : ColumnDelegate(column)
{
}

QRect CheckBoxColumnDelegate::checkRect(const QStyleOptionViewItem &option)
{
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget),
        style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget));
    // alignedRect mirrors for right-to-left layouts; the indicator-sized rectangle sits in the
    // cell's centre.
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

void CheckBoxColumnDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The cell's background and selection as every cell has them, then the box alone.
    const Qt::CheckState state = cell.checkState;
    const bool checkable = cell.features & QStyleOptionViewItem::HasCheckIndicator;
    // Cleared so drawControl does not draw the indicator at the style's usual leading position.
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // Cleared so any text stored beside the check state is not painted under the box.
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (!checkable)
        return;
    QStyleOptionViewItem box = cell;
    box.rect = checkRect(option);
    // Focus is dropped so the style draws no focus frame around the small box.
    box.state &= ~QStyle::State_HasFocus;
    // Checked maps to State_On, PartiallyChecked to State_NoChange, and anything else to
    // State_Off.
    box.state |= state == Qt::Checked   ? QStyle::State_On
        : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                        : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool CheckBoxColumnDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    const QVariant state = index.data(Qt::CheckStateRole);
    // An invalid CheckStateRole value means the item carries no check state at all.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !state.isValid())
        return false;
    // A read-only grid shows its boxes and changes none of them.
    if (!grid() || grid()->get_IsReadOnly())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !checkRect(option).contains(mouse->pos()))
            return false;
        // A partially checked box becomes Checked, since only Checked flips to Unchecked.
        const Qt::CheckState next
            = static_cast<Qt::CheckState>(state.toInt()) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        // The new state goes through the model; the return value tells the view whether the event
        // was used.
        return model->setData(index, int(next), Qt::CheckStateRole);
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Select;
    }
    default:
        return false;
    }
}
