#include "controls/editbase.h"

#include "controls/enterpresseventargs.h"
#include "ui/form.h"

#include <QKeyEvent>

EditBase::EditBase() = default;

EditBase::~EditBase() = default;

void EditBase::raiseFormChange()
{
    if (auto *form = qobject_cast<Form *>(owner()))
        form->raiseChange();
}

void EditBase::focusNextControl()
{
    auto *form = qobject_cast<Form *>(owner());
    if (!form)
        return;
    if (form->window()) {
        form->focusNextControl();
        return;
    }
    // A form used only as the content of a drop-down panel never gets a
    // window: the panel keeps its own focus chain.
    for (QObject *ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor->inherits("QDropDownPanel")) {
            QMetaObject::invokeMethod(ancestor, "focusNext");
            return;
        }
    }
}

VESK_SCRIPT_EVENT(EditBase, EnterPress, OnEnterPress(QScriptValue, QScriptValue))

void EditBase::raiseEnterPress(EnterPressEventArgs *e)
{
    if (!e)
        return;
    emit OnEnterPress(scriptValue(), e->scriptValue());
}

bool EditBase::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves through a form, as Tab does; it presses no button. The key
    // still reaches the Qt widget after the focus has moved.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            raiseEnterPressAndMoveOn();
    }
    return Widget::eventFilter(watched, event);
}

void EditBase::raiseEnterPressAndMoveOn()
{
    auto *args = new EnterPressEventArgs(this);
    args->setEngine(engine());
    raiseEnterPress(args);
    const bool focusNext = args->get_FocusNext();
    delete args;
    if (focusNext)
        focusNextControl();
}
