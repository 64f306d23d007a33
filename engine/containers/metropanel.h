/*
 * Declares the tile panel that scripts drive through its properties and public slots: tiles are
 * added, looked up by name or by grid cell, and removed with or without animation. Private helpers
 * work in axis terms so one set of code serves both scroll directions, pack tiles into a grid of
 * booleans, and run moves and resizes through one parallel animation group plus a separate snap
 * animation. Shared state is the tile list, the group starts and offsets, the press and drag
 * flags, and pending lists for inserts, removals and resizes, with per-tile row and column span
 * tables beside the resize list.
 */
#pragma once

#include "ui/widget.h"

#include <QEasingCurve>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>

class MetroPanelItem;
class QParallelAnimationGroup;
class QPropertyAnimation;

// A panel of tiles on a grid of equal blocks that scrolls along one axis,
// places its tiles itself and lets the user drag them into new places.
class MetroPanel : public Widget
{
    Q_OBJECT
    Q_PROPERTY(int BlockWidth READ get_BlockWidth WRITE set_BlockWidth)
    Q_PROPERTY(int BlockHeight READ get_BlockHeight WRITE set_BlockHeight)
    Q_PROPERTY(int TopMargin READ get_TopMargin WRITE set_TopMargin)
    Q_PROPERTY(int LeftMargin READ get_LeftMargin WRITE set_LeftMargin)
    Q_PROPERTY(int SpacingWidth READ get_SpacingWidth WRITE set_SpacingWidth)
    Q_PROPERTY(int SpacingHeight READ get_SpacingHeight WRITE set_SpacingHeight)
    Q_PROPERTY(int ScrollValue READ get_ScrollValue WRITE set_ScrollValue)
    Q_PROPERTY(int MaxScrollValue READ get_MaxScrollValue)
    Q_PROPERTY(bool IsVScroll READ get_IsVScroll WRITE set_IsVScroll)
    Q_PROPERTY(bool IsDragable READ get_IsDragable WRITE set_IsDragable)
    Q_PROPERTY(bool IsShowGroup READ get_IsShowGroup WRITE set_IsShowGroup)
    Q_PROPERTY(QScriptValue Items READ get_Items)
public:
    MetroPanel();
    ~MetroPanel() override;

    void initialize() override;

    // The layout setters only store the value: changing the block size, a margin or a spacing
    // moves no tile and starts no relayout on its own.
    int get_BlockWidth() const { return m_blockWidth; }
    void set_BlockWidth(int value) { m_blockWidth = value; }
    int get_BlockHeight() const { return m_blockHeight; }
    void set_BlockHeight(int value) { m_blockHeight = value; }
    int get_TopMargin() const { return m_topMargin; }
    void set_TopMargin(int value) { m_topMargin = value; }
    int get_LeftMargin() const { return m_leftMargin; }
    void set_LeftMargin(int value) { m_leftMargin = value; }
    int get_SpacingWidth() const { return m_spacingWidth; }
    void set_SpacingWidth(int value) { m_spacingWidth = value; }
    int get_SpacingHeight() const { return m_spacingHeight; }
    void set_SpacingHeight(int value) { m_spacingHeight = value; }
    int get_ScrollValue() const { return m_scrollValue; }
    void set_ScrollValue(int value);
    // Read-only to scripts: the property has no WRITE and the class declares no setter for it.
    int get_MaxScrollValue() const { return m_maxScrollValue; }
    bool get_IsVScroll() const { return m_isVScroll; }
    // Only stores the flag, so tiles already placed keep their positions until they are laid out
    // again.
    void set_IsVScroll(bool value) { m_isVScroll = value; }
    bool get_IsDragable() const { return m_isDragable; }
    void set_IsDragable(bool value) { m_isDragable = value; }
    bool get_IsShowGroup() const { return m_isShowGroup; }
    void set_IsShowGroup(bool value);
    QScriptValue get_Items();

