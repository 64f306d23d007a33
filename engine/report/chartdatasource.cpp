/*
 * Series are held through QPointer and read as null once deleted elsewhere, so firstItem skips
 * them and the destructor passes over them.
 */
#include "report/chartdatasource.h"

#include "report/chartdataitem.h"

ChartDataSource::~ChartDataSource()
{
    for (const QPointer<ChartDataItem> &item : qAsConst(m_items))
        delete item.data();
}

ChartDataItem *ChartDataSource::firstItem() const
{
    for (const QPointer<ChartDataItem> &item : m_items) {
        if (item)
            return item;
    }
    return nullptr;
}

QScriptValue ChartDataSource::addItem()
{
    auto *item = new ChartDataItem;
    m_items.append(item);
    // Else the calling script's engine; with neither, the series is kept but returned as an empty
    // value.
    QScriptEngine *scriptEngine = engine() ? engine() : QScriptable::engine();
    if (!scriptEngine)
        return QScriptValue();
    item->setEngine(scriptEngine);
    return item->scriptValue();
}
