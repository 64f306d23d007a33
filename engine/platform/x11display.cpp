/*
 * Hands out the GUI's Xlib connection on xcb only, asked of the program's own X library on each
 * call.
 */
#include "platform/x11display.h"

#include "platform/sharedlibrary.h"
#include "platform/x11displayplugin.h"

#include <QGuiApplication>

_XDisplay *X11Display::display()
{
    // Other platforms (offscreen in tests and benchmarks) never open the library.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    static SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("x11"));
    static X11DisplayFunction connection = nullptr;
    // Bound once, at the first call on xcb; a failed bind makes every later call null.
    static const bool bound = library.bind(connection, "vesk_x11_display");
    return bound ? static_cast<_XDisplay *>(connection()) : nullptr;
}
