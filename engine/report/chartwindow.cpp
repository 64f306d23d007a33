/*
 * Paints a chart by building a new DrawChart from the window's public settings at each paint event
 * and handing it the first live series of the owned source, each value coloured by its position in
 * a fixed palette of twenty.
 */
#include "report/chartwindow.h"

#include "report/chartdataitem.h"
#include "report/chartdatasource.h"
#include "report/drawchart.h"

#include <QPainter>

namespace {

const QVector<QColor> &chartPalette()
{
    // No colour twice: two bars or slices of one colour read as one.
    static const QVector<QColor> colours { Qt::red, Qt::yellow, Qt::green, Qt::blue, Qt::cyan, Qt::magenta,
        QColor(255, 140, 0), Qt::gray, Qt::darkRed, Qt::darkGreen, Qt::lightGray, Qt::darkBlue, Qt::darkCyan,
        Qt::darkMagenta, Qt::darkYellow, Qt::darkGray, QColor(230, 50, 0), QColor(50, 100, 100), QColor(0, 240, 150),
        QColor(100, 0, 180) };
    return colours;
}

} // namespace

ChartWindow::ChartWindow() = default;

ChartWindow::~ChartWindow()
{
    // A source already deleted elsewhere is null here, so nothing is deleted twice.
    delete m_source.data();
}

QColor ChartWindow::paletteColour(int index)
{
    const QVector<QColor> &colours = chartPalette();
    // Position 21 takes palette entry 1, the same colour as position 1.
    return colours.at(index % colours.size());
}

void ChartWindow::setDataSource(ChartDataSource *source)
{
    // Without it, holding the same source again would delete the one kept.
    if (source == m_source)
        return;
    delete m_source.data();
    m_source = source;
}

void ChartWindow::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    DrawChart chart;
    chart.setMode(mode);
    chart.setTitles(title, axisXTitle, axisYTitle);
    chart.setValueVisible(valueVisible);
    chart.setBottomLegend(bottomLegend);
    chart.setStandard(standardChart);
    chart.setLegendWidth(legendWidth);
    chart.setGeometry(startPointX, startPointY, width(), height());
    if (const ChartDataItem *item = m_source ? m_source->firstItem() : nullptr) {
        const QStringList &names = item->names();
        const QVector<double> &amounts = item->amounts();
        // Names and amounts of unequal length draw only as many items as the shorter list.
        for (int i = 0; i < names.size() && i < amounts.size(); ++i)
            chart.addItem(names.at(i), paletteColour(i), amounts.at(i));
    }
    chart.draw(painter);
}
