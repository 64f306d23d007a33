/*
 * Lays tiles out on a scrolling grid of blocks and keeps that grid consistent while tiles are
 * added, removed, resized, swapped or dragged. Each tile has row and column indices and spans; the
 * scroll axis is rows when m_isVScroll is set and columns otherwise, and group blocks open groups
 * that push every later line by their extent. m_groupStarts holds the sorted lines where groups
 * begin and m_groupOffsets maps each to the summed extent of all blocks up to and including it, so
 * cellPosition needs one lookup. A re-arrangement changes indices, repacks the affected group,
 * fixes the group tables and animates widgets home through one shared animation group; requests
 * arriving meanwhile wait in queues that moveFinished serves afterwards.
 */
#include "containers/metropanel.h"

#include "containers/metropanelitem.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWheelEvent>

#include <algorithm>

// Both animations are created without a parent, so the destructor deletes them itself.
MetroPanel::MetroPanel()
    : m_area(new QWidget)
    , m_moveGroup(new QParallelAnimationGroup)
    , m_snapAnimation(new QPropertyAnimation)
{
    m_area->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setWidget(m_area);
    // Queued: a re-arrangement may start inside the handler, and it must not
    // empty the group while the group is still reporting its end.
    connect(m_moveGroup, SIGNAL(finished()), this, SLOT(moveFinished()), Qt::QueuedConnection);
    connect(m_snapAnimation, SIGNAL(finished()), this, SLOT(moveFinished()), Qt::QueuedConnection);
}

MetroPanel::~MetroPanel()
{
    // clear runs first: it discards every tile and stops a running animation while both animation
    // objects still exist.
    clear();
    delete m_moveGroup;
    delete m_snapAnimation;
}

// ---- axis terms -------------------------------------------------------------

int MetroPanel::axisIndex(const MetroPanelItem *tile) const
{
    // The axis helpers let one piece of code serve both orientations: with vertical scrolling the
    // axis is rows and heights and the cross direction is columns, otherwise the reverse.
    return m_isVScroll ? tile->get_RowIndex() : tile->get_ColumnIndex();
}

void MetroPanel::setAxisIndex(MetroPanelItem *tile, int index) const
{
    if (m_isVScroll)
        tile->set_RowIndex(index);
    else
        tile->set_ColumnIndex(index);
}

int MetroPanel::axisSpan(const MetroPanelItem *tile) const
{
    return m_isVScroll ? tile->get_RowSpan() : tile->get_ColumnSpan();
}

int MetroPanel::crossIndex(const MetroPanelItem *tile) const
{
    return m_isVScroll ? tile->get_ColumnIndex() : tile->get_RowIndex();
}

int MetroPanel::crossSpan(const MetroPanelItem *tile) const
{
    return m_isVScroll ? tile->get_ColumnSpan() : tile->get_RowSpan();
}

int MetroPanel::axisExtent(const MetroPanelItem *tile) const
{
    auto *item = const_cast<MetroPanelItem *>(tile);
    return m_isVScroll ? item->get_Height() : item->get_Width();
}

int MetroPanel::viewExtent() const
{
    return m_isVScroll ? m_area->height() : m_area->width();
}

// ---- grid geometry ----------------------------------------------------------

QPoint MetroPanel::cellPosition(int row, int column) const
{
    // With margin 10, block width 100 and spacing 10, column 2 gives x = 10 + 2 * 110 = 230. Only
    // the scroll-axis coordinate is then shifted, by the scroll value and, when groups are shown,
    // by the summed extent of blocks at or before this line.
    int x = m_leftMargin + column * (m_blockWidth + m_spacingWidth);
    int y = m_topMargin + row * (m_blockHeight + m_spacingHeight);
    int &axis = m_isVScroll ? y : x;
    axis -= m_scrollValue;
    if (m_isShowGroup) {
        const int k = m_isVScroll ? row : column;
        // The group block standing at k pushes the cells of k and beyond.
        auto it = std::upper_bound(m_groupStarts.cbegin(), m_groupStarts.cend(), k);
        if (it != m_groupStarts.cbegin())
            axis += m_groupOffsets.value(*(it - 1));
    }
    return QPoint(x, y);
}

QPoint MetroPanel::headerPosition(int index, int extent) const
{
    // A header ends half a spacing before the first cell of its line; that cell was already pushed
    // by the block's own extent, so the header fills the room it opened. Vertical example: top
    // margin 10, extent 30, spacing 10, no scroll: the cell is at 40, the header at 40 - 5 - 30 =
    // 5.
    if (m_isVScroll)
        return QPoint(m_leftMargin, cellPosition(index, 0).y() - m_spacingHeight / 2 - extent);
    return QPoint(cellPosition(0, index).x() - m_spacingWidth / 2 - extent, m_topMargin);
}

QPoint MetroPanel::homePosition(const MetroPanelItem *tile) const
{
    if (tile->get_IsGroupBlock())
        return headerPosition(axisIndex(tile), axisExtent(tile));
    return cellPosition(tile->get_RowIndex(), tile->get_ColumnIndex());
}

// A span covers the gaps between its cells: two columns of width 100 with spacing 10 give 210.
QSize MetroPanel::spanSize(const MetroPanelItem *tile) const
{
    const int columns = tile->get_ColumnSpan();
    const int rows = tile->get_RowSpan();
    return QSize(
        columns * m_blockWidth + (columns - 1) * m_spacingWidth, rows * m_blockHeight + (rows - 1) * m_spacingHeight);
}

// ---- group tables -----------------------------------------------------------

// A group block's extent is its widget's size, which a block that was never
// sized or shown does not have yet.
void MetroPanel::prepareGroupBlock(MetroPanelItem *tile) const
{
    tile->ensureInitialized();
    QWidget *widget = tile->widget();
    // Only a widget never resized explicitly is fitted to its contents, so a size set beforehand
    // is kept.
    if (widget && !widget->testAttribute(Qt::WA_Resized))
        widget->adjustSize();
}

