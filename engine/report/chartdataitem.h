#pragma once

#include "ui/widget.h"

#include <QStringList>
#include <QVector>

// One series of a chart: names and amounts, by position. Made only by
// ChartDataSource.addItem, which owns it.
class ChartDataItem : public Widget
{
    Q_OBJECT
public:
    ChartDataItem() = default;

    const QStringList &names() const { return m_names; }
    const QVector<double> &amounts() const { return m_amounts; }

public slots:
    void addCoordinate(const QString &name, double amount);

private:
    QStringList m_names;
    QVector<double> m_amounts;
};
