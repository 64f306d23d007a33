#pragma once

// What a user reads on the screen: a paint device that keeps the texts
// painted on it, as they were drawn (after any eliding), with where they
// stand, and the tool tip a widget shows for the mouse resting on it.
// Widgets render into the device with QWidget::render.

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTest>
#include <QTextItem>
#include <QToolTip>
#include <QVector>
#include <QWidget>

class PaintedTexts : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QPointF at; // the start of its base line, in device coordinates
    };

    explicit PaintedTexts(const QSize &size)
        : m_size(size)
    {
    }
    ~PaintedTexts() override
    {
        // The engine belongs to the device: no painter may still be open on it.
        Q_ASSERT(!m_engine.isActive());
    }

    const QVector<Text> &texts() const { return m_engine.texts; }
    QStringList strings() const
    {
        QStringList list;
        for (const Text &text : m_engine.texts)
            list << text.text;
        return list;
    }
    // The texts whose base line starts inside the rectangle.
    QStringList stringsIn(const QRectF &rect) const
    {
        QStringList list;
        for (const Text &text : m_engine.texts) {
            if (rect.contains(text.at))
                list << text.text;
        }
        return list;
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawPath(const QPainterPath &) override { }
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            texts.append({ item.text(), painter()->deviceTransform().map(at) });
        }
        Type type() const override { return QPaintEngine::User; }

        QVector<Text> texts;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// The tool tip the widget shows for the mouse resting at a point of it.
inline QString toolTipAt(QWidget *widget, const QPoint &at)
{
    // A tip still on show from before fades first.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("<a tip that stays>");
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
