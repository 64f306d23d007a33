// Filling the table from the row list, and sorting it.
#include "grid/datagrid.h"

#include "grid/datagridnumber.h"
#include "grid/grideventargs.h"
#include "grid/linkcolumn.h"
#include "grid/myheaderview.h"
#include "grid/qdatagrid.h"
#include "grid/rowoperationcolumn.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// The sort direction is one flag for the whole process, as scripts rely on
// the header arrow's sense carrying over between grids.
bool s_sortFlag = false;

} // namespace

// Stores the list and maps each table row to its own position in it, so table row i shows list
// entry i until a sort. Field names come from the first entry's keys only. Before initialisation
// only this bookkeeping is done; the table is built later.
void DataGrid::set_DataSource(const QVariantList &rows)
{
    m_dataSourceAssigned = true;
    m_dataSource = rows;
    // summedNumbers rebuilds a cached field only when its size differs from the list's, so a new
    // list of the same length would otherwise reuse the old numbers.
    forgetSummedNumbers();
    m_dataRows.clear();
    // Every row starts unfilled; refreshDataGrid fills rows only as they are asked for.
    m_filledRows.fill(false, rows.size());
    m_filledCount = 0;
    m_fieldNames.clear();
    m_dataRows.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        m_dataRows.append(i);
    if (!rows.isEmpty())
        m_fieldNames = rows.first().toMap().keys();
    if (!isInitialized())
        return;
    // Footer updates stay off until the timer below calls setUpdateFooter.
    m_table->setFooterUpdateAllowed(false);
    suspendChangeHandling();
    m_table->clearContents();
    if (rows.isEmpty()) {
        m_table->setRowCount(m_defaultRowCount);
        // An empty list still shows m_defaultRowCount blank rows, each mapped to -1, so
        // findRowData gives an invalid value for them and refreshDataGrid leaves them empty.
        m_dataRows.fill(-1, m_defaultRowCount);
        m_filledRows.fill(false, m_defaultRowCount);
        resumeChangeHandling();
        updateFooterSums(-1);
    } else {
        resumeChangeHandling();
        rebuildGrid();
        giveOwnSheetWay();
    }
    // The table lays out new rows only when it next paints; a row the script
    // selects right away would be scrolled to within the old row count.
    m_table->doItemsLayout();
    // The footer is allowed to update again only after 10 ms, once the table has taken in the new
    // rows.
    QTimer::singleShot(10, this, &DataGrid::setUpdateFooter);
}

// The row count is the larger of the mapping and the default count: 3 entries with a default of 10
// give 10 rows, and rows 3 to 9 map to -1.
void DataGrid::rebuildGrid()
{
    // Rows added before initialisation are in the mapping already.
    const int rows = qMax(m_dataRows.size(), m_defaultRowCount);
    // Rows come at the height filling gives them: setting each filled row's
    // height is then no change, where a change would re-place every row below.
    QHeaderView *vertical = m_table->verticalHeader();
    // With word wrap on, refreshDataGrid sizes each row to its contents instead.
    if (!m_table->wordWrap() && vertical->defaultSectionSize() != m_rowHeight)
        vertical->setDefaultSectionSize(m_rowHeight);
    suspendChangeHandling();
    m_table->setRowCount(rows);
    resumeChangeHandling();
    m_filledRows.fill(false, rows);
    m_filledCount = 0;
    while (m_dataRows.size() < rows)
        m_dataRows.append(-1);
    if (m_autoHeight) {
        // With a header view, the header height is its height plus 2; otherwise the stored height
        // is kept.
        m_headerHeight = m_headerView ? m_headerView->height() + 2 : m_headerHeight;
        // The footer sits below the rows, not over the last of them.
        const int footer = m_showFooter ? m_table->footerHeight() : 0;
        // For example, 10 rows of 24 with a header of 30 and a footer of 26 give a height of 296.
        set_Height(m_rowHeight * rows + m_headerHeight + footer);
    }
    if (m_dataSourceAssigned) {
        // Re-sorting by the remembered column keeps its direction, as toggle is false, and refills
        // the visible rows itself.
        if (m_sortColumn >= 0)
            sortGridRows(m_sortColumn, false);
        else
            refreshVisibleRows();
    }
    updateFooterSums(-1);
}

