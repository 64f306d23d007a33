/*
 * Gives TextEditBase a QLineEdit as its edit widget, so value and text are both the edit's trimmed
 * text, or "" while the watermark shows. Only the user's edits raise OnTextChanged. A text set
 * from outside becomes the committed text, so focus-out never reports it as a change. The
 * read-only state is mirrored in a dynamic property so that skins can style it.
 */
#include "controls/textedit.h"

#include <QLineEdit>
#include <QStyle>
#include <QTextCodec>

TextEdit::TextEdit()
    : m_lineEdit(new QLineEdit)
{
    // Skins select on this property.
    m_lineEdit->setProperty("isReadOnly", false);
    // Only the user's edits: texts set by scripts or the watermark raise nothing.
    connect(m_lineEdit, SIGNAL(textEdited(QString)), this, SLOT(raiseTextChanged()));
    m_lineEdit->setMinimumWidth(130);
    m_lineEdit->setMinimumHeight(22);
    setEditWidget(m_lineEdit);
    // Seeds the base class's length from the QLineEdit default, so get_MaxLength matches the edit
    // before any script sets it.
    TextEditBase::set_MaxLength(m_lineEdit->maxLength());
}

TextEdit::~TextEdit() = default;

void TextEdit::set_Value(const QVariant &value)
{
    setValueFromText(value);
}

QVariant TextEdit::get_Value()
{
    return valueAsText();
}

QVariant TextEdit::committedValue()
{
    return committedText();
}

QString TextEdit::get_Text()
{
    // With the hint "Name" on show this returns "", and "  Bob " returns "Bob".
    if (isWatermarkShown())
        return QString();
    return m_lineEdit->text().trimmed();
}

void TextEdit::set_Text(const QString &text)
{
    // The base class switches text events off while it writes or clears the watermark itself. Only
    // other writes reset the grey shade and the shown flag.
    if (isWatermarkEnabled() && textEventsEnabled()) {
        setTextShade(0);
        setWatermarkShown(false);
    }
    setCommittedText(text);
    m_lineEdit->setText(text);
}

void TextEdit::set_IsReadOnly(bool value)
{
    TextEditBase::set_IsReadOnly(value);
    m_lineEdit->setReadOnly(value);
    m_lineEdit->setProperty("isReadOnly", value);
    // Style sheet rules on a dynamic property are only re-read on a new polish.
    m_lineEdit->style()->unpolish(m_lineEdit);
    m_lineEdit->style()->polish(m_lineEdit);
}

void TextEdit::set_MaxLength(int value)
{
    TextEditBase::set_MaxLength(value);
    m_lineEdit->setMaxLength(value);
}

void TextEdit::set_PasswordChar(const QString &value)
{
    m_passwordChar = value;
    // Password echo turns on even for an empty value, which keeps the default mask character.
    m_lineEdit->setEchoMode(QLineEdit::Password);
    if (value.isEmpty())
        return;
    // The style sheet takes a character code: the first byte of the value in the locale's
    // encoding, or 0 when the encoding yields no bytes.
    const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(value);
    const int code = bytes.isEmpty() ? 0 : static_cast<signed char>(bytes.at(0));
    m_lineEdit->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(code));
}
