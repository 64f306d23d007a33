#include "grid/datetimecolumndelegate.h"

#include <QDateTimeEdit>
#include <QSignalBlocker>

namespace {

// Set once the user changed the editor's date or time. An editor opened and
// closed unchanged writes nothing: an empty cell's editor starts on today,
// which the row does not hold.
const char *const kEdited = "veskDateEdited";

} // namespace

DateTimeColumnDelegate::DateTimeColumnDelegate(Column *column)
    : ColumnDelegate(column, true)
{
}

QWidget *DateTimeColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDateTimeEdit(parent);
    editor->setCalendarPopup(true);
    connect(editor, &QDateTimeEdit::dateTimeChanged, editor, [editor] { editor->setProperty(kEdited, true); });
    return editor;
}

void DateTimeColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateTimeEdit *>(editor);
    if (!edit)
        return;
    const QVariant value = index.data(Qt::EditRole);
    const QDateTime time = value.toDateTime();
    const QSignalBlocker blocker(edit);
    edit->setDateTime(time.date().isValid() ? time : QDateTime(QDate::currentDate(), QTime(0, 0)));
}

void DateTimeColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateTimeEdit *>(editor);
    if (edit && edit->property(kEdited).toBool())
        model->setData(index, edit->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), Qt::EditRole);
}
