#pragma once

#include "grid/columndelegate.h"

// Edits free text in a line edit limited to the column's MaxLength.
class TextColumnDelegate : public ColumnDelegate
{
    Q_OBJECT
public:
    explicit TextColumnDelegate(Column *column);

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

protected:
    QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
