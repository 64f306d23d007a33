#pragma once

#include "core/control.h"

// Argument of OnKeyPress: the typed text, and Handled to swallow the key.
class KeyPressEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(bool Handled READ get_Handled WRITE set_Handled)
    Q_PROPERTY(QString Char READ get_Char)
public:
    explicit KeyPressEventArgs(QObject *parent = nullptr);

    bool get_Handled() const { return m_handled; }
    void set_Handled(bool value) { m_handled = value; }
    QString get_Char() const { return m_char; }
    void setChar(const QString &value) { m_char = value; }

private:
    bool m_handled = false;
    QString m_char = QLatin1String("");
};
