#pragma once

#include "ui/widget.h"

class EnterPressEventArgs;

// Base of every control whose value a form fills from its data source and
// collects in saveData. Return and Enter raise OnEnterPress and then move the
// focus on, as Tab does, unless a handler cleared FocusNext. They press no
// button, in a modal form neither; the Qt widget still gets the key after the
// focus has moved.
class EditBase : public Widget
{
    Q_OBJECT
public:
    EditBase();
    ~EditBase() override;

    // The owning form's OnChange, after the control's own change event.
    void raiseFormChange();
    // Where Return takes the focus: the form's tab order, or the next child
    // of the drop-down panel holding a control whose form has no window.
    void focusNextControl();

signals:
    void OnEnterPress(QScriptValue sender, QScriptValue e);

public slots:
    void add_EnterPress(const QScriptValue &receiver, const QScriptValue &function);
    void remove_EnterPress(const QScriptValue &receiver, const QScriptValue &function);

protected slots:
    void raiseEnterPress(EnterPressEventArgs *e);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void raiseEnterPressAndMoveOn();
};