void MetroPanel::rebuildGroups()
{
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        if (!tile->get_IsGroupBlock())
            continue;
        const int s = axisIndex(tile);
        if (m_groupOffsets.contains(s))
            continue;
        prepareGroupBlock(tile);
        m_groupOffsets.insert(s, axisExtent(tile));
        m_groupStarts.insert(std::upper_bound(m_groupStarts.begin(), m_groupStarts.end(), s), s);
    }
    for (int i = 1; i < m_groupStarts.size(); ++i)
        m_groupOffsets[m_groupStarts.at(i)] += m_groupOffsets.value(m_groupStarts.at(i - 1));
}

void MetroPanel::registerGroupBlock(MetroPanelItem *tile)
{
    const int s = axisIndex(tile);
    if (m_groupOffsets.contains(s))
        return;
    prepareGroupBlock(tile);
    const int e = axisExtent(tile);
    if (m_groupStarts.isEmpty() || s > m_groupStarts.last()) {
        m_groupOffsets.insert(s, e + (m_groupStarts.isEmpty() ? 0 : m_groupOffsets.value(m_groupStarts.last())));
        m_groupStarts.append(s);
        return;
    }
    const int place = int(std::upper_bound(m_groupStarts.begin(), m_groupStarts.end(), s) - m_groupStarts.begin());
    m_groupStarts.insert(place, s);
    m_groupOffsets.insert(s, place == 0 ? e : m_groupOffsets.value(m_groupStarts.at(place - 1)) + e);
    for (int i = place + 1; i < m_groupStarts.size(); ++i)
        m_groupOffsets[m_groupStarts.at(i)] += e;
}

// ---- placing ----------------------------------------------------------------

void MetroPanel::connectTile(MetroPanelItem *tile)
{
    // UniqueConnection keeps a tile placed more than once from calling each slot twice per signal.
    connect(tile, SIGNAL(mouseButtonRelease()), this, SLOT(onMouseReleaseEvent()), Qt::UniqueConnection);
    connect(tile, SIGNAL(sizeChange(int, int)), this, SLOT(onSizeChange(int, int)), Qt::UniqueConnection);
}

void MetroPanel::placeTile(MetroPanelItem *tile)
{
    tile->ensureInitialized();
    QWidget *widget = tile->widget();
    widget->setParent(m_area);
    // Group blocks are only moved to their header place, and hidden while groups are off; they get
    // no fixed size, do not widen m_crossCount and are not connected.
    const bool hidden = tile->get_IsGroupBlock() && !m_isShowGroup;
    widget->setVisible(!hidden);
    if (tile->get_IsGroupBlock()) {
        widget->move(headerPosition(axisIndex(tile), axisExtent(tile)));
        return;
    }
    // m_crossCount grows to cover the tile's far cross edge: cross index 2 with cross span 2 needs
    // at least 4 cells.
    m_crossCount = qMax(m_crossCount, crossIndex(tile) + crossSpan(tile));
    widget->setFixedSize(spanSize(tile));
    widget->move(cellPosition(tile->get_RowIndex(), tile->get_ColumnIndex()));
    connectTile(tile);
}

void MetroPanel::initialize()
{
    // Group tables must exist before any tile is placed, because cell and header positions read
    // them.
    rebuildGroups();
    const Tiles listed = m_tiles;
    for (MetroPanelItem *tile : listed)
        placeTile(tile);
    computeMaxScroll();
}

void MetroPanel::computeMaxScroll()
{
    // Finds the plain tile whose unscrolled near edge (scroll value added back) lies farthest
    // along the axis, preferring the larger extent on a tie. The limit puts that tile's near edge
    // at the view's start, or a longer tile's far edge at the view's end: start 900, extent 210,
    // view 500 gives 900; extent 700 gives 1100.
    MetroPanelItem *far = nullptr;
    int farStart = 0;
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        if (tile->get_IsGroupBlock())
            continue;
        const int s = axisCoord(cellPosition(tile->get_RowIndex(), tile->get_ColumnIndex())) + m_scrollValue;
        if (!far || s > farStart || (s == farStart && axisExtent(tile) > axisExtent(far))) {
            far = tile;
            farStart = s;
        }
    }
    // Without plain tiles the previous limit is kept.
    if (!far)
        return;
    const int view = viewExtent();
    const int e = axisExtent(far);
    const int last = (!m_groupStarts.isEmpty() && m_isShowGroup) ? m_groupStarts.last() : 0;
    if (last <= axisIndex(far)) {
        m_maxScrollValue = e > view ? farStart + e - view : farStart;
        return;
    }
    // Reached when the last shown group begins after the far tile's line: margin 10, offset 70 and
    // extent 210 give 290, which fits a view of 500, so the limit stays at the tile's start.
    const int t = (m_isVScroll ? m_topMargin : m_leftMargin) + m_groupOffsets.value(last) + e;
    m_maxScrollValue = t > view ? farStart + t - view : farStart;
}

void MetroPanel::layoutTiles(const Tiles &list)
{
    for (MetroPanelItem *tile : list) {
        QWidget *widget = tile->widget();
        // The dragged widget follows the pointer, so relayout leaves it alone during the drag.
        if (!widget || (m_dragging && widget == m_draggedWidget))
            continue;
        widget->move(homePosition(tile));
    }
}

MetroPanelItem *MetroPanel::firstVisibleTile() const
{
    // The first plain tile, in the current order of m_tiles, that is not wholly scrolled past the
    // area's start.
    for (MetroPanelItem *tile : m_tiles) {
        if (tile->get_IsGroupBlock() || !tile->widget())
            continue;
        if (axisCoord(tile->widget()->pos()) + axisExtent(tile) > 0)
            return tile;
    }
    return nullptr;
}

void MetroPanel::keepFirstVisibleInPlace()
{
    // Before an animated relayout the scroll value shifts so the first visible tile's new home
    // equals its current place and the view does not jump: its cell computes to 400 while its
    // widget sits at 250, so the value grows by 150. Nothing changes when that tile is the first
    // plain tile listed.
    MetroPanelItem *first = firstVisibleTile();
    if (!first)
        return;
    auto firstPlain = std::find_if(
        m_tiles.cbegin(), m_tiles.cend(), [](const MetroPanelItem *tile) { return !tile->get_IsGroupBlock(); });
    if (firstPlain != m_tiles.cend() && *firstPlain == first)
        return;
    m_scrollValue
        += axisCoord(cellPosition(first->get_RowIndex(), first->get_ColumnIndex())) - axisCoord(first->widget()->pos());
}

