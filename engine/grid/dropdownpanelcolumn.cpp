/*
 * Fills cells by picking from a drop-down panel whose source, stored here, is handed to the
 * delegate made once in the constructor and installed by createDelegate. A pick may leave a key
 * waiting through setPendingKey; the next cellChanges for that row writes it under DataField
 * beside the display text, and every cellChanges call clears it, so the key must be set before
 * that call.
 */
#include "grid/dropdownpanelcolumn.h"

#include "grid/datagrid.h"
#include "grid/dropdownpanelcolumndelegate.h"
#include "grid/qdatagrid.h"

DropDownPanelColumn::DropDownPanelColumn()
    : m_delegate(new DropDownPanelColumnDelegate(this))
{
}

DropDownPanelColumn::~DropDownPanelColumn() = default;

void DropDownPanelColumn::set_PanelSource(const QScriptValue &value)
{
    m_panelSource = value;
    if (value.isValid() && !value.isNull()) {
        // A source offering set_OwningColumn is called with this column's script value; any other
        // source is only stored.
        QScriptValue owning = value.property(QStringLiteral("set_OwningColumn"));
        if (owning.isValid() && !owning.isNull() && owning.isFunction())
            owning.call(value, QScriptValueList() << scriptValue());
    }
    m_delegate->setPanelSource(value);
}

void DropDownPanelColumn::createDelegate(int columnIndex)
{
    DataGrid *grid = owningGrid();
    m_delegate->setForm(owner() ? owner() : (grid ? grid->owner() : nullptr));
    m_table = grid ? grid->tableWidget() : nullptr;
    installDelegate(m_delegate, columnIndex);
}

void DropDownPanelColumn::setPendingKey(int row, const QVariant &key)
{
    m_pendingRow = row;
    m_pendingKey = key;
}

QVariantMap DropDownPanelColumn::cellChanges(int row, int column)
{
    QVariantMap changes = Column::cellChanges(row, column);
    // The text goes under the display field, the picked key under DataField,
    // in one write: a row never holds a new name with its old key.
    if (row == m_pendingRow && m_pendingKey.isValid() && !get_DisplayField().isEmpty() && !get_DataField().isEmpty())
        changes.insert(get_DataField(), m_pendingKey);
    m_pendingRow = -1;
    m_pendingKey = QVariant();
    return changes;
}

QStringList DropDownPanelColumn::editedFields() const
{
    QStringList fields = Column::editedFields();
    // The key field counts as edited only when both the display and data fields are named, as in
    // cellChanges.
    if (!get_DisplayField().isEmpty() && !get_DataField().isEmpty())
        fields.append(get_DataField());
    return fields;
}

bool DropDownPanelColumn::hasPendingKey() const
{
    return m_pendingRow >= 0;
}

void DropDownPanelColumn::closePanel()
{
    DataGrid *grid = owningGrid();
    if (!grid || !m_table)
        return;
    int row = m_table->currentRow();
    const int column = m_table->currentColumn();
    const int next = grid->nextTabStopColumn(column);
    // A next tab stop left of the current column wraps to the following row: from column 5 to
    // column 1 moves down one.
    if (next < column)
        ++row;
    // Past the last row the pick stays on the last row.
    row = qMin(row, m_table->rowCount() - 1);
    grid->moveToCell(row, next);
}

void DropDownPanelColumn::setPanelSize(int width, int height)
{
    m_delegate->setPanelSize(width, height);
}
