/*
 * Reports how long the user has been idle: on the GUI thread of an X session whose server has the
 * screen-saver extension, from the server's idle counter, otherwise from LastInputClock. The
 * extension library is bound once, on first use, and whether the server has the extension is also
 * decided once.
 */
#include "platform/desktopidletime.h"

#include "platform/lastinputclock.h"
#include "platform/sharedlibrary.h"
#include "platform/x11display.h"

#include <QGuiApplication>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// The screen-saver extension's client library is opened when a script first
// asks for the idle time, not at every start.
struct ScreenSaver
{
    decltype(&::XScreenSaverQueryExtension) queryExtension = nullptr;
    decltype(&::XScreenSaverAllocInfo) allocInfo = nullptr;
    decltype(&::XScreenSaverQueryInfo) queryInfo = nullptr;
    bool ready = false;
};

const ScreenSaver &screenSaver()
{
    // Built on the first call and shared by every later one; ready needs all three binds, and &&
    // stops at the first that fails.
    static const ScreenSaver functions = [] {
        static SharedLibrary library(QStringLiteral("Xss"), 1);
        ScreenSaver f;
        f.ready = library.bind(f.queryExtension, "XScreenSaverQueryExtension")
            && library.bind(f.allocInfo, "XScreenSaverAllocInfo") && library.bind(f.queryInfo, "XScreenSaverQueryInfo");
        return f;
    }();
    return functions;
}

// The display connection is the GUI's own: it is only used on that thread.
Display *screenSaverDisplay()
{
    // Off the GUI thread, or with no application object, callers get the fallback.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return nullptr;
    Display *display = X11Display::display();
    if (!display)
        return nullptr;
    static const bool hasExtension = [display] {
        int eventBase = 0;
        int errorBase = 0;
        return screenSaver().ready && screenSaver().queryExtension(display, &eventBase, &errorBase) != 0;
    }();
    return hasExtension ? display : nullptr;
}

} // namespace

qint64 DesktopIdleTime::millisecondsSinceLastInput()
{
    if (Display *display = screenSaverDisplay()) {
        if (XScreenSaverInfo *info = screenSaver().allocInfo()) {
            const Status status = screenSaver().queryInfo(display, DefaultRootWindow(display), info);
            const qint64 idle = static_cast<qint64>(info->idle);
            XFree(info);
            // A zero status means the query failed, so the fallback answers.
            if (status)
                return idle;
        }
    }
    return LastInputClock::millisecondsSinceLastInput();
}

bool DesktopIdleTime::isDesktopWide()
{
    return screenSaverDisplay() != nullptr;
}
