#include "grid/qtable.h"

#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace {

const int GlideTicks = 20;
const int PixelsPerTick = 5;

} // namespace

QTable::QTable(QWidget *parent)
    : QTableWidget(parent)
    , m_scrollTimer(new QTimer(this))
{
    m_scrollTimer->setInterval(1);
    connect(m_scrollTimer, &QTimer::timeout, this, &QTable::modifySliderPosition);
}

void QTable::visibleRows(int *first, int *last) const
{
    *first = qMax(0, rowAt(0));
    // rowAt gives -1 below the last row, so "no row there" reads 0.
    *last = rowAt(viewport()->height() - 5) + 1;
}

void QTable::wheelEvent(QWheelEvent *event)
{
    // Left unaccepted, the wheel also reaches the parent widget.
    event->ignore();
    if (verticalScrollBar()->maximum() == 0)
        return;
    const int delta = event->angleDelta().y();
    // A horizontal wheel or a touch pad's sideways swipe has no vertical part:
    // it must not glide the rows down.
    if (delta == 0)
        return;
    if (delta < 1)
        m_scrollStep = m_scrollStep >= 0 ? m_scrollStep + 1 : 1;
    else
        m_scrollStep = m_scrollStep < 1 ? m_scrollStep - 1 : -1;
    m_scrollTicks = 0;
    if (!m_scrollTimer->isActive())
        m_scrollTimer->start();
}

void QTable::modifySliderPosition()
{
    if (m_scrollTicks < GlideTicks) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + PixelsPerTick * m_scrollStep);
        ++m_scrollTicks;
        return;
    }
    m_scrollStep = 0;
    m_scrollTicks = 0;
    m_scrollTimer->stop();
}

void QTable::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    if (dy == 0)
        return;
    emit rowsInViewMoved();
    int first = 0;
    int last = 0;
    visibleRows(&first, &last);
    emit refreshTableItemAsy(first, last);
}

void QTable::updateEditorGeometries()
{
    emit rowsInViewMoved();
    QTableWidget::updateEditorGeometries();
}

void QTable::showEvent(QShowEvent *event)
{
    QTableWidget::showEvent(event);
    // Scrolled while hidden, the view did not follow its rows.
    emit rowsInViewMoved();
}
