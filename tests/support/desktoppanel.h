#pragma once

// A desktop panel along the bottom of the program's screen that keeps a strip
// of it for itself, as a till's taskbar does: a dock window whose strut asks
// a window manager to leave the strip free. With no manager nobody works the
// desktop's work area out of struts, so the panel also names it on the root
// window (_NET_WORKAREA) itself, as a kiosk's panel program does; a manager
// that runs names the same area again. The program's screen gets that area
// as its available geometry. Everything is taken back when the object goes.
// Include it after Qt's headers, as xwindows.h.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QVector>

#include "xwindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

class DesktopPanel
{
public:
    explicit DesktopPanel(int height)
    {
        Display *x = XWindows::display();
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!x || !screen)
            return;
        const Window root = DefaultRootWindow(x);
        const QRect whole = screen->geometry();
        m_area = QRect(whole.x(), whole.y(), whole.width(), whole.height() - height);
        m_workArea = XInternAtom(x, "_NET_WORKAREA", False);
        m_hadWorkArea = readCardinals(x, root, m_workArea, &m_formerWorkArea);

        m_window = XCreateSimpleWindow(x, root, whole.x(), whole.y() + whole.height() - height,
            static_cast<unsigned>(whole.width()), static_cast<unsigned>(height), 0, 0, 0x303030);
        const Atom dock = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(x, m_window, XInternAtom(x, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char *>(&dock), 1);
        // left, right, top, bottom, then the start and end of each strip.
        const long strut[12] = { 0, 0, 0, height, 0, 0, 0, 0, 0, 0, whole.x(), whole.x() + whole.width() - 1 };
        XChangeProperty(x, m_window, XInternAtom(x, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char *>(strut), 12);
        XChangeProperty(x, m_window, XInternAtom(x, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char *>(strut), 4);
        XMapWindow(x, m_window);
        // A manager still starting up may name the whole screen once more
        // before it has read the panel's strut: the area is named again
        // until the screen has it.
        for (int attempt = 0; attempt < 15 && !m_ready; ++attempt) {
            nameWorkArea(x, root);
            m_ready = QTest::qWaitFor([&] { return screen->availableGeometry() == m_area; }, 2000);
        }
    }

    ~DesktopPanel()
    {
        Display *x = XWindows::display();
        if (!x || !m_window)
            return;
        XDestroyWindow(x, m_window);
        const Window root = DefaultRootWindow(x);
        if (m_hadWorkArea) {
            XChangeProperty(x, root, m_workArea, XA_CARDINAL, 32, PropModeReplace,
                reinterpret_cast<const unsigned char *>(m_formerWorkArea.constData()), m_formerWorkArea.size());
        } else {
            XDeleteProperty(x, root, m_workArea);
        }
        XSync(x, False);
        // The next case starts from the screen as it was.
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const bool back = QTest::qWaitFor([&] { return screen->availableGeometry() != m_area; }, 5000);
            Q_UNUSED(back);
        }
    }

    DesktopPanel(const DesktopPanel &) = delete;
    DesktopPanel &operator=(const DesktopPanel &) = delete;

    // The screen's available geometry became the area the panel leaves.
    bool isReady() const { return m_ready; }
    QRect workArea() const { return m_area; }

private:
    void nameWorkArea(Display *x, Window root) const
    {
        const long area[4] = { m_area.x(), m_area.y(), m_area.width(), m_area.height() };
        XChangeProperty(
            x, root, m_workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(area), 4);
        XSync(x, False);
    }

    static bool readCardinals(Display *x, Window window, Atom property, QVector<long> *values)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const bool found = XGetWindowProperty(
                               x, window, property, 0, 1024, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                == 0
            && type == XA_CARDINAL && format == 32 && data;
        if (found) {
            const auto *longs = reinterpret_cast<const long *>(data);
            for (unsigned long i = 0; i < items; ++i)
                values->append(longs[i]);
        }
        if (data)
            XFree(data);
        return found;
    }

    Window m_window = 0;
    Atom m_workArea = 0;
    QRect m_area;
    bool m_hadWorkArea = false;
    QVector<long> m_formerWorkArea;
    bool m_ready = false;
};
