// Row operations, and the edits of cells written back into the row list.
#include "grid/datagrid.h"

#include "core/userinput.h"
#include "grid/columndelegate.h"
#include "grid/qdatagrid.h"
#include "ui/form.h"
#include "ui/uiutils.h"

// ---- Row operations and the write-back of edits ----
//
// m_dataRows is the one mapping between table rows and the row list: entry r
// is the position in DataSource of the data row that table row r shows, or -1
// for a blank row. Data rows keep the table's order, so the positions rise
// with the rows. Every operation below goes through it.

bool DataGrid::checkRow(int row)
{
    if (row >= 0 && row < rowCount())
        return true;
    throwScriptError(QString::fromUtf8("当前行号:%0,行号应大于-1且小于%1").arg(row).arg(rowCount()));
    return false;
}

void DataGrid::insertTableRow(int row)
{
    // The selected row names a record: rows put in above it move it down.
    if (m_selectedRowIndex >= row && m_selectedRowIndex < m_dataRows.size())
        ++m_selectedRowIndex;
    m_dataRows.insert(row, -1);
    m_filledRows.insert(row, false);
    if (isInitialized())
        m_table->insertRow(row);
}

void DataGrid::removeTableRow(int row)
{
    if (m_filledRows.at(row))
        --m_filledCount;
    m_dataRows.removeAt(row);
    m_filledRows.removeAt(row);
    // Rows taken out above the selected one move it up with its record; when
    // the selected row itself goes, the row after it takes its place.
    if (m_selectedRowIndex > row)
        --m_selectedRowIndex;
    if (!isInitialized())
        return;
    // The table makes the next row current when the current one goes, and
    // would scroll to that cell: a row deleted from the far right of a wide
    // grid would take the user back to the first column. What the user sees
    // stays where it was.
    const bool autoScroll = m_table->hasAutoScroll();
    m_table->setAutoScroll(false);
    m_table->removeRow(row);
    m_table->setAutoScroll(autoScroll);
    // Rows below move up into view without a scroll: they are filled now.
    m_table->announceRowsInView();
    // The current row read afterwards is a row of the table, not the place
    // past its end where the last row was.
    if (m_selectedRowIndex >= m_table->rowCount())
        m_selectedRowIndex = m_table->rowCount() - 1;
    showSelectedRow();
}

void DataGrid::showSelectedRow()
{
    // The table picks a current row of its own when the current one goes
    // (the row before it, outside single selection); the user sees the row
    // that scripts read as selected.
    if (!isInitialized() || m_selectedRowIndex < 0 || m_selectedRowIndex >= m_table->rowCount()
        || m_table->currentRow() == m_selectedRowIndex)
        return;
    const bool autoScroll = m_table->hasAutoScroll();
    m_table->setAutoScroll(false);
    m_table->setCurrentCell(m_selectedRowIndex, qMax(0, m_table->currentColumn()));
    m_table->setAutoScroll(autoScroll);
}

void DataGrid::appendBlankTableRow()
{
    suspendChangeHandling();
    insertTableRow(rowCount());
    resumeChangeHandling();
}

void DataGrid::shiftPositions(int fromRow, int delta)
{
    for (int row = fromRow; row < m_dataRows.size(); ++row) {
        if (m_dataRows.at(row) >= 0)
            m_dataRows[row] += delta;
    }
}

void DataGrid::putBlankItems(int row)
{
    if (!isInitialized())
        return;
    const QSignalBlocker blocker(m_table);
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        if (!m_leafColumns.at(i) || m_leafColumns.at(i)->inherits("RowOperationColumn"))
            continue;
        m_table->setItem(row, i, new QTableWidgetItem(QString()));
    }
}

void DataGrid::showRow(int row, const QVariantMap &rowData)
{
    if (!isInitialized())
        return;
    // The cell being typed in keeps its editor, and the typing in it: an
    // application's write to the row (from a handler, a timer) does not end
    // the user's edit.
    const QModelIndex typedIn = m_table->isEditing() ? m_table->currentIndex() : QModelIndex();
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        if (!(typedIn.row() == row && typedIn.column() == i && m_table->indexWidget(typedIn)))
            m_table->removeCellWidget(row, i);
    }
    fillRow(row, rowData);
    if (!m_filledRows.at(row)) {
        m_filledRows[row] = true;
        ++m_filledCount;
    }
    if (m_table->wordWrap())
        m_table->resizeRowToContents(row);
    else
        m_table->setRowHeight(row, m_rowHeight);
    giveOwnSheetWay();
}