void DataGrid::refreshVisibleRows()
{
    if (!m_table->wasShown())
        return;
    // logicalIndexAt gives -1 where no row lies, so the first row is clamped to 0; the last is -1
    // when the viewport reaches below the final row.
    const int first = qMax(0, m_table->verticalHeader()->logicalIndexAt(0));
    const int last = m_table->verticalHeader()->logicalIndexAt(m_table->viewport()->height());
    m_table->announceRows(first, last);
}

// Fills the not yet filled rows from first to last inclusive; a negative last, or one past the
// end, means through the final row. For example, first 5 and last -1 over 20 rows fill rows 5 to
// 19.
void DataGrid::refreshDataGrid(int first, int last)
{
    if (!m_dataSourceAssigned)
        return;
    const int rows = m_table->rowCount();
    const int end = (last < 0 || last + 1 > rows) ? rows : last + 1;
    // The table hears of the new cells once, as one strip of rows to repaint,
    // instead of placing and repainting each cell as it comes. An open
    // editor still hears of its own cell.
    const bool quiet = !m_table->isEditing();
    // A blocker given a null object blocks nothing, so while editing the model's signals pass
    // through.
    QSignalBlocker modelBlocker(quiet ? m_table->model() : nullptr);
    int firstFilled = -1;
    int lastFilled = -1;
    for (int row = qMax(0, first); row < end; ++row) {
        if (row >= m_filledRows.size() || m_filledRows.at(row))
            continue;
        // A row is marked filled even when it maps to no entry, so a blank row is not looked up
        // again.
        m_filledRows[row] = true;
        ++m_filledCount;
        const int position = row < m_dataRows.size() ? m_dataRows.at(row) : -1;
        if (position < 0 || position >= m_dataSource.size())
            continue;
        fillRow(row, m_dataSource.at(position).toMap());
        if (m_table->wordWrap())
            m_table->resizeRowToContents(row);
        else if (m_table->rowHeight(row) != m_rowHeight)
            m_table->setRowHeight(row, m_rowHeight);
        if (firstFilled < 0)
            firstFilled = row;
        lastFilled = row;
    }
    modelBlocker.unblock();
    if (quiet && firstFilled >= 0) {
        const int top = m_table->rowViewportPosition(firstFilled);
        const int bottom = m_table->rowViewportPosition(lastFilled) + m_table->rowHeight(lastFilled);
        // The strip is clipped to the viewport; if the filled rows lie outside it, the strip is
        // empty and nothing is repainted.
        const QRect strip = QRect(0, top, m_table->viewport()->width(), bottom - top) & m_table->viewport()->rect();
        if (!strip.isEmpty())
            m_table->viewport()->update(strip);
    }
}

// With alternating row colours on, no background is given, so the alternation shows. Otherwise the
// row's own colour field, when set and non-empty, wins over the column's back colour.
QString DataGrid::rowBackground(const QVariantMap &rowData, const Column *column) const
{
    if (m_table->alternatingRowColors())
        return QString();
    const QString rowColor
        = m_rowBgColorDataField.isEmpty() ? QString() : rowData.value(m_rowBgColorDataField).toString();
    return rowColor.isEmpty() ? column->get_BackColor() : rowColor;
}

QString DataGrid::rowBackground(int row, const Column *column) const
{
    return rowBackground(findRowData(row).toMap(), column);
}

// Table column i is leaf column i. Blocking the table's signals keeps setItem from reporting these
// cells as changes.
void DataGrid::fillRow(int row, const QVariantMap &rowData)
{
    const QSignalBlocker blocker(m_table);
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *column = m_leafColumns.at(i);
        if (!column)
            continue;
        const QString key = column->fieldKey();
        const bool operations = qobject_cast<RowOperationColumn *>(column);
        // Row-operation columns and columns with no field key get an empty string instead of a
        // field value.
        const QVariant value = key.isEmpty() || operations ? QVariant(QString()) : rowData.value(key);
        // Link and row-operation cells are widgets over an item of their own.
        if (operations || qobject_cast<LinkColumn *>(column)) {
            if (QWidget *cell = column->createCellWidget(m_table, row, i, value))
                m_table->setCellWidget(row, i, cell);
            continue;
        }
        QTableWidgetItem *item = column->createItem(value);
        if (!item)
            continue;
        const QString background = rowBackground(rowData, column);
        if (!background.isEmpty())
            item->setBackground(brushOf(background));
        const QString fieldColor = column->get_TextColorField().isEmpty()
            ? QString()
            : rowData.value(column->get_TextColorField()).toString();
        // A non-empty value in the column's text-colour field overrides the column's own text
        // colour.
        item->setForeground(brushOf(fieldColor.isEmpty() ? column->get_TextColor() : fieldColor));
        item->setTextAlignment(int(column->cellAlignment()));
        m_table->setItem(row, i, item);
    }
}

