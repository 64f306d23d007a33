/*
 * Wraps an inner QDataGrid table as a script-facing grid. The constructor sets up the table and
 * routes its signals to the raise* slots. addColumn collects declared columns and flattens group
 * columns into leaf columns, and initialize (run after the columns are added) builds headers,
 * delegates, widths and the footer from those lists. A leaf's index is always its table column
 * index, so forgetFreedColumns keeps the table and the sort, arrow and clicked indices in step
 * when a column is destroyed. Widths are saved per GuidName in an XML file, read at initialize and
 * written when the form closes; single clicks wait on a timer that a double click stops.
 */
#include "grid/datagrid.h"

#include "grid/columndelegate.h"
#include "grid/grideventargs.h"
#include "grid/myheaderview.h"
#include "grid/qdatagrid.h"
#include "grid/rowoperationcolumn.h"
#include "utils/fileutils.h"
#include "utils/xmlutils.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

// Resolved through FileUtils::appFilePath; each record pairs a tableGuid with a comma list of leaf
// widths, where 0 marks a hidden column.
const char *const kWidthsFile = "data//datagrid.xml";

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
    // Gives the inner table a way back to this grid, for the editing and selection methods the
    // header declares for it.
    m_table->setOwner(this);
    // A click on the row of the previous click waits 300 ms before OnRowClick, so that a double
    // click arriving in that time can stop it in raiseRowDoubleClick.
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
    // Both the column and, below, its children become Qt children of the grid, which is what lets
    // the destructor only clear the lists.
    column->setParent(this);
    if (!column->engine())
        column->setEngine(engine());
    // UniqueConnection keeps a column added twice from calling forgetFreedColumns twice per
    // destruction.
    connect(column, &QObject::destroyed, this, &DataGrid::forgetFreedColumns, Qt::UniqueConnection);
    m_declaredColumns.append(column);
    // A column without children is its own leaf; a group stays only in the declared list, for the
    // grouped header, and its children become leaves in order. Example: group G with A and B gives
    // declared [G] and leaves [A, B]. Nothing here touches the table, and initialize sets the
    // column count once, so leaves added after it get no table column.
    const QList<QPointer<Column>> children = column->children();
    if (children.isEmpty()) {
        column->setOwningGrid(scriptValue(), this);
        m_leafColumns.append(column);
        return;
    }
    for (const QPointer<Column> &child : children) {
        // A child already freed is skipped and takes no leaf slot.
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
    // A QPointer turns null when its column is destroyed, so this drops exactly the freed declared
    // columns.
    m_declaredColumns.removeAll(QPointer<Column>());
    // Walking from the end keeps the lower indices valid while entries are removed. Example:
    // leaves [A, B, C] with sort column 2; B freed removes index 1, and the sort column becomes 1;
    // had it been 1, it would become -1.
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
    // The grouped header model is rebuilt from the remaining declared columns so its sections
    // match the table again.
    if (isInitialized() && m_headerViews)
        m_headerModel.build(m_declaredColumns);
}

QWidget *DataGrid::hintAnchor(QRect *rect)
{
    if (!m_table)
        return nullptr;
    // With no current cell, row and column fall back to 0; rect must not be null.
    int column = qMax(0, m_table->currentColumn());
    // A bar of row buttons holds nothing the hint could be about: point at
    // the row's first cell instead.
    if (qobject_cast<RowOperationColumn *>(leafColumn(column)))
        column = 0;
    const int row = qMax(0, m_table->currentRow());
    // Header sizes are added because viewport positions start below and right of them; the hint
    // rect is the cell's top-left corner, 29 pixels tall, in table coordinates.
    const int left = m_table->verticalHeader()->width() + m_table->columnViewportPosition(column);
    const int top = m_table->horizontalHeader()->height() + m_table->rowViewportPosition(row);
    *rect = QRect(QPoint(left, top), QPoint(left, top + 29));
    // The cell the hint points at is also made current.
    m_table->setCurrentCell(row, column);
    return m_table;
}