    // Both report flags that have no public setter, so callers can check for a running animation
    // or drag but cannot change either state.
    bool isAnimating() const { return m_animating; }
    bool isDragging() const { return m_dragging; }

signals:
    // Scripts receive the sender as a script value along with the new scroll value.
    void OnScrollValueChanged(QScriptValue sender, int scrollValue);

public slots:
    void clear();
    void addItem(MetroPanelItem *item);
    void insertItem(MetroPanelItem *item);
    QScriptValue getItem(const QString &name);
    QScriptValue getItem(int rowIndex, int colIndex);
    // A tile can be chosen by object, by grid cell or by name, and each choice has a form with the
    // isAnimation flag and a form without it.
    QScriptValue removeItem(MetroPanelItem *item, bool isAnimation);
    QScriptValue removeItem(MetroPanelItem *item);
    QScriptValue removeItem(int rowIndex, int colIndex, bool isAnimation);
    QScriptValue removeItem(int rowIndex, int colIndex);
    QScriptValue removeItemByName(const QString &name, bool isAnimation);
    QScriptValue removeItemByName(const QString &name);
    QScriptValue getZeroPointItem();
    int getItemScrollValue(MetroPanelItem *item);
    void add_ScrollValueChanged(const QScriptValue &receiver, const QScriptValue &function);
    void remove_ScrollValueChanged(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void moveFinished();
    void onMouseReleaseEvent();
    // The signature matches MetroPanelItem::sizeChange, which carries the requested row and column
    // spans themselves, not a difference from the old spans.
    void onSizeChange(int rowChangeSpan, int colChangeSpan);
    void raiseScrollValueChanged(int scrollValue);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Tiles = QList<MetroPanelItem *>;
    using PackingGrid = QVector<QVector<bool>>;

    // Axis terms: the axis is vertical when IsVScroll is set, else horizontal.
    int axisIndex(const MetroPanelItem *tile) const;
    // The method is const because it writes to the tile, not to the panel.
    void setAxisIndex(MetroPanelItem *tile, int index) const;
    int axisSpan(const MetroPanelItem *tile) const;
    int crossIndex(const MetroPanelItem *tile) const;
    int crossSpan(const MetroPanelItem *tile) const;
    int axisExtent(const MetroPanelItem *tile) const;
    // For example, the point (40, 300) gives 300 when IsVScroll is set and 40 otherwise.
    int axisCoord(const QPoint &point) const { return m_isVScroll ? point.y() : point.x(); }
    int viewExtent() const;

    // These geometry helpers are const, so they turn cells and tiles into points and sizes without
    // changing any panel state.
    QPoint cellPosition(int row, int column) const;
    QPoint headerPosition(int index, int extent) const;
    QPoint homePosition(const MetroPanelItem *tile) const;
    QSize spanSize(const MetroPanelItem *tile) const;

    void prepareGroupBlock(MetroPanelItem *tile) const;
    void rebuildGroups();
    void registerGroupBlock(MetroPanelItem *tile);
    void connectTile(MetroPanelItem *tile);
    void placeTile(MetroPanelItem *tile);
    void computeMaxScroll();
    void layoutTiles(const Tiles &list);
    MetroPanelItem *firstVisibleTile() const;
    void keepFirstVisibleInPlace();
    MetroPanelItem *tileOfWidget(const QWidget *widget) const;
    MetroPanelItem *tileAt(int row, int column) const;
    void sortTiles();
    void discardTile(MetroPanelItem *tile);
    void trackTile(MetroPanelItem *tile);
    void forgetTile(QObject *object);
    void resetDrag();

    void clearMoveGroup();
    void addMove(MetroPanelItem *tile, const QPoint &to, int duration, QEasingCurve::Type easing);
    void addResize(MetroPanelItem *tile, const QSize &to, int duration);
    void animateTiles(const Tiles &moved, const Tiles &resized);
    void swapTiles(MetroPanelItem *a, MetroPanelItem *b);
    void snapBack();
    MetroPanelItem *dropTarget() const;
    void finishDrag();
    void dropIntoOtherGroup();
    int groupOf(const MetroPanelItem *tile) const;
    bool groupAtRect(const QRect &rect, int *group) const;
    int nextGroupStart(int start) const;
    int lastLineIndex() const;
    int packTiles(const Tiles &list, int base);
    void findPlace(PackingGrid &grid, MetroPanelItem *tile, int base);
    bool canPlace(PackingGrid &grid, const MetroPanelItem *tile, int line, int cell) const;
    Tiles shiftFrom(int start, int delta);
    Tiles collapseFrom(int start, int delta);
    Tiles repackGroup(int start, bool lastGroupToo = false);
    void trimTrailingGroup();
    void insertGroupBlock(MetroPanelItem *tile);
    void removeTile(MetroPanelItem *tile, bool isAnimation);
    void removeGroupBlock(MetroPanelItem *tile, bool isAnimation);
    void resizeTile(MetroPanelItem *tile, int rowSpan, int columnSpan);
    bool serveOnePending();

    bool m_isVScroll = false;
    bool m_isDragable = true;
    bool m_isShowGroup = true;
    int m_blockWidth = 100;
    int m_blockHeight = 80;
    // A QMap keeps its keys sorted, so walking the offsets visits them in ascending key order.
    QMap<int, int> m_groupOffsets;
    QList<int> m_groupStarts;
    Tiles m_tiles;
    // The set holds plain QObject pointers, the type forgetTile receives, so a lookup needs no
    // cast to MetroPanelItem.
    QSet<const QObject *> m_tracked;
    Tiles m_pendingInserts;
    Tiles m_pendingRemovals;
    Tiles m_pendingResizes;
    // Both tables are keyed by tile, one row span and one column span per entry, and sit beside
    // m_pendingResizes.
    QHash<MetroPanelItem *, int> m_pendingRowSpans;
    QHash<MetroPanelItem *, int> m_pendingColumnSpans;
    QWidget *m_area;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_animating = false;
    QPoint m_pressPoint;
    // The QPointer reads null if the dragged widget is deleted during a drag, so it can be tested
    // before use.
    QPointer<QWidget> m_draggedWidget;
    QPoint m_grabOffset;
    // By default the gaps between blocks are 10 across and 6 down, and the left and top margins
    // are both 25.
    int m_spacingWidth = 10;
    int m_spacingHeight = 6;
    int m_leftMargin = 25;
    int m_topMargin = 25;
    // No property or setter reaches these durations, so they keep these defaults unless the class
    // itself changes them.
    int m_resizeDuration = 100;
    int m_moveDuration = 300;
    int m_scrollValue = 0;
    int m_maxScrollValue = 0;
    int m_crossCount = 0;
    QParallelAnimationGroup *m_moveGroup;
    QPropertyAnimation *m_snapAnimation;
};
