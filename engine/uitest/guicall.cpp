#include "uitest/guicall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// Runs the queued jobs on the GUI thread, one for each wake-up it is sent.
// A wake-up is a queued call, which Qt delivers in nested event loops too:
// a job whose action opens a message window must not hold back the jobs that
// look for the window and answer it. The wake-up carries nothing; the jobs
// themselves cross between the threads under the queue's own lock.
class JobWaker : public QObject
{
    Q_OBJECT
public:
    explicit JobWaker(QObject *parent)
        : QObject(parent)
    {
    }
    ~JobWaker() override;

public slots:
    void runPending();
};

struct JobQueue
{
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
    JobWaker *waker = nullptr;
    bool closed = false;
    bool wakeUpPending = false;

    // Under the lock. At most one wake-up waits at a time, posted once the
    // job before it is done: behind the application's own posted events (a
    // quit, a deferred delete, a queued signal) that job caused. Qt makes the
    // call's event itself, so nothing of the test thread's reaches the GUI
    // thread outside this lock.
    void wakeUp()
    {
        if (wakeUpPending || !waker)
            return;
        wakeUpPending = true;
        QMetaObject::invokeMethod(waker, "runPending", Qt::QueuedConnection);
    }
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
    // One job a wake-up, and never under the lock. A job may answer a
    // message window: its nested event loop must end, and the application's
    // code after the message run, before the next job looks at the
    // application; so the next wake-up is posted once this job is done. While
    // it runs, a job queued meanwhile posts its own wake-up, which reaches a
    // loop the job may wait in.
    std::function<void()> job;
    {
        std::lock_guard<std::mutex> guard(queue().lock);
        queue().wakeUpPending = false;
        if (queue().jobs.empty())
            return;
        job = std::move(queue().jobs.front());
        queue().jobs.pop_front();
    }
    job();
    job = nullptr;
    std::lock_guard<std::mutex> guard(queue().lock);
    if (!queue().jobs.empty())
        queue().wakeUp();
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
    if (!QCoreApplication::instance())
        return;
    if (!queue().waker)
        queue().waker = new JobWaker(QCoreApplication::instance());
    queue().closed = false;
}

void GuiCall::close()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(queue().lock);
        queue().closed = true;
        dropped.swap(queue().jobs);
    }
    // Destroying a job outside the lock wakes a thread waiting for it.
}

bool GuiCall::post(std::function<void()> job)
{
    std::lock_guard<std::mutex> guard(queue().lock);
    if (queue().closed || !queue().waker)
        return false;
    queue().jobs.push_back(std::move(job));
    // Under the lock, so that the waker cannot go while an event is posted to it.
    queue().wakeUp();
    return true;
}

bool GuiCall::run(std::function<void()> job)
{
    return runFor(std::move(job), -1) == Ran;
}

GuiCall::Outcome GuiCall::runFor(std::function<void()> job, int timeoutMs)
{
    if (onGuiThread()) {
        job();
        return Ran;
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
        return Dropped;
    std::unique_lock<std::mutex> guard(ticket->lock);
    const auto finished = [&] { return ticket->finished; };
    if (timeoutMs < 0)
        ticket->done.wait(guard, finished);
    else if (!ticket->done.wait_for(guard, std::chrono::milliseconds(timeoutMs), finished))
        return TimedOut;
    return ticket->ran ? Ran : Dropped;
}

#include "guicall.moc"
