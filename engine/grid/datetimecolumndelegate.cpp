#include "grid/datetimecolumndelegate.h"

#include "controls/datetyping.h"

#include <QDateTimeEdit>
#include <QSignalBlocker>

namespace {

// Set once the user changed the editor's date or time. An editor opened and
// closed unchanged writes nothing: an empty cell's editor starts on today,
// which the row does not hold.
const char *const kEdited = "veskDateEdited";

// As the cell shows it: a 24-hour clock with seconds, whatever the desktop's own format.
const char *const kFormat = "yyyy-MM-dd HH:mm:ss";

} // namespace

DateTimeColumnDelegate::DateTimeColumnDelegate(Column *column)
    : ColumnDelegate(column, true)
{
}

QWidget *DateTimeColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDateTimeEdit(parent);
    editor->setDisplayFormat(QString::fromLatin1(kFormat));
    editor->setCalendarPopup(true);
    auto *typing = new DateTyping(editor);
    typing->watch();
    connect(typing, &DateTyping::refused, this, &DateTimeColumnDelegate::showRefusal);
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
    // A typed time that cannot be read never gets here (the end of the edit
    // reads it first, and a save does not take it); one being typed is
    // taken as typed.
    QDateTime typed;
    DateTyping *typing = edit ? edit->findChild<DateTyping *>() : nullptr;
    if (typing && typing->typedDateTime(&typed))
        model->setData(index, typed.toString(QString::fromLatin1(kFormat)), Qt::EditRole);
    else if (edit && edit->property(kEdited).toBool())
        model->setData(index, edit->dateTime().toString(QString::fromLatin1(kFormat)), Qt::EditRole);
}
