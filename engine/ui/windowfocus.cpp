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

// A popup's frame that the user clicked into holds the keyboard too, and
// stays open while a window opened from it (a dialog, a message) has it.
bool mayHoldKeyboard(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return isOrdinaryWindow(window) || type == Qt::Drawer || type == Qt::Sheet;
}

// The ordinary window that `window` lies in, itself when it is one.
QWidget *ordinaryWindowOf(QWidget *window)
{
    while (window && !isOrdinaryWindow(window))
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window;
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
    // active window may still be one that has just closed, and a window just
    // given the keyboard (back) may not be active yet. Such a window was asked
    // for after whatever X reported last.
    for (QWidget *window : { pendingWindow(), QApplication::activeWindow(), QApplication::activeModalWidget(),
             PageManager::mainFormWindow() }) {
        if (window && window != opening && window->isVisible() && mayHoldKeyboard(window)) {
            m_window = window;
            m_control = window->focusWidget();
            m_below = ordinaryWindowOf(window);
            return;
        }
    }
}

void WindowFocus::giveBack(const QWidget *closing) const
{
    // A popup closed meanwhile leaves the keyboard to the window it lay over.
    QWidget *window = m_window && m_window->isVisible() ? m_window.data() : m_below.data();
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    // A modal window still open keeps the keyboard; the one closing does not count.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != closing && modalElsewhere(window))
        return;
    request(window);
    // Set while the window is not yet active again, the focus waits in the
    // window and is given to the control when X activates it.
    if (m_control && m_control->window() == window && m_control->isVisible() && m_control->isEnabled())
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
    m_below.clear();
}

void WindowFocus::bringForward(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    window->raise();
    if (modalElsewhere(window))
        return;
    request(window);
}

void WindowFocus::request(QWidget *window)
{
    static bool watching = false;
    if (!watching) {
        watching = true;
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow *now) {
            if (now)
                s_requested.clear();
        });
    }
    window->activateWindow();
    s_requested = window;
}

QWidget *WindowFocus::pendingWindow()
{
    QWidget *window = s_requested;
    return window && window->isVisible() && !window->isActiveWindow() ? window : nullptr;
}

namespace {

// Whether `widget` is `window` or lies in it, through windows of its own too.
bool belongsTo(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at == window)
            return true;
    }
    return false;
}

} // namespace

bool WindowFocus::holdsKeyboard(const QWidget *window)
{
    if (!window)
        return false;
    if (belongsTo(pendingWindow(), window))
        return true;
    const QWindow *focus = QGuiApplication::focusWindow();
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (focus && top->windowHandle() == focus)
            return belongsTo(top, window);
    }
    return false;
}

namespace {

// Hands the keyboard back as its window hides (a window also hides as it is
// destroyed). A child of the window: it goes with it.
class KeyboardReturn : public QObject
{
public:
    KeyboardReturn(QWidget *window, const WindowFocus *opener)
        : QObject(window)
        , m_once(opener != nullptr)
    {
        if (opener)
            m_opener = *opener;
        else if (window->isVisible())
            m_opener.remember(window);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !m_once && window->isWindow()) {
            m_opener.remember(window);
        } else if (event->type() == QEvent::Hide && window->isWindow()) {
            // A press elsewhere closes a drop-down while the button is still
            // down, and takes the keyboard to where it landed.
            if (WindowFocus::holdsKeyboard(window) && QGuiApplication::mouseButtons() == Qt::NoButton)
                m_opener.giveBackFrom(window);
            if (m_once)
                deleteLater();
        }
        return false;
    }

private:
    WindowFocus m_opener;
    bool m_once;
};

} // namespace

void WindowFocus::handBackOnClose(QWidget *window)
{
    static const char *const watched = "veskKeyboardReturn";
    if (window && !window->property(watched).toBool()) {
        window->setProperty(watched, true);
        new KeyboardReturn(window, nullptr);
    }
}

void WindowFocus::handBackOnClose(QWidget *window, const WindowFocus &opener)
{
    if (window)
        new KeyboardReturn(window, &opener);
}

QWidget *DialogOpener::window() const
{
    // Not a popup's frame, which a press in the dialog may close.
    return ordinaryWindowOf(m_opener.window());
}

DialogOpener::DialogOpener()
{
    m_opener.remember(nullptr);
    qApp->installEventFilter(this);
}

DialogOpener::~DialogOpener()
{
    qApp->removeEventFilter(this);
    // A window opened in the scope that stays open keeps the keyboard until
    // it closes.
    for (const QPointer<QWidget> &opened : qAsConst(m_opened)) {
        if (opened && opened->isVisible()) {
            WindowFocus::handBackOnClose(opened, m_opener);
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
    if (event->type() != QEvent::Show || !widget->isWindow() || !isOrdinaryWindow(widget)
        || widget == m_opener.window())
        return false;
    // A dialog of Qt's made without a parent still belongs to its opener's
    // window, for a window manager to keep it above that window. The
    // program's own windows (the message window, made once and shown over
    // whichever window asks) are left as they are.
    QWidget *opener = window();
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
    if (opener.window() && m_opened.contains(opener.window()))
        WindowFocus::handBackOnClose(window, opener);
}