MetroPanelItem *MetroPanel::tileOfWidget(const QWidget *widget) const
{
    if (!widget)
        return nullptr;
    for (MetroPanelItem *tile : m_tiles) {
        if (tile->widget() == widget)
            return tile;
    }
    return nullptr;
}

// Returns the first tile in list order whose span covers the cell; group blocks count too.
MetroPanelItem *MetroPanel::tileAt(int row, int column) const
{
    for (MetroPanelItem *tile : m_tiles) {
        if (tile->get_RowIndex() <= row && row < tile->get_RowIndex() + tile->get_RowSpan()
            && tile->get_ColumnIndex() <= column && column < tile->get_ColumnIndex() + tile->get_ColumnSpan())
            return tile;
    }
    return nullptr;
}

void MetroPanel::sortTiles()
{
    // Order: axis index, then a group block before plain tiles on its line, then cross index.
    // lastLineIndex, trimTrailingGroup and the list slices in insertGroupBlock and
    // removeGroupBlock read positions in this order.
    const bool vertical = m_isVScroll;
    std::stable_sort(m_tiles.begin(), m_tiles.end(), [vertical](const MetroPanelItem *a, const MetroPanelItem *b) {
        const int axisA = vertical ? a->get_RowIndex() : a->get_ColumnIndex();
        const int axisB = vertical ? b->get_RowIndex() : b->get_ColumnIndex();
        if (axisA != axisB)
            return axisA < axisB;
        if (a->get_IsGroupBlock() != b->get_IsGroupBlock())
            return a->get_IsGroupBlock();
        const int crossA = vertical ? a->get_ColumnIndex() : a->get_RowIndex();
        const int crossB = vertical ? b->get_ColumnIndex() : b->get_RowIndex();
        return crossA < crossB;
    });
}

void MetroPanel::discardTile(MetroPanelItem *tile)
{
    // Leaving m_area removes the widget from view and from childAt at once, while deleteLater
    // defers deletion; removeTile relies on that when it reads the discarded tile's spans.
    if (QWidget *widget = tile->widget()) {
        widget->setParent(nullptr);
        widget->deleteLater();
    } else {
        tile->deleteLater();
    }
}

// A tile freed by its script (or deleted with its widget) must not stay in
// any list: every later re-arrangement would touch freed memory.
void MetroPanel::trackTile(MetroPanelItem *tile)
{
    // m_tracked keeps the destroyed connection to one per tile, however often a tile is added or
    // queued.
    if (m_tracked.contains(tile))
        return;
    m_tracked.insert(tile);
    connect(tile, &QObject::destroyed, this, [this](QObject *object) { forgetTile(object); });
}

void MetroPanel::forgetTile(QObject *object)
{
    // Runs while the object is being destroyed, so tiles are matched by address only and never
    // dereferenced. Every list and both span tables lose the tile.
    m_tracked.remove(object);
    auto same = [object](const MetroPanelItem *tile) { return static_cast<const QObject *>(tile) == object; };
    m_tiles.erase(std::remove_if(m_tiles.begin(), m_tiles.end(), same), m_tiles.end());
    m_pendingInserts.erase(
        std::remove_if(m_pendingInserts.begin(), m_pendingInserts.end(), same), m_pendingInserts.end());
    m_pendingRemovals.erase(
        std::remove_if(m_pendingRemovals.begin(), m_pendingRemovals.end(), same), m_pendingRemovals.end());
    m_pendingResizes.erase(
        std::remove_if(m_pendingResizes.begin(), m_pendingResizes.end(), same), m_pendingResizes.end());
    for (auto it = m_pendingRowSpans.begin(); it != m_pendingRowSpans.end();)
        it = same(it.key()) ? m_pendingRowSpans.erase(it) : it + 1;
    for (auto it = m_pendingColumnSpans.begin(); it != m_pendingColumnSpans.end();)
        it = same(it.key()) ? m_pendingColumnSpans.erase(it) : it + 1;
}

void MetroPanel::resetDrag()
{
    m_pressed = false;
    m_dragging = false;
    m_draggedWidget.clear();
}

// ---- script interface -------------------------------------------------------

void MetroPanel::set_ScrollValue(int value)
{
    // Before initialize the value is only stored for the first layout; afterwards tiles move at
    // once and the change is announced.
    if (value == m_scrollValue)
        return;
    m_scrollValue = value;
    if (!isInitialized())
        return;
    layoutTiles(m_tiles);
    raiseScrollValueChanged(value);
}

void MetroPanel::set_IsShowGroup(bool value)
{
    // Group offsets count in cell positions only while groups are shown, so every tile is animated
    // home and the scroll limit recomputed.
    m_isShowGroup = value;
    if (!isInitialized())
        return;
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        if (tile->get_IsGroupBlock() && tile->widget())
            tile->widget()->setVisible(value);
    }
    animateTiles(m_tiles, Tiles());
    computeMaxScroll();
}

QScriptValue MetroPanel::get_Items()
{
    // Sorting makes the array follow line order and also reorders m_tiles itself. Without an
    // engine the result is undefined, where the lookups below return null.
    sortTiles();
    if (!engine())
        return QScriptValue();
    QScriptValue array = engine()->newArray(uint(m_tiles.size()));
    for (int i = 0; i < m_tiles.size(); ++i)
        array.setProperty(quint32(i), m_tiles.at(i)->scriptValue());
    return array;
}