Column *DataGrid::leafColumn(int index) const
{
    // Null both out of range and for a freed column, so callers check only one thing.
    return index >= 0 && index < m_leafColumns.size() ? m_leafColumns.at(index).data() : nullptr;
}

QScriptValue DataGrid::columnError(const QString &message)
{
    // The script sees an error, and the call still returns null instead of an undefined value.
    throwScriptError(message);
    return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
}

QScriptValue DataGrid::getColumn(const QString &dataField)
{
    // Leaves are searched in order, so with a repeated DataField the first match wins; a miss
    // raises an error naming the field.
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
    // The array length always equals the leaf count; freed slots hold null so an index still
    // matches its table column.
    QScriptValue array = scriptEngine->newArray(static_cast<uint>(m_leafColumns.size()));
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *column = m_leafColumns.at(i);
        array.setProperty(static_cast<quint32>(i), column ? column->scriptValue() : scriptEngine->nullValue());
    }
    return array;
}

void DataGrid::initialize()
{
    // Marked first: from here on, setters such as set_ShowHeader and forgetFreedColumns act on the
    // table instead of only storing their value.
    markInitialized();
    m_table->verticalHeader()->setObjectName(get_Name() + QLatin1String("_VerticalHeader"));
    m_table->horizontalHeader()->setObjectName(get_Name() + QLatin1String("_HorizontalHeader"));
    applyEditTriggers();
    // A grouped header replaces the table's header, fed by m_headerModel, 20 pixels taller for the
    // group row; its sections are then made unmovable whatever AllowMoveColumn says.
    if (m_headerViews)
        m_headerView = new MyHeaderView(Qt::Horizontal, m_table);
    else
        m_headerView = m_table->horizontalHeader();
    m_headerView->setSectionsMovable(m_allowMoveColumn);
    connect(m_headerView, &QHeaderView::sectionResized, this, &DataGrid::resizeColumn);
    // Queued, so the sort runs after the header has finished handling the click.
    connect(m_headerView, &QHeaderView::sectionClicked, this, &DataGrid::raiseSortClick, Qt::QueuedConnection);
    // Both the table's destruction and its window closing save the column widths.
    connect(m_table, &QDataGrid::OnDestroyed, this, &DataGrid::raiseFormClosing);
    connect(m_table, &QDataGrid::windowClosed, this, &DataGrid::raiseFormClosing);
    applySelectionMode();
    m_headerView->setVisible(m_showHeader);
    m_table->verticalHeader()->setVisible(m_showVerticalHeader);
    // One table column per leaf: this is where leaf index and table column index become the same.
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
    // Restored before the loop so restored widths and hidden flags go through applyColumnSize and
    // setColumnHidden below.
    restoreColumnWidths();
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *column = m_leafColumns.at(i);
        if (!column)
            continue;
        column->setOwner(owner());
        // The delegate is made with the column's table index.
        column->createDelegate(i);
        column->ensureInitialized();
        auto *item = new QTableWidgetItem(column->get_Caption());
        QFont font = m_headerView->font();
        font.setUnderline(column->get_IsHeaderUnderline());
        item->setFont(font);
        if (!column->get_HeaderTextColor().isEmpty())
            item->setForeground(QColor(column->get_HeaderTextColor()));
        const int align = column->get_HeaderAlign();
        // HeaderAlign 10 gives left, 30 right, and any other value centres the caption.
        item->setTextAlignment((align == 10          ? Qt::AlignLeft
                                       : align == 30 ? Qt::AlignRight
                                                     : Qt::AlignHCenter)
            | Qt::AlignVCenter);
        m_table->setHorizontalHeaderItem(i, item);
        applyColumnSize(i);
        m_table->setColumnHidden(i, !column->get_IsVisible());
        // Without a DataSource yet, field names come from each column's DataField and
        // DisplayField, skipping empty ones.
        if (!m_dataSourceAssigned) {
            for (const QString &field : { column->get_DataField(), column->get_DisplayField() }) {
                if (!field.isEmpty())
                    m_fieldNames.append(field);
            }
        }
    }
    if (m_autoWidth) {
        // The grid width is the sum of column widths plus half a pixel per column, rounded; hidden
        // columns count too. Example: three columns of 100 give 301.5, which rounds to 302.
        double width = 0.5 * m_leafColumns.size();
        for (const QPointer<Column> &column : m_leafColumns)
            width += column ? column->get_Width() : 0;
        set_Width(int(std::lround(width)));
    }
    // The table's own sorting stays off; header clicks sort through raiseSortClick instead.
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
    // Finds the rightmost column both shown by the table and marked visible. Example: columns 0
    // and 1 visible, 2 hidden give lastVisible 1.
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        if (!m_table->isColumnHidden(i) && leafColumn(i) && leafColumn(i)->get_IsVisible())
            lastVisible = i;
    }
    // Modes follow ColumnResizeMode: 0 sets the width, except for the last visible column while
    // StretchLastColumn is on, so the header's stretch sizes it; 1 sets the width and fixes it; 2
    // stretches and ignores the width; other values change nothing.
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
    // A column not in the grid is ignored; showing one again reapplies its size, since hiding left
    // its section at 0.
    const int index = leafIndexOf(column);
    if (index < 0)
        return;
    m_table->setColumnHidden(index, !column->get_IsVisible());
    if (column->get_IsVisible())
        applyColumnSize(index);
}

