/*
 * Both endings share one clean-up. It runs the last-words hook at most once, then removes scratch
 * files. The process then ends with _exit or by raising the signal again under its default action.
 */
#include "platform/processterminator.h"

#include "platform/scratchfiles.h"

#include <atomic>
#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<void (*)()> s_lastWords { nullptr };

void cleanUp()
{
    // exchange clears the hook as it reads it, so a second ending does not run it again.
    if (void (*lastWords)() = s_lastWords.exchange(nullptr))
        lastWords();
    ScratchFiles::removeAll();
}

} // namespace

void ProcessTerminator::terminateNow(int exitCode)
{
    cleanUp();
    ::_exit(exitCode);
}

void ProcessTerminator::terminateBySignal(int signalNumber)
{
    cleanUp();
    ::signal(signalNumber, SIG_DFL);
    // The signal may be blocked inside its own handler; unblocking it lets raise take effect at
    // once.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    // Only where the signal's own action would not end the process.
    ::_exit(128 + signalNumber);
}

void ProcessTerminator::setLastWords(void (*lastWords)())
{
    s_lastWords = lastWords;
}
