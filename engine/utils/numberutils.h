#pragma once

#include <QObject>
#include <QString>

// Rounding half away from zero, fixed-decimal text and Chinese upper-case
// money amounts (yuan, jiao, fen) for receipts and invoices.
class NumberUtils : public QObject
{
    Q_OBJECT
public:
    explicit NumberUtils(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

public slots:
    static double round(double number, int digits);
    // Qt's fixed-point text, no half unit added.
    static QString round2(double number, int digits);
    // decimalDigits >= 0: exactly that many decimals; else rounded to
    // decimalScale decimals (10 when negative) without trailing zeros.
    static QString format(double number, int decimalDigits, int decimalScale);
    // digits 2: to the fen, 1: to the jiao, 0: to the yuan ("整" when no fen
    // is written). Amounts below the kept unit read "零元整". Ten unit places
    // reach 99999999.99 yuan: larger amounts, infinities and NaN give the
    // empty text rather than a wrong amount.
    static QString numberToChinese(double number, int digits);
    // The amount of a plain decimal text ("-12.5"); any other text unchanged.
    static QString numberToChinese(const QString &str, int digits);
};
