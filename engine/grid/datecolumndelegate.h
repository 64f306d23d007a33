/*
 * Declares the date cell editor: makeEditor builds a calendar date edit, setEditorData loads the
 * cell's date or today, and writeEditorData stores back only a typed or changed date.
 */
#pragma once

#include "grid/columndelegate.h"

// Edits a date with a calendar pop-up.
class DateColumnDelegate : public ColumnDelegate
{
    Q_OBJECT
public:
    explicit DateColumnDelegate(Column *column);

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

protected:
    QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
