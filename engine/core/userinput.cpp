#include "core/userinput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

std::atomic<quint64> pressCount { 0 };

// One entry per chain being run, innermost last. A press delivered from an
// event loop opens an entry of the user's at that loop's level; it ends when
// its delivery has, which is seen once the loops are back below its level
// (or a later press arrives at the same level). A scope's own entry ends with
// the scope.
struct Chain
{
    bool user;
    int loopLevel;
    bool scoped;
};

// Chains nest per thread: a worker's own timer knows nothing of the user's
// typing on the main thread, and must not be seen from there.
thread_local std::vector<Chain> chains;

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Drops the entries of presses whose delivery is over.
void dropEndedPresses(int level)
{
    while (!chains.empty() && !chains.back().scoped && chains.back().loopLevel > level)
        chains.pop_back();
}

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
        if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        pressCount.fetch_add(1, std::memory_order_relaxed);
        // Whatever chain waits below it, this press and what it starts are
        // the user's own.
        const int level = loopLevel();
        dropEndedPresses(level - 1);
        if (chains.empty() || !chains.back().user || chains.back().scoped)
            chains.push_back({ true, level, false });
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
    presses();
    dropEndedPresses(loopLevel());
    return !chains.empty() && !chains.back().user;
}

quint64 UserInput::act()
{
    return unattended() ? 0 : presses();
}

void UserInput::answered()
{
    dropEndedPresses(loopLevel());
    // Only the chain that opened the box, waiting at its own level for the
    // answer, becomes the user's.
    if (!chains.empty() && chains.back().scoped && chains.back().loopLevel == loopLevel())
        chains.back().user = true;
}

UserInput::Unattended::Unattended()
{
    presses();
    dropEndedPresses(loopLevel());
    chains.push_back({ false, loopLevel(), true });
}

UserInput::Unattended::Unattended(quint64 act)
{
    const bool user = act != 0 && act == presses();
    dropEndedPresses(loopLevel());
    chains.push_back({ user, loopLevel(), true });
}

UserInput::Unattended::~Unattended()
{
    // Presses delivered inside the scope ended with it.
    while (!chains.empty() && !chains.back().scoped)
        chains.pop_back();
    if (!chains.empty())
        chains.pop_back();
}
