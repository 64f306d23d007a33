/*
 * Declares the photo viewer whose zoom is an integer level and whose turn is in degrees, both
 * folded into one view transform. It owns the view and keeps the scene and pixmap item for the
 * picture shown. Scripts register MouseMove handlers through add_ and remove_, which keep a count
 * that gates the signal.
 */
#pragma once

#include "ui/widget.h"

#include <QImage>

class GraphicsView;
class Image;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QMouseEvent;
class QWheelEvent;

// A photo viewer: the user drags the picture and zooms it with the wheel;
// scripts zoom in steps and turn the view.
class PhotoView : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Url READ get_Url WRITE set_Url)
    Q_PROPERTY(int Rotate READ get_Rotate WRITE set_Rotate)
    Q_PROPERTY(int ZoomStep READ get_ZoomStep WRITE set_ZoomStep)
    Q_PROPERTY(bool ZoomCenter READ get_ZoomCenter WRITE set_ZoomCenter)
public:
    PhotoView();
    ~PhotoView() override;

    QString get_Url() const { return m_url; }
    void set_Url(const QString &value);
    int get_Rotate() const { return m_rotation; }
    void set_Rotate(int value);
    int get_ZoomStep() const { return m_zoomStep; }
    void set_ZoomStep(int value) { m_zoomStep = value; }
    bool get_ZoomCenter() const { return m_zoomCenter; }
    void set_ZoomCenter(bool value) { m_zoomCenter = value; }

    // The level, not the scale: 250 is natural size.
    int zoomLevel() const { return m_zoomLevel; }
    GraphicsView *view() const { return m_view; }
    QGraphicsPixmapItem *pictureItem() const { return m_item; }

signals:
    void onMouseMove(QScriptValue sender);

public slots:
    void add_MouseMove(const QScriptValue &receiver, const QScriptValue &function);
    void remove_MouseMove(const QScriptValue &receiver, const QScriptValue &function);
    void setImage(Image *image);
    void zoomIn();
    void zoomOut();

private slots:
    void changePhotoScale(QWheelEvent *event);
    void raiseMouseMove(QMouseEvent *event);

private:
    void applyMatrix();
    void showPixmap(const QPixmap &pixmap);
    void zoomBy(int step);

    GraphicsView *m_view;
    QGraphicsScene *m_scene;
    QGraphicsPixmapItem *m_item;
    // Holds only what Url loaded; setImage shows a pixmap without touching it.
    QImage m_picture;
    QString m_url = QLatin1String("");
    int m_zoomLevel = 250;
    // Levels per zoomIn or zoomOut; 5 matches one wheel notch.
    int m_zoomStep = 5;
    // Set back to 0 whenever a new picture is shown.
    int m_rotation = 0;
    // MouseMove handlers connected and not yet removed; zero stops raiseMouseMove emitting.
    int m_mouseMoveHandlers = 0;
    bool m_zoomCenter = false;
};
