#pragma once

#include "containers/hintanchor.h"
#include "grid/column.h"
#include "grid/headerviewmodel.h"
#include "ui/widget.h"

#include <QBrush>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

class DataGridCellEventArgsBase;
class QDataGrid;
class QHeaderView;
class QTableWidgetItem;
class QTimer;

// A table of typed columns over a row list: it builds cells only for the rows
// in view, sorts on a header click, sums the footer and keeps the user's
// column widths between runs.
class DataGrid : public Widget, public IHintAnchor
{
    Q_OBJECT
    Q_INTERFACES(IHintAnchor)
    Q_PROPERTY(int ColumnCount READ get_ColumnCount)
    Q_PROPERTY(int FooterHeight READ get_FooterHeight WRITE set_FooterHeight)
    Q_PROPERTY(int RowHeight READ get_RowHeight WRITE set_RowHeight)
    Q_PROPERTY(int DefaultRowCount READ get_DefaultRowCount WRITE set_DefaultRowCount)
    Q_PROPERTY(int RecordCount READ get_RecordCount)
    Q_PROPERTY(int EditMode READ get_EditMode WRITE set_EditMode)
    Q_PROPERTY(int SelectedRowIndex READ get_SelectedRowIndex WRITE set_SelectedRowIndex)
    Q_PROPERTY(int RowSelectionMode READ get_RowSelectionMode WRITE set_RowSelectionMode)
    Q_PROPERTY(bool IsReadOnly READ get_IsReadOnly WRITE set_IsReadOnly)
    Q_PROPERTY(bool IsModifyOnly READ get_IsModifyOnly WRITE set_IsModifyOnly)
    Q_PROPERTY(bool AllowSort READ get_AllowSort WRITE set_AllowSort)
    Q_PROPERTY(bool StretchLastColumn READ get_StretchLastColumn WRITE set_StretchLastColumn)
    Q_PROPERTY(bool ShowHeader READ get_ShowHeader WRITE set_ShowHeader)
    Q_PROPERTY(bool ShowVerticalHeader READ get_ShowVerticalHeader WRITE set_ShowVerticalHeader)
    Q_PROPERTY(bool ShowFooter READ get_ShowFooter WRITE set_ShowFooter)
    Q_PROPERTY(bool ShowCornerButton READ get_ShowCornerButton WRITE set_ShowCornerButton)
    Q_PROPERTY(bool IsDragEnabled READ get_IsDragEnabled WRITE set_IsDragEnabled)
    Q_PROPERTY(bool IsAcceptDrops READ get_IsAcceptDrops WRITE set_IsAcceptDrops)
    Q_PROPERTY(bool AllowMoveColumn READ get_AllowMoveColumn WRITE set_AllowMoveColumn)
    Q_PROPERTY(bool IsHeaderViews READ get_IsHeaderViews WRITE set_IsHeaderViews)
    Q_PROPERTY(bool WordWrap READ get_WordWrap WRITE set_WordWrap)
    Q_PROPERTY(bool IsShowGrid READ get_IsShowGrid WRITE set_IsShowGrid)
    Q_PROPERTY(bool IsShowLine READ get_IsShowLine WRITE set_IsShowLine)
    Q_PROPERTY(bool AutoHeight READ get_AutoHeight WRITE set_AutoHeight)
    Q_PROPERTY(bool AutoWidth READ get_AutoWidth WRITE set_AutoWidth)
    Q_PROPERTY(bool AlternateRowColor READ get_AlternateRowColor WRITE set_AlternateRowColor)
    Q_PROPERTY(QString GuidName READ get_GuidName WRITE set_GuidName)
    Q_PROPERTY(QString DisplayRols READ get_DisplayRols WRITE set_DisplayRols)
    Q_PROPERTY(QString RowBgColorDataField READ get_RowBgColorDataField WRITE set_RowBgColorDataField)
    Q_PROPERTY(QVariantList DataSource READ get_DataSource WRITE set_DataSource)
    Q_PROPERTY(QVariantList SelectedItems READ get_SelectedItems)
    Q_PROPERTY(QVariant SelectedRowData READ get_SelectedRowData)
    Q_PROPERTY(QScriptValue FocusedColumn READ get_FocusedColumn WRITE set_FocusedColumn)
    Q_PROPERTY(QScriptValue Columns READ get_Columns)
public:
    DataGrid();
    ~DataGrid() override;