void DataGrid::giveOwnSheetWay()
{
    // The cells' 4-pixel inset is the delegates' own (CellInset): a style
    // sheet for it sent every cell and header of the table through Qt's
    // style-sheet style. A sheet of the grid's own (its BackColor, TextColor
    // or BackImage) still gives way to the table's here, as it always has,
    // and its fonts and colours with it.
    if (m_table->styleSheet().isEmpty())
        return;
    // Setting a style sheet repolishes the table and all its children even when
    // the sheet is the same, which made every row operation cost a full restyle.
    // A grid without a name has no id to select by: "QTableWidget#{}" does not parse.
    const QString name = get_Name();
    const QString sheet
        = name.isEmpty() ? QStringLiteral("QTableWidget{}") : QStringLiteral("QTableWidget#%0{}").arg(name);
    if (m_table->styleSheet() != sheet)
        m_table->setStyleSheet(sheet);
}

void DataGrid::widenFieldNames(const QVariantMap &rowData)
{
    for (auto it = rowData.constBegin(); it != rowData.constEnd(); ++it) {
        if (m_fieldNames.contains(it.key()))
            continue;
        m_fieldNames.append(it.key());
        forgetSummedNumbers();
        for (QVariant &row : m_dataSource) {
            QVariantMap map = row.toMap();
            if (!map.contains(it.key())) {
                map.insert(it.key(), QString());
                row = map;
            }
        }
    }
}

namespace {

// A value that puts something into a blank row: a script null or an empty
// text does not, anything else (0 and unticked boxes included) does.
bool holdsValue(const QVariantMap &changes)
{
    for (const QVariant &value : changes) {
        if (value.isValid() && !(value.type() == QVariant::String && value.toString().isEmpty()))
            return true;
    }
    return false;
}

} // namespace

bool DataGrid::writeBack(int row, const QVariantMap &changes, QVariantMap *oldRow)
{
    widenFieldNames(changes);
    int position = m_dataRows.value(row, -1);
    if (position >= 0) {
        // Merged into the row map: fields the change does not name keep their values,
        // and a data row never leaves the list for looking empty.
        QVariant &stored = m_dataSource[position];
        if (oldRow)
            *oldRow = stored.toMap();
        if (stored.userType() == QMetaType::QVariantMap) {
            // Merged where it lies: a row map nobody else holds is not copied
            // for each edit, and one that is shared still detaches first.
            auto *merged = static_cast<QVariantMap *>(stored.data());
            for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
                merged->insert(it.key(), it.value());
        } else {
            QVariantMap merged = stored.toMap();
            for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
                merged.insert(it.key(), it.value());
            stored = merged;
        }
        noteEditedNumbers(position, changes);
        return true;
    }
    if (!holdsValue(changes))
        return false;
    forgetSummedNumbers();
    QVariantMap fresh;
    QVariantMap blank;
    for (const QString &name : qAsConst(m_fieldNames)) {
        fresh.insert(name, changes.value(name, QString()));
        blank.insert(name, QString());
    }
    // The new data row goes after the data rows above it.
    position = 0;
    for (int above = row - 1; above >= 0; --above) {
        if (m_dataRows.at(above) >= 0) {
            position = m_dataRows.at(above) + 1;
            break;
        }
    }
    m_dataSource.insert(position, fresh);
    m_dataRows[row] = position;
    shiftPositions(row + 1, 1);
    m_dataSourceAssigned = true;
    if (oldRow)
        *oldRow = blank;
    return true;
}

void DataGrid::dropDataRow(int row)
{
    const int position = m_dataRows.at(row);
    if (position < 0)
        return;
    m_dataSource.removeAt(position);
    forgetSummedNumbers();
    m_dataRows[row] = -1;
    shiftPositions(row + 1, -1);
}

void DataGrid::raiseRowListChange()
{
    requestFooterSums();
    emit OnChange(scriptValue());
    if (auto *form = qobject_cast<Form *>(owner()))
        form->raiseChange();
}

