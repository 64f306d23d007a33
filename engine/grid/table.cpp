#include "grid/table.h"

#include "grid/qtable.h"
#include "grid/tableitem.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

// Every cell widget is a bare frame around the item's content: taking the
// content out of the frame is the one way to get it out of a cell without the
// view deleting it, which a schedule needs to place the same items again.
const char CellFrameProperty[] = "tableCellFrame";

QWidget *newCellFrame(QWidget *content)
{
    auto *frame = new QWidget;
    frame->setProperty(CellFrameProperty, true);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return frame;
}

// The inner table keeps one entry per cell and per header section, all
// allocated at once: counts beyond these would exhaust memory (or overflow
// the cell count) instead of giving a table.
constexpr int MaxSectionCount = 1000000;
constexpr qint64 MaxCellCount = 10000000;

int maxCount(int otherCount)
{
    return static_cast<int>(qMin<qint64>(MaxSectionCount, MaxCellCount / qMax(1, otherCount)));
}

QString rangeError(const char *format, int value, int maximum)
{
    return QString::fromUtf8(format)
        .replace(QLatin1String("%0"), QString::number(value))
        .replace(QLatin1String("%1"), QString::number(maximum));
}

} // namespace

Table::Table()
    : m_innerTable(new QTable)
{
    m_innerTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_innerTable->setDragEnabled(false);
    m_innerTable->verticalHeader()->hide();
    m_innerTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_innerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_innerTable->setFocusPolicy(Qt::NoFocus);
    m_innerTable->horizontalHeader()->setSectionsClickable(false);
    setWidget(m_innerTable);
    m_viewport = m_innerTable->viewport();
    m_viewport->installEventFilter(this);
    connect(m_innerTable, &QTable::refreshTableItemAsy, this, &Table::refreshTableItem, Qt::QueuedConnection);
    connect(m_innerTable, &QTableWidget::itemSelectionChanged, this, &Table::raiseSelectedChanged);
}

void Table::initialize()
{
    m_innerTable->horizontalHeader()->setObjectName(get_Name() + QLatin1String("_Header"));
}

int Table::get_ColumnCount() const
{
    return m_innerTable->columnCount();
}

void Table::set_ColumnCount(int value)
{
    const int maximum = maxCount(m_innerTable->rowCount());
    if (value < 0 || value > maximum) {
        throwScriptError(rangeError("当前列数:%0,列数应大于-1且不大于%1", value, maximum));
        return;
    }
    m_innerTable->setColumnCount(value);
}

int Table::get_RowCount() const
{
    return m_innerTable->rowCount();
}

void Table::set_RowCount(int value)
{
    const int maximum = maxCount(m_innerTable->columnCount());
    if (value < 0 || value > maximum) {
        throwScriptError(rangeError("当前行数:%0,行数应大于-1且不大于%1", value, maximum));
        return;
    }
    m_innerTable->setRowCount(value);
    set_RowHeight(m_rowHeight);
}

void Table::set_RowHeight(int value)
{
    m_rowHeight = value;
    // A header that updates itself works out where each resized row stands,
    // which made giving every row its height quadratic in the rows.
    QHeaderView *header = m_innerTable->verticalHeader();
    const bool updating = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    const int rows = m_innerTable->rowCount();
    for (int row = 0; row < rows; ++row)
        m_innerTable->setRowHeight(row, value);
    header->setUpdatesEnabled(updating);
}

int Table::get_VSrollPosition() const
{
    return m_innerTable->verticalScrollBar()->value();
}

void Table::set_VSrollPosition(int value)
{
    m_innerTable->verticalScrollBar()->setValue(value);
}

bool Table::get_ShowHeader() const
{
    return m_innerTable->horizontalHeader()->isVisible();
}

void Table::set_ShowHeader(bool value)
{
    m_innerTable->horizontalHeader()->setVisible(value);
}

bool Table::get_ShowVerticalHeader() const
{
    return m_innerTable->verticalHeader()->isVisible();
}

void Table::set_ShowVerticalHeader(bool value)
{
    m_innerTable->verticalHeader()->setVisible(value);
}

bool Table::get_ShowGrid() const
{
    return m_innerTable->showGrid();
}

void Table::set_ShowGrid(bool value)
{
    m_innerTable->setShowGrid(value);
}

