#pragma once

#include <QHash>
#include <QMultiMap>
#include <QString>
#include <QVariant>

#include "core/control.h"

// A row list with lookups by the value of a field through indexes that the
// script asks for.
class DataTable : public Control
{
    Q_OBJECT
    Q_PROPERTY(QVariantList Data READ get_Data WRITE set_Data)
public:
    DataTable();

    QVariantList get_Data() const { return m_data; }
    // Indexes stay as they were built; lookups skip rows that no longer exist.
    void set_Data(const QVariantList &data) { m_data = data; }

public slots:
    void addIndexField(const QString &fieldName);
    QVariantList find(const QString &fieldName, const QString &fieldValue);

private:
    QVariantList m_data;
    QHash<QString, QMultiMap<QString, int>> m_indexes;
};
