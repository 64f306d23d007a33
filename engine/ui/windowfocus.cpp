#include "ui/windowfocus.h"

#include "ui/pagemanager.h"

#include <QApplication>
#include <QWidget>

QPointer<QWidget> WindowFocus::s_requested;

void WindowFocus::remember(const QWidget *opening)
{
    forget();
    // Qt learns of a change of the active window only when X reports it: the
    // active window may still be one that has just closed.
    for (QWidget *window : { QApplication::activeWindow(), PageManager::mainFormWindow() }) {
        if (window && window != opening && window->isVisible()) {
            m_window = window;
            m_control = window->focusWidget();
            return;
        }
    }
}

void WindowFocus::giveBack() const
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return;
    m_window->activateWindow();
    // Set while the window is not yet active again, the focus waits in the
    // window and is given to the control when X activates it.
    if (m_control && m_control->window() == m_window && m_control->isVisible() && m_control->isEnabled())
        m_control->setFocus(Qt::ActiveWindowFocusReason);
}

void WindowFocus::giveBackFrom(const QWidget *closing) const
{
    // X activates a window only once it is mapped; one that opened just
    // before this one closes has asked first and must not lose the keyboard.
    if (s_requested && s_requested != closing && s_requested->isVisible() && !s_requested->isActiveWindow())
        return;
    giveBack();
}

void WindowFocus::forget()
{
    m_window.clear();
    m_control.clear();
}

void WindowFocus::bringForward(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    window->raise();
    window->activateWindow();
    s_requested = window;
}
