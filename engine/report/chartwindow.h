#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QVector>

class ChartDataSource;

// The painting surface of a chart: holds its settings and its data source
// (owned) and draws them afresh on every repaint.
class ChartWindow : public QFrame
{
    Q_OBJECT
public:
    ChartWindow();
    ~ChartWindow() override;

    // Takes the source over and deletes the one held before; holding the
    // same source again keeps it.
    void setDataSource(ChartDataSource *source);
    ChartDataSource *dataSource() const { return m_source; }
    // Values past the twentieth take the palette's colours again from the first.
    static QColor paletteColour(int index);

    int mode = 0;
    QString title;
    QString axisXTitle;
    QString axisYTitle;
    bool valueVisible = true;
    bool bottomLegend = false;
    int startPointX = 52;
    int startPointY = 30;
    int legendWidth = 100;
    bool standardChart = false;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<ChartDataSource> m_source;
};
