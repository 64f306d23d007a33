#include "grid/datagrid.h"

#include "grid/grideventargs.h"
#include "grid/myheaderview.h"
#include "grid/qdatagrid.h"
#include "grid/rowoperationcolumn.h"
#include "ui/form.h"
#include "utils/fileutils.h"
#include "utils/xmlutils.h"

#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const char *const kWidthsFile = "data//datagrid.xml";

// The sort direction is one flag for the whole process, as scripts rely on
// the header arrow's sense carrying over between grids.
bool s_sortFlag = false;

// A cell's number as its text reads: numbers are taken as they are, which
// reads the same as through their text without making one for each row.
bool readNumber(const QVariant &value, double *number)
{
    bool ok = true;
    switch (int(value.type())) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *number = value.toDouble();
        break;
    default:
        *number = value.toString().toDouble(&ok);
        break;
    }
    return ok && std::isfinite(*number);
}

} // namespace

DataGrid::DataGrid()
    : m_table(new QDataGrid)
    , m_clickTimer(new QTimer(m_table))
{
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    QFont font = m_table->font();
    font.setPointSize(11);
    m_table->setFont(font);
    m_table->setMouseTracking(true);
    m_table->horizontalScrollBar()->setPageStep(1);
    m_table->setOwner(this);
    m_clickTimer->setInterval(300);
    m_clickTimer->setSingleShot(true);
    connect(m_clickTimer, &QTimer::timeout, this, &DataGrid::raiseRowClickByTimer);
    connect(m_table, &QTableWidget::cellClicked, this, &DataGrid::raiseRowClick);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &DataGrid::raiseRowDoubleClick);
    connect(m_table, &QDataGrid::dropEventHappend, this, &DataGrid::raiseDropEventHappend);
    // Connected once for good: the grid's own writes are told apart by the suspension count.
    connect(m_table, &QTableWidget::itemChanged, this, &DataGrid::raiseChange);
    connect(m_table, &QTableWidget::currentCellChanged, this, &DataGrid::raiseCurrentCellChange);
    setWidget(m_table);
}

DataGrid::~DataGrid()
{
    // The columns are Qt children of the grid and go with it; the lists only forget them.
    m_leafColumns.clear();
    m_declaredColumns.clear();
}

void DataGrid::addColumn(Column *column)
{
    if (!column)
        return;
    column->setParent(this);
    if (!column->engine())
        column->setEngine(engine());
    connect(column, &QObject::destroyed, this, &DataGrid::forgetFreedColumns, Qt::UniqueConnection);
    m_declaredColumns.append(column);
    const QList<QPointer<Column>> children = column->children();
    if (children.isEmpty()) {
        column->setOwningGrid(scriptValue(), this);
        m_leafColumns.append(column);
        return;
    }
    for (const QPointer<Column> &child : children) {
        if (!child)
            continue;
        child->setParent(this);
        if (!child->engine())
            child->setEngine(engine());
        connect(child, &QObject::destroyed, this, &DataGrid::forgetFreedColumns, Qt::UniqueConnection);
        child->setOwningGrid(scriptValue(), this);
        m_leafColumns.append(child.data());
    }
}

// A column that a script freed leaves the grid with its table column: its
// delegate went with it, and the table would paint its cells through a null one.
void DataGrid::forgetFreedColumns()
{
    m_declaredColumns.removeAll(QPointer<Column>());
    for (int i = m_leafColumns.size() - 1; i >= 0; --i) {
        if (m_leafColumns.at(i))
            continue;
        m_leafColumns.removeAt(i);
        if (!isInitialized())
            continue;
        m_table->removeLeafColumn(i);
        for (int *column : { &m_sortColumn, &m_arrowColumn, &m_clickedColumn }) {
            if (*column == i)
                *column = -1;
            else if (*column > i)
                --*column;
        }
    }
    if (isInitialized() && m_headerViews)
        m_headerModel.build(m_declaredColumns);
}

QWidget *DataGrid::hintAnchor(QRect *rect)
{
    if (!m_table)
        return nullptr;
    int column = qMax(0, m_table->currentColumn());
    // A bar of row buttons holds nothing the hint could be about: point at
    // the row's first cell instead.
    if (qobject_cast<RowOperationColumn *>(leafColumn(column)))
        column = 0;
    const int row = qMax(0, m_table->currentRow());
    const int left = m_table->verticalHeader()->width() + m_table->columnViewportPosition(column);
    const int top = m_table->horizontalHeader()->height() + m_table->rowViewportPosition(row);
    *rect = QRect(QPoint(left, top), QPoint(left, top + 29));
    m_table->setCurrentCell(row, column);
    return m_table;
}

