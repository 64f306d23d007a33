/*
 * Grabs key combinations on the X root window and emits activated when X delivers one. A
 * GlobalHotKey turns the first key of its sequence into an X keycode and modifier mask. It then
 * asks the single HotKeyDispatcher to grab it in all four Caps Lock and Num Lock variants. A
 * BadAccess reported during the grab, caught by a temporary error handler, means another client
 * holds the combination. The dispatcher keeps the grabbed hot keys, installs itself once as a
 * native event filter, matches each key press against them, and ungrabs each one as it is
 * destroyed.
 */
#include "platform/globalhotkey.h"

#include "platform/x11display.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QList>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

struct KeySymOfQtKey
{
    int qtKey;
    KeySym keySym;
};

// Qt keys outside Latin-1 that a hot key can name.
const KeySymOfQtKey specialKeys[] = {
    { Qt::Key_Escape, XK_Escape },
    { Qt::Key_Tab, XK_Tab },
    { Qt::Key_Backtab, XK_ISO_Left_Tab },
    { Qt::Key_Backspace, XK_BackSpace },
    { Qt::Key_Return, XK_Return },
    { Qt::Key_Enter, XK_KP_Enter },
    { Qt::Key_Insert, XK_Insert },
    { Qt::Key_Delete, XK_Delete },
    { Qt::Key_Pause, XK_Pause },
    { Qt::Key_Print, XK_Print },
    { Qt::Key_SysReq, XK_Sys_Req },
    { Qt::Key_Clear, XK_Clear },
    { Qt::Key_Home, XK_Home },
    { Qt::Key_End, XK_End },
    { Qt::Key_Left, XK_Left },
    { Qt::Key_Up, XK_Up },
    { Qt::Key_Right, XK_Right },
    { Qt::Key_Down, XK_Down },
    { Qt::Key_PageUp, XK_Prior },
    { Qt::Key_PageDown, XK_Next },
    { Qt::Key_CapsLock, XK_Caps_Lock },
    { Qt::Key_NumLock, XK_Num_Lock },
    { Qt::Key_ScrollLock, XK_Scroll_Lock },
    { Qt::Key_Menu, XK_Menu },
    { Qt::Key_Help, XK_Help },
};

KeySym keySymOf(int qtKey)
{
    // F keys run contiguously in both Qt and X: Key_F5 is Key_F1 + 4, giving XK_F1 + 4, which is
    // XK_F5.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return XK_F1 + (qtKey - Qt::Key_F1);
    // Latin-1 keys: Qt's key code is the upper-case character, the key
    // symbol the character as typed without Shift.
    if (qtKey >= 0x20 && qtKey <= 0xff)
        return QChar(qtKey).toLower().unicode();
    for (const KeySymOfQtKey &entry : specialKeys) {
        if (entry.qtKey == qtKey)
            return entry.keySym;
    }
    // NoSymbol makes the constructor give up without grabbing.
    return NoSymbol;
}

// Alt becomes Mod1Mask and Meta Mod4Mask; other Qt modifiers such as Keypad are dropped.
unsigned int modifierMaskOf(int combination)
{
    unsigned int mask = 0;
    if (combination & Qt::ShiftModifier)
        mask |= ShiftMask;
    if (combination & Qt::ControlModifier)
        mask |= ControlMask;
    if (combination & Qt::AltModifier)
        mask |= Mod1Mask;
    if (combination & Qt::MetaModifier)
        mask |= Mod4Mask;
    return mask;
}

// The grab must hold whatever the state of Num Lock and Caps Lock, which X
// counts as modifiers: grab each combination of the two.
const unsigned int lockVariants[] = { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };
// Only these bits are compared on a key press, so lock bits and others in the event state do not
// prevent a match.
const unsigned int relevantModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Written by recordGrabError while it is the installed handler; reset before each grab.
bool grabFailed = false;

// Other errors arriving while it is installed are ignored rather than handled by the previous
// handler.
int recordGrabError(Display *, XErrorEvent *event)
{
    if (event->error_code == BadAccess)
        grabFailed = true;
    return 0;
}

} // namespace

