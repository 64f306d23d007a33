#include "platform/desktopidletime.h"

#include "platform/lastinputclock.h"

#include <QGuiApplication>
#include <QThread>
#include <QX11Info>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// The display connection is the GUI's own: it is only used on that thread.
Display *screenSaverDisplay()
{
    if (!qApp || !QX11Info::isPlatformX11() || QThread::currentThread() != qApp->thread())
        return nullptr;
    Display *display = QX11Info::display();
    if (!display)
        return nullptr;
    static const bool hasExtension = [display] {
        int eventBase = 0;
        int errorBase = 0;
        return XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0;
    }();
    return hasExtension ? display : nullptr;
}

} // namespace

qint64 DesktopIdleTime::millisecondsSinceLastInput()
{
    if (Display *display = screenSaverDisplay()) {
        if (XScreenSaverInfo *info = XScreenSaverAllocInfo()) {
            const Status status = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
            const qint64 idle = static_cast<qint64>(info->idle);
            XFree(info);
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