void MetroPanel::clear()
{
    // m_tiles is emptied before discarding, so no tile scheduled for deletion stays listed.
    const Tiles listed = m_tiles;
    m_tiles.clear();
    for (MetroPanelItem *tile : listed)
        discardTile(tile);
    m_groupStarts.clear();
    m_groupOffsets.clear();
    m_scrollValue = 0;
    m_maxScrollValue = 0;
    // The running animation would go on moving tiles that no longer exist.
    if (m_animating) {
        m_moveGroup->stop();
        m_snapAnimation->stop();
        m_animating = false;
    }
    // Waiting requests and the drag would otherwise point at the tiles just
    // scheduled for deletion.
    m_pendingInserts.clear();
    m_pendingRemovals.clear();
    m_pendingResizes.clear();
    m_pendingRowSpans.clear();
    m_pendingColumnSpans.clear();
    resetDrag();
}

void MetroPanel::addItem(MetroPanelItem *item)
{
    // A tile listed twice would dangle in the list once it is removed.
    if (!item || m_tiles.contains(item))
        return;
    m_tiles.append(item);
    trackTile(item);
    // Before initialize the tile is only listed, for initialize to place; unlike insertItem,
    // nothing already placed is shifted.
    if (!isInitialized())
        return;
    // The block enters the group tables first, so its own header position counts its extent.
    if (item->get_IsGroupBlock())
        registerGroupBlock(item);
    placeTile(item);
    computeMaxScroll();
}

QScriptValue MetroPanel::getItem(const QString &name)
{
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        if (tile->get_Name() == name)
            return tile->scriptValue();
    }
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue MetroPanel::getItem(int rowIndex, int colIndex)
{
    if (MetroPanelItem *tile = tileAt(rowIndex, colIndex))
        return tile->scriptValue();
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue MetroPanel::removeItem(MetroPanelItem *item, bool isAnimation)
{
    if (!item)
        return QScriptValue(QScriptValue::NullValue);
    // The script value is taken before removal, which may schedule the tile's deletion.
    const QScriptValue value = item->scriptValue();
    if (isInitialized()) {
        if (m_tiles.contains(item))
            removeTile(item, isAnimation);
    } else {
        // Before initialize the tile only leaves the list; its widget is not discarded and it
        // stays tracked.
        m_tiles.removeOne(item);
    }
    return value;
}

QScriptValue MetroPanel::removeItem(MetroPanelItem *item)
{
    return removeItem(item, true);
}

QScriptValue MetroPanel::removeItem(int rowIndex, int colIndex, bool isAnimation)
{
    MetroPanelItem *tile = tileAt(rowIndex, colIndex);
    return tile ? removeItem(tile, isAnimation) : QScriptValue(QScriptValue::NullValue);
}

QScriptValue MetroPanel::removeItem(int rowIndex, int colIndex)
{
    return removeItem(rowIndex, colIndex, true);
}

QScriptValue MetroPanel::removeItemByName(const QString &name, bool isAnimation)
{
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        if (tile->get_Name() == name)
            return removeItem(tile, isAnimation);
    }
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue MetroPanel::removeItemByName(const QString &name)
{
    return removeItemByName(name, true);
}

QScriptValue MetroPanel::getZeroPointItem()
{
    if (MetroPanelItem *tile = firstVisibleTile())
        return tile->scriptValue();
    return QScriptValue(QScriptValue::NullValue);
}

// The widget's current, already scrolled axis coordinate; during an animation this is its interim
// place.
int MetroPanel::getItemScrollValue(MetroPanelItem *item)
{
    if (!item || !item->widget())
        return 0;
    return axisCoord(item->widget()->pos());
}

VESK_SCRIPT_EVENT(MetroPanel, ScrollValueChanged, OnScrollValueChanged(QScriptValue, int))

void MetroPanel::raiseScrollValueChanged(int scrollValue)
{
    emit OnScrollValueChanged(scriptValue(), scrollValue);
}

// ---- mouse ------------------------------------------------------------------

bool MetroPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps m_area from handling the event itself.
    if (watched != m_area)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (!m_isDragable)
            return true;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press point is recorded only for the left button, yet any button arms a drag;
        // MouseMove requires the left button held.
        if (mouse->button() == Qt::LeftButton)
            m_pressPoint = mouse->pos();
        QWidget *child = m_area->childAt(mouse->pos());
        // childAt may return a widget nested inside a tile, so the search climbs to the direct
        // child of m_area, where tile widgets sit.
        while (child && child->parentWidget() != m_area)
            child = child->parentWidget();
        MetroPanelItem *tile = tileOfWidget(child);
        // Group blocks stay where their group begins: they are not draggable.
        if (!child || (tile && tile->get_IsGroupBlock())) {
            m_pressed = false;
            return true;
        }
        child->raise();
        m_draggedWidget = child;
        m_pressed = true;
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Nothing is dragged while an animation runs, so a widget in flight is never grabbed.
        if (m_animating || !(mouse->buttons() & Qt::LeftButton) || !m_pressed || !m_draggedWidget)
            return false;
        if (m_dragging) {
            m_draggedWidget->move(mouse->pos() - m_grabOffset);
        } else if ((mouse->pos() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            m_grabOffset = m_pressPoint - m_draggedWidget->pos();
        }
        return false;
    }
    case QEvent::Wheel: {
        if (m_animating)
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The vertical delta is used unless zero, then the horizontal one. A positive delta lowers
        // the value, clamped to the limit first and to 0 last: scroll 50 with delta 120 gives -70,
        // then 0.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        int value = m_scrollValue - delta;
        if (value > m_maxScrollValue)
            value = m_maxScrollValue;
        if (value < 0)
            value = 0;
        if (value != m_scrollValue) {
            m_scrollValue = value;
            layoutTiles(m_tiles);
            raiseScrollValueChanged(value);
        }
        return false;
    }
    case QEvent::Resize:
        // The wheel's limit depends on the visible extent, which the form's
        // layout gives the panel only after it was built.
        if (isInitialized())
            computeMaxScroll();
        return false;
    default:
        return false;
    }
}

// Reached through the tile's mouseButtonRelease signal. Flags clear even without a drag;
// m_draggedWidget keeps its value until the next press or reset.
void MetroPanel::onMouseReleaseEvent()
{
    if (m_dragging) {
        if (MetroPanelItem *tile = tileOfWidget(m_draggedWidget))
            tile->markDragEnded();
        finishDrag();
    }
    m_dragging = false;
    m_pressed = false;
}

