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
    // Whether a new value of the cell is to be loaded into its open editor:
    // only where nothing is typed in it and the value is not the one it shows.
    static bool takesCellChange(const QWidget *editor, const QModelIndex &index);
    // The editor and its cell hold the same value now (loaded into the
    // editor, or written from it by a save): nothing in it is new typing.
    static void noteEditorInStep(QWidget *editor, const QModelIndex &index);

    // Raises the begin of the edit first: a refused edit opens no editor.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const final;
    // Nothing is written when the end of the edit was refused.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const final;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // What an open editor's typing is worth to the editor's own check: a
    // value Enter would store now, or refused (with the reason in `reason`,
    // where there is one). decide() asks it first, for every door.
    enum class Worth { Value, Refused };
    Worth judge(QWidget *editor, QString *reason) const;
    // Why the editor's text cannot be the cell's value, in words for the
    // user; empty when it can. The editor's own check, which judge() asks.
    virtual QString refusal(QWidget *editor) const;
    // Shows a refusal at the grid's current cell.
    void showRefusal(const QString &text) const;

    // A save while the editor stays open: typing Enter would store is
    // stored as Enter does, its end of edit and change events included (a
    // Cancel refuses it), and the edit goes on. Typing taken already is
    // not taken again. Answers what the typing was worth.
    Worth takeTyping(QWidget *editor, const QModelIndex &index, QString *reason);
    // The one decision a door of the user asks before it goes on: the
    // editor's own check (its reason shown), then the application's end of
    // the edit for a line edit. False: refused, the editor keeps its typing.
    bool decide(QWidget *editor);
    // A click elsewhere took the typing: written as the focus leaving
    // writes it, and the editor closes.
    void endByClick(QWidget *editor);
    // Whether the end of the editor's edit, or a save's take of it, is being raised now: its handlers decide.
    static bool isEditEnding(const QWidget *editor);
    // Whether a save took the editor's typing as it stands: its end raises nothing more.
    static bool isTakenAlready(const QWidget *editor);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    // Leaves out a cell's background where the table's own shows the same.
    static void dropHiddenFill(QStyleOptionViewItem *option);
    bool eventFilter(QObject *object, QEvent *event) override;
    virtual QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    // What a save writes of an editor that stays open; the write at the end of the edit by default.
    virtual void keepEditorValue(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    // Brings the editor to what a door takes of it, before the decision (a
    // look-up's highlighted row picked); nothing by default.
    virtual void settle(QWidget *) { }
    // Whether the editor's end raises OnCellEndEdit: a line edit's only (a
    // look-up, date or date-time cell raises none).
    bool raisesEndEdit(const QWidget *editor) const;
    // Whether the keyboard left the editor for a question or a message
    // over it, while its edit goes on: its typing is then taken as a save
    // takes it, so that the rows read meanwhile are what the screen shows.
    bool lentToModal(QWidget *editor);
    // The cell the editor was opened on.
    QModelIndex editedIndex(const QWidget *editor) const;

private:
    bool beginEdit(const QModelIndex &index) const;
    // The end of a line edit's edit, raised once per text; false when a handler cancelled it.
    bool endEdit(QWidget *editor) const;
    // Drops typing that is no value at the end of its edit: the cell keeps
    // what it holds (the old value, or what a save took) and the reason is shown.
    void dropTyping(QWidget *editor, const QString &reason) const;
    // The same, and the editor closes unwritten.
    void giveUp(QWidget *editor, const QString &reason);
    void moveOn(int row, int column);

    QPointer<DataGrid> m_grid;
    // Text, number and date editors take exactly the cell's rectangle.
    bool m_exactGeometry;
    // The table's palette with the text colour of the cells last painted.
    mutable QPalette m_tablePalette;
    mutable QPalette m_textPalette;
    mutable QBrush m_textBrush;
};