void Table::set_HorizontalHeaderStretch(bool value)
{
    if (value)
        m_innerTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void Table::set_VerticalHeaderStretch(bool value)
{
    if (value)
        m_innerTable->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

bool Table::get_AlternateRowColor() const
{
    return m_innerTable->alternatingRowColors();
}

void Table::set_AlternateRowColor(bool value)
{
    m_innerTable->setAlternatingRowColors(value);
}

QVariantList Table::get_SelectedIndxes() const
{
    QVariantList cells;
    const QList<QTableWidgetSelectionRange> ranges = m_innerTable->selectedRanges();
    for (const QTableWidgetSelectionRange &range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            for (int col = range.leftColumn(); col <= range.rightColumn(); ++col)
                cells.append(QVariantMap { { QStringLiteral("Row"), row }, { QStringLiteral("Col"), col } });
        }
    }
    return cells;
}

void Table::set_SelectedIndxes(const QVariantList &value)
{
    m_innerTable->clearSelection();
    for (const QVariant &cell : value) {
        const QVariantMap map = cell.toMap();
        const int row = map.value(QStringLiteral("Row")).toInt();
        const int col = map.value(QStringLiteral("Col")).toInt();
        m_innerTable->setRangeSelected(QTableWidgetSelectionRange(row, col, row, col), true);
    }
}

bool Table::checkCell(int row, int col)
{
    const bool rowInside = checkRow(row);
    const bool colInside = checkColumn(col);
    return rowInside && colInside;
}

bool Table::checkRow(int row)
{
    const int rows = m_innerTable->rowCount();
    if (row >= 0 && row < rows)
        return true;
    throwScriptError(rangeError("当前行号:%0,行号应大于-1且小于%1", row, rows));
    return false;
}

bool Table::checkColumn(int col)
{
    const int cols = m_innerTable->columnCount();
    if (col >= 0 && col < cols)
        return true;
    throwScriptError(rangeError("当前列号:%0,列号应大于-1且小于%1", col, cols));
    return false;
}

void Table::takeOutItem(TableItem *item)
{
    QWidget *content = item ? item->widget() : nullptr;
    QWidget *frame = content ? content->parentWidget() : nullptr;
    if (!frame || !frame->property(CellFrameProperty).toBool())
        return;
    // The emptied frame stays in its cell; the content waits, hidden, in no
    // window until it is placed again.
    frame->layout()->removeWidget(content);
    content->setParent(nullptr);
}

bool Table::placeItem(int row, int col, TableItem *item)
{
    if (!item || !item->widget() || row < 0 || row >= m_innerTable->rowCount() || col < 0
        || col >= m_innerTable->columnCount())
        return false;
    // A new frame takes the content out of any frame it stood in before, so
    // replacing the old cell later no longer deletes it.
    m_innerTable->setCellWidget(row, col, newCellFrame(item->widget()));
    return true;
}

void Table::addItem(int rowIndex, int colIndex, TableItem *item)
{
    const bool inside = checkCell(rowIndex, colIndex);
    if (checkParameterEmpty(!item, QStringLiteral("item")))
        return;
    item->ensureInitialized();
    if (inside)
        placeItem(rowIndex, colIndex, item);
}

QScriptValue Table::getItem(int rowIndex, int colIndex)
{
    if (!checkCell(rowIndex, colIndex))
        return QScriptValue(QScriptValue::NullValue);
    QWidget *cell = m_innerTable->cellWidget(rowIndex, colIndex);
    TableItem *item = cell ? cell->findChild<TableItem *>() : nullptr;
    return item ? item->scriptValue() : QScriptValue(QScriptValue::NullValue);
}

void Table::setSingleRowHeight(int row, int height)
{
    if (!checkRow(row))
        return;
    m_innerTable->verticalHeader()->setSectionResizeMode(row, QHeaderView::Fixed);
    m_innerTable->setRowHeight(row, height);
}

int Table::getRowHeight(int row)
{
    return m_innerTable->rowHeight(row);
}

void Table::setSingleColWidth(int col, int width)
{
    if (!checkColumn(col))
        return;
    m_innerTable->horizontalHeader()->setSectionResizeMode(col, QHeaderView::Fixed);
    m_innerTable->setColumnWidth(col, width);
}

int Table::getColumnWidth(int col)
{
    return m_innerTable->columnWidth(col);
}

void Table::clear()
{
    m_innerTable->clear();
    m_innerTable->clearSelection();
    m_innerTable->setRowCount(0);
    m_innerTable->scrollToTop();
}

void Table::add_ItemAsy(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(refreshTableItemAsy(int, int)), receiver, function);
}

VESK_SCRIPT_EVENT(Table, SelectedChanged, onSelectedChanged(QVariantList))

void Table::add_VScrollChanged(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnVScrollChanged(QScriptValue, int)), receiver, function);
    connect(m_innerTable->verticalScrollBar(), &QScrollBar::valueChanged, this, &Table::raiseVScrollChanged,
        Qt::UniqueConnection);
}

void Table::remove_VScrollChanged(const QScriptValue &receiver, const QScriptValue &function)
{
    disconnectScriptEvent(SIGNAL(OnVScrollChanged(QScriptValue, int)), receiver, function);
}

void Table::refreshTableItem(int firstRowIndex, int lastRowIndex)
{
    emit refreshTableItemAsy(firstRowIndex, lastRowIndex);
}

void Table::raiseSelectedChanged()
{
    emit onSelectedChanged(get_SelectedIndxes());
}

void Table::raiseVScrollChanged(int position)
{
    emit OnVScrollChanged(scriptValue(), position);
}

bool Table::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseMove:
            raiseMouseMove(static_cast<QMouseEvent *>(event));
            return false;
        case QEvent::MouseButtonPress:
            raiseMousePress(static_cast<QMouseEvent *>(event));
            return false;
        case QEvent::MouseButtonRelease:
            raiseMouseRelease(static_cast<QMouseEvent *>(event));
            return false;
        default:
            break;
        }
    }
    return Widget::eventFilter(watched, event);
}
