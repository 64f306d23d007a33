/*
 * Shows a QComboBox as a TextEditBase edit. Rows from the data source become items: the text field
 * gives each item's label and the value field its user data. m_selectedValue keeps the data of the
 * chosen row and is updated on every selection change. Changes made from code switch the
 * raiseChange connections off around the change, so only the user's own choices raise a change.
 */
#include "controls/dropdownedit.h"

#include "controls/listpopupstyle.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>

namespace {

// Row values come from scripts as numbers or texts and from the database as
// integers: they match when they read the same as text.
bool sameValue(const QVariant &wanted, const QVariant &candidate)
{
    // A null candidate never matches. Otherwise 5 as a number and "5" as text match, because both
    // read "5".
    return !candidate.isNull() && candidate.toString() == wanted.toString();
}

} // namespace

DropDownEdit::DropDownEdit()
    : m_comboBox(new QComboBox)
{
    m_comboBox->setFixedSize(130, 22);
    m_comboBox->setStyle(ListPopupStyle::shared());
    connectChanges(true);
    // This forward is not one of the connections that connectChanges toggles, so selections made
    // from code still emit editTextChanged.
    connect(m_comboBox, SIGNAL(currentIndexChanged(QString)), this, SIGNAL(editTextChanged(QString)));
    setEditWidget(m_comboBox);
    set_IsReadOnly(true);
    m_comboBox->setMaxVisibleItems(7);
}

DropDownEdit::~DropDownEdit() = default;

void DropDownEdit::connectChanges(bool on)
{
    if (on) {
        // UniqueConnection keeps repeated calls with true from connecting twice, so raiseChange
        // runs once per change.
        connect(
            m_comboBox, SIGNAL(currentIndexChanged(QString)), this, SLOT(raiseChange(QString)), Qt::UniqueConnection);
        connect(m_comboBox, SIGNAL(editTextChanged(QString)), this, SLOT(raiseChange(QString)), Qt::UniqueConnection);
    } else {
        disconnect(m_comboBox, SIGNAL(currentIndexChanged(QString)), this, SLOT(raiseChange(QString)));
        disconnect(m_comboBox, SIGNAL(editTextChanged(QString)), this, SLOT(raiseChange(QString)));
    }
}

void DropDownEdit::recordSelection()
{
    // With no current row (index -1) the value is null, not the data of some row.
    m_selectedValue = m_comboBox->currentIndex() < 0 ? QVariant() : m_comboBox->currentData(Qt::UserRole);
}

QString DropDownEdit::get_Text()
{
    return m_comboBox->currentText();
}

void DropDownEdit::set_Text(const QString &text)
{
    // An exact, case-sensitive match selects that row and records its value. Other text is only
    // shown, and the recorded value stays as it was.
    const int index = m_comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        set_SelectedIndex(index);
        return;
    }
    connectChanges(false);
    m_comboBox->setEditText(text);
    connectChanges(true);
}

QVariant DropDownEdit::get_Value()
{
    return m_selectedValue;
}

void DropDownEdit::set_Value(const QVariant &value)
{
    // A value that no row holds selects nothing: choosing the first row
    // instead would save a value nobody chose.
    int found = -1;
    if (!value.isNull()) {
        for (int i = 0; i < m_comboBox->count(); ++i) {
            if (sameValue(value, m_comboBox->itemData(i, Qt::UserRole))) {
                found = i;
                break;
            }
        }
    }
    // When found stays -1 the selection is cleared and the recorded value becomes null.
    set_SelectedIndex(found);
}

void DropDownEdit::set_IsReadOnly(bool value)
{
    TextEditBase::set_IsReadOnly(value);
    m_comboBox->setEditable(!value);
}

int DropDownEdit::get_SelectedIndex() const
{
    return m_comboBox->currentIndex();
}

void DropDownEdit::set_SelectedIndex(int index)
{
    connectChanges(false);
    m_comboBox->setCurrentIndex(index);
    recordSelection();
    connectChanges(true);
}

int DropDownEdit::get_MaxVisibleItems() const
{
    return m_comboBox->maxVisibleItems();
}

void DropDownEdit::set_MaxVisibleItems(int value)
{
    m_comboBox->setMaxVisibleItems(value);
}

void DropDownEdit::set_DataValueField(const QString &value)
{
    m_valueField = value;
    rebuild();
}

void DropDownEdit::set_DataTextField(const QString &value)
{
    m_textField = value;
    rebuild();
}

void DropDownEdit::set_DataSource(const QVariantList &rows)
{
    m_dataSource = rows;
    rebuild();
}

bool DropDownEdit::get_IsEditAllowed() const
{
    return m_comboBox->isEditable();
}

void DropDownEdit::set_IsEditAllowed(bool value)
{
    m_comboBox->setEditable(value);
}

void DropDownEdit::rebuild()
{
    // Building waits until both fields are named. Rows set before that are kept and built by a
    // later call.
    if (m_textField.isEmpty() || m_valueField.isEmpty())
        return;
    connectChanges(false);
    m_comboBox->clear();
    const QFontMetrics metrics(m_comboBox->font());
    int listWidth = m_comboBox->width();
    for (const QVariant &entry : qAsConst(m_dataSource)) {
        const QVariantMap row = entry.toMap();
        const QString text = row.value(m_textField).toString();
        m_comboBox->addItem(text, row.value(m_valueField));
        // Each row is sized to its text plus 12 pixels. The list is never narrower than the box: a
        // 200-pixel label makes it 212 wide.
        const int width = metrics.horizontalAdvance(text) + 12;
        m_comboBox->setItemData(m_comboBox->count() - 1, QSize(width, 22), Qt::SizeHintRole);
        listWidth = qMax(listWidth, width);
    }
    m_comboBox->view()->setMinimumWidth(listWidth);
    // Clearing and refilling the box can move the current row, so the value is read again from
    // wherever the box now stands.
    recordSelection();
    connectChanges(true);
}

void DropDownEdit::raiseChange(const QString &)
{
    recordSelection();
    TextEditBase::raiseChange();
}

bool DropDownEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A choice is committed as it is made; leaving the list commits nothing more.
    if (event->type() == QEvent::FocusOut) {
        raiseLostFocus();
        // Returning false lets the focus-out still reach the combo box.
        return false;
    }
    return TextEditBase::eventFilter(watched, event);
}