void DataGrid::resizeColumn(int logical, int, int newSize)
{
    // Hiding a section sizes it 0: the column keeps the width it shows again with.
    Column *column = leafColumn(logical);
    if (column && newSize > 0 && !m_table->isColumnHidden(logical))
        column->set_Width(newSize);
    // Footer sections sit one index ahead of table columns, here as in moveColumn.
    m_table->resizeFooterSection(logical + 1, newSize);
}

void DataGrid::moveColumn(int, int oldVisual, int newVisual)
{
    m_table->moveFooterSection(oldVisual + 1, newVisual + 1);
}

void DataGrid::restoreColumnWidths()
{
    // Without a GuidName, widths are neither restored nor saved.
    if (m_guidName.isEmpty())
        return;
    const ItemRecords records = XmlUtils::readItems(FileUtils::appFilePath(QLatin1String(kWidthsFile)));
    // The first record with this GuidName decides; an empty list or a count different from the
    // leaf count leaves every column as declared.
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
            // A width below 1, including text that does not parse as a number, hides the column.
            // Example: "120,0,80" over three leaves gives 120, hidden, 80.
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
    // The whole file is read and written back so the records of other grids survive.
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
        // Hidden or freed columns are saved as 0, which restoreColumnWidths reads back as hidden.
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
    // Only the header's stretch is set here; applyColumnSize then leaves the last visible column's
    // width to it.
    m_table->horizontalHeader()->setStretchLastSection(value);
}

void DataGrid::set_ShowHeader(bool value)
{
    m_showHeader = value;
    // Before initialize the value is only stored; initialize applies it.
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
    // Turning the footer on after initialize sets it up and sums it at once; before initialize,
    // initialize does the set-up.
    if (value) {
        setUpFooter();
        updateFooterSums(-1);
    } else {
        m_table->hideFooter();
    }
}

bool DataGrid::get_ShowCornerButton() const
{
    // The button shows only with a GuidName and while wanted.
    return !m_guidName.isEmpty() && m_cornerButtonWanted;
}

void DataGrid::set_ShowCornerButton(bool value)
{
    // Order matters: with no GuidName yet the wish is dropped, so GuidName must be set before
    // ShowCornerButton.
    m_cornerButtonWanted = !m_guidName.isEmpty() && value;
    m_table->setCornerButtonShown(m_cornerButtonWanted);
}

