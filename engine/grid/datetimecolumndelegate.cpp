#include "grid/datetimecolumndelegate.h"

#include <QDateTimeEdit>

DateTimeColumnDelegate::DateTimeColumnDelegate(Column *column)
    : ColumnDelegate(column, true)
{
}

QWidget *DateTimeColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDateTimeEdit(parent);
    editor->setCalendarPopup(true);
    return editor;
}

void DateTimeColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateTimeEdit *>(editor);
    if (!edit)
        return;
    const QVariant value = index.data(Qt::EditRole);
    const QDateTime time = value.toDateTime();
    edit->setDateTime(time.date().isValid() ? time : QDateTime(QDate::currentDate(), QTime(0, 0)));
}

void DateTimeColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QDateTimeEdit *>(editor))
        model->setData(index, edit->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), Qt::EditRole);
}
