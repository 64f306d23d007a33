/*
 * Exposes a chart's settings to scripts, each property stored straight in a field of its
 * ChartWindow, which reads them all at its next paint.
 */
#include "report/chart.h"

#include "report/chartdatasource.h"
#include "report/chartwindow.h"

Chart::Chart()
    : m_window(new ChartWindow)
{
    setWidget(m_window);
}

int Chart::get_Mode() const
{
    return m_window->mode;
}

// 0 draws bars and 1 a pie; any other value draws only the legend and title.
void Chart::set_Mode(int value)
{
    m_window->mode = value;
}

// Null without a source or without this chart's engine; a source with no engine of its own is
// given this chart's first.
QScriptValue Chart::get_DataSource()
{
    ChartDataSource *source = m_window->dataSource();
    if (!source || !engine())
        return QScriptValue(QScriptValue::NullValue);
    if (!source->engine())
        source->setEngine(engine());
    return orNull(source->scriptValue());
}

// A value that wraps no ChartDataSource becomes null, which deletes the source held and leaves
// none.
void Chart::set_DataSource(const QScriptValue &value)
{
    m_window->setDataSource(qobject_cast<ChartDataSource *>(value.toQObject()));
}

QString Chart::get_Title() const
{
    return m_window->title;
}

void Chart::set_Title(const QString &value)
{
    m_window->title = value;
}

QString Chart::get_AxisXTitle() const
{
    return m_window->axisXTitle;
}

void Chart::set_AxisXTitle(const QString &value)
{
    m_window->axisXTitle = value;
}

QString Chart::get_AxisYTitle() const
{
    return m_window->axisYTitle;
}

void Chart::set_AxisYTitle(const QString &value)
{
    m_window->axisYTitle = value;
}

bool Chart::get_IsValueVisible() const
{
    return m_window->valueVisible;
}

void Chart::set_IsValueVisible(bool value)
{
    m_window->valueVisible = value;
}

bool Chart::get_IsBottomLegend() const
{
    return m_window->bottomLegend;
}

void Chart::set_IsBottomLegend(bool value)
{
    m_window->bottomLegend = value;
}

int Chart::get_StartPointX() const
{
    return m_window->startPointX;
}

void Chart::set_StartPointX(int value)
{
    m_window->startPointX = value;
}

int Chart::get_StartPointY() const
{
    return m_window->startPointY;
}

void Chart::set_StartPointY(int value)
{
    m_window->startPointY = value;
}

int Chart::get_LegendWidth() const
{
    return m_window->legendWidth;
}

void Chart::set_LegendWidth(int value)
{
    m_window->legendWidth = value;
}

bool Chart::get_IsStandardChart() const
{
    return m_window->standardChart;
}

// False sizes the plot from the window alone (half the width less 25, two thirds of the height)
// and cuts long legend names.
void Chart::set_IsStandardChart(bool value)
{
    m_window->standardChart = value;
}