Column *DataGrid::leafColumn(int index) const
{
    return index >= 0 && index < m_leafColumns.size() ? m_leafColumns.at(index).data() : nullptr;
}

QScriptValue DataGrid::columnError(const QString &message)
{
    throwScriptError(message);
    return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
}

QScriptValue DataGrid::getColumn(const QString &dataField)
{
    for (const QPointer<Column> &column : m_leafColumns) {
        if (column && column->get_DataField() == dataField)
            return column->scriptValue();
    }
    return columnError(QString::fromUtf8("没有找到DataField=%0的列").arg(dataField));
}

QScriptValue DataGrid::getColumnByCaption(const QString &caption)
{
    for (const QPointer<Column> &column : m_leafColumns) {
        if (column && column->get_Caption() == caption)
            return column->scriptValue();
    }
    return columnError(QString::fromUtf8("没有找到Caption=%0的列").arg(caption));
}

QScriptValue DataGrid::get_Columns()
{
    QScriptEngine *scriptEngine = engine();
    if (!scriptEngine)
        return QScriptValue();
    QScriptValue array = scriptEngine->newArray(static_cast<uint>(m_leafColumns.size()));
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *column = m_leafColumns.at(i);
        array.setProperty(static_cast<quint32>(i), column ? column->scriptValue() : scriptEngine->nullValue());
    }
    return array;
}

void DataGrid::initialize()
{
    markInitialized();
    m_table->verticalHeader()->setObjectName(get_Name() + QLatin1String("_VerticalHeader"));
    m_table->horizontalHeader()->setObjectName(get_Name() + QLatin1String("_HorizontalHeader"));
    applyEditTriggers();
    if (m_headerViews)
        m_headerView = new MyHeaderView(Qt::Horizontal, m_table);
    else
        m_headerView = m_table->horizontalHeader();
    m_headerView->setSectionsMovable(m_allowMoveColumn);
    connect(m_headerView, &QHeaderView::sectionResized, this, &DataGrid::resizeColumn);
    connect(m_headerView, &QHeaderView::sectionClicked, this, &DataGrid::raiseSortClick, Qt::QueuedConnection);
    connect(m_table, &QDataGrid::OnDestroyed, this, &DataGrid::raiseFormClosing);
    connect(m_table, &QDataGrid::windowClosed, this, &DataGrid::raiseFormClosing);
    applySelectionMode();
    m_headerView->setVisible(m_showHeader);
    m_table->verticalHeader()->setVisible(m_showVerticalHeader);
    m_table->setColumnCount(m_leafColumns.size());
    if (m_showFooter)
        setUpFooter();
    if (m_headerViews) {
        m_headerModel.build(m_declaredColumns);
        m_headerView->setSectionsClickable(true);
        m_headerView->setSectionsMovable(false);
        m_headerView->setModel(&m_headerModel);
        m_headerView->setFixedHeight(m_headerHeight + 20);
        m_headerView->setHighlightSections(true);
        m_table->setHorizontalHeader(m_headerView);
    } else {
        m_headerView->setFixedHeight(m_headerHeight);
    }
    restoreColumnWidths();
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *column = m_leafColumns.at(i);
        if (!column)
            continue;
        column->setOwner(owner());
        column->createDelegate(i);
        column->ensureInitialized();
        auto *item = new QTableWidgetItem(column->get_Caption());
        QFont font = m_headerView->font();
        font.setUnderline(column->get_IsHeaderUnderline());
        item->setFont(font);
        if (!column->get_HeaderTextColor().isEmpty())
            item->setForeground(QColor(column->get_HeaderTextColor()));
        const int align = column->get_HeaderAlign();
        item->setTextAlignment((align == 10          ? Qt::AlignLeft
                                       : align == 30 ? Qt::AlignRight
                                                     : Qt::AlignHCenter)
            | Qt::AlignVCenter);
        m_table->setHorizontalHeaderItem(i, item);
        applyColumnSize(i);
        m_table->setColumnHidden(i, !column->get_IsVisible());
        if (!m_dataSourceAssigned) {
            for (const QString &field : { column->get_DataField(), column->get_DisplayField() }) {
                if (!field.isEmpty())
                    m_fieldNames.append(field);
            }
        }
    }
    if (m_autoWidth) {
        double width = 0.5 * m_leafColumns.size();
        for (const QPointer<Column> &column : m_leafColumns)
            width += column ? column->get_Width() : 0;
        set_Width(int(std::lround(width)));
    }
    m_table->setSortingEnabled(false);
    applySortArrow();
    rebuildGrid();
}

