/*
 * Implements a wrapping layout: doLayout walks the items in order, places each at its size hint
 * along a row and starts a new row when an item would pass the right edge. The same pass run
 * without placing answers heightForWidth. Spacing comes from the layout's own value, else from the
 * parent's style or layout, else from the item widget's style.
 */
#include "containers/flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // Deletes the layout items it holds; deleting a QLayoutItem does not delete the widget it
    // wraps.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void FlowLayout::setSpacing(int spacing)
{
    // Sets both directions; -1 hands spacing back to the style.
    m_hSpacing = spacing;
    m_vSpacing = spacing;
}

int FlowLayout::horizontalSpacing() const
{
    return m_hSpacing >= 0 ? m_hSpacing : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpacing >= 0 ? m_vSpacing : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const int m = margin();
    return size + QSize(2 * m, 2 * m);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject *parentObject = parent();
    // Without a parent there is no style to ask, so spacing is -1; a widget parent answers through
    // its style, a layout parent through its spacing.
    if (!parentObject)
        return -1;
    if (parentObject->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(parentObject);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    return static_cast<QLayout *>(parentObject)->spacing();
}

int FlowLayout::itemSpacing(QLayoutItem *item, QStyle::PixelMetric metric, int derived)
{
    // Only when the layout-level spacing is -1 does the item's widget style decide; an item
    // without a widget then gets -1.
    if (derived != -1)
        return derived;
    QWidget *widget = item->widget();
    if (!widget)
        return -1;
    const Qt::Orientation orientation = metric == QStyle::PM_LayoutHorizontalSpacing ? Qt::Horizontal : Qt::Vertical;
    return widget->style()->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType, orientation);
}

int FlowLayout::doLayout(const QRect &rect, bool place) const
{
    const QMargins margins = contentsMargins();
    const int x0 = rect.left() + margins.left();
    const int right = rect.right() - margins.right();
    int x = x0;
    int y = rect.top() + margins.top();
    int lineHeight = 0;
    const int hSpacing = horizontalSpacing();
    const int vSpacing = verticalSpacing();
    for (QLayoutItem *item : m_items) {
        const int sx = itemSpacing(item, QStyle::PM_LayoutHorizontalSpacing, hSpacing);
        const int sy = itemSpacing(item, QStyle::PM_LayoutVerticalSpacing, vSpacing);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + sx;
        // Wraps only when the item's right edge passes right and the row already holds an item, so
        // an item wider than the rect still gets a row of its own. Example: x0 0, right 99,
        // spacing 6, widths 50 and 50: the second ends at 106, past 99, and starts a new row.
        if (nextX - sx > right && lineHeight > 0) {
            x = x0;
            y = y + lineHeight + sy;
            nextX = x0 + hint.width() + sx;
            lineHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // Height from the rect's top to the bottom of the last row, plus the bottom margin.
    return y + lineHeight - rect.top() + margins.bottom();
}
