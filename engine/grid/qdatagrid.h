#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTableWidget>
#include <QVariant>

class ColumnDelegate;
class DataGrid;
class QFrame;
class QMimeData;
class QStandardItemModel;

// The table inside every data grid: the program's scroll bars, a footer row
// of column sums, the corner column chooser, and announcements of the rows in
// view so that the grid builds cells only for those.
class QDataGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit QDataGrid(QWidget *parent = nullptr);
    ~QDataGrid() override;

    // Finds a row by typed text only where a typed key cannot open the cell.
    void keyboardSearch(const QString &search) override;

    void setOwner(DataGrid *grid);
    // These hide QTableWidget's own, so that every caller through the grid
    // keeps the current cell on a column the user sees: a key would
    // otherwise change a cell that is not on show (a hidden column's check
    // box ticked by Space).
    void setCurrentCell(int row, int column);
    void setColumnHidden(int column, bool hide);
    // The column itself when shown, else the nearest shown one to its right
    // as the table shows them, else to its left; -1 when none is shown.
    int shownColumnNear(int column) const;
    void setFooterValue(int section, const QVariant &value);
    void setFooterText(int section, const QString &text);
    QString footerText(int section) const;
    void setUpFooter(int columnCount);
    void hideFooter();
    // Removes a table column together with its footer section; the delegates
    // of the columns to its right move one place left with them.
    void removeLeafColumn(int column);
    void resizeFooterSection(int section, int size);
    void moveFooterSection(int from, int to);
    void setCornerButtonShown(bool shown);
    void announceRows(int first, int last);
    // Announces the rows in view, and the one under them, as a scroll does.
    void announceRowsInView();
    void setFooterUpdateAllowed(bool allowed) { m_footerUpdateAllowed = allowed; }
    bool isEditing() const { return state() == EditingState; }
    // The open cell editor, with its delegate; null when no cell is being
    // edited, or while the end of its edit is being raised (a save from its
    // own end handler): that end decides.
    QWidget *openEditor(ColumnDelegate **delegate) const;
    // What Enter would say against the text of the open cell editor: empty
    // when no cell is being edited, or its typing has no reason against it.
    QString openEditorRefusal() const;
    int footerHeight() const { return m_footerHeight; }
    void setFooterHeight(int height);
    QHeaderView *footer() const { return m_footer; }
    QFrame *chooserPanel() const { return m_chooserPanel; }
    bool wasShown() const { return m_shown; }
    // Changes whenever the table's style or style sheet may have changed
    // how its cells are laid out, so that what was measured of them is
    // measured again. No two tables ever share one, so a table made where
    // another was freed is measured afresh as well.
    quint64 lookGeneration() const { return m_lookGeneration; }
    // While the cells are painted, the colour the viewport's own background
    // has under them; invalid otherwise.
    QColor cellFloor() const { return m_cellFloor; }
    void setDragEnabled(bool enabled);
    bool isRowDragEnabled() const { return m_dragEnabled; }
    QString displayRols() const { return m_displayRols; }
    void setDisplayRols(const QString &field) { m_displayRols = field; }
    // The drag data of the selected rows: their DisplayRols text, and the row maps as property "data".
    QMimeData *rowDragData() const;

signals:
    void refreshItem(int firstRowIndex, int lastRowIndex);
    void refreshItemQue(int firstRowIndex, int lastRowIndex);
    void OnDestroyed();
    // The window that holds the table was closed or hidden, which need not
    // destroy the table.
    void windowClosed();
    void dropEventHappend(const QVariant &value, int rowIndex);

public slots:
    void setHorizontalScrollBarValue(int value);
    void selectAll() override;
    void deletePanel(QObject *pressed = nullptr);
    void checkBoxStateChanged(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
        const QVector<int> &roles = QVector<int>()) override;

private:
    int firstRowInView() const;
    void paintCurrentCellFrame();
    void fitRowNumbers();
    void placeFooter();
    void startRowDrag();
    void acceptRowDrag(QDropEvent *event);

    bool m_shown = false;
    quint64 m_lookGeneration;
    QColor m_cellFloor;
    bool m_footerUpdateAllowed = true;
    int m_footerHeight = 20;
    int m_resizeCount = 0;
    int m_rowNumberDigits = 0;
    QFont m_rowNumberFont;
    bool m_allColumnsShown = true;
    bool m_horizontallyScrolled = false;
    bool m_keyNavigation = false;
    bool m_dragEnabled = false;
    QPoint m_pressPosition;
    QString m_displayRols = QLatin1String("");
    QHeaderView *m_footer;
    QStandardItemModel *m_footerModel = nullptr;
    QPointer<DataGrid> m_grid;
    QPointer<QFrame> m_chooserPanel;
};