void DataGrid::applyColumnSize(int index)
{
    Column *column = leafColumn(index);
    if (!column || !m_headerView)
        return;
    int lastVisible = -1;
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        if (!m_table->isColumnHidden(i) && leafColumn(i) && leafColumn(i)->get_IsVisible())
            lastVisible = i;
    }
    switch (column->get_ResizeMode()) {
    case 0:
        if (!(m_stretchLastColumn && index == lastVisible))
            m_table->setColumnWidth(index, column->get_Width());
        break;
    case 1:
        m_table->setColumnWidth(index, column->get_Width());
        m_headerView->setSectionResizeMode(index, QHeaderView::Fixed);
        break;
    case 2:
        m_headerView->setSectionResizeMode(index, QHeaderView::Stretch);
        break;
    default:
        break;
    }
}

void DataGrid::applyColumnVisibility(Column *column)
{
    const int index = leafIndexOf(column);
    if (index < 0)
        return;
    m_table->setColumnHidden(index, !column->get_IsVisible());
    if (column->get_IsVisible())
        applyColumnSize(index);
}

void DataGrid::applyColumnSummaryText(Column *column)
{
    m_table->setFooterText(leafIndexOf(column) + 1, column->get_SummaryText());
}

void DataGrid::setUpFooter()
{
    connect(m_table->horizontalHeader(), &QHeaderView::sectionMoved, this, &DataGrid::moveColumn, Qt::UniqueConnection);
    m_table->setUpFooter(m_leafColumns.size());
}

void DataGrid::set_DataSource(const QVariantList &rows)
{
    m_dataSourceAssigned = true;
    m_dataSource = rows;
    forgetSummedNumbers();
    m_dataRows.clear();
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
    m_table->setFooterUpdateAllowed(false);
    suspendChangeHandling();
    m_table->clearContents();
    if (rows.isEmpty()) {
        m_table->setRowCount(m_defaultRowCount);
        m_dataRows.fill(-1, m_defaultRowCount);
        m_filledRows.fill(false, m_defaultRowCount);
        resumeChangeHandling();
        updateFooterSums(-1);
    } else {
        resumeChangeHandling();
        rebuildGrid();
        applyItemPadding();
    }
    QTimer::singleShot(10, this, &DataGrid::setUpdateFooter);
}

void DataGrid::setUpdateFooter()
{
    m_table->setFooterUpdateAllowed(true);
    m_table->viewport()->update();
    QMetaObject::invokeMethod(m_table, "updateGeometries");
}

void DataGrid::rebuildGrid()
{
    // Rows added before initialisation are in the mapping already.
    const int rows = qMax(m_dataRows.size(), m_defaultRowCount);
    // Rows come at the height filling gives them: setting each filled row's
    // height is then no change, where a change would re-place every row below.
    QHeaderView *vertical = m_table->verticalHeader();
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
        m_headerHeight = m_headerView ? m_headerView->height() + 2 : m_headerHeight;
        // The footer sits below the rows, not over the last of them.
        const int footer = m_showFooter ? m_table->footerHeight() : 0;
        set_Height(m_rowHeight * rows + m_headerHeight + footer);
    }
    if (m_dataSourceAssigned) {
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
    const int first = qMax(0, m_table->verticalHeader()->logicalIndexAt(0));
    const int last = m_table->verticalHeader()->logicalIndexAt(m_table->viewport()->height());
    m_table->announceRows(first, last);
}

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
    QSignalBlocker modelBlocker(quiet ? m_table->model() : nullptr);
    int firstFilled = -1;
    int lastFilled = -1;
    for (int row = qMax(0, first); row < end; ++row) {
        if (row >= m_filledRows.size() || m_filledRows.at(row))
            continue;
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
        const QRect strip = QRect(0, top, m_table->viewport()->width(), bottom - top) & m_table->viewport()->rect();
        if (!strip.isEmpty())
            m_table->viewport()->update(strip);
    }
}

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

