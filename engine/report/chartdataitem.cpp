/*
 * Keeps names and amounts the same length by appending one of each.
 */
#include "report/chartdataitem.h"

void ChartDataItem::addCoordinate(const QString &name, double amount)
{
    m_names.append(name);
    m_amounts.append(amount);
}
