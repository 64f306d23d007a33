/*
 * A small frameless tool window, 13 by 65 pixels upright or 65 by 13 lying, that acts as the step
 * buttons and drag handle of a scroll bar. Each look is an image from the compiled-in resources,
 * loaded by index and painted as the window's background brush. A press records where the window
 * stood and, under a ScrollBarEx, the offsets that the bar's dragControlBar needs. A move with the
 * left button then hands the drag to the bar. A release emits stepUp or stepDown only if the
 * window has not moved since the press. Leaving hides the window unless the pointer is still over
 * its parent.
 */
#include "containers/controlbar.h"

#include "containers/scrollbarex.h"
#include "ui/uiutils.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPixmap>

// The compiled-in images live in the engine's static library; the linker
// keeps them only when something asks for them by name.
static void initEngineResources()
{
    // The static local is set up once, so the resources are registered on the first ControlBar
    // only, however many are built.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// setImage indexes this array directly with the image constants, so the order of the paths has to
// follow theirs.
const char *const imageNames[] = { ":/VNormal.png", ":/VDrag.png", ":/Up.png", ":/Down.png", ":/HNormal.png",
    ":/HDrag.png", ":/Back.png", ":/Foword.png" };

} // namespace

ControlBar::ControlBar(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_image(new QPixmap)
    , m_palette(QApplication::palette())
    , m_orientation(orientation)
{
    initEngineResources();
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    if (orientation == Qt::Vertical)
        setFixedSize(13, 65);
    else
        setFixedSize(65, 13);
}

ControlBar::~ControlBar()
{
    delete m_image;
}

void ControlBar::setImage(int index)
{
    // An index outside the range leaves the image, the palette and m_imageIndex as they were.
    if (index < VNormal || index > Foword)
        return;
    m_image->load(QLatin1String(imageNames[index]));
    // The brush is set for all three groups, so the image stays when the window is inactive or
    // disabled.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        m_palette.setBrush(group, backgroundRole(), QBrush(*m_image));
    setPalette(m_palette);
    m_imageIndex = index;
}

bool ControlBar::inFirstHalf(const QPoint &local) const
{
    // With a height of 65, the limit is 65 / 2 - 1 = 31: y from 0 to 31 is the first half (up),
    // and 32 to 64 is the second (down).
    if (m_orientation == Qt::Vertical)
        return local.y() <= height() / 2 - 1;
    return local.x() <= width() / 2 - 1;
}

int ControlBar::startAlongAxis() const
{
    return m_orientation == Qt::Vertical ? pos().y() : pos().x();
}

void ControlBar::enterEvent(QEvent *event)
{
    showRestImage();
    setVisible(true);
    QWidget::enterEvent(event);
}

void ControlBar::leaveEvent(QEvent *event)
{
    QWidget *bar = parentWidget();
    // The window stays visible while the pointer is still over the parent bar, so moving from the
    // window back onto the bar does not hide it.
    if (!bar || !UIUtils::widgetGlobalRect(bar).contains(QCursor::pos())) {
        showRestImage();
        hide();
    }
    QWidget::leaveEvent(event);
}

void ControlBar::mousePressEvent(QMouseEvent *event)
{
    // The press position is kept so that the release can tell a click from a drag.
    m_pressLeft = pos().x();
    m_pressTop = pos().y();
    if (auto *bar = qobject_cast<ScrollBarEx *>(parentWidget())) {
        m_sliderOffset = bar->sliderOffset(this);
        const int centre = m_orientation == Qt::Vertical ? pos().y() + height() / 2 : pos().x() + width() / 2;
        // The grab offset is the window centre along the axis less the pointer's global
        // coordinate. It is passed with each move so that the bar can keep the same grip point.
        m_grabOffset = centre - (m_orientation == Qt::Vertical ? event->globalY() : event->globalX());
    }
    if (event->button() == Qt::LeftButton) {
        const bool first = inFirstHalf(event->pos());
        if (m_orientation == Qt::Vertical)
            setImage(first ? Up : Down);
        else
            setImage(first ? Back : Foword);
    }
    QWidget::mousePressEvent(event);
}

void ControlBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int pressed = m_orientation == Qt::Vertical ? m_pressTop : m_pressLeft;
        showRestImage();
        // Only a release with the window back where it was pressed counts as a click. A drag that
        // returns exactly to its start counts as one too.
        if (startAlongAxis() == pressed) {
            if (inFirstHalf(event->pos()))
                emit stepUp();
            else
                emit stepDown();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void ControlBar::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        setImage(m_orientation == Qt::Vertical ? VDrag : HDrag);
        if (auto *bar = qobject_cast<ScrollBarEx *>(parentWidget()))
            bar->dragControlBar(event->globalPos(), m_grabOffset, m_sliderOffset);
    }
    QWidget::mouseMoveEvent(event);
}