void DataGrid::fillRow(int row, const QVariantMap &rowData)
{
    const QSignalBlocker blocker(m_table);
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *column = m_leafColumns.at(i);
        if (!column)
            continue;
        const QString key = column->fieldKey();
        const bool operations = column->inherits("RowOperationColumn");
        const QVariant value = key.isEmpty() || operations ? QVariant(QString()) : rowData.value(key);
        // Link and row-operation cells are widgets over an item of their own.
        if (operations || column->inherits("LinkColumn")) {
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
        item->setForeground(brushOf(fieldColor.isEmpty() ? column->get_TextColor() : fieldColor));
        item->setTextAlignment(int(column->cellAlignment()));
        m_table->setItem(row, i, item);
    }
}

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
    auto *args = new HeaderEventArgs(this);
    args->setEngine(engine());
    args->setColumnIndex(column);
    args->setColumn(leafColumn(column));
    m_arrowColumn = -1;
    emit OnHeaderClick(scriptValue(), args->scriptValue());
    delete args;
    sortGridRows(column, true);
}

void DataGrid::sortGridRows(int column, bool toggle)
{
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
    for (int row = 0; row < m_table->rowCount() && !anyText; ++row) {
        const QTableWidgetItem *item = m_table->item(row, column);
        anyText = item && !item->text().isEmpty();
    }
    if (!anyText) {
        if (toggle) {
            m_headerView->setSortIndicatorShown(true);
            return;
        }
    } else if (toggle) {
        s_sortFlag = !s_sortFlag;
    }
    if (column != m_sortColumn) {
        m_headerView->setSortIndicator(column, Qt::AscendingOrder);
        s_sortFlag = true;
    }
    m_sortColumn = column;

    // Keys are computed once per sort; the sort is stable and a strict weak order.
    const QString key = leaf->fieldKey();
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
            return flag ? c > 0 : c < 0;
        });
    }
    QVariantList sorted;
    sorted.reserve(n);
    for (int i : order)
        sorted.append(m_dataSource.at(i));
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
    m_table->clearContents();
    refreshVisibleRows();
}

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
    if (m_arrowMode == 0) {
        m_headerView->setSortIndicatorShown(false);
    } else {
        m_headerView->setSortIndicatorShown(true);
        s_sortFlag = m_arrowMode == 2;
    }
    if (m_arrowColumn >= 0)
        m_headerView->setSortIndicator(m_arrowColumn, m_arrowMode == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DataGrid::updateFooterSums(int column)
{
    if (!m_showFooter)
        return;
    // Each Sum column sums its own field key, so two of one field both sum.
    QList<int> sumColumns;
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *leaf = leafColumn(i);
        if (!leaf)
            continue;
        if (column == -1) {
            if (!leaf->get_SummaryText().isEmpty())
                m_table->setFooterText(i + 1, leaf->get_SummaryText());
            else if (leaf->get_SummaryKind() == 0)
                m_table->setFooterText(i + 1, QString());
        }
        if ((column == -1 || column == i) && leaf->get_SummaryKind() == 1)
            sumColumns.append(i);
    }
    for (int i : sumColumns) {
        Column *leaf = leafColumn(i);
        // Added in row order, as the rows were read before: the same sum to the last bit.
        double sum = 0;
        for (double value : summedNumbers(leaf->fieldKey()))
            sum += value;
        m_table->setFooterValue(i + 1, sum);
        leaf->setSummaryValue(sum);
    }
}

const QVector<double> &DataGrid::summedNumbers(const QString &key)
{
    auto it = m_summedNumbers.find(key);
    if (it == m_summedNumbers.end() || it->size() != m_dataSource.size()) {
        QVector<double> numbers(m_dataSource.size(), 0.0);
        for (int i = 0; i < m_dataSource.size(); ++i) {
            double value = 0;
            if (readNumber(m_dataSource.at(i).toMap().value(key), &value))
                numbers[i] = value;
        }
        it = m_summedNumbers.insert(key, numbers);
    }
    return *it;
}