    void initialize() override;

    QDataGrid *tableWidget() const { return m_table; }
    QWidget *hintAnchor(QRect *rect) override;
    QVariantList get_DataSource() const { return m_dataSource; }
    void set_DataSource(const QVariantList &rows);
    int get_RecordCount() const { return m_dataSource.size(); }
    Column *leafColumn(int index) const;
    int leafIndexOf(const Column *column) const { return m_leafColumns.indexOfColumn(column); }
    void refreshCell(int row, int column, const QVariant &rowData);
    void fillRow(int row, const QVariantMap &rowData);
    // The background of a row's cells in a column; empty while rows alternate their colours.
    QString rowBackground(int row, const Column *column) const;
    void rebuildGrid();
    void sortGridRows(int column, bool toggle);
    void updateFooterSums(int column);
    void refreshVisibleRows();
    // Called by a column whose IsVisible or SummaryText changed after initialisation.
    void applyColumnVisibility(Column *column);
    void applyColumnSummaryText(Column *column);
    bool isDataSourceAssigned() const { return m_dataSourceAssigned; }
    int filledRowCount() const { return m_filledCount; }
    void saveColumnWidths();

    // Editing and selection, for the inner table and the column delegates.
    void setCurrentCell(int row, int column);
    void raiseCellBeginEdit(DataGridCellEventArgsBase *args);
    void raiseCellEndEdit(DataGridCellEventArgsBase *args);
    void moveToCell(int row, int column);
    // The live editor of a look-up cell; clearing it deletes the previous one later.
    QWidget *currentEditor() const { return m_currentEditor; }
    void setCurrentEditor(QWidget *editor);
    int nextTabStopColumn(int column) const;
    // Whether a cell of the column opens an editor: the grid and the column are editable.
    bool isColumnEditable(int column) const;
    // One more blank table row at the end, without a data row.
    void appendBlankTableRow();
    // What Enter would say against the text typed into the open cell editor:
    // empty when no cell is being edited or Enter would take the text, and
    // for a save no key or click of the user started, which takes nothing.
    QString typingRefusal() const override;
    // Takes the open cell editor's typing into its cell and row as Enter
    // would (its end of edit and change events included) and leaves the
    // editor open: a save, and a question or message shown over the cell,
    // that the user's key or click brought about. Anything else (a timer,
    // an answer from the network) takes nothing.
    // `tell`: a refusal is shown at the cell.
    void takeOpenEditorValue(bool tell);
    // Sums the footer now when a change asked for it; SummaryValue reads through it.
    void flushFooterSums();

