/*
 * Stores column values as Qt check states. createItem turns a value's truth into Checked or
 * Unchecked, and cellValue reads the owning grid's table item back as 1 or 0. The delegate
 * installed per column draws and toggles the box.
 */
#include "grid/checkboxcolumn.h"

#include "grid/checkboxcolumndelegate.h"

#include "grid/datagrid.h"
#include "grid/qdatagrid.h"

#include <QTableWidgetItem>

void CheckBoxColumn::createDelegate(int columnIndex)
{
    installDelegate(new CheckBoxColumnDelegate(this), columnIndex);
}

CheckBoxColumn::CheckBoxColumn()
{
    set_AllowSort(false);
    set_IsReadOnly(true);
}

QTableWidgetItem *CheckBoxColumn::createItem(const QVariant &value)
{
    auto *item = new QTableWidgetItem;
    item->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
    return item;
}

QVariant CheckBoxColumn::cellValue(int row, int column)
{
    const DataGrid *grid = owningGrid();
    const QTableWidgetItem *item = grid ? grid->tableWidget()->item(row, column) : nullptr;
    // Also 0 when there is no grid or no item at that cell.
    return item && item->checkState() == Qt::Checked ? 1 : 0;
}
