/*
 * Shows a frameless tooltip window with a white text label, placed under the target control at the
 * cursor's x and faded in and out by a 10 ms timer. place builds two polygons from the label's
 * size: an outline with a pointer notch, and a slightly larger mask. When the balloon would leave
 * the desktop, pointerOffsetFor shifts it sideways while the notch stays over the cursor. On each
 * paint event of the window, eventFilter rebuilds the mask and draws the outline. A finished fade
 * out deletes the window, and fadeIn is refused once fadeOut has cleared the shown flag.
 */
#include "containers/hinttooltip.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QDesktopWidget>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPolygon>

HintToolTip::HintToolTip(Widget *target, const QString &text)
{
    setTarget(target);
    // A top-level tooltip window with no parent: it is deleted by onFadeTimeout's deleteLater at
    // the end of a fade out.
    auto *window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    window->setAcceptDrops(false);
    window->setProperty("toolTip", true);
    setWidget(window);
    setWindow(window);
    m_label = new QLabel(window);
    m_label->setProperty("toolTipLab", true);
    // The label at (13, 20) sits inside the body that place draws from x 5 and y 10, below the
    // notch.
    m_label->move(13, 20);
    m_fadeTimer.setInterval(10);
    connect(&m_fadeTimer, SIGNAL(timeout()), this, SLOT(onFadeTimeout()));
    // The window starts fully transparent; each fade tick raises the opacity by m_step.
    window->setWindowOpacity(0.0);
    // fadeIn returns early unless this flag is set, and fadeOut clears it.
    setShownFlag(true);
    decorateWindow();
    set_Text(text);
}

HintToolTip::~HintToolTip()
{
    delete m_mask;
}

void HintToolTip::initialize()
{
    decorateWindow();
}

bool HintToolTip::decorateWindow()
{
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    return true;
}

QString HintToolTip::get_Text() const
{
    return m_label->text();
}

void HintToolTip::set_Text(const QString &text)
{
    m_label->setText(text);
    // adjustSize sizes the label to its text; place reads that width and height to build the
    // outline, so the text must be set before place runs.
    m_label->adjustSize();
    m_label->setAlignment(Qt::AlignLeft);
}

// s is half the label width. Example: x 30 and width 100 give s 50 and 30-50 < 0, so the result is
// 30-50-15 = -35. x 1900 on a 1920-wide desktop gives 1950 > 1920, so the result is
// 1900-1920+15+50 = 45. Otherwise the offset is 0.
int HintToolTip::pointerOffsetFor(int x, int labelWidth, int desktopWidth)
{
    const int s = labelWidth / 2;
    if (x - s < 0)
        return x - s - 15;
    if (x + s > desktopWidth)
        return x - desktopWidth + 15 + s;
    return 0;
}

void HintToolTip::place()
{
    QWidget *window = this->window();
    // The cursor gives the x. The y is the target widget's bottom row when there is one, else the
    // cursor's y.
    QPoint anchor = QCursor::pos();
    Widget *target = this->target();
    if (target && target->widget())
        anchor.setY(target->widget()->mapToGlobal(QPoint(0, target->widget()->height() - 1)).y());
    m_anchorX = anchor.x();
    const int labelWidth = m_label->width();
    const int s = labelWidth / 2;
    const int offset = pointerOffsetFor(anchor.x(), labelWidth, QApplication::desktop()->width());
    m_pointerOffset = offset;
    // The body spans x 5 to w+22 and y 10 to b. The notch runs from offset+s+5 to offset-s+w+22
    // with its tip at offset+s+13, the label centre moved by offset. With offset 0 and width 100,
    // the tip is at 63, over the label's middle.
    const int w = labelWidth - 1;
    const int b = m_label->height() + 28;
    QPolygon outline;
    outline << QPoint(5, 10) << QPoint(5, b) << QPoint(w + 22, b) << QPoint(w + 22, 10)
            << QPoint(offset - s + w + 22, 10) << QPoint(offset + s + 13, 2) << QPoint(offset + s + 5, 10)
            << QPoint(5, 10);
    // The mask's notch is one pixel wider on each side and one pixel taller, so the 2-pixel
    // antialiased outline is not cut off.
    QPolygon mask;
    mask << QPoint(5, 10) << QPoint(5, b) << QPoint(w + 22, b) << QPoint(w + 22, 10) << QPoint(offset - s + w + 23, 10)
         << QPoint(offset + s + 13, 1) << QPoint(offset + s + 4, 10) << QPoint(5, 10);
    m_outline = QPainterPath();
    m_outline.addPolygon(outline);
    m_maskPath = QPainterPath();
    m_maskPath.addPolygon(mask);
    window->adjustSize();
    // The window's left edge is anchor.x - offset - s - 13, so the notch tip at offset+s+13 lands
    // exactly on anchor.x. For x 30 and offset -35, the window starts at 2 and the label at 15.
    // The tip lies 7 pixels below anchor.y.
    window->move(anchor.x() - offset - (s + 13), anchor.y() + 5);
}

void HintToolTip::fadeIn()
{
    QWidget *window = this->window();
    if (!isShownFlag() || !window)
        return;
    // Geometry is recomputed before showing, for the current cursor position and text.
    place();
    // Restarting the timer turns a fade out in progress into a fade in from the current opacity.
    m_fadeTimer.stop();
    m_fadingOut = false;
    m_fadeTimer.start();
    window->show();
    window->raise();
}

void HintToolTip::fadeOut()
{
    m_fadeTimer.stop();
    m_fadingOut = true;
    m_fadeTimer.start();
    setShownFlag(false);
}

void HintToolTip::onFadeTimeout()
{
    QWidget *window = this->window();
    if (!window)
        return;
    if (!m_fadingOut) {
        // With step 0.05 every 10 ms, a fade from 0 is clamped at 1 after about 20 ticks, so it
        // lasts about 200 ms.
        m_opacity += m_step;
        if (m_opacity > 1.0) {
            m_opacity = 1.0;
            m_fadeTimer.stop();
        }
        window->setWindowOpacity(m_opacity);
        return;
    }
    m_opacity -= m_step;
    window->setWindowOpacity(m_opacity);
    // Below 0.1 the fade stops and the window is deleted; from full opacity this takes about 19
    // ticks.
    if (m_opacity < 0.1) {
        m_fadeTimer.stop();
        window->deleteLater();
    }
}

bool HintToolTip::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *window = this->window();
    if (!window || watched != window)
        return false;
    if (event->type() == QEvent::Paint) {
        // The mask is rebuilt at the window's current size on every paint. color0 pixels are cut
        // away and the color1 mask shape stays visible.
        delete m_mask;
        m_mask = new QBitmap(window->size());
        m_mask->fill(Qt::color0);
        QPainter maskPainter(m_mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.fillPath(m_maskPath, Qt::color1);
        maskPainter.end();
        window->setMask(*m_mask);
        QPainter painter(window);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 150), 2, Qt::SolidLine));
        painter.drawPath(m_outline);
    } else if (event->type() == QEvent::FocusIn) {
        // Focus that lands on the tooltip goes back to the target widget, so typing stays in the
        // control.
        if (Widget *target = this->target()) {
            if (target->widget())
                target->widget()->setFocus(Qt::OtherFocusReason);
        }
        window->clearFocus();
    }
    // Always false, so the window's own handling of each event still runs.
    return false;
}

Widget *createHintToolTip(Widget *target, const QString &text)
{
    return new HintToolTip(target, text);
}
