/*
 * Implements a layout with one item, the column given at construction, which is its only child
 * layout and answers every size query. Each geometry pass places the column at the rectangle's top
 * left, no larger than the column's maximum size. The column is held weakly, so once it is gone
 * the layout reports zero sizes.
 */
#include "ui/centralarealayout.h"

CentralAreaLayout::CentralAreaLayout(QLayout *column)
    : m_column(column)
{
    setContentsMargins(0, 0, 0, 0);
    if (m_column)
        addChildLayout(m_column);
}

// The column goes with this layout, as its child object.
CentralAreaLayout::~CentralAreaLayout() = default;

// The column is the only item.
void CentralAreaLayout::addItem(QLayoutItem *)
{
}

int CentralAreaLayout::count() const
{
    return m_column ? 1 : 0;
}

QLayoutItem *CentralAreaLayout::itemAt(int index) const
{
    return index == 0 ? m_column.data() : nullptr;
}

QLayoutItem *CentralAreaLayout::takeAt(int index)
{
    // Gives the column to the caller. It is unparented only if this layout still owns it, and the
    // layout is invalidated so that a second call, or any index but 0, returns null.
    if (index != 0 || !m_column)
        return nullptr;
    QLayout *column = m_column;
    m_column = nullptr;
    if (column->parent() == this)
        column->setParent(nullptr);
    invalidate();
    return column;
}

QSize CentralAreaLayout::sizeHint() const
{
    return m_column ? m_column->sizeHint() : QSize(0, 0);
}

QSize CentralAreaLayout::minimumSize() const
{
    return m_column ? m_column->minimumSize() : QSize(0, 0);
}

QSize CentralAreaLayout::maximumSize() const
{
    return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX);
}

Qt::Orientations CentralAreaLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

bool CentralAreaLayout::hasHeightForWidth() const
{
    return m_column && m_column->hasHeightForWidth();
}

int CentralAreaLayout::heightForWidth(int width) const
{
    return m_column ? m_column->heightForWidth(width) : -1;
}

void CentralAreaLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_column)
        m_column->setGeometry(QRect(rect.topLeft(), rect.size().boundedTo(m_column->maximumSize())));
}
