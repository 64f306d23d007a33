#include "uitest/guicall.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// Looks for queued jobs on the GUI thread, in nested event loops (a message
// window waiting for its answer) as well. The test thread posts no events:
// all that crosses between the threads crosses under the queue's own lock.
class JobWaker : public QObject
{
    Q_OBJECT
public:
    explicit JobWaker(QObject *parent)
        : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, &JobWaker::runPending);
        m_timer.start(PollIntervalMs);
    }
    ~JobWaker() override;

public slots:
    void runPending();

private:
    static const int PollIntervalMs = 5;
    QTimer m_timer;
};

struct JobQueue
{
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
    JobWaker *waker = nullptr;
    bool closed = false;
};

JobQueue &queue()
{
    static JobQueue instance;
    return instance;
}

JobWaker::~JobWaker()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(queue().lock);
        queue().closed = true;
        queue().waker = nullptr;
        dropped.swap(queue().jobs);
    }
    // Destroying a job outside the lock wakes a thread waiting for it.
}

void JobWaker::runPending()
{
    // One job a turn, and never under the lock. A job may answer a message
    // window: its nested event loop must end, and the application's code
    // after the message run, before the next job looks at the application.
    // A job may also open such a loop itself, in which later jobs still run.
    std::function<void()> job;
    {
        std::lock_guard<std::mutex> guard(queue().lock);
        if (queue().jobs.empty())
            return;
        job = std::move(queue().jobs.front());
        queue().jobs.pop_front();
    }
    job();
}

// Told when its job has run or has been dropped unrun.
struct Ticket
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
};

// Owned by the queued job: when the job goes, run or not, the waiting
// thread learns it.
struct TicketRelease
{
    explicit TicketRelease(std::shared_ptr<Ticket> ticket)
        : ticket(std::move(ticket))
    {
    }
    ~TicketRelease()
    {
        std::lock_guard<std::mutex> guard(ticket->lock);
        ticket->finished = true;
        ticket->done.notify_all();
    }
    std::shared_ptr<Ticket> ticket;
};

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void GuiCall::install()
{
    std::lock_guard<std::mutex> guard(queue().lock);
    if (queue().waker || !QCoreApplication::instance())
        return;
    queue().waker = new JobWaker(QCoreApplication::instance());
    queue().closed = false;
}

bool GuiCall::post(std::function<void()> job)
{
    std::lock_guard<std::mutex> guard(queue().lock);
    if (queue().closed || !queue().waker)
        return false;
    queue().jobs.push_back(std::move(job));
    return true;
}

bool GuiCall::run(std::function<void()> job)
{
    if (onGuiThread()) {
        job();
        return true;
    }
    auto ticket = std::make_shared<Ticket>();
    auto release = std::make_shared<TicketRelease>(ticket);
    const bool queued = post([job = std::move(job), release]() mutable {
        job();
        std::lock_guard<std::mutex> guard(release->ticket->lock);
        release->ticket->ran = true;
    });
    release.reset();
    if (!queued)
        return false;
    std::unique_lock<std::mutex> guard(ticket->lock);
    ticket->done.wait(guard, [&] { return ticket->finished; });
    return ticket->ran;
}

#include "guicall.moc"
