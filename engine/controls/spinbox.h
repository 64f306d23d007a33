/*
 * Declares the integer editor built on TextEditBase. Minimum, Maximum and Suffix are script
 * properties that read and write the wrapped QSpinBox directly, while Value and Text go through
 * the overrides.
 */
#pragma once

#include "controls/texteditbase.h"

class QSpinBox;

// An integer input with up and down steps and an optional suffix.
class SpinBox : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(int Minimum READ get_Minimum WRITE set_Minimum)
    Q_PROPERTY(int Maximum READ get_Maximum WRITE set_Maximum)
    Q_PROPERTY(QString Suffix READ get_Suffix WRITE set_Suffix)
public:
    SpinBox();
    ~SpinBox() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;

    int get_Minimum() const;
    void set_Minimum(int value);
    int get_Maximum() const;
    void set_Maximum(int value);
    QString get_Suffix() const;
    void set_Suffix(const QString &value);

    QSpinBox *spinBox() const { return m_spinBox; }

private slots:
    void valueChanged();

private:
    QSpinBox *m_spinBox;
    // Set while a script writes the value or the range, so the resulting valueChanged updates the
    // committed text without raising OnChange.
    bool m_scriptWrite = false;
};
