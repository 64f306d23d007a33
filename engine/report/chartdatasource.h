#pragma once

#include "ui/widget.h"

#include <QList>
#include <QPointer>

class ChartDataItem;

// The data of a chart: a list of series, which it owns. A chart draws the
// first one.
class ChartDataSource : public Widget
{
    Q_OBJECT
public:
    ChartDataSource() = default;
    ~ChartDataSource() override;

    // The first series still alive, or none.
    ChartDataItem *firstItem() const;

public slots:
    QScriptValue addItem();

private:
    QList<QPointer<ChartDataItem>> m_items;
};
