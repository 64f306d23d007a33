#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

class QPainter;

// Draws one chart with a painter: the title, then a bar chart with its value
// scale and axis titles or a pie with a drop shadow and value labels, then
// the legend. Made, filled, drawn and dropped for every repaint.
//
// Values that are not finite count as 0. A pie draws only the values above
// 0 (the others keep their legend entry), and nothing at all in its place
// when no value is above 0.
class DrawChart
{
public:
    struct Item
    {
        QString name;
        QColor colour;
        double value = 0;
    };
    // The bar chart's value scale for a largest value.
    struct Scale
    {
        int tickCount = 1;
        double step = 1;
        double axisMax = 1;
    };
    static Scale scaleFor(double maxValue);

    DrawChart() = default;
    virtual ~DrawChart() = default;

    void setMode(int mode) { m_mode = mode; }
    void setTitles(const QString &title, const QString &axisXTitle, const QString &axisYTitle);
    void setValueVisible(bool value) { m_valueVisible = value; }
    void setBottomLegend(bool value) { m_bottomLegend = value; }
    void setStandard(bool value) { m_standard = value; }
    void setLegendWidth(int value) { m_legendWidth = value; }
    void setGeometry(double startX, double startY, double width, double height);
    void addItem(const QString &name, const QColor &colour, double value);
    void draw(QPainter &painter);

    // The plot's rectangle and the legend's corner once drawn.
    double plotWidth() const { return m_plotW; }
    double plotHeight() const { return m_plotH; }
    QPointF legendCorner() const { return QPointF(m_legendX, m_legendY); }
    // Where the values were written (a bar's text, a slice's box), in the
    // order drawn; a bar value with no room of its own is left out.
    const QVector<QRect> &valueRects() const { return m_valueRects; }

private:
    void computeLayout();
    void drawBar(QPainter &painter);
    void drawPie(QPainter &painter);
    void drawLegend(QPainter &painter);
    QPointF pointOnEllipse(double angle, double w, double h) const;
    bool isFree(const QRect &box) const;

    double m_width = 0;
    double m_height = 0;
    double m_startX = 0;
    double m_startY = 0;
    double m_plotW = 100;
    double m_plotH = 100;
    double m_legendX = 0;
    double m_legendY = 0;
    int m_mode = 1;
    QString m_title;
    QString m_axisXTitle;
    QString m_axisYTitle;
    bool m_valueVisible = true;
    bool m_bottomLegend = false;
    int m_legendWidth = 100;
    bool m_standard = false;
    QVector<Item> m_items;
    double m_startAngle = 0;
    QVector<QRect> m_valueRects;
};
