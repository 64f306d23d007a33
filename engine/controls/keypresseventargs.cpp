/*
 * Passes the parent on to EventArgs; Handled starts false and Char empty.
 */
#include "controls/keypresseventargs.h"

KeyPressEventArgs::KeyPressEventArgs(QObject *parent)
    : EventArgs(parent)
{
}
