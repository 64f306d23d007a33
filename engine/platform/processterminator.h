#pragma once

// Ends the own process at once with the given exit code: no event-loop exit,
// no destructors, no clean-up. Used by quit() and by the update modes.
class ProcessTerminator
{
public:
    ProcessTerminator() = delete;
    [[noreturn]] static void terminateNow(int exitCode);
};
