/*
 * Declares the Image control: its script properties, accessors to its label, source image, shown
 * pixmap and time line, and the fields behind scaling, offset and the page turn. Several setters
 * only store a flag that other methods read later.
 */
#pragma once

#include "ui/widget.h"

#include <QImage>
#include <QPixmap>
#include <QTimeLine>
#include <QVariantMap>

class QLabel;

// A picture in a form, from a file or from bytes: fitted, scaled, shifted or
// rotated, and replaced by the next one with an animated page turn.
class Image : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Url READ get_Url WRITE set_Url)
    Q_PROPERTY(bool IsByteArrayData READ get_IsByteArrayData WRITE set_IsByteArrayData)
    Q_PROPERTY(bool IsExpand READ get_IsExpand WRITE set_IsExpand)
    Q_PROPERTY(bool IsScaled READ get_IsScaled WRITE set_IsScaled)
    Q_PROPERTY(bool AutoSize READ get_AutoSize WRITE set_AutoSize)
    Q_PROPERTY(QByteArray ImgThumbnail READ get_ImgThumbnail WRITE set_ImgThumbnail)
    Q_PROPERTY(bool IsAnimation READ get_IsAnimation WRITE set_IsAnimation)
    Q_PROPERTY(bool SlideRight READ get_SlideRight WRITE set_SlideRight)
    Q_PROPERTY(int AnimationTime READ get_AnimationTime WRITE set_AnimationTime)
    Q_PROPERTY(bool AcceptDrag READ get_AcceptDrag WRITE set_AcceptDrag)
    Q_PROPERTY(QVariantMap Offset READ get_Offset WRITE set_Offset)
public:
    Image();
    ~Image() override;

    // The picture's size, 0 by 0 without one, not the label's.
    int get_Width() override;
    int get_Height() override;

    QString get_Url() const { return m_url; }
    void set_Url(const QString &value);
    bool get_IsByteArrayData() const { return m_bytes; }
    // Only stored: while true, set_Url keeps the address without loading it.
    void set_IsByteArrayData(bool value) { m_bytes = value; }
    bool get_IsExpand() const;
    void set_IsExpand(bool value);
    bool get_IsScaled() const { return m_scaled; }
    void set_IsScaled(bool value);
    bool get_AutoSize() const { return m_autoSize; }
    void set_AutoSize(bool value);
    QByteArray get_ImgThumbnail() const { return m_thumbnail; }
    void set_ImgThumbnail(const QByteArray &value);
    bool get_IsAnimation() const { return m_animation; }
    void set_IsAnimation(bool value);
    bool get_SlideRight() const { return m_slideRight; }
    // Read by flipAngle and paintFlip at each frame, so it may change between turns.
    void set_SlideRight(bool value) { m_slideRight = value; }
    int get_AnimationTime() const { return m_animationTime; }
    // In milliseconds; read only when IsAnimation is switched on.
    void set_AnimationTime(int value) { m_animationTime = value; }
    bool get_AcceptDrag() const { return m_acceptDrag; }
    // Read by eventFilter on each press of the picture.
    void set_AcceptDrag(bool value) { m_acceptDrag = value; }
    QVariantMap get_Offset() const;
    void set_Offset(const QVariantMap &value);

    QLabel *label() const { return m_label; }
    const QImage &picture() const { return m_picture; }
    QPixmap currentPixmap() const { return m_current; }
    QTimeLine *timeLine() { return &m_timeLine; }
    // Degrees around the vertical axis of the folding picture at a frame, and
    // whether that picture is the previous one.
    int flipAngle(int frame, bool *previous = nullptr) const;

signals:
    void animationfinished();

public slots:
    void rotate(int degrees);
    void startAnimation();
    void add_AnimationFinished(const QScriptValue &receiver, const QScriptValue &function);
    void remove_AnimationFinished(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void onAnimationFinished();
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPicture();
    void applyScaling();
    void paintFlip();

    // The source that loading, byte data and rotation change, and that scaling and showing read.
    QImage m_picture;
    QImage m_scaledPicture;
    QLabel *m_label;
    QString m_url = QLatin1String("");
    bool m_scaled = false;
    bool m_autoSize = false;
    bool m_bytes = false;
    QByteArray m_thumbnail;
    bool m_slideRight = true;
    bool m_animation = false;
    // What the label shows, or what the turn brings in: the source, or its scaled copy.
    QPixmap m_current;
    // The picture before the last change, painted as the page turning away.
    QPixmap m_previous;
    QTimeLine m_timeLine;
    // Keeps set_IsAnimation from connecting the time line more than once.
    bool m_animationPrepared = false;
    // The last offset after clamping, as get_Offset reports it.
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_acceptDrag = true;
    int m_animationTime = 2000;
};