void DataGrid::noteEditedNumbers(int position, const QVariantMap &changes)
{
    for (auto it = m_summedNumbers.begin(); it != m_summedNumbers.end(); ++it) {
        const auto change = changes.constFind(it.key());
        if (change == changes.constEnd() || position >= it->size())
            continue;
        double value = 0;
        (*it)[position] = readNumber(change.value(), &value) ? value : 0.0;
    }
}

QVariant DataGrid::rowValue(int row, const QString &field) const
{
    return findRowData(row).toMap().value(field);
}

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
    if (row < 0 || row >= m_table->rowCount()) {
        throwScriptError(QString::fromUtf8("当前行号:%0,行号应大于-1且小于%1").arg(row).arg(m_table->rowCount()));
        return QVariant();
    }
    const QVariant data = findRowData(row);
    if (!data.isValid()) {
        throwScriptError(QString::fromUtf8("没有数据可以获取：当前行号%0应大于-1且小于实际数据源行数:%1")
                             .arg(row)
                             .arg(m_dataSource.size()));
    }
    return data;
}

QVariant DataGrid::getRowColumnText(int row, const QScriptValue &column)
{
    auto *leaf = qobject_cast<Column *>(column.toQObject());
    if (!leaf)
        return QVariant();
    return rowValue(row, leaf->fieldKey());
}

void DataGrid::resizeColumn(int logical, int, int newSize)
{
    // Hiding a section sizes it 0: the column keeps the width it shows again with.
    Column *column = leafColumn(logical);
    if (column && newSize > 0 && !m_table->isColumnHidden(logical))
        column->set_Width(newSize);
    m_table->resizeFooterSection(logical + 1, newSize);
}

void DataGrid::moveColumn(int, int oldVisual, int newVisual)
{
    m_table->moveFooterSection(oldVisual + 1, newVisual + 1);
}

void DataGrid::restoreColumnWidths()
{
    if (m_guidName.isEmpty())
        return;
    const ItemRecords records = XmlUtils::readItems(FileUtils::appFilePath(QLatin1String(kWidthsFile)));
    for (const ItemRecord &record : records) {
        if (record.value(QStringLiteral("tableGuid")) != m_guidName)
            continue;
        const QString list = record.value(QStringLiteral("columnList"));
        if (list.isEmpty())
            return;
        const QStringList parts = list.split(QLatin1Char(','));
        if (parts.size() != m_leafColumns.size())
            return;
        for (int i = 0; i < parts.size(); ++i) {
            Column *column = leafColumn(i);
            if (!column)
                continue;
            const int width = parts.at(i).toInt();
            if (width >= 1)
                column->set_Width(width);
            else
                column->set_IsVisible(false);
        }
        return;
    }
}

void DataGrid::saveColumnWidths()
{
    if (m_guidName.isEmpty())
        return;
    const QString path = FileUtils::appFilePath(QLatin1String(kWidthsFile));
    ItemRecords records = XmlUtils::readItems(path);
    // Every record of the key goes: a stale second one would otherwise win the next read.
    for (int i = records.size() - 1; i >= 0; --i) {
        if (records.at(i).value(QStringLiteral("tableGuid")) == m_guidName)
            records.removeAt(i);
    }
    QStringList widths;
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *column = leafColumn(i);
        const bool hidden = m_table->isColumnHidden(i);
        widths.append(QString::number(hidden || !column ? 0 : column->get_Width()));
    }
    ItemRecord record;
    record.insert(QStringLiteral("tableGuid"), m_guidName);
    record.insert(QStringLiteral("columnList"), widths.join(QLatin1Char(',')));
    records.append(record);
    XmlUtils::writeItems(path, records);
}

void DataGrid::raiseFormClosing()
{
    saveColumnWidths();
}

int DataGrid::get_FooterHeight() const
{
    return m_table->footerHeight();
}

void DataGrid::set_FooterHeight(int value)
{
    m_table->setFooterHeight(value);
}

void DataGrid::set_StretchLastColumn(bool value)
{
    m_stretchLastColumn = value;
    m_table->horizontalHeader()->setStretchLastSection(value);
}

void DataGrid::set_ShowHeader(bool value)
{
    m_showHeader = value;
    if (isInitialized() && m_headerView)
        m_headerView->setVisible(value);
}

void DataGrid::set_ShowVerticalHeader(bool value)
{
    m_showVerticalHeader = value;
    if (isInitialized())
        m_table->verticalHeader()->setVisible(value);
}

