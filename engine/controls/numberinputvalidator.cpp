#include "controls/numberinputvalidator.h"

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

QString NumberInputValidator::unfinishedReason(const QString &text, bool wholeNumber)
{
    return (wholeNumber ? QString::fromUtf8("“%1”不是整数，请输入整数") : QString::fromUtf8("“%1”不是数字，请输入数字"))
        .arg(text);
}

QString NumberInputValidator::refusal(const QString &input) const
{
    if (m_wholeNumber && hasDecimalSeparator(input))
        return wholeNumberReason();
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
            if (decimals >= 0)
                return QString::fromUtf8("数字里只能有一个小数点");
            decimals = 0;
        } else if (u != '-' && u != '+' && !c.isSpace()) {
            return strayReason(c);
        }
    }
    if (m_decimals >= 0 && decimals > m_decimals)
        return decimalsReason(m_decimals);
    if (m_maxCharacters >= 0 && countedLength(input) > m_maxCharacters)
        return lengthReason(m_maxCharacters);
    return QString();
}

QValidator::State NumberInputValidator::validate(QString &input, int &pos) const
{
    const QString reason = refusal(input);
    if (!reason.isEmpty()) {
        refuse(reason);
        return Intermediate;
    }
    if (!m_kind)
        return Acceptable;
    const State state = m_kind->validate(input, pos);
    // A number the kind cannot hold (above an integer's range) is shown as
    // typed, for its owner to say why, and not dropped without a word.
    bool isNumber = false;
    input.trimmed().toDouble(&isNumber);
    return state == Invalid && isNumber ? Intermediate : state;
}

void NumberInputValidator::fixup(QString &input) const
{
    if (m_kind)
        m_kind->fixup(input);
}

void NumberInputValidator::refuse(const QString &reason) const
{
    emit refused(reason);
}
