#pragma once

// openbox on a private X display, for suites that check the program both
// with no window manager (the suite's own display, as a kiosk till runs) and
// under one. A suite's program cannot change its display, so a case run
// under openbox runs again in a copy of the suite's own process on that
// display (UnderOpenbox::runThisCase). Include it after Qt's headers, as
// xwindows.h.

#include "xvfbdisplay.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Xlib, with the macro names that would shadow Qt's taken away.
#include "xwindows.h"

// Runs openbox on a display of its own until the object goes.
class Openbox
{
public:
    explicit Openbox(const XvfbDisplay &display)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty() || !display.isValid())
            return;
        m_process.setProcessEnvironment(display.environment());
        m_process.start(program, { QStringLiteral("--sm-disable") });
        if (!m_process.waitForStarted())
            return;
        // Ready once it names itself on the root window.
        Display *x = XOpenDisplay(display.name().toLatin1().constData());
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
            20000);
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

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(); }
    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

namespace UnderOpenbox {

// Whether this process is the copy that runs a case under openbox.
inline bool inside()
{
    return qEnvironmentVariableIsSet("VESK_UNDER_OPENBOX");
}

// Runs the current test function with its current row in a copy of this
// suite on a new display with openbox (of the given screen size, as Xvfb
// takes it, when one is given). Empty when the case passed there, else what
// the copy printed.
inline QString runThisCase(int timeoutMs = 120000, const QString &screen = QString())
{
    XvfbDisplay display = screen.isEmpty() ? XvfbDisplay() : XvfbDisplay(screen);
    if (!display.isValid())
        return QStringLiteral("no X display for openbox");
    Openbox openbox(display);
    if (!openbox.isReady())
        return QStringLiteral("openbox did not start");
    QProcess copy;
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("VESK_UNDER_OPENBOX"), QStringLiteral("1"));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());
    copy.start(QCoreApplication::applicationFilePath(), { name });
    if (!copy.waitForFinished(timeoutMs)) {
        copy.kill();
        copy.waitForFinished();
        return QStringLiteral("the case did not finish under openbox:\n") + QString::fromLocal8Bit(copy.readAll());
    }
    if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0)
        return QString::fromLocal8Bit(copy.readAll());
    return QString();
}

} // namespace UnderOpenbox

// Runs the rest of the case in a copy of the suite under openbox when
// `withOpenbox` is set and this is not that copy yet; the copy's display has
// the given screen size (as Xvfb takes it), or the default one for an empty
// text.
#define RUN_UNDER_OPENBOX_ON_SCREEN_IF(withOpenbox, screen)                                                            \
    do {                                                                                                               \
        if ((withOpenbox) && !UnderOpenbox::inside()) {                                                                \
            if (!Openbox::available())                                                                                 \
                QSKIP("needs openbox");                                                                                \
            const QString failure = UnderOpenbox::runThisCase(120000, (screen));                                       \
            QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                          \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

#define RUN_UNDER_OPENBOX_IF(withOpenbox) RUN_UNDER_OPENBOX_ON_SCREEN_IF(withOpenbox, QString())
