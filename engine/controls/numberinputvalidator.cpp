#include "controls/numberinputvalidator.h"

#include <QKeyEvent>

NumberInputValidator::NumberInputValidator(QValidator *kind, bool wholeNumber, int maxCharacters, QObject *parent)
    : QValidator(parent)
    , m_kind(kind)
    , m_wholeNumber(wholeNumber)
    , m_maxCharacters(maxCharacters)
{
    setLocale(QLocale::c());
}

QString NumberInputValidator::wholeNumberReason()
{
    return QString::fromUtf8("只能输入整数");
}

QString NumberInputValidator::lengthReason(int maxCharacters)
{
    return QString::fromUtf8("最多只能输入 %1 位").arg(maxCharacters);
}

// The full-width forms come from a Chinese input method.
bool NumberInputValidator::hasDecimalSeparator(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '.' || u == ',' || u == 0x3002 || u == 0xff0c || u == 0xff0e || u == 0x3001)
            return true;
    }
    return false;
}

QValidator::State NumberInputValidator::validate(QString &input, int &pos) const
{
    if (m_wholeNumber && hasDecimalSeparator(input)) {
        refuse(wholeNumberReason());
        return Invalid;
    }
    const QString trimmed = input.trimmed();
    const int counted = trimmed.length() - (trimmed.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (m_maxCharacters >= 0 && counted > m_maxCharacters) {
        refuse(lengthReason(m_maxCharacters));
        return Invalid;
    }
    return m_kind ? m_kind->validate(input, pos) : Acceptable;
}

void NumberInputValidator::fixup(QString &input) const
{
    if (m_kind)
        m_kind->fixup(input);
}

void NumberInputValidator::refuse(const QString &reason) const
{
    m_refusing = true;
    m_reason = reason;
    emit refused(reason);
}

bool NumberInputValidator::refusesKey(const QKeyEvent *event)
{
    if (!m_refusing)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers != Qt::NoModifier)
            break;
        emit refused(m_reason);
        return true;
    default:
        if (modifiers == Qt::NoModifier && !event->text().isEmpty() && event->text().at(0).isPrint()) {
            emit refused(m_reason);
            return true;
        }
        break;
    }
    m_refusing = false;
    return false;
}
