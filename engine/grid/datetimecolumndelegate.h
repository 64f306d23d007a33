#pragma once

#include "grid/columndelegate.h"

// Edits a date and time with a calendar pop-up; writes it back as text.
class DateTimeColumnDelegate : public ColumnDelegate
{
    Q_OBJECT
public:
    explicit DateTimeColumnDelegate(Column *column);

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

protected:
    QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
