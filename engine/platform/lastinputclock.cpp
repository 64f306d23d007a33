/*
 * Tracks the time since the application last saw keyboard, mouse, wheel or touch input. It uses
 * one filter object on the application and a timer restarted by each such event.
 */
#include "platform/lastinputclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>

namespace {

QPointer<LastInputClock> s_clock;
QElapsedTimer s_sinceInput;

} // namespace

bool LastInputClock::ensureInstalled()
{
    if (s_clock)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    s_clock = new LastInputClock;
    // Deleted with the application, after which the QPointer reads null and a later call installs
    // again.
    s_clock->setParent(app);
    app->installEventFilter(s_clock);
    // Started at installation, so the first query counts from then.
    s_sinceInput.start();
    return true;
}

qint64 LastInputClock::millisecondsSinceLastInput()
{
    if (!ensureInstalled())
        return 0;
    return s_sinceInput.elapsed();
}

bool LastInputClock::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        s_sinceInput.restart();
        break;
    default:
        break;
    }
    // Returning false lets every event still reach its target.
    return false;
}
