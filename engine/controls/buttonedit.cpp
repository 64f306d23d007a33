#include "controls/buttonedit.h"

#include "controls/qbuttonedit.h"

ButtonEdit::ButtonEdit()
    : m_buttonEdit(new QButtonEdit)
{
    m_buttonEdit->setFixedSize(130, 22);
    setEditWidget(m_buttonEdit);
    connect(m_buttonEdit, SIGNAL(editButtonClick()), this, SLOT(raiseButtonClick()));
    // Every change of the text, a script's and the watermark's included.
    connect(m_buttonEdit, SIGNAL(textChanged(QString)), this, SLOT(raiseTextChanged()));
    TextEditBase::set_MaxLength(m_buttonEdit->maxLength());
}

ButtonEdit::~ButtonEdit() = default;

void ButtonEdit::set_Value(const QVariant &value)
{
    setValueFromText(value);
}

QVariant ButtonEdit::get_Value()
{
    return valueAsText();
}

QString ButtonEdit::get_Text()
{
    if (isWatermarkShown())
        return QString();
    return m_buttonEdit->text().trimmed();
}

void ButtonEdit::set_Text(const QString &text)
{
    // A text written by a script or a form is no change of the user's, and
    // no longer a hint that would read as "".
    if (textEventsEnabled()) {
        setCommittedText(text.trimmed());
        if (isWatermarkEnabled()) {
            setTextShade(0);
            setWatermarkShown(false);
        }
    }
    m_buttonEdit->setText(text);
}

void ButtonEdit::set_IsReadOnly(bool value)
{
    TextEditBase::set_IsReadOnly(value);
    m_buttonEdit->setReadOnly(value);
}

void ButtonEdit::set_MaxLength(int value)
{
    TextEditBase::set_MaxLength(value);
    m_buttonEdit->setMaxLength(value);
}

void ButtonEdit::set_Icon(const QString &value)
{
    m_icon = value;
    m_buttonEdit->setButtonIconPath(value);
}

VESK_SCRIPT_EVENT(ButtonEdit, ButtonClick, OnButtonClick(QScriptValue))

void ButtonEdit::raiseButtonClick()
{
    emit OnButtonClick(scriptValue());
}
