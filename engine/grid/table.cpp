#include "grid/table.h"

#include "grid/qtable.h"
#include "grid/tableitem.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <vector>

namespace {

// Every cell widget is a bare frame around one item's content. The view
// deletes a cell widget it lets go of: the table takes its frames back from
// that and uses them again for the rows that come into view, so it deletes
// the contents of the cells that go itself.
class CellFrame : public QWidget
{
public:
    explicit CellFrame(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    QWidget *content() const
    {
        QLayoutItem *item = layout()->itemAt(0);
        return item ? item->widget() : nullptr;
    }
};

CellFrame *frameOf(const QWidget *content)
{
    return content ? dynamic_cast<CellFrame *>(content->parentWidget()) : nullptr;
}

// Frames of items taken out or deleted wait for the next items; beyond these
// they go.
constexpr int MaxSpareFrames = 64;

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
    , m_parking(new QWidget(m_innerTable))
{
    m_parking->hide();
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
    connect(m_innerTable, &QTable::rowsInViewMoved, this, &Table::syncRowsInView);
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
    dropItems(0, value);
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
    dropItems(value, 0);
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
    CellFrame *frame = frameOf(content);
    const auto cell = m_cellOf.constFind(item);
    if (frame && cell != m_cellOf.constEnd() && m_innerTable->cellWidget(cell->first, cell->second) == frame)
        releaseFrame(cell->first, cell->second);
    forgetItem(item);
    // The content waits, hidden, in no window until it is placed again.
    if (frame) {
        frame->layout()->removeWidget(content);
        spareFrame(frame);
    }
    if (content && (frame || content->parentWidget() == m_parking))
        content->setParent(nullptr);
}

bool Table::placeItem(int row, int col, TableItem *item)
{
    if (!item || !item->widget() || row < 0 || row >= m_innerTable->rowCount() || col < 0
        || col >= m_innerTable->columnCount())
        return false;
    QWidget *content = item->widget();
    QWidget *frame = frameOf(content);
    // Moved from another cell, the item takes its frame along.
    const auto before = m_cellOf.constFind(item);
    if (frame && before != m_cellOf.constEnd() && *before != qMakePair(row, col)
        && m_innerTable->cellWidget(before->first, before->second) == frame)
        releaseFrame(before->first, before->second);
    // Cell widgets of a row come and go together.
    if (!m_liveRows.count(row))
        unparkRow(row);
    recordItem(row, col, item);
    frame = frameOf(content);
    QWidget *standing = m_innerTable->cellWidget(row, col);
    if (!frame || standing != frame) {
        // Whatever stood in the cell goes, as a replaced cell widget does.
        if (standing) {
            releaseFrame(row, col);
            discardFrame(standing);
        }
        if (!frame)
            frame = frameFor(content);
        showInCell(row, col, frame);
    }
    m_liveRows.insert(row);
    if (m_windowKnown && m_innerTable->isVisible() && !rowInWindow(row))
        parkRow(row);
    return true;
}

QWidget *Table::frameFor(QWidget *content)
{
    QWidget *frame = m_spareFrames.isEmpty() ? new CellFrame(m_parking) : m_spareFrames.takeLast();
    frame->layout()->addWidget(content);
    return frame;
}

void Table::showInCell(int row, int col, QWidget *frame)
{
    // Sized before it is shown, a frame skips working out a size of its own
    // that the view replaces at once.
    if (!frame->testAttribute(Qt::WA_Resized)) {
        const int grid = m_innerTable->showGrid() ? 1 : 0;
        frame->resize(m_innerTable->columnWidth(col) - grid, m_innerTable->rowHeight(row) - grid);
    }
    m_innerTable->setCellWidget(row, col, frame);
}

void Table::releaseFrame(int row, int col)
{
    QWidget *cell = m_innerTable->cellWidget(row, col);
    if (!cell)
        return;
    m_innerTable->removeCellWidget(row, col);
    // The cell widget leaves the viewport, whose children every scroll step
    // moves one by one. The view's deletion of it is called off for frames
    // only: a widget whose deletion was called off once cannot be relied on
    // to be deleted later.
    if (dynamic_cast<CellFrame *>(cell))
        QCoreApplication::removePostedEvents(cell, QEvent::DeferredDelete);
    cell->setParent(m_parking);
}

void Table::discardFrame(QWidget *widget)
{
    // Any other cell widget is on its way out already.
    auto *frame = dynamic_cast<CellFrame *>(widget);
    if (!frame)
        return;
    // The content goes when the event loop comes round, as it may be in the
    // middle of handling an event of its own.
    if (QWidget *content = frame->content()) {
        frame->layout()->removeWidget(content);
        content->setParent(m_parking);
        content->deleteLater();
    }
    spareFrame(frame);
}

void Table::spareFrame(QWidget *frame)
{
    if (m_spareFrames.size() < MaxSpareFrames)
        m_spareFrames.append(frame);
    else
        delete frame;
}

void Table::recordItem(int row, int col, TableItem *item)
{
    forgetItem(item);
    const QPointer<TableItem> previous = m_items.value(row).value(col);
    // A parked item replaced goes, as one in a cell widget does.
    if (previous && previous != item && previous->widget() && previous->widget()->parentWidget() == m_parking) {
        m_cellOf.remove(previous.data());
        previous->widget()->deleteLater();
    }
    m_items[row][col] = item;
    m_cellOf.insert(item, qMakePair(row, col));
}

void Table::forgetItem(TableItem *item)
{
    const auto found = m_cellOf.find(item);
    if (found == m_cellOf.end())
        return;
    const QPair<int, int> cell = found.value();
    m_cellOf.erase(found);
    const auto row = m_items.find(cell.first);
    if (row == m_items.end() || row->value(cell.second) != item)
        return;
    row->remove(cell.second);
    if (row->isEmpty())
        m_items.erase(row);
}

bool Table::holdsItem(int row, int col, TableItem *item) const
{
    const QWidget *content = item ? item->widget() : nullptr;
    if (!content)
        return false;
    const CellFrame *frame = frameOf(content);
    return content->parentWidget() == m_parking || (frame && frame == m_innerTable->cellWidget(row, col));
}

void Table::parkRow(int row)
{
    m_liveRows.erase(row);
    const int cols = m_innerTable->columnCount();
    for (int col = 0; col < cols; ++col) {
        QWidget *cell = m_innerTable->cellWidget(row, col);
        if (!cell)
            continue;
        releaseFrame(row, col);
        auto *frame = dynamic_cast<CellFrame *>(cell);
        if (!frame)
            continue;
        // The content waits, hidden, in the parking; the frame serves the
        // next row that comes into view.
        if (QWidget *content = frame->content()) {
            frame->layout()->removeWidget(content);
            content->setParent(m_parking);
        }
        spareFrame(frame);
    }
}

void Table::unparkRow(int row)
{
    const auto found = m_items.constFind(row);
    if (found == m_items.constEnd())
        return;
    m_liveRows.insert(row);
    for (auto it = found->begin(); it != found->end(); ++it) {
        TableItem *item = it.value();
        if (item && item->widget() && item->widget()->parentWidget() == m_parking)
            showInCell(row, it.key(), frameFor(item->widget()));
    }
}

void Table::dropItems(int firstRow, int firstCol)
{
    // The cells of the rows and columns that go give back their frames first:
    // the view would not delete those it was once kept from deleting.
    const int cols = m_innerTable->columnCount();
    const std::vector<int> liveRows(m_liveRows.lower_bound(firstRow), m_liveRows.end());
    for (int row : liveRows) {
        for (int col = firstCol; col < cols; ++col) {
            if (QWidget *cell = m_innerTable->cellWidget(row, col)) {
                releaseFrame(row, col);
                discardFrame(cell);
            }
        }
    }
    // Items of the rows and columns that go are deleted, parked or not.
    for (auto row = m_items.begin(); row != m_items.end();) {
        for (auto it = row->begin(); it != row->end();) {
            if (row.key() < firstRow || it.key() < firstCol) {
                ++it;
                continue;
            }
            if (TableItem *item = it.value()) {
                m_cellOf.remove(item);
                if (item->widget() && item->widget()->parentWidget() == m_parking)
                    item->widget()->deleteLater();
            }
            it = row->erase(it);
        }
        row = row->isEmpty() ? m_items.erase(row) : std::next(row);
    }
    m_liveRows.erase(m_liveRows.lower_bound(firstRow), m_liveRows.end());
}

void Table::syncRowsInView()
{
    if (m_syncing || !m_innerTable->isVisible())
        return;
    const int rows = m_innerTable->rowCount();
    int first = 0;
    int last = 0;
    m_innerTable->visibleRows(&first, &last);
    if (last <= first)
        last = qMin(rows, first + 1);
    // A screen's worth of rows on either side keeps small steps from
    // taking out and putting back the same rows.
    const int span = qMax(2, last - first);
    m_syncing = true;
    m_windowFirst = qMax(0, first - span);
    m_windowEnd = qMin(rows, last + span);
    m_windowKnown = true;
    std::vector<int> leaving;
    for (auto it = m_liveRows.begin(); it != m_liveRows.end() && *it < m_windowFirst; ++it)
        leaving.push_back(*it);
    for (auto it = m_liveRows.lower_bound(m_windowEnd); it != m_liveRows.end(); ++it)
        leaving.push_back(*it);
    for (int row : leaving)
        parkRow(row);
    for (int row = m_windowFirst; row < m_windowEnd; ++row) {
        if (!m_liveRows.count(row))
            unparkRow(row);
    }
    m_syncing = false;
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
    TableItem *placed = m_items.value(rowIndex).value(colIndex);
    if (holdsItem(rowIndex, colIndex, placed))
        return placed->scriptValue();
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
    dropItems(0, 0);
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
