/*
 * Converts number cell text in both directions. cellValue turns the shown text back into a
 * qlonglong for number types 2 and 3, or into a finite double otherwise, and returns empty or
 * unparsable text unchanged. createItem formats a value into cell text with the column's decimal
 * settings, blanks zeros when asked to, and picks a red or black text colour by sign.
 */
#include "grid/numbercolumn.h"

#include "grid/numbercolumndelegate.h"

#include "utils/numberutils.h"

#include <QTableWidgetItem>

#include <cmath>

void NumberColumn::createDelegate(int columnIndex)
{
    installDelegate(new NumberColumnDelegate(this), columnIndex);
}

NumberColumn::NumberColumn() = default;

QVariant NumberColumn::cellValue(int row, int column)
{
    const QVariant shown = Column::cellValue(row, column);
    const QString text = shown.toString().trimmed();
    if (text.isEmpty())
        return shown;
    bool ok = false;
    if (m_numberType == 2 || m_numberType == 3) {
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return whole;
    } else {
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return shown;
}

void NumberColumn::set_DecimalDigits(int value)
{
    // Digits and scale exclude each other: a non-negative value switches the other off. Example:
    // digits 2, then scale 4, gives digits -1 and scale 4. A negative value leaves the other
    // setting alone.
    m_decimalDigits = value;
    if (value >= 0)
        m_decimalScale = -1;
}

void NumberColumn::set_DecimalScale(int value)
{
    m_decimalScale = value;
    if (value >= 0)
        m_decimalDigits = -1;
}

QTableWidgetItem *NumberColumn::createItem(const QVariant &value)
{
    // A number reads as its own text reads back, so it is not written out and parsed again.
    const bool isDouble = value.type() == QVariant::Double && m_numberType != 2 && m_numberType != 3;
    const QString own = isDouble ? QString() : value.toString();
    QString text;
    double number = 0;
    bool ok = false;
    if (isDouble) {
        number = value.toDouble();
        // Infinity and NaN show as 0 rather than as their own text.
        if (!std::isfinite(number))
            number = 0;
        text = NumberUtils::format(number, m_decimalDigits, m_decimalScale);
    } else if (m_numberType == 2 || m_numberType == 3) {
        const qlonglong whole = own.trimmed().toLongLong(&ok);
        number = ok ? double(whole) : 0;
        text = QString::number(ok ? whole : 0);
    } else {
        number = own.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
            number = 0;
        text = NumberUtils::format(number, m_decimalDigits, m_decimalScale);
    }
    // An empty value parses as 0. With empty-for-zero off it is blanked here, and with it on the
    // zero check below blanks it, so an empty non-double value always shows empty.
    if (!isDouble && own.isEmpty() && !m_emptyForZero)
        text.clear();
    if (number == 0 && !text.isEmpty() && m_emptyForZero)
        text.clear();
    // Only an unset alignment of 0 is replaced, so an alignment set on the column stays.
    if (get_TextAlign() == 0)
        set_TextAlign(30);
    set_TextColor(m_redOnNegative && number < 0 ? m_negativeColor : QStringLiteral("#000000"));
    return new QTableWidgetItem(text);
}
