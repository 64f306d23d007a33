#pragma once

// Ends the own process at once with the given exit code: no event-loop exit,
// no destructors, no clean-up beyond removing the files a download was
// still writing (scratchfiles.h). Used by quit() and by the update modes.
class ProcessTerminator
{
public:
    ProcessTerminator() = delete;
    [[noreturn]] static void terminateNow(int exitCode);
    // The same clean-up, then the process dies of the signal it was sent,
    // as it would have without a handler: whoever sent it sees it obeyed.
    [[noreturn]] static void terminateBySignal(int signalNumber);
    // Runs once, on the thread that ends the process, just before it ends:
    // a UI test run writes its result line there, which a build machine
    // waits for. Set by a layer above; null for none.
    static void setLastWords(void (*lastWords)());
};