void MetroPanel::finishDrag()
{
    if (!m_draggedWidget)
        return;
    // A widget dropped wholly outside the visible area goes back to its cell; otherwise it swaps
    // with a plain tile under the pointer or, failing that, may join another group.
    if (!m_draggedWidget->geometry().intersects(QRect(QPoint(0, 0), m_area->size()))) {
        snapBack();
        return;
    }
    MetroPanelItem *dragged = tileOfWidget(m_draggedWidget);
    if (!dragged)
        return;
    if (MetroPanelItem *target = dropTarget())
        swapTiles(dragged, target);
    else
        dropIntoOtherGroup();
}

MetroPanelItem *MetroPanel::dropTarget() const
{
    // The target comes from the pointer's position, not the dragged widget's geometry.
    const QPoint point = m_area->mapFromGlobal(QCursor::pos());
    for (MetroPanelItem *tile : m_tiles) {
        QWidget *widget = tile->widget();
        if (tile->get_IsGroupBlock() || !widget || widget == m_draggedWidget)
            continue;
        if (widget->geometry().contains(point))
            return tile;
    }
    return nullptr;
}

void MetroPanel::snapBack()
{
    MetroPanelItem *tile = tileOfWidget(m_draggedWidget);
    if (!tile)
        return;
    // A previous snap is stopped before retargeting. OutBack overshoots before settling, and
    // m_animating stays set until the queued finished signal reaches moveFinished.
    m_snapAnimation->stop();
    m_snapAnimation->setTargetObject(m_draggedWidget);
    m_snapAnimation->setPropertyName("pos");
    m_snapAnimation->setDuration(m_moveDuration);
    m_snapAnimation->setEasingCurve(QEasingCurve::OutBack);
    m_snapAnimation->setEndValue(cellPosition(tile->get_RowIndex(), tile->get_ColumnIndex()));
    m_animating = true;
    m_snapAnimation->start();
}

// ---- animations -------------------------------------------------------------

void MetroPanel::clearMoveGroup()
{
    // QAnimationGroup::clear deletes the animations added by addMove and addResize, so each
    // re-arrangement starts with an empty group.
    m_moveGroup->stop();
    m_moveGroup->clear();
}

void MetroPanel::addMove(MetroPanelItem *tile, const QPoint &to, int duration, QEasingCurve::Type easing)
{
    auto *animation = new QPropertyAnimation(tile->widget(), "pos");
    animation->setDuration(duration);
    animation->setEasingCurve(easing);
    animation->setEndValue(to);
    m_moveGroup->addAnimation(animation);
}

void MetroPanel::addResize(MetroPanelItem *tile, const QSize &to, int duration)
{
    // setFixedSize pinned minimum and maximum together, so both animate to the same end for the
    // widget to grow or shrink.
    for (const char *property : { "maximumSize", "minimumSize" }) {
        auto *animation = new QPropertyAnimation(tile->widget(), property);
        animation->setDuration(duration);
        animation->setEasingCurve(QEasingCurve::Linear);
        animation->setEndValue(to);
        m_moveGroup->addAnimation(animation);
    }
}

void MetroPanel::animateTiles(const Tiles &moved, const Tiles &resized)
{
    // A call during a running animation moves nothing.
    if (m_animating)
        return;
    clearMoveGroup();
    keepFirstVisibleInPlace();
    const int view = viewExtent();
    // Tiles more than two view extents ahead, or whose far edge is over one view behind, jump home
    // instead of sliding: with a view of 500, a tile at 1200 jumps, one at 900 slides.
    Tiles farOut;
    for (MetroPanelItem *tile : moved) {
        if (!tile->widget())
            continue;
        const int p = axisCoord(tile->widget()->pos());
        const int e = axisExtent(tile);
        if (p > 2 * view || p + e < -view) {
            farOut.append(tile);
            continue;
        }
        addMove(tile, homePosition(tile), m_moveDuration, QEasingCurve::Linear);
    }
    for (MetroPanelItem *tile : resized) {
        if (tile->widget())
            addResize(tile, spanSize(tile), m_resizeDuration);
    }
    m_animating = true;
    m_moveGroup->start();
    layoutTiles(farOut);
}

void MetroPanel::swapTiles(MetroPanelItem *a, MetroPanelItem *b)
{
    if (m_animating || !a || !b || a == b)
        return;
    clearMoveGroup();
    const int aRow = a->get_RowIndex();
    const int aColumn = a->get_ColumnIndex();
    const int aRowSpan = a->get_RowSpan();
    const int aColumnSpan = a->get_ColumnSpan();
    // The old cell is computed before a's indices change, since cellPosition works from indices.
    const QPoint aCell = cellPosition(aRow, aColumn);
    a->set_RowIndex(b->get_RowIndex());
    a->set_ColumnIndex(b->get_ColumnIndex());
    b->set_RowIndex(aRow);
    b->set_ColumnIndex(aColumn);
    // Equal spans: the tiles just trade places, a going to b's current widget position.
    if (aRowSpan == b->get_RowSpan() && aColumnSpan == b->get_ColumnSpan()) {
        addMove(a, b->widget()->pos(), m_moveDuration, QEasingCurve::OutBack);
        addMove(b, aCell, m_moveDuration, QEasingCurve::OutBack);
        m_animating = true;
        m_moveGroup->start();
        return;
    }
    // Exchanged spans leave one tile larger than the cell it came from: the
    // groups of both are packed again so that no tiles overlap.
    a->set_RowSpan(b->get_RowSpan());
    a->set_ColumnSpan(b->get_ColumnSpan());
    b->set_RowSpan(aRowSpan);
    b->set_ColumnSpan(aColumnSpan);
    sortTiles();
    // Both groups are repacked, the last included, and their moved lists merged without
    // duplicates; when a and b share a group it is packed twice.
    Tiles moved = repackGroup(groupOf(a), true);
    const Tiles other = repackGroup(groupOf(b), true);
    for (MetroPanelItem *tile : other) {
        if (!moved.contains(tile))
            moved.append(tile);
    }
    trimTrailingGroup();
    computeMaxScroll();
    for (MetroPanelItem *tile : moved) {
        if (tile == a || tile == b || !tile->widget())
            continue;
        addMove(tile, homePosition(tile), m_moveDuration, QEasingCurve::Linear);
    }
    addMove(a, homePosition(a), m_moveDuration, QEasingCurve::OutBack);
    addMove(b, homePosition(b), m_moveDuration, QEasingCurve::OutBack);
    addResize(a, spanSize(a), m_resizeDuration);
    addResize(b, spanSize(b), m_resizeDuration);
    m_animating = true;
    m_moveGroup->start();
}

