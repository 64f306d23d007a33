#pragma once

// What the X server itself says about this program's windows (their order in
// the stack, which one has the keyboard), and keys typed on the real
// keyboard with xdotool, for suites that check what a user at the screen
// sees and where a key lands, with or without a window manager.

#include <QElapsedTimer>
#include <QMargins>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QVector>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace XWindows {

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// A connection of its own to the program's display, so that nothing here
// depends on Qt's platform plugin.
inline Display *display()
{
    static Display *connection = XOpenDisplay(nullptr);
    return connection;
}

// The child of the root window that holds `window`: the window itself with no
// window manager, the manager's frame around it with one. 0 when unknown.
inline Window topOf(Window window)
{
    Display *x = display();
    if (!x || !window)
        return 0;
    const Window root = DefaultRootWindow(x);
    while (true) {
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || !parent)
            return parent ? window : 0;
        window = parent;
    }
}

// The children of the root window that are mapped, from the bottom of the
// stack to the top.
inline QVector<Window> viewableStack()
{
    QVector<Window> stack;
    Display *x = display();
    if (!x)
        return stack;
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &count))
        return stack;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable
            && attributes.width > 1 && attributes.height > 1)
            stack.append(children[i]);
    }
    if (children)
        XFree(children);
    return stack;
}

// Whether the top-level widget's window is mapped and above every other
// mapped window of the screen.
inline bool isOnTop(const QWidget *window)
{
    XSync(display(), False);
    const Window top = topOf(static_cast<Window>(window->winId()));
    const QVector<Window> stack = viewableStack();
    return top && !stack.isEmpty() && stack.last() == top;
}

// Where X shows the top-level widget's window, with whatever frames it: the
// window manager's frame around it with one, the window itself with none.
// Null when unknown.
inline QRect outerGeometry(const QWidget *window)
{
    Display *x = display();
    if (!x)
        return QRect();
    XSync(x, False);
    const Window top = topOf(static_cast<Window>(window->winId()));
    XWindowAttributes attributes;
    if (!top || !XGetWindowAttributes(x, top, &attributes))
        return QRect();
    return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
}

// The frame a window manager draws around the top-level widget's window
// (_NET_FRAME_EXTENTS: left, right, top and bottom as the margins' left,
// right, top and bottom); null margins when it draws none or there is no
// manager.
inline QMargins frameExtents(const QWidget *window)
{
    QMargins extents;
    Display *x = display();
    if (!x)
        return extents;
    XSync(x, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x, static_cast<Window>(window->winId()), XInternAtom(x, "_NET_FRAME_EXTENTS", False), 0, 4,
            False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == 0
        && data && format == 32 && items == 4) {
        const auto *values = reinterpret_cast<const long *>(data);
        extents = QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
    }
    if (data)
        XFree(data);
    return extents;
}

// Whether the top-level widget's window lies above the other's in the stack.
inline bool isAbove(const QWidget *upper, const QWidget *lower)
{
    XSync(display(), False);
    const QVector<Window> stack = viewableStack();
    const int up = stack.indexOf(topOf(static_cast<Window>(upper->winId())));
    const int low = stack.indexOf(topOf(static_cast<Window>(lower->winId())));
    return up >= 0 && low >= 0 && up > low;
}

// Whether X sends the keyboard to the top-level widget's window (or to a
// window inside it), as it does for a real key.
inline bool hasKeyboard(const QWidget *window)
{
    Display *x = display();
    if (!x)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return false;
    const Window own = static_cast<Window>(window->winId());
    const Window root = DefaultRootWindow(x);
    for (Window at = focus; at && at != root;) {
        if (at == own)
            return true;
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, at, &rootReturn, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        at = parent;
    }
    return false;
}

// The names of the states a window manager gave the top-level widget's
// window (_NET_WM_STATE), such as "_NET_WM_STATE_MAXIMIZED_VERT".
inline QStringList netWmState(const QWidget *window)
{
    QStringList names;
    Display *x = display();
    if (!x)
        return names;
    XSync(x, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x, static_cast<Window>(window->winId()), XInternAtom(x, "_NET_WM_STATE", False), 0, 64,
            False, XA_ATOM, &type, &format, &items, &after, &data)
            == 0
        && data && format == 32) {
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < items; ++i) {
            char *name = XGetAtomName(x, atoms[i]);
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return names;
}

// Plays one xdotool command line (keys go to whichever window X gives the
// keyboard to) while this program goes on handling events; a message or a
// dialog the keys open runs a loop of its own. False when xdotool failed.
inline bool xdotool(const QStringList &steps)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), steps);
    if (!process.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    QTest::qWait(50);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Gives characters that no key of the layout types (full-width digits, say)
// spare keys of their own, as a layout that has them would. xdotool then
// types them as it types letters; a key it maps afresh for one character
// loses a key press now and then.
inline bool mapCharacters(const QString &characters)
{
    Display *x = display();
    if (!x)
        return false;
    int low = 0;
    int high = 0;
    XDisplayKeycodes(x, &low, &high);
    int perKey = 0;
    KeySym *map = XGetKeyboardMapping(x, static_cast<KeyCode>(low), high - low + 1, &perKey);
    if (!map)
        return false;
    QVector<int> spare;
    for (int code = low; code <= high; ++code) {
        bool unused = true;
        for (int i = 0; i < perKey; ++i)
            unused = unused && map[(code - low) * perKey + i] == NoSymbol;
        if (unused)
            spare.append(code);
    }
    XFree(map);
    for (const QChar c : characters) {
        KeySym symbol = 0x01000000 | c.unicode();
        if (XKeysymToKeycode(x, symbol))
            continue;
        if (spare.isEmpty())
            return false;
        XChangeKeyboardMapping(x, spare.takeLast(), 1, &symbol, 1);
    }
    XSync(x, False);
    return true;
}

// Presses keys such as "Escape", "alt+1" or "Return", one after the other.
inline bool keys(const QStringList &names)
{
    return xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60") } + names);
}

inline bool type(const QString &text)
{
    // "--": a text that begins with a minus is no option.
    return xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("--"), text });
}

// Clicks with the left button at a point of a widget, with the real pointer.
inline bool click(const QWidget *widget, const QPoint &at)
{
    const QPoint global = widget->mapToGlobal(at);
    return xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1"),
        QStringLiteral("sleep"), QStringLiteral("0.1") });
}

inline bool movePointer(int x, int y)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(x), QString::number(y) });
}

} // namespace XWindows

// Xlib's short macro names would shadow Qt's enumerators (QEvent::KeyPress)
// in the suite that includes this.
#undef Bool
#undef Status
#undef None
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef FontChange
#undef Expose
#undef CursorShape
#undef Unsorted
#undef Above
#undef Below
#undef Success
#undef Always
