#pragma once

#include <functional>

// Runs work on the GUI thread for the UI test thread. Widgets, forms and the
// application's script engine belong to the GUI thread: the test thread never
// touches them itself but hands each look-up or action over and, where it
// needs the answer, waits for it. Everything the two threads share crosses
// under this class's own lock.
class GuiCall
{
public:
    GuiCall() = delete;

    // Once, on the GUI thread, before another thread hands work over.
    static void install();
    // GUI thread, once its event loop has ended: drops the queued jobs and
    // takes no more, so that a thread waiting for one goes on.
    static void close();
    // Queues the job and returns at once; false when the GUI thread takes no
    // more work (the application has ended), and the job is dropped.
    static bool post(std::function<void()> job);
    // Runs the job on the GUI thread and returns once it has run; false when
    // it was dropped instead. On the GUI thread the job runs at once.
    static bool run(std::function<void()> job);

    enum Outcome { Ran, Dropped, TimedOut };
    // Like run, but waits at most timeoutMs; a job that has not run by then
    // still runs later, so it must own everything it touches.
    static Outcome runFor(std::function<void()> job, int timeoutMs);
};
