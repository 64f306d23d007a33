/*
 * Holds a number column's display settings as int properties for the meta-object system; the flags
 * read and write as 0 or 1. The column's item, value and delegate hooks read these settings, and
 * the delegate copies them when it is made.
 */
#pragma once

#include "grid/column.h"

// A number with fixed or trimmed decimals, right-aligned, red when negative.
class NumberColumn : public Column
{
    Q_OBJECT
    Q_PROPERTY(int DecimalPrecision READ get_DecimalPrecision WRITE set_DecimalPrecision)
    Q_PROPERTY(int DecimalDigits READ get_DecimalDigits WRITE set_DecimalDigits)
    Q_PROPERTY(int DecimalScale READ get_DecimalScale WRITE set_DecimalScale)
    Q_PROPERTY(int DisplayEmptyForZero READ get_DisplayEmptyForZero WRITE set_DisplayEmptyForZero)
    Q_PROPERTY(int NumberType READ get_NumberType WRITE set_NumberType)
    Q_PROPERTY(int RedOnNegative READ get_RedOnNegative WRITE set_RedOnNegative)
public:
    NumberColumn();
    void createDelegate(int columnIndex) override;
    QTableWidgetItem *createItem(const QVariant &value) override;
    // A typed number reaches the row as a number, as one read from the
    // database does; an emptied cell as an empty text.
    QVariant cellValue(int row, int column) override;

    int get_DecimalPrecision() const { return m_precision; }
    void set_DecimalPrecision(int value) { m_precision = value; }
    int get_DecimalDigits() const { return m_decimalDigits; }
    void set_DecimalDigits(int value);
    int get_DecimalScale() const { return m_decimalScale; }
    void set_DecimalScale(int value);
    int get_DisplayEmptyForZero() const { return m_emptyForZero ? 1 : 0; }
    void set_DisplayEmptyForZero(int value) { m_emptyForZero = value != 0; }
    int get_NumberType() const { return m_numberType; }
    void set_NumberType(int value) { m_numberType = value; }
    int get_RedOnNegative() const { return m_redOnNegative ? 1 : 0; }
    void set_RedOnNegative(int value) { m_redOnNegative = value != 0; }

private:
    // Handed to the editor's input validator through the delegate.
    int m_precision = 9;
    // Digits and scale exclude each other through their setters, and -1 marks the one switched
    // off.
    int m_decimalDigits = 2;
    int m_decimalScale = -1;
    bool m_redOnNegative = true;
    QString m_negativeColor = QStringLiteral("#FF0000");
    // On by default, so a zero shows as a blank cell.
    bool m_emptyForZero = true;
    // Types 2 and 3 are whole numbers: the editor accepts only integers, and type 3 has a bottom
    // of 0. Type 1 is a decimal whose editor also has a bottom of 0.
    int m_numberType = 0;
};
