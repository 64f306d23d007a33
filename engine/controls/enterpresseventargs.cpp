/*
 * Passes the parent on to EventArgs; FocusNext starts true from its initializer.
 */
#include "controls/enterpresseventargs.h"

EnterPressEventArgs::EnterPressEventArgs(QObject *parent)
    : EventArgs(parent)
{
}