// At most 256 colour names are cached; when full the whole cache is cleared, not one entry.
QBrush DataGrid::brushOf(const QString &colorName)
{
    // Cells share the brush of a colour name instead of parsing it and making a brush each.
    auto it = m_brushes.constFind(colorName);
    if (it == m_brushes.constEnd()) {
        if (m_brushes.size() >= 256)
            m_brushes.clear();
        it = m_brushes.insert(colorName, QBrush(QColor(colorName)));
    }
    return it.value();
}

// Unlike fillRow, this sets no background and does not read the text-colour field.
void DataGrid::refreshCell(int row, int column, const QVariant &rowData)
{
    Column *leaf = leafColumn(column);
    if (!leaf || row < 0 || row >= m_table->rowCount())
        return;
    const QVariantMap map = rowData.toMap();
    const QString key = leaf->fieldKey();
    QTableWidgetItem *item = leaf->createItem(key.isEmpty() ? QVariant(QString()) : map.value(key));
    if (!item)
        return;
    item->setForeground(QColor(leaf->get_TextColor()));
    item->setTextAlignment(int(leaf->cellAlignment()));
    const QSignalBlocker blocker(m_table);
    m_table->setItem(row, column, item);
}

void DataGrid::raiseSortClick(int column)
{
    // The arguments live only for the emit below and are deleted before sorting.
    auto *args = new HeaderEventArgs(this);
    args->setEngine(engine());
    args->setColumnIndex(column);
    args->setColumn(leafColumn(column));
    // Cleared before the handler runs, so that a handler calling setColumnSortArrowMode with a
    // column makes sortGridRows skip this click's sort and keep the handler's arrow.
    m_arrowColumn = -1;
    emit OnHeaderClick(scriptValue(), args->scriptValue());
    delete args;
    sortGridRows(column, true);
}

void DataGrid::sortGridRows(int column, bool toggle)
{
    // A pending arrow column suppresses exactly one sort.
    if (m_arrowColumn >= 0) {
        m_arrowColumn = -1;
        return;
    }
    m_headerView->setSortIndicatorShown(false);
    Column *leaf = leafColumn(column);
    if (!leaf || !m_allowSort || m_dataSource.isEmpty() || !leaf->get_AllowSort())
        return;
    m_table->scrollToTop();
    bool anyText = false;
    // Only items already in the table are looked at, so unfilled rows count as empty.
    for (int row = 0; row < m_table->rowCount() && !anyText; ++row) {
        const QTableWidgetItem *item = m_table->item(row, column);
        anyText = item && !item->text().isEmpty();
    }
    // A click on a column with no text shows the indicator and sorts nothing; otherwise a click
    // flips the direction.
    if (!anyText) {
        if (toggle) {
            m_headerView->setSortIndicatorShown(true);
            return;
        }
    } else if (toggle) {
        s_sortFlag = !s_sortFlag;
    }
    // A different column always starts with the flag set, whatever a toggle did just before.
    if (column != m_sortColumn) {
        m_headerView->setSortIndicator(column, Qt::AscendingOrder);
        s_sortFlag = true;
    }
    m_sortColumn = column;

    // Keys are computed once per sort; the sort is stable and a strict weak order.
    const QString key = leaf->fieldKey();
    // The key kind is chosen by class name, so any other class sorts as text.
    const QString type = QString::fromLatin1(leaf->metaObject()->className());
    const int n = m_dataSource.size();
    QVector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    const bool flag = s_sortFlag;
    if (type == QLatin1String("NumberColumn")) {
        QVector<double> keys(n);
        for (int i = 0; i < n; ++i) {
            double value = 0;
            // Unreadable values become 0 and tie with real zeros; the stable sort keeps tied
            // entries in list order.
            keys[i] = readNumber(m_dataSource.at(i).toMap().value(key), &value) ? value : 0;
        }
        std::stable_sort(
            order.begin(), order.end(), [&](int a, int b) { return flag ? keys[a] < keys[b] : keys[a] > keys[b]; });
    } else if (type == QLatin1String("DateColumn") || type == QLatin1String("DateTimeColumn")) {
        // Invalid date-times sort first in the ascending sense, as the earliest.
        QVector<qint64> keys(n);
        for (int i = 0; i < n; ++i) {
            const QDateTime value = m_dataSource.at(i).toMap().value(key).toDateTime();
            keys[i] = value.isValid() ? value.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        }
        std::stable_sort(
            order.begin(), order.end(), [&](int a, int b) { return flag ? keys[a] < keys[b] : keys[a] > keys[b]; });
    } else {
        QVector<QString> keys(n);
        for (int i = 0; i < n; ++i)
            keys[i] = m_dataSource.at(i).toMap().value(key).toString().toCaseFolded();
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = QString::compare(keys[a], keys[b], Qt::CaseSensitive);
            // With the flag set, text orders from greatest to least, while numbers and dates order
            // from least to greatest.
            return flag ? c > 0 : c < 0;
        });
    }
    QVariantList sorted;
    sorted.reserve(n);
    for (int i : order)
        sorted.append(m_dataSource.at(i));
    // The list itself is reordered, so positions in it change and the mapping below is rebuilt as
    // the identity.
    m_dataSource = sorted;
    forgetSummedNumbers();
    m_headerView->setSortIndicatorShown(true);
    m_dataRows.clear();
    for (int i = 0; i < n; ++i)
        m_dataRows.append(i);
    while (m_dataRows.size() < m_table->rowCount())
        m_dataRows.append(-1);
    m_filledRows.fill(false, m_table->rowCount());
    m_filledCount = 0;
    // Cells are cleared and only the visible rows are filled again; others fill when asked for.
    m_table->clearContents();
    refreshVisibleRows();
}