void DataGrid::appendRowData(const QVariantMap &rowData)
{
    // After the last data row: blank rows above it, and rows never filled, stay as they are.
    int row = rowCount();
    bool hasLink = false;
    for (const QPointer<Column> &column : m_leafColumns)
        hasLink = hasLink || (column && column->inherits("LinkColumn"));
    if (!hasLink) {
        while (row > 0 && m_dataRows.at(row - 1) < 0)
            --row;
    }
    if (row < rowCount())
        modifyRowData(row, rowData);
    else
        insertRowData(row, rowData);
    if (isInitialized() && row < rowCount()) {
        if (QTableWidgetItem *item = m_table->item(row, qMax(0, firstVisibleColumn())))
            m_table->scrollToItem(item);
    }
}

void DataGrid::insertRowData(int rowIndex, const QVariantMap &rowData)
{
    if (rowIndex < 0 || rowIndex > rowCount()) {
        throwScriptError(QString::fromUtf8("行号应大于-1且小于%0").arg(rowCount() + 1));
        return;
    }
    if (!m_readOnly && m_modifyOnly)
        return;
    suspendChangeHandling();
    insertTableRow(rowIndex);
    if (rowData.isEmpty()) {
        putBlankItems(rowIndex);
        resumeChangeHandling();
        return;
    }
    const bool changed = writeBack(rowIndex, rowData, nullptr);
    showRow(rowIndex, changed ? findRowData(rowIndex).toMap() : rowData);
    if (changed)
        raiseRowListChange();
    resumeChangeHandling();
}

void DataGrid::modifyRowData(int rowIndex, const QVariantMap &rowData)
{
    if (!checkRow(rowIndex))
        return;
    suspendChangeHandling();
    const bool changed = writeBack(rowIndex, rowData, nullptr);
    // The row shows its merged map, not the given fields alone.
    showRow(rowIndex, changed ? findRowData(rowIndex).toMap() : rowData);
    if (changed)
        raiseRowListChange();
    resumeChangeHandling();
}

void DataGrid::modifySelectedRowData(const QVariantMap &rowData)
{
    modifyRowData(m_selectedRowIndex, rowData);
}

void DataGrid::deleteRow(int rowIndex)
{
    if (!checkRow(rowIndex))
        return;
    if (!m_readOnly && m_modifyOnly)
        return;
    suspendChangeHandling();
    dropDataRow(rowIndex);
    if (m_dataSource.isEmpty()) {
        if (isInitialized())
            m_table->setRowCount(0);
        m_dataRows.clear();
        m_filledRows.clear();
        m_filledCount = 0;
        if (m_readOnly)
            insertTableRow(0);
    } else {
        removeTableRow(rowIndex);
    }
    raiseRowListChange();
    resumeChangeHandling();
}

void DataGrid::deleteSelectedRow()
{
    deleteRow(m_selectedRowIndex);
}

void DataGrid::clearRowData(int rowIndex)
{
    if (!checkRow(rowIndex))
        return;
    suspendChangeHandling();
    dropDataRow(rowIndex);
    // The row is replaced where it stands: the selection stays on it.
    const int selected = m_selectedRowIndex;
    removeTableRow(rowIndex);
    insertTableRow(rowIndex);
    m_selectedRowIndex = selected;
    showSelectedRow();
    putBlankItems(rowIndex);
    raiseRowListChange();
    resumeChangeHandling();
}

void DataGrid::clearSelectedRowData()
{
    clearRowData(m_selectedRowIndex);
}

void DataGrid::clear()
{
    if (!isInitialized())
        return;
    suspendChangeHandling();
    m_table->clearContents();
    m_dataRows.clear();
    m_filledRows.clear();
    m_filledCount = 0;
    m_dataSource.clear();
    forgetSummedNumbers();
    if (m_showFooter) {
        for (int i = 0; i < m_leafColumns.size(); ++i) {
            Column *leaf = leafColumn(i);
            if (!leaf)
                continue;
            if (!leaf->get_SummaryText().isEmpty()) {
                m_table->setFooterText(i + 1, leaf->get_SummaryText());
            } else if (leaf->get_SummaryKind() != 0) {
                m_table->setFooterValue(i + 1, 0);
                leaf->setSummaryValue(0);
            }
        }
    }
    rebuildGrid();
    emit OnChange(scriptValue());
    if (auto *form = qobject_cast<Form *>(owner()))
        form->raiseChange();
    resumeChangeHandling();
}

