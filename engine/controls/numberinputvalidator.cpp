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

QString NumberInputValidator::decimalsReason(int decimals)
{
    return decimals == 0 ? wholeNumberReason() : QString::fromUtf8("最多只能输入 %1 位小数").arg(decimals);
}

QString NumberInputValidator::strayReason(QChar c)
{
    const QString reason = QString::fromUtf8("数字里不能有“%1”").arg(c);
    // A comma is the decimal point of many a keyboard, or a group separator:
    // either way the number meant is typed with a point and no groups.
    const ushort u = c.unicode();
    if (u == ',' || u == 0xff0c || u == 0x3001 || u == 0x3002 || u == 0xff0e)
        return reason + QString::fromUtf8("，小数点请用“.”");
    return reason;
}

int NumberInputValidator::countedLength(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.length() - (trimmed.startsWith(QLatin1Char('-')) ? 1 : 0);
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
    // Digits, a sign, a point and spaces around them; anything else is
    // refused here with its reason rather than dropped by the kind's
    // validator without one, or taken and then read as no number.
    int decimals = -1;
    for (const QChar c : input) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9') {
            if (decimals >= 0)
                ++decimals;
        } else if (u == '.') {
            if (decimals >= 0) {
                refuse(QString::fromUtf8("数字里只能有一个小数点"));
                return Invalid;
            }
            decimals = 0;
        } else if (u != '-' && u != '+' && !c.isSpace()) {
            refuse(strayReason(c));
            return Invalid;
        }
    }
    if (m_decimals >= 0 && decimals > m_decimals) {
        refuse(decimalsReason(m_decimals));
        return Invalid;
    }
    if (m_maxCharacters >= 0 && countedLength(input) > m_maxCharacters) {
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
