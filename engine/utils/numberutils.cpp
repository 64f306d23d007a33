#include "utils/numberutils.h"

#include "core/logutils.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The exact decimal value of any double ends within 1074 decimals (the
// smallest subnormal is 2^-1074), so more decimals only append zeros; a script
// asking for billions of them would otherwise allocate gigabytes.
constexpr int maxDecimals = 1074;
// Half a unit of 10^309 exceeds every finite double, so coarser places round
// everything to zero; the unit 10^308 is the last one a double can hold.
constexpr int minDigits = -308;

// Rounds half away from zero by adding half a unit and cutting the
// ten-decimal text, so 2.675 gives 2.68 although it is stored below 2.675.
QString roundToString(double number, int digits)
{
    if (digits >= 10) {
        // Nothing beyond ten decimals is left to cut: let Qt round the last
        // one instead of adding a half unit that would show up in it.
        QString text = QString::number(number, 'f', 10);
        if (std::isfinite(number))
            text += QString(qMin(digits, maxDecimals) - 10, QLatin1Char('0'));
        return text;
    }
    if (digits < minDigits) {
        if (!std::isfinite(number))
            return QString::number(number, 'f', 10);
        return std::signbit(number) ? QStringLiteral("-0") : QStringLiteral("0");
    }
    double unit;
    if (digits >= 0) {
        unit = 0.1;
        for (int i = 0; i < digits; ++i)
            unit *= 0.1;
    } else {
        unit = 1;
        for (int i = 0; i < -digits - 1; ++i)
            unit *= 10;
    }
    const double x = number >= 0 ? number + 5 * unit : number - 5 * unit;
    const QString t = QString::number(x, 'f', 10);
    if (!std::isfinite(x))
        return t;
    const int point = t.indexOf(QLatin1Char('.'));
    if (digits >= 0) {
        if (point < 0)
            return t;
        return digits == 0 ? t.left(point) : t.left(point + 1 + digits);
    }
    const QString whole = point < 0 ? t : t.left(point);
    const int zeros = -digits;
    return whole.left(qMax(0, whole.size() - zeros)) + QString(zeros, QLatin1Char('0'));
}

const char *const digitCharacters[] = { "零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖" };

// Up to thousands of hundred-millions of yuan, with jiao and fen: amounts in
// fen up to 14 digits, which a double holds exactly.
constexpr int amountPlaces = 14;

QString digitCharacter(char digit)
{
    return QString::fromUtf8(digitCharacters[digit - '0']);
}

// The yuan part of an amount, read as an amount in capitals must be so that
// nobody can take it for another: a zero carries no unit, and a run of zeros
// between two digits reads as one 零, also across the 万 and the 亿 (1005 is
// 壹仟零伍, 10005000 is 壹仟万零伍仟); the 万 and the 亿 stay whenever their
// group of four digits is there (100000000 is 壹亿, 100010000 壹亿零壹万).
QString yuanText(const QByteArray &yuan)
{
    static const char *const units[] = { "", "拾", "佰", "仟" };
    static const char *const groups[] = { "", "万", "亿" };
    QString text;
    bool zerosBefore = false;
    bool groupHasDigits = false;
    for (int i = 0; i < yuan.size(); ++i) {
        const int place = yuan.size() - 1 - i;
        const char digit = yuan.at(i);
        if (digit == '0') {
            zerosBefore = true;
        } else {
            if (zerosBefore)
                text += QStringLiteral("零");
            zerosBefore = false;
            groupHasDigits = true;
            text += digitCharacter(digit);
            text += QString::fromUtf8(units[place % 4]);
        }
        if (place % 4 == 0 && place > 0) {
            if (groupHasDigits)
                text += QString::fromUtf8(groups[place / 4]);
            groupHasDigits = false;
        }
    }
    return text + QStringLiteral("元");
}

// An amount in fen, "123456" for 1234.56 yuan: the yuan part, then the jiao
// and the fen, each with its unit even when it is zero, so that the endings
// can be cut by the kept decimals. An amount below one yuan starts with its
// first digit that is not zero.
QString amountText(const QByteArray &fen)
{
    QString text;
    if (fen.size() > 2)
        text = yuanText(fen.left(fen.size() - 2));
    if (fen.size() > 1)
        text += digitCharacter(fen.at(fen.size() - 2)) + QStringLiteral("角");
    return text + digitCharacter(fen.at(fen.size() - 1)) + QStringLiteral("分");
}

} // namespace

double NumberUtils::round(double number, int digits)
{
    return roundToString(number, digits).toDouble();
}

QString NumberUtils::round2(double number, int digits)
{
    return QString::number(number, 'f', qMin(digits, maxDecimals));
}

QString NumberUtils::format(double number, int decimalDigits, int decimalScale)
{
    if (decimalDigits >= 0)
        return roundToString(number, decimalDigits);
    if (decimalScale < 0)
        return format(number, -1, 10);
    QString t = roundToString(number, decimalScale);
    if (!t.contains(QLatin1Char('.')))
        return t;
    while (t.size() > 1 && t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

QString NumberUtils::numberToChinese(double number, int digits)
{
    if (!std::isfinite(number))
        return QString();
    const double fen = std::fabs(round(number * 100, 0));
    const QByteArray fenDigits = QByteArray::number(fen, 'f', 0);
    if (fenDigits.size() > amountPlaces) {
        // No capitals name such an amount; it stays in figures, and the log
        // says why, so that a receipt never prints an empty amount.
        const QString figures = roundToString(number, 2);
        LogUtils::warn(QString::fromUtf8("金额 %1 超出大写金额的范围（不到一万亿元），照写数字").arg(figures));
        return figures;
    }
    QString text = number == 0 ? QStringLiteral("零元") : amountText(fenDigits);
    if (!text.isEmpty() && number < 0)
        text.prepend(QStringLiteral("负"));
    // Cutting the fen (and jiao) of an amount below the kept unit would leave
    // no amount at all: such an amount reads as zero yuan.
    if (digits == 0) {
        text.chop(4);
        if (!text.endsWith(QStringLiteral("元")))
            return QStringLiteral("零元整");
    } else if (digits == 1) {
        text.chop(2);
        if (!text.endsWith(QStringLiteral("角")))
            return QStringLiteral("零元整");
    }
    if (!text.contains(QStringLiteral("分")))
        text += QStringLiteral("整");
    return text;
}

QString NumberUtils::numberToChinese(const QString &str, int digits)
{
    if (str.trimmed().isEmpty())
        return QString();
    // ASCII digits only: a full-width "１２" is no amount QString::toDouble reads.
    static const QRegularExpression plainNumber(QStringLiteral("\\A-?[0-9]+(\\.[0-9]+)?\\z"));
    if (!plainNumber.match(str).hasMatch())
        return str;
    return numberToChinese(str.toDouble(), digits);
}