void DataGrid::set_ShowFooter(bool value)
{
    m_showFooter = value;
    if (!isInitialized())
        return;
    if (value) {
        setUpFooter();
        updateFooterSums(-1);
    } else {
        m_table->hideFooter();
    }
}

bool DataGrid::get_ShowCornerButton() const
{
    return !m_guidName.isEmpty() && m_cornerButtonWanted;
}

void DataGrid::set_ShowCornerButton(bool value)
{
    m_cornerButtonWanted = !m_guidName.isEmpty() && value;
    m_table->setCornerButtonShown(m_cornerButtonWanted);
}

void DataGrid::set_GuidName(const QString &value)
{
    m_guidName = value;
    m_cornerButtonWanted = !m_guidName.isEmpty() && m_cornerButtonWanted;
    m_table->setCornerButtonShown(m_cornerButtonWanted);
}

bool DataGrid::get_IsAcceptDrops() const
{
    return m_table->acceptDrops();
}

void DataGrid::set_IsAcceptDrops(bool value)
{
    // Drops arrive at the viewport, which must take them as well.
    m_table->setAcceptDrops(value);
    m_table->viewport()->setAcceptDrops(value);
}

bool DataGrid::get_WordWrap() const
{
    return m_table->wordWrap();
}

void DataGrid::set_WordWrap(bool value)
{
    m_table->setWordWrap(value);
}

bool DataGrid::get_IsShowGrid() const
{
    return m_table->showGrid();
}

void DataGrid::set_IsShowGrid(bool value)
{
    m_table->setShowGrid(value);
}

bool DataGrid::get_AlternateRowColor() const
{
    return m_table->alternatingRowColors();
}

void DataGrid::set_AlternateRowColor(bool value)
{
    m_table->setAlternatingRowColors(value);
}

