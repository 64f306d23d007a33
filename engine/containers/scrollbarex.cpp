/*
 * Adds to QScrollBar a floating arrow bar that follows the mouse along the slider. Press, move and
 * enter events place it level with the cursor, inside the slider's region and on whichever side of
 * the scroll bar the screen has room; leave hides it unless the cursor went onto it. The slider
 * region is computed here from the page step and value, and dragControlBar maps an arrow-bar
 * position back to a value. The arrow bar's step signals page up or down.
 */
#include "containers/scrollbarex.h"

#include "containers/controlbar.h"
#include "ui/uiutils.h"

#include <QCursor>
#include <QMouseEvent>

ScrollBarEx::ScrollBarEx(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
    , m_controlBar(new ControlBar(orientation, this))
{
    setMouseTracking(true);
    connect(m_controlBar, &ControlBar::stepUp, this, &ScrollBarEx::scrollUp);
    connect(m_controlBar, &ControlBar::stepDown, this, &ScrollBarEx::scrollDown);
}

int ScrollBarEx::length() const
{
    return orientation() == Qt::Vertical ? height() : width();
}

// Example: maximum 300 and pageStep 100 give total 400, so an 800-pixel bar gets 100/400 of 800 =
// 200; a 300-pixel bar would get 75, which is raised to 100.
int ScrollBarEx::sliderLength(Qt::Orientation along) const
{
    if (along != orientation())
        return 0;
    const int total = maximum() + pageStep();
    if (total <= 0)
        return 100;
    const float value = float(pageStep()) / float(total) * float(length());
    return value <= 100 ? 100 : int(value);
}

QPair<int, int> ScrollBarEx::sliderSpan() const
{
    const int len = sliderLength(orientation());
    const int range = maximum() - minimum();
    // Example: length 800, slider 200, value 150 of range 300 (minimum 0) starts at 600*150/300 =
    // 300, so the span is (300, 500); a zero range pins the start at 0.
    const float start = range == 0 ? 0.0f : float(double(length() - len) * value() / range);
    return qMakePair(int(start), int(float(len) + start));
}

bool ScrollBarEx::isCursorOnSlider(const QPoint &globalPos) const
{
    // With no range there is no slider region, so the arrow bar never shows.
    if (maximum() == minimum())
        return false;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QPair<int, int> span = sliderSpan();
    const int along = orientation() == Qt::Vertical ? globalPos.y() - origin.y() : globalPos.x() - origin.x();
    return along >= span.first && along <= span.second;
}

// Room between the bar and the screen's far edge (right of a vertical bar,
// below a horizontal one).
int ScrollBarEx::roomBeside() const
{
    const QRect screen = UIUtils::availableScreenArea();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    if (orientation() == Qt::Vertical)
        return screen.x() + screen.width() - width() - origin.x();
    return screen.y() + screen.height() - height() - origin.y();
}

void ScrollBarEx::placeControlBar(const QPoint &globalPos)
{
    if (!isCursorOnSlider(globalPos))
        return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QPair<int, int> span = sliderSpan();
    const int w = m_controlBar->width(), h = m_controlBar->height();
    if (orientation() == Qt::Vertical) {
        // Centred on the cursor, then kept inside the region; the end test runs last, so an arrow
        // bar longer than the region aligns to the region's end.
        int y = globalPos.y() - h / 2;
        if (y < origin.y() + span.first)
            y = origin.y() + span.first;
        if (globalPos.y() + h / 2 > origin.y() + span.second)
            y = origin.y() + span.second - h;
        // Right of the scroll bar when the screen has room for the arrow bar's width, else left of
        // it.
        const int x = roomBeside() >= w ? origin.x() + width() + w - 13 : origin.x() - w;
        m_controlBar->move(x, y);
    } else {
        int x = globalPos.x() - w / 2;
        if (x < origin.x() + span.first)
            x = origin.x() + span.first;
        if (globalPos.x() + w / 2 > origin.x() + span.second)
            x = origin.x() + span.second - w;
        const int y = roomBeside() >= h ? origin.y() + height() : origin.y() - h;
        m_controlBar->move(x, y);
    }
    m_controlBar->show();
}

int ScrollBarEx::sliderOffset(const QWidget *bar) const
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    if (orientation() == Qt::Vertical)
        return bar->pos().y() - sliderSpan().first - origin.y();
    return bar->pos().x() - sliderSpan().first - origin.x();
}

// Example: travel 600, maximum 300, arrow bar 330 pixels past the start and offset 30 at press
// give 300*300/600 = 150; with no travel the value stays as it is.
int ScrollBarEx::valueForBar(int barGlobalStart, int sliderOffsetAtPress) const
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const int start = orientation() == Qt::Vertical ? origin.y() : origin.x();
    const int travel = length() - sliderLength(orientation());
    if (travel <= 0)
        return value();
    return int(double(maximum()) * (barGlobalStart - start - sliderOffsetAtPress) / travel);
}

void ScrollBarEx::dragControlBar(const QPoint &globalPos, int grabOffset, int sliderOffsetAtPress)
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const int w = m_controlBar->width(), h = m_controlBar->height();
    if (orientation() == Qt::Vertical) {
        const int x = roomBeside() < w ? origin.x() - w : origin.x() + width();
        // Here the arrow bar may travel the whole scroll bar, not only the slider region, and the
        // slider follows it.
        const int y = qBound(origin.y(), globalPos.y() - h / 2 + grabOffset, origin.y() + height() - h);
        m_controlBar->move(x, y);
        setSliderPosition(valueForBar(y, sliderOffsetAtPress));
    } else {
        const int y = roomBeside() < h ? origin.y() - h : origin.y() + height();
        const int x = qBound(origin.x(), globalPos.x() - w / 2 + grabOffset, origin.x() + width() - w);
        m_controlBar->move(x, y);
        setSliderPosition(valueForBar(x, sliderOffsetAtPress));
    }
}

void ScrollBarEx::mousePressEvent(QMouseEvent *event)
{
    placeControlBar(event->globalPos());
    QScrollBar::mousePressEvent(event);
}

void ScrollBarEx::mouseMoveEvent(QMouseEvent *event)
{
    placeControlBar(event->globalPos());
    QScrollBar::mouseMoveEvent(event);
}

void ScrollBarEx::enterEvent(QEvent *event)
{
    // An enter event carries no position, so the cursor's current one is read.
    placeControlBar(QCursor::pos());
    m_controlBar->showRestImage();
    QScrollBar::enterEvent(event);
}

void ScrollBarEx::leaveEvent(QEvent *event)
{
    // Leaving onto the arrow bar keeps it shown so its buttons can be reached.
    if (!m_controlBar->geometry().contains(QCursor::pos()))
        m_controlBar->hide();
    QScrollBar::leaveEvent(event);
}

void ScrollBarEx::test()
{
    setSliderPosition(100);
}

void ScrollBarEx::scrollUp()
{
    // A step moves a whole page; setSliderPosition bounds the result to the range.
    setSliderPosition(sliderPosition() - pageStep());
}

void ScrollBarEx::scrollDown()
{
    setSliderPosition(sliderPosition() + pageStep());
}
