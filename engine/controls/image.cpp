/*
 * Shows a picture on a QLabel in three stages. The source image is what loading, bytes and
 * rotation change. The shown pixmap is the source, or a copy scaled to cover the label on each
 * resize. A previous pixmap is kept for the page turn. While IsAnimation is on, the label's own
 * painting is replaced: a QTimeLine runs frames 0 to kFrames, each frame repaints the label, and
 * paintFlip folds the old picture away and the new one in around the vertical axis. While
 * AcceptDrag is off, presses are raised as the control's own press and swallowed.
 */
#include "controls/image.h"

#include "controls/label.h"
#include "core/resourceloader.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

namespace {

// The first half, frames 0 to 100, turns the previous picture away; the second half turns the new
// one in.
const int kFrames = 200;

} // namespace

Image::Image()
    : m_label(newLabel())
{
    // Replaced by AnimationTime when IsAnimation is switched on.
    m_timeLine.setDuration(1000);
    // The form never starts a window drag on a picture.
    m_label->setProperty("AcceptDrag", false);
    m_label->setScaledContents(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWidget(m_label);
}

Image::~Image() = default;

int Image::get_Width()
{
    return m_picture.isNull() ? 0 : m_picture.width();
}

int Image::get_Height()
{
    return m_picture.isNull() ? 0 : m_picture.height();
}

// During a page turn the label keeps the old picture: the turn paints both.
void Image::showPicture()
{
    // The outgoing pixmap must be saved before m_current is overwritten.
    if (m_animation)
        m_previous = m_current;
    m_current = QPixmap::fromImage(m_picture);
    if (!m_animation)
        m_label->setPixmap(m_current);
}

void Image::set_Url(const QString &value)
{
    m_url = value;
    // With byte data the address is only stored, and the current picture stays.
    if (m_bytes)
        return;
    // No picture at the address, or none given, leaves the control empty:
    // the picture before it belongs to something else (another member's photo).
    if (!ResourceLoader::loadImageInto(&m_picture, value))
        m_picture = QImage();
    showPicture();
}

bool Image::get_IsExpand() const
{
    return m_label->hasScaledContents();
}

void Image::set_IsExpand(bool value)
{
    m_label->setScaledContents(value);
}

void Image::set_IsScaled(bool value)
{
    m_scaled = value;
    // Before initialization only the flag is stored; later label resizes apply it through
    // eventFilter.
    if (isInitialized())
        applyScaling();
}

void Image::set_AutoSize(bool value)
{
    m_autoSize = value;
    if (value)
        m_label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    else
        m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Image::set_ImgThumbnail(const QByteArray &value)
{
    m_thumbnail = value;
    QImage read;
    // Bytes that fail to decode leave the previous picture in place, and showPicture shows it
    // again.
    if (read.loadFromData(value))
        m_picture = read;
    showPicture();
}

void Image::set_IsAnimation(bool value)
{
    // Done once, so the time line is never connected twice.
    if (value && !m_animationPrepared) {
        m_label->setAttribute(Qt::WA_OpaquePaintEvent);
        m_label->setAttribute(Qt::WA_NoSystemBackground);
        connect(&m_timeLine, &QTimeLine::frameChanged, this, &Image::update);
        connect(&m_timeLine, &QTimeLine::finished, this, &Image::onAnimationFinished);
        m_timeLine.setFrameRange(0, kFrames);
        m_timeLine.setEasingCurve(QEasingCurve::InOutSine);
        m_animationPrepared = true;
    }
    if (value)
        m_timeLine.setDuration(qMax(1, m_animationTime));
    m_animation = value;
}

QVariantMap Image::get_Offset() const
{
    QVariantMap map;
    map.insert(QStringLiteral("x"), m_offsetX);
    map.insert(QStringLiteral("y"), m_offsetY);
    return map;
}

void Image::set_Offset(const QVariantMap &value)
{
    // Clamped to half the size difference: a 400-wide pixmap in a 300-wide label allows x from -50
    // to 50, so 80 becomes 50.
    const int limitX = qAbs((m_current.width() - m_label->width()) / 2);
    const int limitY = qAbs((m_current.height() - m_label->height()) / 2);
    const int x = qBound(-limitX, value.value(QStringLiteral("x")).toInt(), limitX);
    const int y = qBound(-limitY, value.value(QStringLiteral("y")).toInt(), limitY);
    // Each call shifts a fresh copy of m_current, so the offset is absolute, not added to the last
    // one.
    QPixmap shifted = m_current.copy();
    if (!shifted.isNull())
        shifted.scroll(x, y, shifted.rect());
    m_label->setPixmap(shifted);
    m_offsetX = x;
    m_offsetY = y;
}

void Image::rotate(int degrees)
{
    if (m_picture.isNull())
        return;
    m_picture = m_picture.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
    m_current = QPixmap::fromImage(m_picture);
    if (!m_animation)
        m_label->setPixmap(m_current);
}

void Image::startAnimation()
{
    // Rewinding first makes a call during a turn restart at frame 0.
    m_timeLine.stop();
    m_timeLine.setCurrentTime(0);
    m_timeLine.start();
}

void Image::add_AnimationFinished(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(animationfinished()), receiver, function);
}

void Image::remove_AnimationFinished(const QScriptValue &receiver, const QScriptValue &function)
{
    disconnectScriptEvent(SIGNAL(animationfinished()), receiver, function);
}

void Image::onAnimationFinished()
{
    emit animationfinished();
}

void Image::update()
{
    if (m_animation)
        m_label->update();
}

void Image::applyScaling()
{
    if (!m_scaled || m_picture.isNull())
        return;
    // Both sides end at least the label's: for a 100x100 label, a 100x50 picture becomes 200x100.
    m_scaledPicture = m_picture.scaled(m_label->size(), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    m_current = QPixmap::fromImage(m_scaledPicture);
    m_label->setPixmap(m_current);
}

int Image::flipAngle(int frame, bool *previous) const
{
    // Frame 50 gives 45 degrees (-45 sliding right) on the previous picture; frame 100 is edge-on;
    // frame 150 gives the new one 45 sliding right, else -45; frame 200 gives 0.
    const bool folding = frame <= kFrames / 2;
    if (previous)
        *previous = folding;
    if (folding) {
        const int angle = frame * 180 / kFrames;
        return m_slideRight ? -angle : angle;
    }
    return m_slideRight ? 180 - frame * 180 / kFrames : frame * 180 / kFrames - 180;
}

void Image::paintFlip()
{
    const int cx = m_label->width() / 2;
    const int cy = m_label->height() / 2;
    const int frame = m_timeLine.currentFrame();
    QPainter painter(m_label);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.fillRect(m_label->rect(), Qt::black);
    painter.drawPixmap(0, 0, m_current);
    // The flat half: the right half when sliding right, else the left.
    const QRect keptHalf = m_slideRight ? QRect(cx, 0, cx, m_label->height()) : QRect(0, 0, cx, m_label->height());
    bool previous = false;
    const int angle = flipAngle(frame, &previous);
    QTransform turn;
    // The rotation is about the label's centre, so pixmaps are drawn at (-cx, -cy).
    turn.translate(cx, cy);
    turn.rotate(angle, Qt::YAxis);
    if (previous) {
        painter.setTransform(turn);
        painter.drawPixmap(-cx, -cy, m_previous);
        painter.resetTransform();
        painter.setClipRect(keptHalf);
        painter.drawPixmap(0, 0, m_previous);
    } else {
        painter.setClipRect(keptHalf);
        painter.drawPixmap(0, 0, m_previous);
        painter.setTransform(turn);
        painter.drawPixmap(-cx, -cy, m_current);
    }
}

bool Image::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label) {
        switch (event->type()) {
        case QEvent::Resize:
            applyScaling();
            break;
        case QEvent::Paint:
            // paintFlip paints everything; the QLabel's own paint is skipped.
            if (m_animation) {
                paintFlip();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            if (!m_acceptDrag) {
                raiseMousePress(static_cast<QMouseEvent *>(event));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return Widget::eventFilter(watched, event);
}
