#pragma once

#include "grid/column.h"

// A date and time as "yyyy-MM-dd hh:mm:ss".
class DateTimeColumn : public Column
{
    Q_OBJECT
public:
    DateTimeColumn();
    void createDelegate(int columnIndex) override;
    QTableWidgetItem *createItem(const QVariant &value) override;
};