// Before initialisation the mode and column are only stored.
void DataGrid::setColumnSortArrowMode(int mode, int column)
{
    m_arrowMode = mode;
    m_arrowColumn = column;
    if (isInitialized())
        applySortArrow();
}

void DataGrid::setColumnSortArrowMode(int mode)
{
    setColumnSortArrowMode(mode, -1);
}

void DataGrid::applySortArrow()
{
    if (!m_headerView)
        return;
    // Mode 0 hides the arrow. Mode 2 sets the flag and any other mode clears it; mode 1 shows an
    // ascending arrow, any other a descending one.
    if (m_arrowMode == 0) {
        m_headerView->setSortIndicatorShown(false);
    } else {
        m_headerView->setSortIndicatorShown(true);
        s_sortFlag = m_arrowMode == 2;
    }
    if (m_arrowColumn >= 0)
        m_headerView->setSortIndicator(m_arrowColumn, m_arrowMode == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QVariant DataGrid::rowValue(int row, const QString &field) const
{
    return findRowData(row).toMap().value(field);
}

// Gives an invalid value for rows outside the mapping and for blank rows mapped to -1.
QVariant DataGrid::findRowData(int row) const
{
    if (row < 0 || row >= m_dataRows.size())
        return QVariant();
    const int position = m_dataRows.at(row);
    if (position < 0 || position >= m_dataSource.size())
        return QVariant();
    return m_dataSource.at(position);
}

QVariant DataGrid::getRowData(int row)
{
    // Row numbers outside the table raise a script error with the row and the row count.
    if (row < 0 || row >= m_table->rowCount()) {
        throwScriptError(QString::fromUtf8("当前行号:%0,行号应大于-1且小于%1").arg(row).arg(m_table->rowCount()));
        return QVariant();
    }
    const QVariant data = findRowData(row);
    // A row inside the table but with no entry, such as a blank padding row, raises a second error
    // with the list size, and the invalid value is still returned.
    if (!data.isValid()) {
        throwScriptError(QString::fromUtf8("没有数据可以获取：当前行号%0应大于-1且小于实际数据源行数:%1")
                             .arg(row)
                             .arg(m_dataSource.size()));
    }
    return data;
}

QVariant DataGrid::getRowColumnText(int row, const QScriptValue &column)
{
    // Anything that is not a Column gives an invalid value; the value is read from the row's data
    // by field key, not from the cell text.
    auto *leaf = qobject_cast<Column *>(column.toQObject());
    if (!leaf)
        return QVariant();
    return rowValue(row, leaf->fieldKey());
}