QString DataGrid::typingRefusal() const
{
    if (!m_table || UserInput::unattended())
        return QString();
    return m_table->openEditorRefusal();
}

void DataGrid::takeOpenEditorValue(bool tell)
{
    // Only the user ends an edit: a save or a question that no key or click
    // of the user started would run the application's rules on a value
    // half typed, and its messages would catch the keys that follow. The
    // typing is taken when the user ends the edit, and the next save
    // stores it.
    if (!m_table || UserInput::unattended())
        return;
    ColumnDelegate *delegate = nullptr;
    QWidget *editor = m_table->openEditor(&delegate);
    if (!editor)
        return;
    const QModelIndex index = m_table->currentIndex();
    Column *leaf = leafColumn(index.column());
    if (!leaf || leaf->fieldKey().isEmpty() || index.row() < 0 || index.row() >= rowCount())
        return;
    QString reason;
    const ColumnDelegate::Worth worth = delegate->takeTyping(editor, index, &reason);
    if (worth == ColumnDelegate::Worth::Refused && tell && !reason.isEmpty())
        UIUtils::showHint(reason, this);
}

QVariantList DataGrid::saveData()
{
    // What the user typed into a cell still open is part of the rows where
    // Enter would store it now, with the events Enter raises, so that the
    // application's own rules (a derived amount, a refusal) are in the rows
    // returned; what it took stays taken, as after Enter. The editor stays
    // open, so the typing goes on. Text Enter would refuse stays in the
    // editor, unsaved, and the user is told why. A save from a timer takes
    // none of it (see takeOpenEditorValue).
    if (m_table && !m_committingEditor) {
        m_committingEditor = true;
        takeOpenEditorValue(true);
        m_committingEditor = false;
    }
    const QString key = QStringLiteral("_rowIndex");
    for (int row = 0; row < m_dataRows.size(); ++row) {
        const int position = m_dataRows.at(row);
        if (position < 0 || position >= m_dataSource.size())
            continue;
        QVariantMap map = m_dataSource.at(position).toMap();
        map.insert(key, row);
        m_dataSource[position] = map;
    }
    if (!m_fieldNames.contains(key))
        m_fieldNames.append(key);
    forgetSummedNumbers();
    return m_dataSource;
}

void DataGrid::setRowColumnTextColor(int rowIndex, int colIndex, const QString &value)
{
    if (!checkRow(rowIndex))
        return;
    if (colIndex < 0 || colIndex >= m_leafColumns.size()) {
        throwScriptError(QString::fromUtf8("当前列号:%0,列号应大于-1且小于%1").arg(colIndex).arg(m_leafColumns.size()));
        return;
    }
    suspendChangeHandling();
    if (QTableWidgetItem *item = isInitialized() ? m_table->item(rowIndex, colIndex) : nullptr)
        item->setForeground(QColor(value));
    resumeChangeHandling();
}

void DataGrid::raiseChange(QTableWidgetItem *item)
{
    if (m_suspended > 0 || !item || m_table->currentColumn() < 0)
        return;
    const int row = item->row();
    const int column = item->column();
    Column *leaf = leafColumn(column);
    if (!leaf || row < 0 || row >= rowCount())
        return;
    applyCellChange(row, column, leaf->fieldKey().isEmpty() ? QVariantMap() : leaf->cellChanges(row, column));
}

void DataGrid::applyCellChange(int row, int column, const QVariantMap &changes)
{
    Column *leaf = leafColumn(column);
    if (!leaf)
        return;
    // The old row and the changed one are made only for a column that announces its changes.
    const bool announced = leaf->hasChangeHandler();
    QVariantMap old;
    if (!changes.isEmpty() && writeBack(row, changes, announced ? &old : nullptr) && announced) {
        QVariantMap changed = findRowData(row).toMap();
        changed.insert(QStringLiteral("RowIndex"), row);
        changed.insert(QStringLiteral("ColIndex"), column);
        leaf->raiseChange(changed, old);
    }
    emit OnChange(scriptValue());
    if (auto *form = qobject_cast<Form *>(owner()))
        form->raiseChange();
    requestFooterSums();
}
