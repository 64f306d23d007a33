/*
 * Indexes rows by a field's value, mapping each text value to row positions, and answers lookups
 * through that index.
 */
#include "data/datatable.h"

DataTable::DataTable() = default;

void DataTable::addIndexField(const QString &fieldName)
{
    QMultiMap<QString, int> index;
    for (int i = 0; i < m_data.size(); ++i)
        index.insert(m_data.at(i).toMap().value(fieldName).toString(), i);
    // Replaces any earlier index of the field; later set_Data calls do not rebuild it.
    m_indexes.insert(fieldName, index);
}

QVariantList DataTable::find(const QString &fieldName, const QString &fieldValue)
{
    QVariantList rows;
    const auto index = m_indexes.constFind(fieldName);
    // A field never indexed finds nothing.
    if (index == m_indexes.constEnd())
        return rows;
    // Most recently inserted first, which is descending row order.
    const QList<int> positions = index->values(fieldValue);
    for (int position : positions) {
        if (position < m_data.size())
            rows.append(m_data.at(position));
    }
    return rows;
}