void MetroPanel::dropIntoOtherGroup()
{
    MetroPanelItem *tile = tileOfWidget(m_draggedWidget);
    if (!tile)
        return;
    // The tile snaps back when the rectangle lies in no group or its own, when no groups exist, or
    // when the target is the last group.
    const int source = groupOf(tile);
    int target = 0;
    if (!groupAtRect(m_draggedWidget->geometry(), &target) || target == source || m_groupStarts.isEmpty()
        || target == m_groupStarts.last()) {
        snapBack();
        return;
    }
    const int end = nextGroupStart(target);
    const QRect dropped = m_draggedWidget->geometry();
    // The target group's lines, then cells across, are scanned for the first free cell the dropped
    // rectangle overlaps. The tile takes it at 1×1 so it fits one free cell, and the source group
    // is repacked to close its hole.
    for (int line = target; line < end; ++line) {
        for (int cell = 0; cell < m_crossCount; ++cell) {
            const int row = m_isVScroll ? line : cell;
            const int column = m_isVScroll ? cell : line;
            if (tileAt(row, column))
                continue;
            if (!QRect(cellPosition(row, column), QSize(m_blockWidth, m_blockHeight)).intersects(dropped))
                continue;
            tile->set_RowIndex(row);
            tile->set_ColumnIndex(column);
            Tiles resized;
            if (tile->get_RowSpan() != 1 || tile->get_ColumnSpan() != 1) {
                tile->set_RowSpan(1);
                tile->set_ColumnSpan(1);
                resized.append(tile);
            }
            Tiles moved = repackGroup(source);
            if (!moved.contains(tile))
                moved.append(tile);
            trimTrailingGroup();
            computeMaxScroll();
            animateTiles(moved, resized);
            return;
        }
    }
    snapBack();
}

// ---- groups and packing -----------------------------------------------------

int MetroPanel::groupOf(const MetroPanelItem *tile) const
{
    if (m_groupStarts.isEmpty())
        return 0;
    const int k = axisIndex(tile);
    for (int i = 0; i < m_groupStarts.size(); ++i) {
        if (m_groupStarts.at(i) > k)
            return i == 0 ? 0 : m_groupStarts.at(i - 1);
    }
    return m_groupStarts.last();
}

bool MetroPanel::groupAtRect(const QRect &rect, int *group) const
{
    // Headers are measured at their far edge (extent 0). The rectangle belongs to the group after
    // a header when the next header begins at or beyond its far edge; before the first header it
    // is group 0. Reaching past the last header, or overlapping the previous one, yields false.
    const int nearEdge = axisCoord(rect.topLeft());
    const int farEdge = axisCoord(rect.bottomRight());
    for (int i = 0; i < m_groupStarts.size(); ++i) {
        const int h = axisCoord(headerPosition(m_groupStarts.at(i), 0));
        if (farEdge > h)
            continue;
        if (i == 0) {
            *group = 0;
            return true;
        }
        if (nearEdge <= axisCoord(headerPosition(m_groupStarts.at(i - 1), 0)))
            return false;
        *group = m_groupStarts.at(i - 1);
        return true;
    }
    return false;
}

int MetroPanel::nextGroupStart(int start) const
{
    // Returns start itself when no later group exists.
    for (int s : m_groupStarts) {
        if (s > start)
            return s;
    }
    return start;
}

int MetroPanel::lastLineIndex() const
{
    if (m_tiles.isEmpty())
        return 0;
    if (m_tiles.last()->get_IsGroupBlock())
        return axisIndex(m_tiles.last()) - 1;
    int last = 0;
    for (int i = m_tiles.size() - 1; i >= 0; --i) {
        const MetroPanelItem *tile = m_tiles.at(i);
        if (tile->get_IsGroupBlock())
            break;
        last = qMax(last, axisIndex(tile) + axisSpan(tile) - 1);
    }
    return last;
}

int MetroPanel::packTiles(const Tiles &list, int base)
{
    const int lines = qMax(0, lastLineIndex() + 4);
    PackingGrid grid(lines, QVector<bool>(m_crossCount, false));
    for (MetroPanelItem *tile : list)
        findPlace(grid, tile, base);
    for (int line = 0; line < lines; ++line) {
        if (!grid.at(line).contains(true))
            return line;
    }
    return lines;
}

void MetroPanel::findPlace(PackingGrid &grid, MetroPanelItem *tile, int base)
{
    for (int line = 0; line < grid.size(); ++line) {
        for (int cell = 0; cell < m_crossCount; ++cell) {
            if (grid.at(line).at(cell) || !canPlace(grid, tile, line, cell))
                continue;
            if (m_isVScroll) {
                tile->set_RowIndex(base + line);
                tile->set_ColumnIndex(cell);
            } else {
                tile->set_RowIndex(cell);
                tile->set_ColumnIndex(base + line);
            }
            return;
        }
    }
}

bool MetroPanel::canPlace(PackingGrid &grid, const MetroPanelItem *tile, int line, int cell) const
{
    // Tests and claims at once: only when the span lies inside the grid and every cell is free are
    // those cells marked.
    const int along = axisSpan(tile);
    const int across = crossSpan(tile);
    if (cell + across > m_crossCount || line + along > grid.size())
        return false;
    for (int i = 0; i < along; ++i) {
        for (int j = 0; j < across; ++j) {
            if (grid.at(line + i).at(cell + j))
                return false;
        }
    }
    for (int i = 0; i < along; ++i) {
        for (int j = 0; j < across; ++j)
            grid[line + i][cell + j] = true;
    }
    return true;
}

