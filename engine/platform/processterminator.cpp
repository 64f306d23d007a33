#include "platform/processterminator.h"

#include "platform/scratchfiles.h"

#include <atomic>

#include <unistd.h>

namespace {

std::atomic<void (*)()> s_lastWords { nullptr };

} // namespace

void ProcessTerminator::terminateNow(int exitCode)
{
    if (void (*lastWords)() = s_lastWords.exchange(nullptr))
        lastWords();
    ScratchFiles::removeAll();
    ::_exit(exitCode);
}

void ProcessTerminator::setLastWords(void (*lastWords)())
{
    s_lastWords = lastWords;
}
