/*
 * Declares a text edit with a button inside it; a click of that button reaches raiseButtonClick,
 * which emits OnButtonClick with the control's script value, and scripts subscribe and unsubscribe
 * through add_ButtonClick and remove_ButtonClick.
 */
#pragma once

#include "controls/texteditbase.h"

class QButtonEdit;

// A text input with a button at its right end, typically opening a chooser.
class ButtonEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(QString Icon READ get_Icon WRITE set_Icon)
public:
    ButtonEdit();
    ~ButtonEdit() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;
    void set_IsReadOnly(bool value) override;
    void set_MaxLength(int value) override;

    QString get_Icon() const { return m_icon; }
    void set_Icon(const QString &value);

    QButtonEdit *buttonEdit() const { return m_buttonEdit; }

signals:
    void OnButtonClick(QScriptValue sender);

public slots:
    void add_ButtonClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_ButtonClick(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseButtonClick();

private:
    QButtonEdit *m_buttonEdit;
    // Kept for get_Icon; the button's image itself is set on the wrapped edit.
    QString m_icon = QLatin1String("");
};
