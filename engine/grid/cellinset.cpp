/*
 * Computes a cell's text rectangle by moving the option's left edge right by kLeft, then asking
 * the widget's style, or the application style when there is no widget.
 */
#include "grid/cellinset.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>

QRect CellInset::textRect(const QStyleOptionViewItem &option)
{
    // A left padding, on either layout direction.
    QStyleOptionViewItem inset = option;
    inset.rect.setLeft(inset.rect.left() + kLeft);
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemText, &inset, widget);
}
