#pragma once

#include <QPointer>

class QWidget;

// The window and the control that hold the keyboard when another window of
// the program opens over them, so that the keyboard can go back to them when
// that window closes. Without a window manager (a kiosk till) nobody else
// does either: a window that is mapped again keeps its old place in the
// stack, and the keyboard stays with whatever window X last gave it to.
class WindowFocus
{
public:
    // Remembers the active window and its focused control; with no active
    // window, the main form's window and its focused control. `opening` is
    // the window about to open, which is never its own opener.
    void remember(const QWidget *opening);
    // Activates the remembered window and focuses its control again, when
    // both are still there and shown. A later focus() of a script still wins.
    void giveBack() const;
    // The same, as `closing` hides with the keyboard, unless a window opened
    // since still waits for X to give it the keyboard.
    void giveBackFrom(const QWidget *closing) const;
    void forget();
    QWidget *window() const { return m_window; }

    // Puts a top-level window above every other window of the screen and asks
    // for the keyboard for it (done once it is mapped when it is not yet).
    static void bringForward(QWidget *window);

private:
    // The window last brought forward: its activation may still be on its way.
    static QPointer<QWidget> s_requested;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};
