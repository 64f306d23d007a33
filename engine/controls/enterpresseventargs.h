#pragma once

#include "core/control.h"

// Argument of OnEnterPress: a handler clears FocusNext to keep the focus in
// the control that saw Return.
class EnterPressEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(bool FocusNext READ get_FocusNext WRITE set_FocusNext)
public:
    explicit EnterPressEventArgs(QObject *parent = nullptr);

    bool get_FocusNext() const { return m_focusNext; }
    void set_FocusNext(bool value) { m_focusNext = value; }

private:
    bool m_focusNext = true;
};
