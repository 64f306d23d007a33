#include "grid/datecolumndelegate.h"

#include "controls/datetyping.h"

#include <QDateEdit>
#include <QSignalBlocker>

namespace {

// Set once the user changed the editor's date. An editor opened and closed
// unchanged writes nothing: an empty cell's editor starts on today's date,
// which the row does not hold.
const char *const kEdited = "veskDateEdited";

} // namespace

DateColumnDelegate::DateColumnDelegate(Column *column)
    : ColumnDelegate(column, true)
{
}

QWidget *DateColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDateEdit(parent);
    // Typed as the cell shows it, whatever the desktop's own short date.
    editor->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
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

QString DateColumnDelegate::refusal(QWidget *editor) const
{
    DateTyping *typing = editor->findChild<DateTyping *>();
    const QString refused = typing ? typing->refusal() : QString();
    if (!refused.isEmpty())
        typing->showTyped();
    return refused;
}

void DateColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateEdit *>(editor);
    // The row is written before the editor loses the focus: a typed text
    // that is no date is read here, and leaves the cell as it was.
    DateTyping *typing = edit ? edit->findChild<DateTyping *>() : nullptr;
    if (typing && !typing->finish())
        return;
    if (edit && edit->property(kEdited).toBool())
        model->setData(index, edit->date(), Qt::EditRole);
}
