#pragma once

#include "ui/widget.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QVariantList>
#include <QVector>

#include <set>

class QTable;
class TableItem;

// A table whose cells hold TableItem containers. The script builds the
// items itself, usually only for the rows that the table announces as they
// come into view.
class Table : public Widget
{
    Q_OBJECT
    Q_PROPERTY(int ColumnCount READ get_ColumnCount WRITE set_ColumnCount)
    Q_PROPERTY(int RowCount READ get_RowCount WRITE set_RowCount)
    Q_PROPERTY(int RowHeight READ get_RowHeight WRITE set_RowHeight)
    Q_PROPERTY(int VSrollPosition READ get_VSrollPosition WRITE set_VSrollPosition)
    Q_PROPERTY(bool ShowHeader READ get_ShowHeader WRITE set_ShowHeader)
    Q_PROPERTY(bool ShowVerticalHeader READ get_ShowVerticalHeader WRITE set_ShowVerticalHeader)
    Q_PROPERTY(bool ShowGrid READ get_ShowGrid WRITE set_ShowGrid)
    Q_PROPERTY(bool HorizontalHeaderStretch READ get_HorizontalHeaderStretch WRITE set_HorizontalHeaderStretch)
    Q_PROPERTY(bool VerticalHeaderStretch READ get_VerticalHeaderStretch WRITE set_VerticalHeaderStretch)
    Q_PROPERTY(bool AlternateRowColor READ get_AlternateRowColor WRITE set_AlternateRowColor)
    Q_PROPERTY(QVariantList SelectedIndxes READ get_SelectedIndxes WRITE set_SelectedIndxes)
public:
    Table();

    void initialize() override;
    QTable *innerTable() const { return m_innerTable; }

    int get_ColumnCount() const;
    void set_ColumnCount(int value);
    int get_RowCount() const;
    void set_RowCount(int value);
    int get_RowHeight() const { return m_rowHeight; }
    void set_RowHeight(int value);
    int get_VSrollPosition() const;
    void set_VSrollPosition(int value);
    bool get_ShowHeader() const;
    void set_ShowHeader(bool value);
    bool get_ShowVerticalHeader() const;
    void set_ShowVerticalHeader(bool value);
    bool get_ShowGrid() const;
    void set_ShowGrid(bool value);
    bool get_HorizontalHeaderStretch() const { return false; }
    void set_HorizontalHeaderStretch(bool value);
    bool get_VerticalHeaderStretch() const { return false; }
    void set_VerticalHeaderStretch(bool value);
    bool get_AlternateRowColor() const;
    void set_AlternateRowColor(bool value);
    QVariantList get_SelectedIndxes() const;
    void set_SelectedIndxes(const QVariantList &value);

signals:
    void refreshTableItemAsy(int firstRowIndex, int lastRowIndex);
    void onSelectedChanged(QVariantList selected);
    void OnVScrollChanged(QScriptValue sender, int position);

public slots:
    void addItem(int rowIndex, int colIndex, TableItem *item);
    QScriptValue getItem(int rowIndex, int colIndex);
    void setSingleRowHeight(int row, int height);
    int getRowHeight(int row);
    void setSingleColWidth(int col, int width);
    int getColumnWidth(int col);
    void clear();
    void add_ItemAsy(const QScriptValue &receiver, const QScriptValue &function);
    void add_SelectedChanged(const QScriptValue &receiver, const QScriptValue &function);
    void remove_SelectedChanged(const QScriptValue &receiver, const QScriptValue &function);
    void add_VScrollChanged(const QScriptValue &receiver, const QScriptValue &function);
    void remove_VScrollChanged(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void refreshTableItem(int firstRowIndex, int lastRowIndex);
    void raiseSelectedChanged();
    void raiseVScrollChanged(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Puts the item's content into the cell (the table owns it from then on);
    // false when the cell is outside the table.
    bool placeItem(int row, int col, TableItem *item);
    // Takes the item's content out of its cell without deleting it.
    void takeOutItem(TableItem *item);
    bool checkCell(int row, int col);
    bool checkRow(int row);
    bool checkColumn(int col);

private:
    using RowItems = QMap<int, QPointer<TableItem>>;

    void syncRowsInView();
    void recordItem(int row, int col, TableItem *item);
    void forgetItem(TableItem *item);
    bool holdsItem(int row, int col, TableItem *item) const;
    bool rowInWindow(int row) const { return row >= m_windowFirst && row < m_windowEnd; }
    void parkRow(int row);
    void unparkRow(int row);
    // A frame holding the content, ready for a cell.
    QWidget *frameFor(QWidget *content);
    void showInCell(int row, int col, QWidget *frame);
    // Takes the frame in the cell out of the view, alive, into the parking.
    void releaseFrame(int row, int col);
    // Deletes a taken-out frame's content and keeps the frame for reuse.
    void discardFrame(QWidget *frame);
    void spareFrame(QWidget *frame);
    void dropItems(int firstRow, int firstCol);

    QTable *m_innerTable;
    // Qt walks every cell widget on each scroll step, so only the rows near
    // the view hold cell widgets; the items of the other rows wait, hidden, in
    // m_parking and come back when their rows do.
    QMap<int, RowItems> m_items;
    QHash<const TableItem *, QPair<int, int>> m_cellOf;
    std::set<int> m_liveRows;
    QWidget *m_parking;
    QVector<QWidget *> m_spareFrames;
    int m_windowFirst = 0;
    int m_windowEnd = 0;
    bool m_windowKnown = false;
    bool m_syncing = false;
    // Compared only: at form close the filter still sees events while the
    // table is half destroyed, and asking it for its viewport then is undefined.
    QObject *m_viewport = nullptr;
    int m_rowHeight = 30;
};