// Routes key presses on the root window to the hot keys that grabbed them.
class HotKeyDispatcher : public QAbstractNativeEventFilter
{
public:
    // One dispatcher for the whole process, made on first use.
    static HotKeyDispatcher &instance()
    {
        static HotKeyDispatcher dispatcher;
        return dispatcher;
    }

    bool grab(GlobalHotKey *hotKey)
    {
        Display *display = X11Display::display();
        const Window root = DefaultRootWindow(display);
        // Two hot keys of this process with the same key and modifiers are refused, so each press
        // matches only one.
        if (isTaken(hotKey->m_keyCode, hotKey->m_modifiers))
            return false;
        // Flushes earlier requests so that their errors are handled before recordGrabError is
        // installed.
        XSync(display, False);
        grabFailed = false;
        XErrorHandler previous = XSetErrorHandler(recordGrabError);
        for (unsigned int variant : lockVariants)
            XGrabKey(
                display, hotKey->m_keyCode, hotKey->m_modifiers | variant, root, True, GrabModeAsync, GrabModeAsync);
        // Waits for X to answer every grab, so any BadAccess has reached the handler before it is
        // removed.
        XSync(display, False);
        XSetErrorHandler(previous);
        if (grabFailed) {
            // A refusal on any one variant fails the whole grab; the variants that did succeed are
            // released.
            ungrab(hotKey->m_keyCode, hotKey->m_modifiers);
            return false;
        }
        // The filter is installed with the first successful grab and stays installed afterwards.
        if (!m_installed) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_installed = true;
        }
        m_hotKeys.append(hotKey);
        return true;
    }

    void release(GlobalHotKey *hotKey)
    {
        // A hot key that was never added is left alone, so its combination is not ungrabbed.
        if (!m_hotKeys.removeOne(hotKey))
            return;
        ungrab(hotKey->m_keyCode, hotKey->m_modifiers);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        // The high bit marks events another client sent; masking it lets such key presses match
        // too.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        auto *press = static_cast<xcb_key_press_event_t *>(message);
        // With Num Lock on, Ctrl+Shift+F5 arrives with Mod2Mask set; masking leaves
        // ShiftMask|ControlMask, which matches the stored modifiers.
        const unsigned int modifiers = press->state & relevantModifiers;
        for (GlobalHotKey *hotKey : m_hotKeys) {
            if (hotKey->m_keyCode == press->detail && hotKey->m_modifiers == modifiers) {
                // Returning true keeps Qt from handling the press further.
                emit hotKey->activated();
                return true;
            }
        }
        return false;
    }

private:
    bool isTaken(unsigned int keyCode, unsigned int modifiers) const
    {
        for (GlobalHotKey *hotKey : m_hotKeys) {
            if (hotKey->m_keyCode == keyCode && hotKey->m_modifiers == modifiers)
                return true;
        }
        return false;
    }

    void ungrab(unsigned int keyCode, unsigned int modifiers)
    {
        Display *display = X11Display::display();
        for (unsigned int variant : lockVariants)
            XUngrabKey(display, keyCode, modifiers | variant, DefaultRootWindow(display));
        XFlush(display);
    }

    QList<GlobalHotKey *> m_hotKeys;
    bool m_installed = false;
};

GlobalHotKey::GlobalHotKey(const QKeySequence &key, QObject *parent)
    : QObject(parent)
{
    // Leaves m_registered false; only the first key of a multi-key sequence is used below.
    if (key.isEmpty() || !X11Display::display())
        return;
    const int combination = key[0];
    // Stripping the modifier bits leaves the key: Ctrl+A gives Qt::Key_A, which becomes XK_a.
    const KeySym keySym = keySymOf(combination & ~Qt::KeyboardModifierMask);
    if (keySym == NoSymbol)
        return;
    m_keyCode = XKeysymToKeycode(X11Display::display(), keySym);
    // Zero means the current keyboard map has no key for that symbol.
    if (m_keyCode == 0)
        return;
    m_modifiers = modifierMaskOf(combination);
    m_registered = HotKeyDispatcher::instance().grab(this);
}

GlobalHotKey::~GlobalHotKey()
{
    // Only a registered hot key was added to the dispatcher.
    if (m_registered)
        HotKeyDispatcher::instance().release(this);
}
