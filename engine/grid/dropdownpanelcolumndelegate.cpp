#include "grid/dropdownpanelcolumndelegate.h"

#include "containers/dropdownpaneledit.h"
#include "containers/qdropdownpaneledit.h"
#include "grid/dropdownpanelcolumn.h"

namespace {

DropDownPanelEdit *editOf(QWidget *editor)
{
    return qobject_cast<DropDownPanelEdit *>(ControlUserData::controlOf(editor));
}

} // namespace

DropDownPanelColumnDelegate::DropDownPanelColumnDelegate(DropDownPanelColumn *column)
    : ColumnDelegate(column)
{
}

void DropDownPanelColumnDelegate::setPanelSize(int width, int height)
{
    m_panelWidth = width;
    m_panelHeight = height;
}

QWidget *DropDownPanelColumnDelegate::makeEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    Column *owning = column();
    auto *edit = new DropDownPanelEdit;
    edit->setEngine(owning ? owning->engine() : nullptr);
    edit->setCellEditor(true);
    edit->setOwner(m_form);
    edit->set_PanelSource(m_panelSource);
    if (owning && owning->get_MaxLength() > 0)
        edit->set_MaxLength(owning->get_MaxLength());
    edit->set_IsReadOnly(owning && owning->get_IsReadOnly());
    edit->ensureInitialized();
    // The edit lives as a child of its widget: the view deletes both when it closes the editor.
    QDropDownPanelEdit *editor = edit->dropDownEdit();
    editor->setParent(parent);
    if (m_panelWidth > 0 && m_panelHeight > 0)
        edit->setPanelSize(m_panelWidth, m_panelHeight);
    connect(edit, &TextEditBase::OnLostFocus, this, &DropDownPanelColumnDelegate::commitAndCloseEditor);
    return editor;
}

void DropDownPanelColumnDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
    if (auto *dropDown = qobject_cast<QDropDownPanelEdit *>(editor)) {
        dropDown->setFixedEditWidth(option.rect.width());
        dropDown->setFixedEditHeight(option.rect.height());
    }
    if (grid())
        grid()->setCurrentEditor(editor);
}

void DropDownPanelColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    DropDownPanelEdit *edit = editOf(editor);
    if (text.isEmpty() || !edit)
        return;
    if (grid() && column()) {
        const QVariant key = grid()->findRowData(index.row()).toMap().value(column()->get_DataField());
        if (key.isValid())
            edit->set_Value(key);
    }
    edit->set_Text(text);
}

void DropDownPanelColumnDelegate::writeEditorData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *owning = qobject_cast<DropDownPanelColumn *>(column());
    if (!qobject_cast<QDropDownPanelEdit *>(editor) || !owning)
        return;
    DropDownPanelEdit *edit = editOf(editor);
    const QVariant key = edit ? edit->get_Value() : QVariant();
    keepEditorValue(editor, model, index);
    // An unchanged text raises no cell change: a new key under the same name
    // is written on its own.
    if (owning->hasPendingKey()) {
        owning->setPendingKey(-1, QVariant());
        DataGrid *owningGrid = grid();
        const QString field = owning->get_DataField();
        if (owningGrid && key.isValid() && !field.isEmpty() && !owning->get_DisplayField().isEmpty()) {
            const QVariant row = owningGrid->findRowData(index.row());
            if (row.isValid() && row.toMap().value(field) != key)
                owningGrid->modifyRowData(index.row(), QVariantMap { { field, key } });
        }
    }
    if (grid())
        grid()->setCurrentEditor(nullptr);
}

void DropDownPanelColumnDelegate::keepEditorValue(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *dropDown = qobject_cast<QDropDownPanelEdit *>(editor);
    auto *owning = qobject_cast<DropDownPanelColumn *>(column());
    if (!dropDown || !owning)
        return;
    DropDownPanelEdit *edit = editOf(editor);
    // The grid reads the key with the text, in the one write of the row.
    owning->setPendingKey(index.row(), edit ? edit->get_Value() : QVariant());
    model->setData(index, dropDown->text(), Qt::EditRole);
}

void DropDownPanelColumnDelegate::settle(QWidget *editor)
{
    if (DropDownPanelEdit *edit = qobject_cast<QDropDownPanelEdit *>(editor) ? editOf(editor) : nullptr)
        edit->pickHighlighted();
}

void DropDownPanelColumnDelegate::commitAndCloseEditor()
{
    auto *edit = qobject_cast<DropDownPanelEdit *>(sender());
    QWidget *editor = edit ? edit->dropDownEdit() : nullptr;
    if (!editor)
        return;
    // The focus went into the edit's own open panel, or a question over
    // the grid borrowed it: the edit goes on.
    if (edit->dropDownEdit()->hasPanel() || lentToModal(editor))
        return;
    // A message shown by the handler of the edit's own end: that end decides.
    if (isEditEnding(editor))
        return;
    emit commitData(editor);
    emit closeEditor(editor);
}