    int get_ColumnCount() const { return m_leafColumns.size(); }
    int get_FooterHeight() const;
    void set_FooterHeight(int value);
    int get_RowHeight() const { return m_rowHeight; }
    void set_RowHeight(int value) { m_rowHeight = value; }
    int get_DefaultRowCount() const { return m_defaultRowCount; }
    void set_DefaultRowCount(int value) { m_defaultRowCount = value; }
    bool get_IsReadOnly() const { return m_readOnly; }
    void set_IsReadOnly(bool value);
    bool get_IsModifyOnly() const { return m_modifyOnly; }
    void set_IsModifyOnly(bool value) { m_modifyOnly = value; }
    int get_EditMode() const { return m_editMode; }
    void set_EditMode(int value);
    int get_SelectedRowIndex() const { return m_selectedRowIndex; }
    void set_SelectedRowIndex(int value);
    int get_RowSelectionMode() const { return m_rowSelectionMode; }
    void set_RowSelectionMode(int value);
    bool get_IsDragEnabled() const;
    void set_IsDragEnabled(bool value);
    QString get_DisplayRols() const;
    void set_DisplayRols(const QString &value);
    QVariantList get_SelectedItems() const;
    QVariant get_SelectedRowData() const;
    QScriptValue get_FocusedColumn();
    void set_FocusedColumn(const QScriptValue &value);
    bool get_AllowSort() const { return m_allowSort; }
    void set_AllowSort(bool value) { m_allowSort = value; }
    bool get_StretchLastColumn() const { return m_stretchLastColumn; }
    void set_StretchLastColumn(bool value);
    bool get_ShowHeader() const { return m_showHeader; }
    void set_ShowHeader(bool value);
    bool get_ShowVerticalHeader() const { return m_showVerticalHeader; }
    void set_ShowVerticalHeader(bool value);
    bool get_ShowFooter() const { return m_showFooter; }
    void set_ShowFooter(bool value);
    bool get_ShowCornerButton() const;
    void set_ShowCornerButton(bool value);
    bool get_IsAcceptDrops() const;
    void set_IsAcceptDrops(bool value);
    bool get_AllowMoveColumn() const { return m_allowMoveColumn; }
    void set_AllowMoveColumn(bool value) { m_allowMoveColumn = value; }
    bool get_IsHeaderViews() const { return m_headerViews; }
    void set_IsHeaderViews(bool value) { m_headerViews = value; }
    bool get_WordWrap() const;
    void set_WordWrap(bool value);
    bool get_IsShowGrid() const;
    void set_IsShowGrid(bool value);
    bool get_IsShowLine() const { return m_showLine; }
    void set_IsShowLine(bool value) { m_showLine = value; }
    bool get_AutoHeight() const { return m_autoHeight; }
    void set_AutoHeight(bool value) { m_autoHeight = value; }
    bool get_AutoWidth() const { return m_autoWidth; }
    void set_AutoWidth(bool value) { m_autoWidth = value; }
    bool get_AlternateRowColor() const;
    void set_AlternateRowColor(bool value);
    QString get_GuidName() const { return m_guidName; }
    void set_GuidName(const QString &value);
    QString get_RowBgColorDataField() const { return m_rowBgColorDataField; }
    void set_RowBgColorDataField(const QString &value) { m_rowBgColorDataField = value; }
    QScriptValue get_Columns();

signals:
    void OnHeaderClick(QScriptValue sender, QScriptValue e);
    void OnRowClick(QScriptValue sender);
    void OnRowDoubleClick(QScriptValue sender);
    void OnSelectionChanged(QScriptValue sender);
    void OnCellBeginEdit(QScriptValue sender, QScriptValue e);
    void OnCellEndEdit(QScriptValue sender, QScriptValue e);
    void OnDropEventHappend(QScriptValue sender, QScriptValue e);
    void OnChange(QScriptValue sender);

public slots:
    void addColumn(Column *column);
    QScriptValue getColumn(const QString &dataField);
    QScriptValue getColumnByCaption(const QString &caption);
    QVariant getRowData(int row);
    // The row map at a table row; invalid when the row holds no data row.
    QVariant findRowData(int row) const;
    QVariant getRowColumnText(int row, const QScriptValue &column);
    void setColumnSortArrowMode(int mode, int column);
    void setColumnSortArrowMode(int mode);
    void appendRowData(const QVariantMap &rowData);
    void insertRowData(int rowIndex, const QVariantMap &rowData);
    void modifyRowData(int rowIndex, const QVariantMap &rowData);
    void modifySelectedRowData(const QVariantMap &rowData);
    void deleteRow(int rowIndex);
    void deleteSelectedRow();
    void clearRowData(int rowIndex);
    void clearSelectedRowData();
    void clear();
    QVariantList saveData();
    // Whether a cell editor is open with typing its row does not hold yet:
    // unsaved work, whatever the rows say.
    bool hasOpenEdit() const;
    void setRowColumnTextColor(int rowIndex, int colIndex, const QString &value);
    void setRowSelected(int rowIndex, bool selected);
    bool getRowSelected(int rowIndex);
    bool focusCurrentCell();
    void add_HeaderClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_HeaderClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_RowClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_RowClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_RowDoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_RowDoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_SelectionChanged(const QScriptValue &receiver, const QScriptValue &function);
    void remove_SelectionChanged(const QScriptValue &receiver, const QScriptValue &function);
    void add_CellBeginEdit(const QScriptValue &receiver, const QScriptValue &function);
    void remove_CellBeginEdit(const QScriptValue &receiver, const QScriptValue &function);
    void add_CellEndEdit(const QScriptValue &receiver, const QScriptValue &function);
    void remove_CellEndEdit(const QScriptValue &receiver, const QScriptValue &function);
    void add_DropEventHappend(const QScriptValue &receiver, const QScriptValue &function);
    void remove_DropEventHappend(const QScriptValue &receiver, const QScriptValue &function);
    void add_Change(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Change(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    // The pick of a look-up edit whose panel holds this grid, called by name:
    // a slot, yet no part of the script interface.
    void doubleClickRow(int row, int column);
    void setUpdateFooter();
    void raiseSortClick(int column);
    void refreshDataGrid(int first, int last);
    void resizeColumn(int logical, int oldSize, int newSize);
    void moveColumn(int logical, int oldVisual, int newVisual);
    void raiseFormClosing();
    void raiseChange(QTableWidgetItem *item);
    void raiseRowClick(int row, int column);
    void raiseRowClickByTimer();
    void raiseRowDoubleClick(int row, int column);
    void raiseCurrentCellChange(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void raiseDropEventHappend(const QVariant &value, int row);
    void editCurrentCell();

private:
    // Table rows: the grid's own count before initialisation, the table's after.
    int rowCount() const { return m_dataRows.size(); }
    void showSelectedRow();
    bool checkRow(int row);
    void suspendChangeHandling() { ++m_suspended; }
    void resumeChangeHandling() { --m_suspended; }
    void insertTableRow(int row);
    void removeTableRow(int row);
    void showRow(int row, const QVariantMap &rowData);
    void putBlankItems(int row);
    void widenFieldNames(const QVariantMap &rowData);
    bool writeBack(int row, const QVariantMap &changes, QVariantMap *oldRow);
    // Writes changes of a cell into its row and raises the change, as a user edit does.
    void applyCellChange(int row, int column, const QVariantMap &changes);
    void dropDataRow(int row);
    void shiftPositions(int fromRow, int delta);
    void requestFooterSums();
    const QVector<double> &summedNumbers(const QString &key);
    void noteEditedNumbers(int position, const QVariantMap &changes);
    void forgetSummedNumbers() { m_summedNumbers.clear(); }
    void raiseRowListChange();
    void applyEditTriggers();
    void giveOwnSheetWay();
    QBrush brushOf(const QString &colorName);
    void applySelectionMode();
    int firstVisibleColumn() const;
    QString rowBackground(const QVariantMap &rowData, const Column *column) const;
    void applyColumnSize(int index);
    void applySortArrow();
    void setUpFooter();
    void restoreColumnWidths();
    QVariant rowValue(int row, const QString &field) const;
    QScriptValue columnError(const QString &message);
    void forgetFreedColumns();

    QDataGrid *m_table;
    QPointer<QHeaderView> m_headerView;
    HeaderViewModel m_headerModel;
    ColumnCollection m_leafColumns;
    ColumnCollection m_declaredColumns;
    QVariantList m_dataSource;
    // The one mapping from table rows to positions in DataSource (-1: a blank row).
    QVector<int> m_dataRows;
    QVector<bool> m_filledRows;
    int m_filledCount = 0;
    QStringList m_fieldNames;
    QHash<QString, QBrush> m_brushes;
    // The numbers of each summed field by DataSource position (0 where a row
    // holds none): after an edit the footer adds them up again instead of
    // reading every row map. Forgotten whenever rows come, go or move.
    QHash<QString, QVector<double>> m_summedNumbers;
    int m_defaultRowCount = 1;
    int m_sortColumn = -1;
    int m_rowHeight = 30;
    int m_headerHeight = 27;
    int m_arrowColumn = -1;
    int m_arrowMode = 0;
    bool m_dataSourceAssigned = false;
    bool m_readOnly = true;
    bool m_modifyOnly = false;
    bool m_footerPending = false;
    bool m_committingEditor = false;
    int m_suspended = 0;
    int m_editMode = 0;
    int m_rowSelectionMode = 2;
    int m_selectedRowIndex = -1;
    int m_rowDoubleClickHandlers = 0;
    // The cell of the click waiting on the click timer.
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    QTimer *m_clickTimer;
    QPointer<QWidget> m_currentEditor;
    QScriptValue m_focusedColumn;
    bool m_allowSort = false;
    bool m_showHeader = true;
    bool m_showVerticalHeader = true;
    bool m_showFooter = false;
    bool m_stretchLastColumn = false;
    bool m_headerViews = false;
    bool m_cornerButtonWanted = true;
    bool m_autoHeight = false;
    bool m_autoWidth = false;
    bool m_showLine = false;
    bool m_allowMoveColumn = false;
    QString m_guidName = QLatin1String("");
    QString m_rowBgColorDataField = QLatin1String("");
};
