/*
 * Holds a grid column's settings and its script events, and works through the owning DataGrid set
 * by setOwningGrid. The setters for visibility and summary text push a change to the grid only
 * after initialization. get_SummaryValue first has the grid bring its footer sums up to date.
 * Click and change events are raised only when the add_/remove_ methods counted handlers; their
 * args carry the grid's leaf column and row data. Subclasses override createItem, cellValue,
 * createDelegate and createCellWidget; the base versions work on plain text.
 */
#include "grid/column.h"

#include "grid/columndelegate.h"
#include "grid/datagrid.h"
#include "grid/grideventargs.h"
#include "grid/qdatagrid.h"

#include <QTableWidgetItem>

int ColumnCollection::indexOfColumn(const Column *column) const
{
    for (int i = 0; i < size(); ++i) {
        // Compares raw pointers, so -1 means this exact column object is not in the collection.
        if (at(i).data() == column)
            return i;
    }
    return -1;
}

Column::Column() = default;

Column::~Column() = default;

QString Column::fieldKey() const
{
    // A display field, when set, wins: DataField "id" with DisplayField "name" is keyed on "name".
    return m_displayField.isEmpty() ? m_dataField : m_displayField;
}

void Column::setOwningGrid(const QScriptValue &gridValue, DataGrid *grid)
{
    m_owningGridValue = gridValue;
    m_owningGrid = grid;
}

DataGrid *Column::owningGrid() const
{
    return m_owningGrid;
}

void Column::addChild(Column *child)
{
    if (child)
        m_children.append(child);
}

void Column::set_IsVisible(bool value)
{
    m_visible = value;
    // Before initialization, or without a grid, only the stored value changes.
    if (isInitialized() && m_owningGrid)
        m_owningGrid->applyColumnVisibility(this);
}

void Column::set_SummaryText(const QString &value)
{
    m_summaryText = value;
    if (isInitialized() && m_owningGrid)
        m_owningGrid->applyColumnSummaryText(this);
}

QVariant Column::get_SummaryValue() const
{
    // Sums may be pending in the grid, so they are flushed before the stored value is read.
    if (m_owningGrid)
        m_owningGrid->flushFooterSums();
    // Summary kind 0 means no summary, so the value reads as invalid whatever is stored.
    return m_summaryKind == 0 ? QVariant() : m_summaryValue;
}

Qt::Alignment Column::cellAlignment() const
{
    // Code 20 centres and 30 right-aligns; any other code left-aligns. Vertically, 1 is top, 3 is
    // bottom, and anything else is centred.
    const Qt::Alignment horizontal = m_textAlign == 20 ? Qt::AlignHCenter
        : m_textAlign == 30                            ? Qt::AlignRight
                                                       : Qt::AlignLeft;
    const Qt::Alignment vertical = m_textVAlign == 1 ? Qt::AlignTop
        : m_textVAlign == 3                          ? Qt::AlignBottom
                                                     : Qt::AlignVCenter;
    return horizontal | vertical;
}

void Column::cellClicked(int row, int column)
{
    // Without a script handler, no event args are built.
    if (!hasClickHandler())
        return;
    auto *args = new ColumnClickEventArgs(this);
    args->setEngine(engine());
    args->setRowIndex(row);
    args->set_ColumnIndex(column);
    args->setColumn(m_owningGrid ? m_owningGrid->leafColumn(column) : nullptr);
    args->setRowData(m_owningGrid ? m_owningGrid->findRowData(row) : QVariant());
    emit OnClick(scriptValue(), args->scriptValue());
    // The args object exists only for this emit and is deleted once it returns.
    delete args;
}

void Column::raiseChange(const QVariantMap &newRow, const QVariantMap &oldRow)
{
    // The counter is kept by add_Change and remove_Change, so no handler means no work.
    if (m_changeHandlers <= 0)
        return;
    const QString key = fieldKey();
    const QVariant value = newRow.value(key);
    const QVariant oldValue = oldRow.value(key);
    // Equal values, including a field missing from both maps, raise nothing.
    if (value == oldValue)
        return;
    const int row = newRow.value(QStringLiteral("RowIndex")).toInt();
    const int index = newRow.value(QStringLiteral("ColIndex")).toInt();
    // A negative RowIndex raises nothing; a missing RowIndex reads as 0 and does raise.
    if (row < 0)
        return;
    auto *args = new ColumnChangeEventArgs(this);
    args->setEngine(engine());
    args->set_Value(value);
    args->set_OldValue(oldValue);
    args->setRowIndex(row);
    args->setColumn(m_owningGrid ? m_owningGrid->leafColumn(index) : nullptr);
    args->setRowData(m_owningGrid ? m_owningGrid->findRowData(row) : QVariant());
    emit OnChange(scriptValue(), args->scriptValue());
    delete args;
}

void Column::raiseDoubleClick()
{
    emit OnDoubleClick(scriptValue());
}

void Column::installDelegate(ColumnDelegate *delegate, int columnIndex)
{
    // The delegate gets the grid pointer even when it is null, but is installed only when a grid
    // exists.
    delegate->setGrid(m_owningGrid);
    if (m_owningGrid)
        m_owningGrid->tableWidget()->setItemDelegateForColumn(columnIndex, delegate);
}

void Column::createDelegate(int columnIndex)
{
    installDelegate(new ColumnDelegate(this), columnIndex);
}

QVariant Column::cellValue(int row, int column)
{
    if (!m_owningGrid)
        return QVariant();
    const QTableWidgetItem *item = m_owningGrid->tableWidget()->item(row, column);
    // A missing item reads as an empty string; only a missing grid gives an invalid variant.
    return item ? QVariant(item->text()) : QVariant(QString());
}

QWidget *Column::createCellWidget(QTableWidget *, int, int, const QVariant &)
{
    return nullptr;
}

QTableWidgetItem *Column::createItem(const QVariant &value)
{
    return new QTableWidgetItem(value.toString());
}

void Column::add_Change(const QScriptValue &receiver, const QScriptValue &function)
{
    // The counter moves only when the connection succeeded, which keeps raiseChange's check in
    // step with the handlers actually connected.
    if (connectScriptEvent(SIGNAL(OnChange(QScriptValue, QScriptValue)), receiver, function))
        ++m_changeHandlers;
}

void Column::remove_Change(const QScriptValue &receiver, const QScriptValue &function)
{
    if (disconnectScriptEvent(SIGNAL(OnChange(QScriptValue, QScriptValue)), receiver, function))
        --m_changeHandlers;
}

void Column::add_Click(const QScriptValue &receiver, const QScriptValue &function)
{
    if (connectScriptEvent(SIGNAL(OnClick(QScriptValue, QScriptValue)), receiver, function))
        ++m_clickHandlers;
}

void Column::remove_Click(const QScriptValue &receiver, const QScriptValue &function)
{
    // Decremented only on a successful disconnect, so an unknown handler leaves the count
    // unchanged.
    if (disconnectScriptEvent(SIGNAL(OnClick(QScriptValue, QScriptValue)), receiver, function))
        --m_clickHandlers;
}

VESK_SCRIPT_EVENT(Column, DoubleClick, OnDoubleClick(QScriptValue))
