#pragma once

#include <QList>
#include <QObject>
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
    // Remembers the active window (a window just asked for that X has not
    // activated yet first) and its focused control; with no active window,
    // the open modal window, else the main form's window, and its focused
    // control. `opening` is the window about to open, which is never
    // its own opener.
    void remember(const QWidget *opening);
    // Activates the remembered window and focuses its control again, when
    // both are still there and shown, and no other modal window is open. A
    // later focus() of a script still wins.
    void giveBack(const QWidget *closing = nullptr) const;
    // The same, as `closing` hides with the keyboard, unless a window opened
    // since still waits for X to give it the keyboard.
    void giveBackFrom(const QWidget *closing) const;
    void forget();
    QWidget *window() const { return m_window; }

    // Puts a top-level window above every other window of the screen and asks
    // for the keyboard for it (done once it is mapped when it is not yet),
    // unless a modal window that it does not belong to is open.
    static void bringForward(QWidget *window);
    // Whether a modal window other than `window` (and not one of its own)
    // is open: the keyboard stays there.
    static bool modalElsewhere(const QWidget *window);
    // Whether the keyboard is in `window`, in a window of its own (a
    // drop-down opened from it), or on its way to one of them.
    static bool holdsKeyboard(const QWidget *window);

    // The one way back for every window that may take the keyboard (a
    // drop-down, a popup, a question, a notice): from now on, as `window`
    // hides or goes while it holds the keyboard, whatever closed it, the
    // keyboard goes back to the window and control that had it as `window`
    // showed (the last time). A press elsewhere that closes it takes the
    // keyboard there itself and is left alone.
    static void handBackOnClose(QWidget *window);
    // The same once, to the given opener, as `window` next hides.
    static void handBackOnClose(QWidget *window, const WindowFocus &opener);

private:
    // The window last brought forward or given the keyboard back: its
    // activation may still be on its way. X tells once it is there (or
    // elsewhere), and then it is forgotten.
    static QPointer<QWidget> s_requested;
    static void request(QWidget *window);
    static QWidget *pendingWindow();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
    // The ordinary window below a popup's frame remembered.
    QPointer<QWidget> m_below;
};

// Around a dialog of Qt's own (a file, folder, colour or font dialog, the
// report library's print preview): the window that has the keyboard is the
// dialog's parent; each window that opens meanwhile comes above it with the
// keyboard; once the scope ends, the keyboard goes back to that window and
// its control. A question the dialog asks in turn (a file that exists
// already) hands the keyboard back to the dialog as it closes. Without a
// window manager X would leave the keyboard on the root window each time.
class DialogOpener : public QObject
{
public:
    DialogOpener();
    ~DialogOpener() override;

    // The parent for a dialog made in the scope; null when no window is open.
    QWidget *window() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void noteOpener(QWidget *window);

    WindowFocus m_opener;
    QList<QPointer<QWidget>> m_opened;
};
