#pragma once

#include "controls/texteditbase.h"

class NumberInputValidator;
class QDoubleValidator;
class QIntValidator;
class QLineEdit;
class QValidator;

// The numeric input: accepts numbers of one NumberType inside a range and a
// number of characters while the user types, and formats them with fixed or
// at most so many decimals when the focus leaves. A blank edit has no value.
// Untouched, it gives back exactly the number it was given, whatever it
// shows; typed, the number typed where its checks take it; a text they
// refuse stays as typed, with the reason, and gives nothing away.
class NumberEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(int NumberType READ get_NumberType WRITE set_NumberType)
    Q_PROPERTY(int DecimalPrecision READ get_DecimalPrecision WRITE set_DecimalPrecision)
    Q_PROPERTY(int DecimalDigits READ get_DecimalDigits WRITE set_DecimalDigits)
    Q_PROPERTY(int DecimalScale READ get_DecimalScale WRITE set_DecimalScale)
    Q_PROPERTY(double MinValue READ get_MinValue WRITE set_MinValue)
    Q_PROPERTY(double MaxValue READ get_MaxValue WRITE set_MaxValue)
public:
    NumberEdit();
    ~NumberEdit() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;
    void set_IsReadOnly(bool value) override;
    void set_MaxLength(int value) override;
    QString typingRefusal() const override;
    void commitTyping() override;
    QVariant committedValue() override;

    int get_NumberType() const { return m_numberType; }
    void set_NumberType(int value);
    int get_DecimalPrecision() const { return m_precision; }
    void set_DecimalPrecision(int value);
    int get_DecimalDigits() const { return m_decimalDigits; }
    void set_DecimalDigits(int value);
    int get_DecimalScale() const { return m_decimalScale; }
    void set_DecimalScale(int value);
    double get_MinValue() const { return m_minValue; }
    void set_MinValue(double value);
    double get_MaxValue() const { return m_maxValue; }
    void set_MaxValue(double value);

    QLineEdit *lineEdit() const { return m_lineEdit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool isIntegral() const;
    double lowestValue() const;
    // Shows a number the user chose (on the calculator's pad): formatted as
    // given by a script, but typed, not given.
    void setTypedText(const QString &text);
    // The text as the user leaves it is the field's: OnChange when it differs.
    void commitTyped();

private slots:
    void raiseTextChanged(const QString &text);
    bool checkRange(const QString &text);
    void focusOut();
    void sayRefused(const QString &reason);

private:
    QString formatted(const QString &text) const;
    QString rangeRefusal(const QString &text) const;
    void applyIntRange();
    void useDecimalValidator(int decimals);
    void useValidator(QValidator *kind);

    int m_numberType = 0;
    int m_precision = 10;
    int m_decimalDigits = 2;
    int m_decimalScale = -1;
    double m_minValue = -2147483648.0;
    double m_maxValue = 2147483647.0;
    int m_previousLength = 0;
    // What a script gave, kept exactly while the user has not typed.
    QVariant m_given;
    bool m_untouched = true;
    // The number last committed, which a refused text leaves in place.
    QVariant m_committedValue;
    QDoubleValidator *m_decimalValidator;
    QLineEdit *m_lineEdit;
    QIntValidator *m_intValidator;
    NumberInputValidator *m_inputValidator;
};
