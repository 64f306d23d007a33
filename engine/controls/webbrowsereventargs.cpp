/*
 * Constructs the navigation-event argument object, parented through the EventArgs base.
 */
#include "controls/webbrowsereventargs.h"

WebBrowserEventArgs::WebBrowserEventArgs(QObject *parent)
    : EventArgs(parent)
{
}
