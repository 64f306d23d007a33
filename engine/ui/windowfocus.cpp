#include "ui/windowfocus.h"

#include "ui/pagemanager.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

QPointer<QWidget> WindowFocus::s_requested;

namespace {

// A window that may hold the keyboard for a user: not a drop-down, menu,
// tooltip or tool palette, which close as the keyboard leaves them.
bool isOrdinaryWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

bool WindowFocus::modalElsewhere(const QWidget *window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !window)
        return false;
    // A window shown from inside the modal one (its own child window) belongs to it.
    for (const QWidget *at = window; at; at = at->parentWidget()) {
        if (at == modal)
            return false;
    }
    return true;
}

void WindowFocus::remember(const QWidget *opening)
{
    forget();
    // Qt learns of a change of the active window only when X reports it: the
    // active window may still be one that has just closed.
    for (QWidget *window :
        { QApplication::activeWindow(), QApplication::activeModalWidget(), PageManager::mainFormWindow() }) {
        if (window && window != opening && window->isVisible() && isOrdinaryWindow(window)) {
            m_window = window;
            m_control = window->focusWidget();
            return;
        }
    }
}

void WindowFocus::giveBack(const QWidget *closing) const
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return;
    // A modal window still open keeps the keyboard; the one closing does not count.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != closing && modalElsewhere(m_window))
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
    giveBack(closing);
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
    if (modalElsewhere(window))
        return;
    window->activateWindow();
    s_requested = window;
}

DialogOpener::DialogOpener()
{
    m_opener.remember(nullptr);
    qApp->installEventFilter(this);
}

namespace {

// Gives the keyboard back to the opener of a window once that window hides
// (a notice the report library leaves open after its call has returned).
class GiveBackOnHide : public QObject
{
public:
    GiveBackOnHide(QWidget *window, const WindowFocus &opener)
        : QObject(window)
        , m_opener(opener)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide) {
            m_opener.giveBackFrom(static_cast<QWidget *>(watched));
            deleteLater();
        }
        return false;
    }

private:
    WindowFocus m_opener;
};

} // namespace

DialogOpener::~DialogOpener()
{
    qApp->removeEventFilter(this);
    // A window opened in the scope that stays open keeps the keyboard until
    // it closes.
    for (const QPointer<QWidget> &opened : qAsConst(m_opened)) {
        if (opened && opened->isVisible()) {
            new GiveBackOnHide(opened, m_opener);
            return;
        }
    }
    m_opener.giveBack();
}

bool DialogOpener::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::Hide) {
        giveBackFrom(widget);
        return false;
    }
    if (event->type() != QEvent::Show || !widget->isWindow() || !isOrdinaryWindow(widget)
        || widget == m_opener.window())
        return false;
    // A dialog of Qt's made without a parent still belongs to its opener's
    // window, for a window manager to keep it above that window. The
    // program's own windows (the message window, made once and shown over
    // whichever window asks) are left as they are.
    QWidget *opener = m_opener.window();
    if (!widget->parentWidget() && widget->inherits("QDialog") && !widget->property("theDialogWindow").toBool()
        && opener && widget->windowHandle() && opener->windowHandle())
        widget->windowHandle()->setTransientParent(opener->windowHandle());
    noteOpener(widget);
    if (!m_opened.contains(widget))
        m_opened.append(widget);
    WindowFocus::bringForward(widget);
    return false;
}

void DialogOpener::noteOpener(QWidget *window)
{
    // Only a window opened from one of the scope's own: the first dialog
    // gives the keyboard back as the scope ends.
    WindowFocus opener;
    opener.remember(window);
    if (!opener.window() || !m_opened.contains(opener.window()))
        return;
    for (Nested &nested : m_nested) {
        if (nested.window == window) {
            nested.opener = opener;
            return;
        }
    }
    m_nested.append({ window, opener });
}

void DialogOpener::giveBackFrom(QWidget *window)
{
    for (int i = 0; i < m_nested.size(); ++i) {
        if (m_nested.at(i).window == window) {
            const WindowFocus opener = m_nested.takeAt(i).opener;
            opener.giveBackFrom(window);
            return;
        }
    }
}
