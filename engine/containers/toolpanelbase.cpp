/*
 * Schedules the panel's window for deletion, if the window still exists.
 */
#include "containers/toolpanelbase.h"

void ToolPanelBase::deleteWindowLater()
{
    if (m_window)
        m_window->deleteLater();
}
