/*
 * Line-edit delegate for text columns: makeEditor builds the editor, setEditorData fills it from
 * the cell's edit role, and writeEditorData stores its text back into the model.
 */
#include "grid/textcolumndelegate.h"

#include "grid/column.h"
#include "grid/openingdoubleclick.h"

#include <QLineEdit>

TextColumnDelegate::TextColumnDelegate(Column *column)
    : ColumnDelegate(column, true)
{
}

QWidget *TextColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // MaxLength is applied only when at least 1; 0 or less keeps QLineEdit's own limit.
    auto *editor = new QLineEdit(parent);
    // Read each time: a script may change the limit between edits.
    if (column() && column()->get_MaxLength() >= 1)
        editor->setMaxLength(column()->get_MaxLength());
    OpeningDoubleClick::watch(editor);
    return editor;
}

void TextColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Editors other than a QLineEdit are left untouched.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(index.data(Qt::EditRole).toString());
}

void TextColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}
