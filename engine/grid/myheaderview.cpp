/*
 * Draws a horizontal header as stacked cells taken from a QStandardItem tree. setModel fetches the
 * tree from the model's root data, and leafOf maps each section to one leaf by counting top items
 * and their children left to right. sectionSizeFromContents and paintSection then size and draw
 * the chain from the top item down to that leaf. Each section of a group draws the group heading
 * at the width of all its leaves, shifted left by the leaves before it, so the copies overlap as
 * one cell. A resize repaints from the group's first leaf, and the hover and click indices feed
 * each cell's paint state.
 */
#include "grid/myheaderview.h"

#include "grid/headerviewmodel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionHeader>

MyHeaderView::MyHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    // The lambda drops the old and new sizes, which on_sectionResized does not use.
    connect(this, &QHeaderView::sectionResized, this, [this](int logical, int, int) { on_sectionResized(logical); });
    connect(this, &QHeaderView::sectionClicked, this, &MyHeaderView::on_sectionClicked);
}

MyHeaderView::~MyHeaderView() = default;

void MyHeaderView::setModel(QAbstractItemModel *model)
{
    // The table hands its own model to the header it installs: the cell tree
    // taken from the header model stays.
    if (model) {
        // The tree rides on the root index under Qt::UserRole. A tree that is not a
        // QStandardItemModel sets m_cells to null.
        const QVariant tree = model->data(QModelIndex(), Qt::UserRole);
        if (tree.canConvert<QAbstractItemModel *>())
            m_cells = qobject_cast<QStandardItemModel *>(tree.value<QAbstractItemModel *>());
    }
    QHeaderView::setModel(model);
    // With no columns, columnCount() - 1 would be -1, so sections are set up only when there is at
    // least one.
    if (model && model->columnCount() > 0)
        initializeSections(0, model->columnCount() - 1);
}

// Goes only one level deep: a top item with children yields those children in row order, and an
// item without children is its own single leaf.
QList<QStandardItem *> MyHeaderView::leavesOf(QStandardItem *root) const
{
    QList<QStandardItem *> leaves;
    if (root->rowCount() == 0) {
        leaves.append(root);
        return leaves;
    }
    for (int i = 0; i < root->rowCount(); ++i)
        leaves.append(root->child(i));
    return leaves;
}

// Example: top items A (children a1, a2) and B (no children) give section 0 to a1, 1 to a2 and 2
// to B. Section 3, any negative section and a missing tree give nullptr, and an empty top column
// takes no number.
QStandardItem *MyHeaderView::leafOf(int section) const
{
    if (!m_cells || section < 0)
        return nullptr;
    int number = 0;
    for (int c = 0; c < m_cells->columnCount(); ++c) {
        QStandardItem *top = m_cells->item(0, c);
        if (!top)
            continue;
        for (QStandardItem *leaf : leavesOf(top)) {
            if (number++ == section)
                return leaf;
        }
    }
    return nullptr;
}

QSize MyHeaderView::cellSize(const QStandardItem *cell) const
{
    // Measured in bold, in the cell's own font when it has one, plus the style's header padding. A
    // size in SizeHintRole can only enlarge the result; an unset one is invalid and changes
    // nothing.
    QFont bold = cell->data(Qt::FontRole).canConvert<QFont>() ? cell->data(Qt::FontRole).value<QFont>() : font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    QStyleOptionHeader option;
    option.initFrom(this);
    const QSize decoration = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    QSize size = metrics.size(0, cell->text()) + decoration;
    const QSize hint = cell->data(Qt::SizeHintRole).toSize();
    return size.expandedTo(hint);
}

QSize MyHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QStandardItem *leaf = leafOf(logicalIndex);
    if (!leaf)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    QSize size = cellSize(leaf);
    // The width is the leaf's alone, and the height adds every cell above it, as paintSection
    // stacks them.
    for (QStandardItem *up = leaf->parent(); up; up = up->parent())
        size.rheight() += cellSize(up).height();
    return size;
}

void MyHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QStandardItem *leaf = leafOf(logicalIndex);
    if (!leaf || orientation() != Qt::Horizontal) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QList<QStandardItem *> stack;
    for (QStandardItem *cell = leaf; cell; cell = cell->parent())
        stack.prepend(cell);
    int top = rect.top();
    for (QStandardItem *cell : stack) {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.state |= QStyle::State_Active;
        option.textAlignment = Qt::AlignCenter;
        option.iconAlignment = Qt::AlignVCenter;
        option.section = logicalIndex;
        option.text = cell->text();
        if (sectionsClickable()) {
            if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
                option.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                  : QStyleOptionHeader::SortUp;
            // m_hoverSection holds a visual index and m_clickedSection a logical one, hence the
            // two different comparisons.
            if (visualIndex(logicalIndex) == m_hoverSection || logicalIndex == m_clickedSection)
                option.state |= QStyle::State_MouseOver;
        }
        QRect cellRect(rect.left(), top, rect.width(), cellSize(cell).height());
        // Only the leaf row stretches to the section's bottom and takes whatever height the header
        // has beyond the stacked cells.
        if (cell == leaf)
            cellRect.setBottom(rect.bottom());
        if (cell->rowCount() > 0) {
            // A group heading spans all its leaves: one merged cell on screen.
            const QList<QStandardItem *> leaves = leavesOf(cell);
            int before = 0;
            int width = 0;
            bool past = false;
            // Assumes the group's leaves are consecutive sections. Example: leaves 50, 60 and 70
            // px wide, painted for the middle one, give before = 50 and width = 180, so all three
            // sections draw the same 180 px cell.
            int first = logicalIndex - leaves.indexOf(leaf);
            for (int i = 0; i < leaves.size(); ++i) {
                const int size = sectionSize(first + i);
                if (leaves.at(i) == leaf)
                    past = true;
                else if (!past)
                    before += size;
                width += size;
            }
            cellRect.setLeft(rect.left() - before);
            cellRect.setWidth(width);
        }
        option.rect = cellRect;
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
        top = cellRect.bottom() + 1;
    }
}

void MyHeaderView::on_sectionResized(int logicalIndex)
{
    if (isSectionHidden(logicalIndex))
        return;
    // From the heading's first leaf on, so that it is drawn at its new width.
    int first = logicalIndex;
    if (QStandardItem *leaf = leafOf(logicalIndex)) {
        if (QStandardItem *root = leaf->parent())
            first = logicalIndex - leavesOf(root).indexOf(leaf);
    }
    // The first leaf scrolled off the left has a negative position, so the position is clamped to
    // the viewport.
    const int left = sectionViewportPosition(first);
    viewport()->update(QRect(qMax(0, left), 0, viewport()->width(), viewport()->height()));
}

void MyHeaderView::on_sectionClicked(int logicalIndex)
{
    // Kept after the click, so paintSection gives this section the hover look until another
    // section is clicked.
    m_clickedSection = logicalIndex;
}

void MyHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // visualIndexAt returns -1 past the last section, which matches no section; a negative x keeps
    // the previous hover.
    if (event->pos().x() >= 0)
        m_hoverSection = visualIndexAt(event->pos().x());
    QHeaderView::mouseMoveEvent(event);
}