void DataGrid::set_GuidName(const QString &value)
{
    m_guidName = value;
    // Clearing the name drops the wish for good; setting a name later leaves it off until
    // ShowCornerButton is set true again.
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

// RowDoubleClick is not among these events: its add_ and remove_ are written out below to count
// the handlers.
VESK_SCRIPT_EVENT(DataGrid, HeaderClick, OnHeaderClick(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, RowClick, OnRowClick(QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, SelectionChanged, OnSelectionChanged(QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, CellBeginEdit, OnCellBeginEdit(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, CellEndEdit, OnCellEndEdit(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, DropEventHappend, OnDropEventHappend(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(DataGrid, Change, OnChange(QScriptValue))

// ---- Selection, clicks and editing ----

void DataGrid::applyEditTriggers()
{
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
    // A read-only grid gets no edit triggers at all, whatever EditMode says.
    if (!m_readOnly) {
        // EditMode 1 edits on a click on the selected cell, 2 on a double click, 3 on any key, and
        // any other value on every trigger.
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
        // Whatever the mouse does, the keyboard opens a cell as in a
        // spreadsheet: F2 with its text, a typed character with that
        // character. Without this, typing into a cell searched the rows and
        // took the user to another record.
        triggers |= QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
    }
    m_table->setEditTriggers(triggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
}

void DataGrid::applySelectionMode()
{
    // RowSelectionMode 0 gives single selection, 1 extended, and any other value, 2 by default,
    // none.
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
    // -1 when every column is hidden; callers clamp it with qMax(0, ...).
    return -1;
}

void DataGrid::set_SelectedRowIndex(int value)
{
    // A value at or past the row count falls back to row 0.
    if (value >= rowCount())
        value = 0;
    focus();
    m_selectedRowIndex = value;
    // The row comes into view, but the columns in view stay: a script that
    // moves to a row (after a deletion at the far right, say) does not take
    // the user back to the first column.
    QScrollBar *across = m_table->horizontalScrollBar();
    const int scrolled = across->value();
    m_table->setCurrentCell(value, qMax(0, firstVisibleColumn()));
    across->setValue(scrolled);
}

QVariant DataGrid::get_SelectedRowData() const
{
    return m_selectedRowIndex >= 0 ? findRowData(m_selectedRowIndex) : QVariant();
}

QVariantList DataGrid::get_SelectedItems() const
{
    QVariantList rows;
    QVector<int> seen;
    // selectedIndexes has one entry per cell, so seen keeps one row map per row; rows holding no
    // data row are left out.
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
    // Works only in extended selection (mode 1) and for a row checkRow accepts; selecting also
    // makes the row the selected row.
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
    // A hidden column has no focus to give: a script's key handler that
    // reads it would change a cell the user cannot see.
    const int current = m_table->currentColumn();
    Column *column = current >= 0 && !m_table->isColumnHidden(current) ? leafColumn(current) : nullptr;
    if (column)
        return column->scriptValue();
    return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
}

void DataGrid::set_FocusedColumn(const QScriptValue &value)
{
    m_focusedColumn = value;
    // The value is stored even before initialize, but the cell moves only after it.
    if (!isInitialized() || !value.isValid())
        return;
    // With no selected row, the focused column opens on row 0; a column not in the grid gives
    // index -1.
    if (m_selectedRowIndex < 0)
        m_selectedRowIndex = 0;
    const int index = leafIndexOf(qobject_cast<Column *>(value.toQObject()));
    focus();
    m_table->setFocus();
    m_table->setCurrentCell(m_selectedRowIndex, index);
    m_clickedRow = m_selectedRowIndex;
    m_clickedColumn = index;
    // The editor opens from the event loop 10 ms later, after the current-cell change has been
    // handled, through editCurrentCell.
    QTimer::singleShot(10, this, &DataGrid::editCurrentCell);
}

void DataGrid::editCurrentCell()
{
    QTableWidgetItem *item = m_table->currentItem();
    if (!item)
        return;
    // The edited cell is recorded as the clicked cell, so a waiting click refers to it.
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
    // Searches right of the column, then wraps from 0, for the first column whose IsTabStop is
    // false; returns the column itself when none is found. Example: four columns with only column
    // 1 false, from 2: checks 3, then 0, then returns 1.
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

bool DataGrid::isColumnEditable(int column) const
{
    // The grid's read-only flag overrides every column's.
    if (m_readOnly)
        return false;
    const Column *leaf = leafColumn(column);
    // A read-only look-up column still opens, read-only, to show its list.
    return leaf && (!leaf->get_IsReadOnly() || leaf->inherits("DropDownPanelColumn"));
}

bool DataGrid::hasOpenEdit() const
{
    if (!m_table || !m_table->isEditing())
        return false;
    const QWidget *editor = m_table->indexWidget(m_table->currentIndex());
    // An open editor whose value did not change counts as no open edit.
    return editor && ColumnDelegate::isEditorChanged(editor);
}

bool DataGrid::focusCurrentCell()
{
    m_table->setFocus();
    // The current column is kept, or 0 when there is none; the method always returns true.
    if (m_selectedRowIndex >= 0)
        m_table->setCurrentCell(m_selectedRowIndex, qMax(0, m_table->currentColumn()));
    if (QWidget *editor = m_table->indexWidget(m_table->currentIndex()))
        editor->setFocus();
    return true;
}

void DataGrid::raiseRowClick(int row, int column)
{
    // Clicks do nothing on a read-only grid with no data rows.
    if (row < 0 || column < 0 || (m_readOnly && m_dataSource.isEmpty()))
        return;
    // The press has already made the row current, so a click counts as on a
    // new row when it is not on the row of the previous click.
    const bool newRow = row != m_clickedRow;
    m_clickedRow = row;
    m_clickedColumn = column;
    m_clickTimer->start();
    m_selectedRowIndex = row;
    // Example: a click on row 3 after a click on row 3 waits for the timer; a click on row 5 fires
    // at once. The first click ever is on a new row, since m_clickedRow starts at -1.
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
    // Rows may have changed while the timer ran, so the cell is checked again before anything is
    // raised.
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
    // Stops a waiting single click, so a double click on the row of the previous click raises only
    // OnRowDoubleClick.
    m_clickTimer->stop();
    if (m_readOnly && m_dataSource.isEmpty())
        return;
    emit OnRowDoubleClick(scriptValue());
    if (Column *leaf = leafColumn(column))
        leaf->raiseDoubleClick();
}

void DataGrid::raiseCurrentCellChange(int currentRow, int, int previousRow, int)
{
    // Current-cell moves caused by the grid's own writes are not reported.
    if (m_suspended > 0)
        return;
    // Only a change of row raises OnSelectionChanged; moving between cells of one row does not.
    if (currentRow >= 0 && currentRow != previousRow && previousRow >= -1) {
        m_selectedRowIndex = m_table->currentRow();
        emit OnSelectionChanged(scriptValue());
    }
}

void DataGrid::raiseDropEventHappend(const QVariant &value, int row)
{
    // The dropped value and its row travel to the script as one event-argument object.
    DataGridCellEventArgsBase args(this);
    args.setEngine(engine());
    args.setRowData(value);
    args.setRowIndex(row);
    emit OnDropEventHappend(scriptValue(), args.scriptValue());
}

void DataGrid::raiseCellBeginEdit(DataGridCellEventArgsBase *args)
{
    // The arguments get the grid's engine before their script value is built.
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
    // Only connections that succeed count; the count reaches the edit triggers at the next
    // applyEditTriggers, run by initialize, set_IsReadOnly and set_EditMode.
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
