#pragma once

#include "grid/column.h"

// A boolean value as a check box.
class CheckBoxColumn : public Column
{
    Q_OBJECT
public:
    CheckBoxColumn();
    void createDelegate(int columnIndex) override;
    QTableWidgetItem *createItem(const QVariant &value) override;
    QVariant cellValue(int row, int column) override;
};
