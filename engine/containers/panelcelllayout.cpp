#include "containers/panelcelllayout.h"

#include <QGridLayout>

PanelCellLayout::PanelCellLayout(QLayout *content)
    : m_grid(new QGridLayout)
{
    // One item only: the grid's spacing never applies.
    m_grid->setSpacing(0);
    if (content) {
        // The grid holds the item without becoming its parent; the content's
        // parent is this layout, so that its inherited spacing comes from here.
        m_grid->addItem(content, 1, 1, 1, 1);
        addChildLayout(content);
    }
}

PanelCellLayout::~PanelCellLayout()
{
    // The content stays a child of this layout and goes with it; the grid
    // must not delete it as well.
    while (m_grid->count())
        m_grid->takeAt(0);
    delete m_grid;
    m_grid = nullptr;
}

void PanelCellLayout::addItem(QLayoutItem *item)
{
    // The cell holds the content it was made with and nothing else.
    delete item;
}

int PanelCellLayout::count() const
{
    return m_grid ? m_grid->count() : 0;
}

QLayoutItem *PanelCellLayout::itemAt(int index) const
{
    return m_grid ? m_grid->itemAt(index) : nullptr;
}

QLayoutItem *PanelCellLayout::takeAt(int index)
{
    QLayoutItem *item = m_grid ? m_grid->takeAt(index) : nullptr;
    if (!item)
        return nullptr;
    if (QLayout *layout = item->layout()) {
        if (layout->parent() == this)
            layout->setParent(nullptr);
    }
    invalidate();
    return item;
}

void PanelCellLayout::syncMargins() const
{
    const QMargins margins = contentsMargins();
    if (m_grid->contentsMargins() != margins)
        m_grid->setContentsMargins(margins);
}

QSize PanelCellLayout::sizeHint() const
{
    syncMargins();
    return m_grid->sizeHint();
}

QSize PanelCellLayout::minimumSize() const
{
    syncMargins();
    return m_grid->minimumSize();
}

QSize PanelCellLayout::maximumSize() const
{
    syncMargins();
    return m_grid->maximumSize();
}

Qt::Orientations PanelCellLayout::expandingDirections() const
{
    return m_grid->expandingDirections();
}

bool PanelCellLayout::hasHeightForWidth() const
{
    return m_grid->hasHeightForWidth();
}

int PanelCellLayout::heightForWidth(int width) const
{
    syncMargins();
    return m_grid->heightForWidth(width);
}

int PanelCellLayout::minimumHeightForWidth(int width) const
{
    syncMargins();
    return m_grid->minimumHeightForWidth(width);
}

void PanelCellLayout::setGeometry(const QRect &rect)
{
    syncMargins();
    QLayout::setGeometry(rect);
    m_grid->setGeometry(rect);
}

void PanelCellLayout::invalidate()
{
    if (m_grid)
        m_grid->invalidate();
    QLayout::invalidate();
}
