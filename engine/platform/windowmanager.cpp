#include "platform/windowmanager.h"

#include "platform/x11display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window a property of `owner` names, or 0.
Window windowProperty(Display *display, Window owner, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, owner, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data)
            == Success
        && type == XA_WINDOW && format == 32 && items == 1 && data)
        named = static_cast<Window>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return named;
}

} // namespace

bool WindowManager::isRunning()
{
    // Asked each time: a window manager may start or end while the program runs.
    Display *display = X11Display::display();
    if (!display)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = windowProperty(display, DefaultRootWindow(display), check);
    // A manager that ended may leave the property behind: only a window that
    // still names itself belongs to a running one.
    return named != 0 && windowProperty(display, named, check) == named;
}
