#pragma once

#include "grid/datagrid.h"

#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>

class Column;

// Edits the cells of one column. Through it the grid learns when an edit
// begins (which a script may refuse) and ends, and the Enter, Tab, Up and
// Down keys move on the way a data-entry grid does, adding rows at the end.
class ColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ColumnDelegate(Column *column, bool exactGeometry = false);

    void setGrid(DataGrid *grid) { m_grid = grid; }
    DataGrid *grid() const { return m_grid; }
    Column *column() const;
    // Whether an open editor holds typing the cell has not taken: its text
    // differs from the one it showed when it opened or last wrote the cell.
    static bool isEditorChanged(const QWidget *editor);

    // Raises the begin of the edit first: a refused edit opens no editor.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const final;
    // Nothing is written when the end of the edit was refused.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const final;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Why the editor's text cannot be the cell's value, in words for the
    // user; empty when it can. Enter, Tab, Up and Down keep an editor so
    // refused open, with its text, until it is corrected or Escape drops it;
    // a save asks the same while the user types, and takes nothing so refused.
    virtual QString refusal(QWidget *editor) const;
    // Shows a refusal at the grid's current cell.
    void showRefusal(const QString &text) const;

    // A save while the editor stays open: what it holds is written into its
    // cell, and the edit goes on. Nothing is written while the edit's own end
    // is being raised or after it was cancelled: that end decides. False
    // when nothing was written.
    bool keepEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    // Whether the end of the editor's edit is being raised now, or was cancelled.
    static bool isEditEnding(const QWidget *editor);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;
    virtual QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;

private:
    bool beginEdit(const QModelIndex &index) const;
    // The end of a line edit's edit, raised once per editor; false when a handler cancelled it.
    bool endEdit(QWidget *editor) const;
    // A click elsewhere or a change of the current cell ends the edit as
    // Enter would: a text Enter refuses is not written, the cell keeps its
    // value and the user is told why. True when the editor's text was so dropped.
    bool dropsRefused(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    // Puts back the value a save wrote over when the edit that typed it is dropped.
    void restoreBeforeSave(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    QModelIndex editedIndex(const QWidget *editor) const;
    void moveOn(int row, int column);

    QPointer<DataGrid> m_grid;
    // Text, number and date editors take exactly the cell's rectangle.
    bool m_exactGeometry;
    // The table's palette with the text colour of the cells last painted.
    mutable QPalette m_tablePalette;
    mutable QPalette m_textPalette;
    mutable QBrush m_textBrush;
};