MetroPanel::Tiles MetroPanel::shiftFrom(int start, int delta)
{
    // Starts move from the last down, so with a positive delta each new key is free when written:
    // shifting [3, 5] by 2 moves 5 to 7 before 3 takes 5. Running offsets stay, since they depend
    // on order, not position.
    for (int i = m_groupStarts.size() - 1; i >= 0; --i) {
        const int s = m_groupStarts.at(i);
        if (s < start)
            continue;
        m_groupStarts[i] = s + delta;
        const int offset = m_groupOffsets.take(s);
        m_groupOffsets.insert(s + delta, offset);
    }
    Tiles moved;
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        // Every tile at or past the start moves, group blocks included, and all are returned for
        // animation.
        if (axisIndex(tile) >= start) {
            setAxisIndex(tile, axisIndex(tile) + delta);
            moved.append(tile);
        }
    }
    return moved;
}

MetroPanel::Tiles MetroPanel::collapseFrom(int start, int delta)
{
    Tiles moved;
    Tiles doomed;
    int removedExtent = 0;
    // Sorted order meets blocks by line, so each surviving block's offset loses the extents of
    // blocks dropped before it. A block landing where a group already begins is dropped.
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        const int i = axisIndex(tile);
        if (i < start)
            continue;
        setAxisIndex(tile, i - delta);
        if (!tile->get_IsGroupBlock()) {
            moved.append(tile);
            continue;
        }
        if (m_groupStarts.contains(i - delta)) {
            // Another block already opens the group there: this one goes.
            removedExtent += axisExtent(tile);
            doomed.append(tile);
            m_groupStarts.removeOne(i);
            m_groupOffsets.remove(i);
            continue;
        }
        moved.append(tile);
        const int place = m_groupStarts.indexOf(i);
        if (place >= 0)
            m_groupStarts[place] = i - delta;
        m_groupOffsets.insert(i - delta, m_groupOffsets.value(i) - removedExtent);
        m_groupOffsets.remove(i);
    }
    // Dropped blocks leave the list only after the loop over m_tiles.
    for (MetroPanelItem *tile : qAsConst(doomed)) {
        m_tiles.removeOne(tile);
        discardTile(tile);
    }
    return moved;
}

MetroPanel::Tiles MetroPanel::repackGroup(int start, bool lastGroupToo)
{
    // The end line: the whole panel without groups; for the last group nothing unless
    // lastGroupToo, then up to the last used line; otherwise the next start. A start missing from
    // the table, such as groupOf's 0 before the first group, ends at the first start.
    int end = 0;
    bool lastGroup = false;
    if (m_groupStarts.isEmpty()) {
        end = lastLineIndex() + 1;
        lastGroup = true;
    } else if (start == m_groupStarts.last()) {
        if (!lastGroupToo)
            return Tiles();
        end = qMax(start, lastLineIndex() + 1);
        lastGroup = true;
    } else {
        const int place = m_groupStarts.indexOf(start);
        end = place < 0 ? m_groupStarts.first() : m_groupStarts.at(place + 1);
    }
    Tiles group;
    for (MetroPanelItem *tile : qAsConst(m_tiles)) {
        if (!tile->get_IsGroupBlock() && axisIndex(tile) >= start && axisIndex(tile) < end)
            group.append(tile);
    }
    // The change in used lines moves what follows: a group of 4 lines packed into 3 collapses
    // later lines by 1.
    const int length = end - start;
    const int used = packTiles(group, start);
    // The group's tiles stay out of m_tiles during the shift, so they are not moved twice, and
    // return afterwards.
    for (MetroPanelItem *tile : qAsConst(group))
        m_tiles.removeOne(tile);
    Tiles shifted;
    // Nothing follows the last group, so nothing beyond it needs to move.
    if (!lastGroup || m_groupStarts.isEmpty()) {
        if (used < length)
            shifted = collapseFrom(end, length - used);
        else if (used > length)
            shifted = shiftFrom(end, used - length);
    }
    m_tiles.append(group);
    group.append(shifted);
    sortTiles();
    return group;
}

void MetroPanel::trimTrailingGroup()
{
    // A group block at the end of the sorted list heads an empty last group.
    if (m_groupStarts.isEmpty())
        return;
    sortTiles();
    if (m_tiles.isEmpty() || !m_tiles.last()->get_IsGroupBlock())
        return;
    MetroPanelItem *block = m_tiles.last();
    if (m_tiles.size() == 1) {
        clear();
        return;
    }
    MetroPanelItem *previous = m_tiles.at(m_tiles.size() - 2);
    if (!previous->get_IsGroupBlock()) {
        const int e = axisIndex(previous) + axisSpan(previous);
        const int s = axisIndex(block);
        if (e >= s)
            return;
        m_groupOffsets.insert(e, m_groupOffsets.value(s));
        m_groupOffsets.remove(s);
        m_groupStarts.last() = e;
        if (QWidget *widget = block->widget())
            widget->move(headerPosition(e, m_isVScroll ? widget->height() : widget->width()));
        setAxisIndex(block, e);
        return;
    }
    // Two blocks end the list: the last is dropped, or everything cleared when they are the only
    // tiles.
    if (m_tiles.size() == 2) {
        clear();
        return;
    }
    m_groupOffsets.remove(m_groupStarts.takeLast());
    m_tiles.removeLast();
    discardTile(block);
}

// ---- re-arrangements --------------------------------------------------------

