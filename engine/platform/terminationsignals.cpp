#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int Watched[] = { SIGTERM, SIGHUP, SIGINT };

// One pipe for the event loop, one for the thread that keeps the bound:
// each reads its own copy of the signal's byte.
int s_loopPipe[2] = { -1, -1 };
int s_boundPipe[2] = { -1, -1 };
TerminationSignals::Ending s_ending = nullptr;
std::atomic<bool> s_ended { false };

// Only what is safe in a signal handler: write() and errno. The pipes do
// not block, so a burst of signals cannot hang the handler.
extern "C" void onSignal(int number)
{
    const int savedErrno = errno;
    const char byte = char(number);
    ssize_t ignored = ::write(s_loopPipe[1], &byte, 1);
    ignored = ::write(s_boundPipe[1], &byte, 1);
    (void)ignored;
    errno = savedErrno;
}

void end(int number)
{
    // The first of the two ways ends the process; the other finds it done.
    if (!s_ended.exchange(true))
        s_ending(number);
}

bool makePipe(int fds[2])
{
    return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
}

int readSignal(int fd)
{
    char byte = 0;
    ssize_t got;
    do {
        got = ::read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? int(byte) : 0;
}

void keepBound(int boundMs)
{
    // Blocks on its pipe: a descriptor that does not block would spin here.
    ::fcntl(s_boundPipe[0], F_SETFL, ::fcntl(s_boundPipe[0], F_GETFL) & ~O_NONBLOCK);
    const int number = readSignal(s_boundPipe[0]);
    if (number == 0)
        return;
    timespec rest { boundMs / 1000, long(boundMs % 1000) * 1000000L };
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) { }
    end(number);
}

} // namespace

bool TerminationSignals::watch(Ending ending, int boundMs)
{
    if (s_ending || !ending || !QCoreApplication::instance())
        return false;
    if (!makePipe(s_loopPipe) || !makePipe(s_boundPipe))
        return false;
    s_ending = ending;
    auto *notifier = new QSocketNotifier(s_loopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        const int number = readSignal(s_loopPipe[0]);
        if (number != 0)
            end(number);
    });
    std::thread(keepBound, boundMs).detach();
    bool installed = true;
    for (const int number : Watched) {
        struct sigaction old = {};
        if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed = ::sigaction(number, &action, nullptr) == 0 && installed;
    }
    return installed;
}
