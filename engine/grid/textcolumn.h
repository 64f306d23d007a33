#pragma once

#include "grid/column.h"

// Free text; line feeds of a value are dropped from its cell.
class TextColumn : public Column
{
    Q_OBJECT
public:
    TextColumn();
    void createDelegate(int columnIndex) override;
    QTableWidgetItem *createItem(const QVariant &value) override;
};
