/*
 * Shows one picture as a pixmap item in a scene inside a graphics view, with scroll bars off so
 * the user pans by dragging. Zoom is held as an integer level rather than a scale, and applyMatrix
 * turns the level and the rotation into the view's transform. Loading from Url or copying from an
 * Image resets rotation and derives a level from the scale the picture is first shown at. The
 * wheel, zoomIn and zoomOut then move that level by steps. Mouse moves reach scripts only while at
 * least one handler is registered.
 */
#include "controls/photoview.h"

#include "controls/graphicsview.h"
#include "controls/image.h"
#include "core/resourceloader.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QWheelEvent>
#include <cmath>

namespace {

// Level 250 is scale 1.0, and every 50 levels double or halve it; one wheel notch of 5 levels
// multiplies the scale by about 1.07.
const int kNaturalSize = 250;
const int kLevelsPerDoubling = 50;
const int kWheelStep = 5;

int levelForScale(double scale)
{
    // Inverse of applyMatrix's formula: scale 0.5 gives log2 -1, times 50 is -50, so level 200;
    // int() truncates toward zero, so the level only approximates scales off the grid.
    return int(std::log2(scale) * kLevelsPerDoubling) + kNaturalSize;
}

} // namespace

PhotoView::PhotoView()
    : m_view(new GraphicsView)
    , m_scene(new QGraphicsScene(m_view))
    , m_item(new QGraphicsPixmapItem)
{
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    m_item->setTransformationMode(Qt::SmoothTransformation);
    m_scene->addItem(m_item);
    m_view->setScene(m_scene);
    setWidget(m_view);
    connect(m_view, &GraphicsView::onWheelEvent, this, &PhotoView::changePhotoScale);
    connect(m_view, &GraphicsView::onMouseMoveEvent, this, &PhotoView::raiseMouseMove);
}

PhotoView::~PhotoView() = default;

void PhotoView::applyMatrix()
{
    // Level 300 gives 2^(50/50) = 2.0; level 200 gives 0.5.
    const double scale = std::pow(2.0, double(m_zoomLevel - kNaturalSize) / kLevelsPerDoubling);
    QTransform transform;
    transform.scale(scale, scale);
    transform.rotate(m_rotation);
    m_view->setTransform(transform);
}

void PhotoView::showPixmap(const QPixmap &pixmap)
{
    m_item->setPixmap(pixmap);
    // The scene rect is the picture's own bounds, so centring and fitting use the picture, not
    // whatever the scene once held.
    m_scene->setSceneRect(0, 0, pixmap.width(), pixmap.height());
    m_view->setAlignment(Qt::AlignCenter);
}

void PhotoView::set_Url(const QString &value)
{
    m_url = value;
    ResourceLoader::loadImageInto(&m_picture, value);
    if (m_picture.isNull())
        return;
    showPixmap(QPixmap::fromImage(m_picture));
    m_rotation = 0;
    // A picture smaller than the view on both sides is shown at natural size.
    if (m_picture.width() < m_view->width() && m_picture.height() < m_view->height()) {
        m_zoomLevel = kNaturalSize;
        applyMatrix();
        return;
    }
    // Fitted from the identity transform, so m11 read next is the fit scale alone, and it becomes
    // the level.
    m_view->resetTransform();
    m_view->fitInView(m_item, Qt::KeepAspectRatio);
    m_zoomLevel = levelForScale(m_view->transform().m11());
}

void PhotoView::set_Rotate(int value)
{
    m_rotation = value;
    applyMatrix();
}

void PhotoView::add_MouseMove(const QScriptValue &receiver, const QScriptValue &function)
{
    if (connectScriptEvent(SIGNAL(onMouseMove(QScriptValue)), receiver, function))
        ++m_mouseMoveHandlers;
}

void PhotoView::remove_MouseMove(const QScriptValue &receiver, const QScriptValue &function)
{
    // Decremented only on a real disconnect and never below zero.
    if (disconnectScriptEvent(SIGNAL(onMouseMove(QScriptValue)), receiver, function) && m_mouseMoveHandlers > 0)
        --m_mouseMoveHandlers;
}

// The picture is copied: the Image stays its form's control, whatever the
// viewer shows later.
void PhotoView::setImage(Image *image)
{
    if (!image)
        return;
    m_url = QString();
    QLabel *label = image->label();
    const QPixmap pixmap = label ? label->pixmap(Qt::ReturnByValue) : QPixmap();
    if (pixmap.isNull())
        return;
    showPixmap(pixmap);
    // A 500-wide pixmap in a 125-wide label gives scale 0.25, level 150.
    m_zoomLevel = levelForScale(double(label->width()) / pixmap.width());
    m_rotation = 0;
    applyMatrix();
}

void PhotoView::zoomBy(int step)
{
    // Recentred on the picture's middle before the level changes.
    if (m_zoomCenter)
        m_view->centerOn(m_scene->sceneRect().center());
    m_zoomLevel += step;
    applyMatrix();
}

void PhotoView::zoomIn()
{
    zoomBy(m_zoomStep);
}

void PhotoView::zoomOut()
{
    zoomBy(-m_zoomStep);
}

void PhotoView::changePhotoScale(QWheelEvent *event)
{
    // Only the sign counts: any upward delta zooms in by 5; zero or downward zooms out.
    m_zoomLevel += event->angleDelta().y() >= 1 ? kWheelStep : -kWheelStep;
    applyMatrix();
}

void PhotoView::raiseMouseMove(QMouseEvent *)
{
    if (m_mouseMoveHandlers > 0)
        emit onMouseMove(scriptValue());
}
