#pragma once

#include "core/control.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>

class QWidget;

// Drawing on a control: the drawing is a transparent picture of the control's
// size that becomes the control's background.
class Canvas : public Control
{
    Q_OBJECT
    Q_PROPERTY(bool ClearEveryTime READ get_ClearEveryTime WRITE set_ClearEveryTime)
    Q_PROPERTY(bool ClearCompositionMode READ get_ClearCompositionMode WRITE set_ClearCompositionMode)
public:
    // Without a target (the script constructor) every drawing call draws nothing.
    explicit Canvas(QWidget *target = nullptr);
    ~Canvas() override;

    // What Widget's Canvas property creates.
    static Control *create(QWidget *target);

    bool get_ClearEveryTime() const { return m_clearEveryTime; }
    void set_ClearEveryTime(bool value);
    bool get_ClearCompositionMode() const { return m_clearMode; }
    void set_ClearCompositionMode(bool value);

    const QPixmap &picture() const { return m_picture; }

public slots:
    void setPen(int width, int r, int g, int b, int a);
    void setBrush(int r, int g, int b, int a);
    void drawLine(int x1, int y1, int x2, int y2);
    void drawRect(int x, int y, int width, int height);
    void drawEllipse(int x, int y, int width, int height);
    void drawText(int x, int y, const QString &text);
    void drawPie(int x, int y, int w, int h, int a, int alen);
    void drawImage(int x, int y, int w, int h, const QString &value);
    void drawPixmap(int x, int y, const QByteArray &value);
    void clear();

private:
    bool beginDrawing();
    bool beginShape();
    void freshPicture();
    void applyToTarget();

    QPointer<QWidget> m_target;
    QPainter m_painter;
    QPen m_pen;
    QBrush m_brush = QBrush(Qt::NoBrush);
    QPixmap m_picture;
    bool m_clearEveryTime = true;
    bool m_clearMode = false;
};
