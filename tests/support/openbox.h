#pragma once

// Runs the openbox window manager on an X display until the object goes, for
// suites that check what a user sees and types with a window manager as well
// as without one.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <X11/Xlib.h>

class Openbox
{
public:
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(); }

    // The display is a DISPLAY value such as ":3".
    explicit Openbox(const QString &display, int patience = 20000)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty() || display.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(env);
        m_process.start(program, { QStringLiteral("--sm-disable") });
        if (!m_process.waitForStarted())
            return;
        // Ready once it names itself on the root window.
        Display *x = XOpenDisplay(display.toLatin1().constData());
        if (!x)
            return;
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        m_ready = QTest::qWaitFor(
            [&] {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0;
                unsigned long after = 0;
                unsigned char *data = nullptr;
                const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType,
                                       &type, &format, &items, &after, &data)
                        == 0
                    && items == 1;
                if (data)
                    XFree(data);
                return found;
            },
            patience);
        XCloseDisplay(x);
    }

    ~Openbox()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    Openbox(const Openbox &) = delete;
    Openbox &operator=(const Openbox &) = delete;

    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};
