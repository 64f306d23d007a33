/*
 * Declares the single-line editor. TextEditBase's value, text, read-only and length overrides are
 * applied to a wrapped QLineEdit. A PasswordChar script property switches the edit to password
 * echo.
 */
#pragma once

#include "controls/texteditbase.h"

class QLineEdit;

// The single-line text input, with a password mode.
class TextEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(QString PasswordChar READ get_PasswordChar WRITE set_PasswordChar)
public:
    TextEdit();
    ~TextEdit() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QVariant committedValue() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;
    void set_IsReadOnly(bool value) override;
    void set_MaxLength(int value) override;

    QString get_PasswordChar() const { return m_passwordChar; }
    void set_PasswordChar(const QString &value);

    // Writing text through this edit bypasses the committed-text and watermark bookkeeping of
    // set_Text.
    QLineEdit *lineEdit() const { return m_lineEdit; }

private:
    QString m_passwordChar = QLatin1String("");
    QLineEdit *m_lineEdit;
};