void MetroPanel::insertItem(MetroPanelItem *item)
{
    if (!item || m_tiles.contains(item))
        return;
    // While animating, the tile is queued and tracked; prepend here and takeLast in
    // serveOnePending serve insertions in arrival order.
    if (m_animating) {
        if (!m_pendingInserts.contains(item))
            m_pendingInserts.prepend(item);
        trackTile(item);
        return;
    }
    item->ensureInitialized();
    trackTile(item);
    if (item->get_IsGroupBlock()) {
        insertGroupBlock(item);
        return;
    }
    QWidget *widget = item->widget();
    widget->setParent(m_area);
    widget->show();
    widget->setFixedSize(spanSize(item));
    m_crossCount = qMax(m_crossCount, crossIndex(item) + crossSpan(item));
    connectTile(item);
    // Tiles at and past the item's line move on by its span; the item is listed only afterwards,
    // so it is not shifted itself.
    Tiles shifted = shiftFrom(axisIndex(item), axisSpan(item));
    computeMaxScroll();
    m_tiles.append(item);
    shifted.append(item);
    animateTiles(shifted, Tiles());
}

void MetroPanel::insertGroupBlock(MetroPanelItem *tile)
{
    const int s = axisIndex(tile);
    // A line that already opens a group keeps its block; the new one is discarded unlisted.
    if (m_groupOffsets.contains(s)) {
        discardTile(tile);
        return;
    }
    m_tiles.append(tile);
    sortTiles();
    registerGroupBlock(tile);
    tile->widget()->setParent(m_area);
    tile->widget()->setVisible(m_isShowGroup);
    computeMaxScroll();
    // Only the block and the tiles after it in sorted order change place.
    animateTiles(m_tiles.mid(m_tiles.indexOf(tile)), Tiles());
}

void MetroPanel::removeTile(MetroPanelItem *tile, bool isAnimation)
{
    if (m_animating) {
        // The flag is stored on the tile and read back when serveOnePending serves the removal.
        tile->setProperty(QStringLiteral("isAnimation"), isAnimation);
        if (!m_pendingRemovals.contains(tile))
            m_pendingRemovals.prepend(tile);
        return;
    }
    // Sorted first, as groupOf, repacking and trimming depend on line order.
    sortTiles();
    if (tile->get_IsGroupBlock()) {
        removeGroupBlock(tile, isAnimation);
        return;
    }
    m_tiles.removeOne(tile);
    discardTile(tile);
    // A tile spanning the whole cross width had its lines alone, so those lines collapse directly;
    // otherwise its group is repacked. The tile is still readable because deletion is deferred.
    if (crossSpan(tile) == m_crossCount)
        collapseFrom(axisIndex(tile) + axisSpan(tile), axisSpan(tile));
    else
        repackGroup(groupOf(tile));
    trimTrailingGroup();
    computeMaxScroll();
    if (isAnimation)
        animateTiles(m_tiles, Tiles());
    else
        layoutTiles(m_tiles);
}

void MetroPanel::removeGroupBlock(MetroPanelItem *tile, bool isAnimation)
{
    const int s = axisIndex(tile);
    if (!m_groupOffsets.contains(s))
        return;
    const int e = axisExtent(tile);
    const int place = m_tiles.indexOf(tile);
    if (place >= 0)
        m_tiles.removeAt(place);
    m_groupStarts.removeOne(s);
    m_groupOffsets.remove(s);
    discardTile(tile);
    // Only later tiles move: the block's group merges into the previous one without index changes,
    // and each later block's running offset drops by the removed extent.
    const Tiles following = place >= 0 ? m_tiles.mid(place) : Tiles();
    for (MetroPanelItem *other : following) {
        if (other->get_IsGroupBlock() && m_groupOffsets.contains(axisIndex(other)))
            m_groupOffsets[axisIndex(other)] -= e;
    }
    if (isAnimation)
        animateTiles(following, Tiles());
    else
        layoutTiles(following);
}

void MetroPanel::onSizeChange(int rowChangeSpan, int colChangeSpan)
{
    // Reached through the tile's sizeChange signal; the values become the tile's new spans. While
    // animating, one request per tile waits and a second for the same tile is dropped.
    auto *tile = qobject_cast<MetroPanelItem *>(sender());
    if (!tile || !m_tiles.contains(tile))
        return;
    if (m_animating) {
        if (m_pendingResizes.contains(tile))
            return;
        m_pendingResizes.prepend(tile);
        m_pendingRowSpans.insert(tile, rowChangeSpan);
        m_pendingColumnSpans.insert(tile, colChangeSpan);
        return;
    }
    resizeTile(tile, rowChangeSpan, colChangeSpan);
}

void MetroPanel::resizeTile(MetroPanelItem *tile, int rowSpan, int columnSpan)
{
    tile->set_RowSpan(rowSpan);
    tile->set_ColumnSpan(columnSpan);
    m_crossCount = qMax(m_crossCount, crossIndex(tile) + crossSpan(tile));
    // The last group is packed too: a tile grown in place there would cover
    // its neighbours.
    sortTiles();
    const Tiles moved = repackGroup(groupOf(tile), true);
    trimTrailingGroup();
    computeMaxScroll();
    animateTiles(moved, Tiles { tile });
}

void MetroPanel::moveFinished()
{
    m_animating = false;
    // A request served without an animation would leave the rest waiting for
    // an end that never comes: serve on until one animates.
    while (!m_animating && serveOnePending()) { }
}

bool MetroPanel::serveOnePending()
{
    // Insertions first, then removals, then resizes, each in arrival order. True means a request
    // was taken, even one that did nothing, so moveFinished keeps serving.
    if (!m_pendingInserts.isEmpty()) {
        insertItem(m_pendingInserts.takeLast());
        return true;
    }
    if (!m_pendingRemovals.isEmpty()) {
        MetroPanelItem *tile = m_pendingRemovals.takeLast();
        // removeItem skips a tile that is no longer listed.
        removeItem(tile, tile->getProperty(QStringLiteral("isAnimation")).toBool());
        return true;
    }
    if (!m_pendingResizes.isEmpty()) {
        MetroPanelItem *tile = m_pendingResizes.takeLast();
        const int rowSpan = m_pendingRowSpans.take(tile);
        const int columnSpan = m_pendingColumnSpans.take(tile);
        if (m_tiles.contains(tile))
            resizeTile(tile, rowSpan, columnSpan);
        return true;
    }
    return false;
}
