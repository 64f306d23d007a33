#pragma once

#include "ui/widget.h"

class ChartWindow;

// A bar or pie chart of one series of named amounts, with a title, axis
// titles and a legend. Setting a property stores it; the chart shows it at
// its next repaint.
class Chart : public Widget
{
    Q_OBJECT
    Q_PROPERTY(int Mode READ get_Mode WRITE set_Mode)
    Q_PROPERTY(QScriptValue DataSource READ get_DataSource WRITE set_DataSource)
    Q_PROPERTY(QString Title READ get_Title WRITE set_Title)
    Q_PROPERTY(QString AxisXTitle READ get_AxisXTitle WRITE set_AxisXTitle)
    Q_PROPERTY(QString AxisYTitle READ get_AxisYTitle WRITE set_AxisYTitle)
    Q_PROPERTY(bool IsValueVisible READ get_IsValueVisible WRITE set_IsValueVisible)
    Q_PROPERTY(bool IsBottomLegend READ get_IsBottomLegend WRITE set_IsBottomLegend)
    Q_PROPERTY(int StartPointX READ get_StartPointX WRITE set_StartPointX)
    Q_PROPERTY(int StartPointY READ get_StartPointY WRITE set_StartPointY)
    Q_PROPERTY(int LegendWidth READ get_LegendWidth WRITE set_LegendWidth)
    Q_PROPERTY(bool IsStandardChart READ get_IsStandardChart WRITE set_IsStandardChart)
public:
    Chart();

    ChartWindow *chartWindow() const { return m_window; }

    int get_Mode() const;
    void set_Mode(int value);
    // The chart takes the source over: it deletes the one it held before
    // (not when the same source is written again) and its own at the end.
    QScriptValue get_DataSource();
    void set_DataSource(const QScriptValue &value);
    QString get_Title() const;
    void set_Title(const QString &value);
    QString get_AxisXTitle() const;
    void set_AxisXTitle(const QString &value);
    QString get_AxisYTitle() const;
    void set_AxisYTitle(const QString &value);
    bool get_IsValueVisible() const;
    void set_IsValueVisible(bool value);
    bool get_IsBottomLegend() const;
    void set_IsBottomLegend(bool value);
    int get_StartPointX() const;
    void set_StartPointX(int value);
    int get_StartPointY() const;
    void set_StartPointY(int value);
    int get_LegendWidth() const;
    void set_LegendWidth(int value);
    bool get_IsStandardChart() const;
    void set_IsStandardChart(bool value);

private:
    ChartWindow *m_window;
};
