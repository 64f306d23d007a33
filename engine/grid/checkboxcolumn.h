#pragma once

#include "grid/column.h"

// A boolean value as a check box.
class CheckBoxColumn : public Column
{
    Q_OBJECT
public:
    CheckBoxColumn();
    QTableWidgetItem *createItem(const QVariant &value) override;
    QVariant cellValue(int row, int column) override;
};
