/*
 * Declares a column that builds date cells and installs its own date-editing delegate.
 */
#pragma once

#include "grid/column.h"

// A date as "yyyy-MM-dd".
class DateColumn : public Column
{
    Q_OBJECT
public:
    DateColumn();
    void createDelegate(int columnIndex) override;
    QTableWidgetItem *createItem(const QVariant &value) override;
};
