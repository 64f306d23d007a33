#include "grid/datecolumndelegate.h"

#include <QDateEdit>

DateColumnDelegate::DateColumnDelegate(Column *column)
    : ColumnDelegate(column, true)
{
}

QWidget *DateColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDateEdit(parent);
    editor->setCalendarPopup(true);
    return editor;
}

void DateColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateEdit *>(editor);
    if (!edit)
        return;
    const QDate date = index.data(Qt::EditRole).toDate();
    edit->setDate(date.isValid() ? date : QDate::currentDate());
}

void DateColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QDateEdit *>(editor))
        model->setData(index, edit->date(), Qt::EditRole);
}
