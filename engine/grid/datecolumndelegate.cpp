#include "grid/datecolumndelegate.h"

#include "controls/datetyping.h"

#include <QDateEdit>
#include <QSignalBlocker>

namespace {

// Set once the user changed the editor's date. An editor opened and closed
// unchanged writes nothing: an empty cell's editor starts on today's date,
// which the row does not hold.
const char *const kEdited = "veskDateEdited";

// As the cell shows a day, whatever the desktop's own short date.
const char *const kFormat = "yyyy-MM-dd";

} // namespace

DateColumnDelegate::DateColumnDelegate(Column *column)
    : ColumnDelegate(column, true)
{
}

QWidget *DateColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDateEdit(parent);
    DateTyping::countDaysInUtc(editor);
    // Typed as the cell shows it.
    editor->setDisplayFormat(QLatin1String(kFormat));
    editor->setCalendarPopup(true);
    // Typed as the date edit control takes a date.
    auto *typing = new DateTyping(editor);
    typing->watch();
    connect(typing, &DateTyping::refused, this, &DateColumnDelegate::showRefusal);
    connect(editor, &QDateTimeEdit::dateTimeChanged, editor, [editor] { editor->setProperty(kEdited, true); });
    return editor;
}

void DateColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateEdit *>(editor);
    if (!edit)
        return;
    const QDate date = index.data(Qt::EditRole).toDate();
    const QSignalBlocker blocker(edit);
    edit->setDate(date.isValid() ? date : QDate::currentDate());
}

void DateColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // A typed text that is no date never gets here: the end of the edit
    // reads it first, and a save does not take it.
    auto *edit = qobject_cast<QDateEdit *>(editor);
    // A save while the user types takes the date typed, not what the edit
    // shows of it while a part is still open.
    // Written as the cell's text, as the rows around it show their days: a
    // date left in the cell showed in the desktop's short form (2026/4/6).
    QDateTime typed;
    DateTyping *typing = edit ? edit->findChild<DateTyping *>() : nullptr;
    if (typing && typing->typedDateTime(&typed))
        model->setData(index, typed.date().toString(QLatin1String(kFormat)), Qt::EditRole);
    else if (edit && edit->property(kEdited).toBool())
        model->setData(index, edit->date().toString(QLatin1String(kFormat)), Qt::EditRole);
}
