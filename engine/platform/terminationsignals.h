#pragma once

// Stands in for the session's word that the program must end (Windows sends
// its windows WM_ENDSESSION): SIGTERM (a logout, a shutdown, `kill`), SIGHUP
// (the session or terminal gone) and SIGINT (Ctrl+C) no longer end the
// process where it stands. The signal only writes to a pipe, which the GUI
// thread's event loop reads; the program then ends between two events, as a
// script's quit() would. Where the event loop does not come round within the
// bound (a script that runs on, a blocking call), a thread of its own ends it
// then. A signal the process was started with ignored (nohup) stays ignored.
class TerminationSignals
{
public:
    TerminationSignals() = delete;

    // Called once, with the signal's number; it does not return.
    using Ending = void (*)(int signalNumber);

    // Installs the handlers, on the GUI thread before its event loop runs;
    // a second call does nothing. False when the system refused them.
    static bool watch(Ending ending, int boundMs);
};
