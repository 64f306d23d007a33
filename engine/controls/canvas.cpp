/*
 * Paints onto a transparent pixmap the size of a target widget and, after each drawing call, sets
 * that pixmap as the widget's background. One painter stays open on the pixmap between calls, so
 * shapes pile up, unless ClearEveryTime is set: then each call starts from an empty picture and
 * the painter is ended once the picture is applied. Every drawing method opens the picture,
 * paints, then calls applyToTarget.
 */
#include "controls/canvas.h"

#include <QGraphicsView>
#include <QTextEdit>
#include <QWidget>

Canvas::Canvas(QWidget *target)
    : m_target(target)
{
}

Canvas::~Canvas()
{
    if (m_painter.isActive())
        m_painter.end();
}

Control *Canvas::create(QWidget *target)
{
    return new Canvas(target);
}

void Canvas::set_ClearEveryTime(bool value)
{
    m_clearEveryTime = value;
    // With the painter closed, the next draw goes through freshPicture and starts empty.
    if (value && m_painter.isActive())
        m_painter.end();
}

void Canvas::set_ClearCompositionMode(bool value)
{
    m_clearMode = value;
    // Clear mode makes what is drawn erase the picture to transparent instead of painting over it.
    if (m_painter.isActive())
        m_painter.setCompositionMode(value ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
}

void Canvas::setPen(int width, int r, int g, int b, int a)
{
    const QColor colour(r, g, b, a);
    m_pen = QPen(QBrush(colour), qreal(width), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void Canvas::setBrush(int r, int g, int b, int a)
{
    m_brush = QBrush(QColor(r, g, b, a));
}

void Canvas::freshPicture()
{
    // A painter still active on the old pixmap could not begin on the new one.
    if (m_painter.isActive())
        m_painter.end();
    m_picture = QPixmap(m_target->size());
    m_picture.fill(Qt::transparent);
    m_painter.begin(&m_picture);
}

bool Canvas::beginDrawing()
{
    if (!m_target)
        return false;
    // Otherwise the draw adds to the picture already there.
    if (m_clearEveryTime || m_picture.isNull() || !m_painter.isActive())
        freshPicture();
    // False when the painter could not begin, as on a null pixmap from a zero-sized target.
    return m_painter.isActive();
}

bool Canvas::beginShape()
{
    if (!beginDrawing())
        return false;
    m_painter.setPen(m_pen);
    m_painter.setBrush(m_brush);
    return true;
}

void Canvas::applyToTarget()
{
    if (!m_target)
        return;
    // Views and text edits fill their area from the Base role, other widgets from Window.
    const bool base = qobject_cast<QGraphicsView *>(m_target) || qobject_cast<QTextEdit *>(m_target);
    QPalette palette = m_target->palette();
    palette.setBrush(base ? QPalette::Base : QPalette::Window, QBrush(m_picture));
    m_target->setAutoFillBackground(true);
    m_target->setPalette(palette);
    if (m_clearEveryTime && m_painter.isActive())
        m_painter.end();
    m_target->update();
}

void Canvas::drawLine(int x1, int y1, int x2, int y2)
{
    if (!beginShape())
        return;
    m_painter.drawLine(x1, y1, x2, y2);
    applyToTarget();
}

void Canvas::drawRect(int x, int y, int width, int height)
{
    if (!beginShape())
        return;
    m_painter.drawRect(x, y, width, height);
    applyToTarget();
}

void Canvas::drawEllipse(int x, int y, int width, int height)
{
    if (!beginShape())
        return;
    m_painter.drawEllipse(x, y, width, height);
    applyToTarget();
}

void Canvas::drawText(int x, int y, const QString &text)
{
    if (!beginShape())
        return;
    m_painter.drawText(x, y, text);
    applyToTarget();
}

void Canvas::drawPie(int x, int y, int w, int h, int a, int alen)
{
    if (!beginShape())
        return;
    m_painter.drawPie(x, y, w, h, a, alen);
    applyToTarget();
}

void Canvas::drawImage(int x, int y, int w, int h, const QString &value)
{
    const QImage image(value);
    if (!beginDrawing())
        return;
    m_painter.drawImage(QRect(x, y, w, h), image);
    applyToTarget();
}

void Canvas::drawPixmap(int x, int y, const QByteArray &value)
{
    QPixmap pixmap;
    pixmap.loadFromData(value);
    // Images need no pen or brush, so beginShape is not used.
    if (!beginDrawing())
        return;
    m_painter.drawPixmap(x, y, pixmap);
    applyToTarget();
}

void Canvas::clear()
{
    if (!m_target)
        return;
    freshPicture();
    applyToTarget();
}
