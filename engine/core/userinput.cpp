#include "core/userinput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

std::atomic<quint64> pressCount { 0 };

// Scopes nest per thread: a worker's own timer knows nothing of the user's
// typing on the main thread, and must not be seen from there.
thread_local std::vector<quint64> scopeStarts;

class PressCounter : public QObject
{
public:
    static void install()
    {
        // The application owns it: gone with the application, never dangling.
        static QPointer<PressCounter> counter;
        QCoreApplication *app = QCoreApplication::instance();
        if (counter || !app || QThread::currentThread() != app->thread())
            return;
        counter = new PressCounter;
        counter->setParent(app);
        app->installEventFilter(counter);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A press reaches the filter once for each widget it passes through:
        // counting every one is enough to see that one came.
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            pressCount.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
};

} // namespace

quint64 UserInput::presses()
{
    PressCounter::install();
    return pressCount.load(std::memory_order_relaxed);
}

bool UserInput::unattended()
{
    return !scopeStarts.empty() && scopeStarts.back() == presses();
}

UserInput::Unattended::Unattended()
{
    scopeStarts.push_back(UserInput::presses());
}

UserInput::Unattended::~Unattended()
{
    scopeStarts.pop_back();
}