VESK_SCRIPT_EVENT(DataGrid, HeaderClick, OnHeaderClick(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, RowClick, OnRowClick(QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, SelectionChanged, OnSelectionChanged(QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, CellBeginEdit, OnCellBeginEdit(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, CellEndEdit, OnCellEndEdit(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, DropEventHappend, OnDropEventHappend(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, Change, OnChange(QScriptValue))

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
    if (isInitialized())
        m_table->removeRow(row);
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
    for (int i = 0; i < m_leafColumns.size(); ++i)
        m_table->removeCellWidget(row, i);
    fillRow(row, rowData);
    if (!m_filledRows.at(row)) {
        m_filledRows[row] = true;
        ++m_filledCount;
    }
    if (m_table->wordWrap())
        m_table->resizeRowToContents(row);
    else
        m_table->setRowHeight(row, m_rowHeight);
    applyItemPadding();
}

void DataGrid::applyItemPadding()
{
    // Setting a style sheet repolishes the table and all its children even when
    // the sheet is the same, which made every row operation cost a full restyle.
    // A grid without a name has no id to select by: "QTableWidget#::item" does not parse.
    const QString name = get_Name();
    const QString selector
        = name.isEmpty() ? QStringLiteral("QTableWidget") : QStringLiteral("QTableWidget#%0").arg(name);
    const QString sheet = QStringLiteral("%0::item{padding-left:%1px;}").arg(selector).arg(4);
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

void DataGrid::requestFooterSums()
{
    // Sums over the whole list once per turn of the event loop, not once per
    // row operation: appending n rows stays linear.
    if (!m_showFooter || m_footerPending)
        return;
    m_footerPending = true;
    QTimer::singleShot(0, this, &DataGrid::flushFooterSums);
}

void DataGrid::flushFooterSums()
{
    if (!m_footerPending)
        return;
    m_footerPending = false;
    updateFooterSums(-1);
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
    removeTableRow(rowIndex);
    insertTableRow(rowIndex);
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

QVariantList DataGrid::saveData()
{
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
    const QString key = leaf->fieldKey();
    // The old row and the changed one are made only for a column that announces its changes.
    const bool announced = leaf->hasChangeHandler();
    QVariantMap old;
    if (!key.isEmpty() && writeBack(row, leaf->cellChanges(row, column), announced ? &old : nullptr) && announced) {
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

// ---- Selection, clicks and editing ----

void DataGrid::applyEditTriggers()
{
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
    if (!m_readOnly) {
        switch (m_editMode) {
        case 1:
            triggers = QAbstractItemView::SelectedClicked;
            break;
        case 2:
            triggers = QAbstractItemView::DoubleClicked;
            break;
        case 3:
            triggers = QAbstractItemView::AnyKeyPressed;
            break;
        default:
            triggers = QAbstractItemView::AllEditTriggers;
            break;
        }
        // A double click that opens a row must not also be taken by a single-click editor.
        if (m_rowDoubleClickHandlers > 0)
            triggers = QAbstractItemView::DoubleClicked;
    }
    m_table->setEditTriggers(triggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
}

void DataGrid::applySelectionMode()
{
    m_table->setSelectionMode(m_rowSelectionMode == 0 ? QAbstractItemView::SingleSelection
            : m_rowSelectionMode == 1                 ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::NoSelection);
}

void DataGrid::set_IsReadOnly(bool value)
{
    m_readOnly = value;
    if (isInitialized())
        applyEditTriggers();
}

void DataGrid::set_EditMode(int value)
{
    m_editMode = value;
    if (isInitialized())
        applyEditTriggers();
}

void DataGrid::set_RowSelectionMode(int value)
{
    m_rowSelectionMode = value;
    if (isInitialized())
        applySelectionMode();
}

int DataGrid::firstVisibleColumn() const
{
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        if (!m_table->isColumnHidden(i))
            return i;
    }
    return -1;
}

void DataGrid::set_SelectedRowIndex(int value)
{
    if (value >= rowCount())
        value = 0;
    focus();
    m_selectedRowIndex = value;
    m_table->setCurrentCell(value, qMax(0, firstVisibleColumn()));
}

QVariant DataGrid::get_SelectedRowData() const
{
    return m_selectedRowIndex >= 0 ? findRowData(m_selectedRowIndex) : QVariant();
}

QVariantList DataGrid::get_SelectedItems() const
{
    QVariantList rows;
    QVector<int> seen;
    const QModelIndexList selected = m_table->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (seen.contains(index.row()))
            continue;
        seen.append(index.row());
        const QVariant data = findRowData(index.row());
        if (data.isValid())
            rows.append(data);
    }
    return rows;
}

void DataGrid::setRowSelected(int rowIndex, bool selected)
{
    if (m_rowSelectionMode != 1 || !checkRow(rowIndex))
        return;
    if (selected) {
        set_SelectedRowIndex(rowIndex);
        m_table->selectRow(rowIndex);
    } else {
        m_table->selectionModel()->select(
            m_table->model()->index(rowIndex, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

bool DataGrid::getRowSelected(int rowIndex)
{
    if (m_rowSelectionMode != 1 || !checkRow(rowIndex))
        return false;
    // True only for a row inside a selected range.
    return m_table->selectionModel()->isRowSelected(rowIndex, QModelIndex());
}

QScriptValue DataGrid::get_FocusedColumn()
{
    Column *column = leafColumn(m_table->currentColumn());
    if (column)
        return column->scriptValue();
    return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
}

void DataGrid::set_FocusedColumn(const QScriptValue &value)
{
    m_focusedColumn = value;
    if (!isInitialized() || !value.isValid())
        return;
    if (m_selectedRowIndex < 0)
        m_selectedRowIndex = 0;
    const int index = leafIndexOf(qobject_cast<Column *>(value.toQObject()));
    focus();
    m_table->setFocus();
    m_table->setCurrentCell(m_selectedRowIndex, index);
    m_clickedRow = m_selectedRowIndex;
    m_clickedColumn = index;
    QTimer::singleShot(10, this, &DataGrid::editCurrentCell);
}

void DataGrid::editCurrentCell()
{
    QTableWidgetItem *item = m_table->currentItem();
    if (!item)
        return;
    m_clickedRow = item->row();
    m_clickedColumn = item->column();
    m_table->editItem(item);
}

void DataGrid::setCurrentCell(int row, int column)
{
    m_table->setCurrentCell(row, column);
}

void DataGrid::setCurrentEditor(QWidget *editor)
{
    if (!editor && m_currentEditor)
        m_currentEditor->deleteLater();
    m_currentEditor = editor;
}

void DataGrid::moveToCell(int row, int column)
{
    // The focus goes first: the editor's focus-out ends its edit before the current cell moves.
    m_table->setFocus();
    m_table->setCurrentCell(row, column);
}

int DataGrid::nextTabStopColumn(int column) const
{
    for (int i = column + 1; i < m_leafColumns.size(); ++i) {
        if (leafColumn(i) && !leafColumn(i)->get_IsTabStop())
            return i;
    }
    for (int i = 0; i < column; ++i) {
        if (leafColumn(i) && !leafColumn(i)->get_IsTabStop())
            return i;
    }
    return column;
}

bool DataGrid::focusCurrentCell()
{
    m_table->setFocus();
    if (m_selectedRowIndex >= 0)
        m_table->setCurrentCell(m_selectedRowIndex, qMax(0, m_table->currentColumn()));
    if (QWidget *editor = m_table->indexWidget(m_table->currentIndex()))
        editor->setFocus();
    return true;
}

void DataGrid::raiseRowClick(int row, int column)
{
    if (row < 0 || column < 0 || (m_readOnly && m_dataSource.isEmpty()))
        return;
    // The press has already made the row current, so a click counts as on a
    // new row when it is not on the row of the previous click.
    const bool newRow = row != m_clickedRow;
    m_clickedRow = row;
    m_clickedColumn = column;
    m_clickTimer->start();
    m_selectedRowIndex = row;
    if (newRow) {
        m_clickTimer->stop();
        raiseRowClickByTimer();
    }
}

void DataGrid::raiseRowClickByTimer()
{
    m_clickTimer->stop();
    const int row = m_clickedRow;
    const int column = m_clickedColumn;
    if (row < 0 || row >= m_table->rowCount() || !m_table->item(row, column))
        return;
    if (Column *leaf = leafColumn(column))
        leaf->cellClicked(row, column);
    emit OnRowClick(scriptValue());
}

void DataGrid::doubleClickRow(int row, int column)
{
    // A pick made with the keys names its row the way a double click's press
    // would: handlers read it as the selected row.
    if (row >= 0 && row < rowCount())
        m_selectedRowIndex = row;
    raiseRowDoubleClick(row, column);
}

void DataGrid::raiseRowDoubleClick(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    m_clickTimer->stop();
    if (m_readOnly && m_dataSource.isEmpty())
        return;
    emit OnRowDoubleClick(scriptValue());
    if (Column *leaf = leafColumn(column))
        leaf->raiseDoubleClick();
}

void DataGrid::raiseCurrentCellChange(int currentRow, int, int previousRow, int)
{
    if (m_suspended > 0)
        return;
    if (currentRow >= 0 && currentRow != previousRow && previousRow >= -1) {
        m_selectedRowIndex = m_table->currentRow();
        emit OnSelectionChanged(scriptValue());
    }
}

void DataGrid::raiseDropEventHappend(const QVariant &value, int row)
{
    DataGridCellEventArgsBase args(this);
    args.setEngine(engine());
    args.setRowData(value);
    args.setRowIndex(row);
    emit OnDropEventHappend(scriptValue(), args.scriptValue());
}

void DataGrid::raiseCellBeginEdit(DataGridCellEventArgsBase *args)
{
    args->setEngine(engine());
    emit OnCellBeginEdit(scriptValue(), args->scriptValue());
}

void DataGrid::raiseCellEndEdit(DataGridCellEventArgsBase *args)
{
    args->setEngine(engine());
    emit OnCellEndEdit(scriptValue(), args->scriptValue());
}

void DataGrid::add_RowDoubleClick(const QScriptValue &receiver, const QScriptValue &function)
{
    if (connectScriptEvent(SIGNAL(OnRowDoubleClick(QScriptValue)), receiver, function))
        ++m_rowDoubleClickHandlers;
}

void DataGrid::remove_RowDoubleClick(const QScriptValue &receiver, const QScriptValue &function)
{
    if (disconnectScriptEvent(SIGNAL(OnRowDoubleClick(QScriptValue)), receiver, function))
        --m_rowDoubleClickHandlers;
}

bool DataGrid::get_IsDragEnabled() const
{
    return m_table->isRowDragEnabled();
}

void DataGrid::set_IsDragEnabled(bool value)
{
    m_table->setDragEnabled(value);
}

QString DataGrid::get_DisplayRols() const
{
    return m_table->displayRols();
}

void DataGrid::set_DisplayRols(const QString &value)
{
    m_table->setDisplayRols(value);
}
