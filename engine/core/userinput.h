#pragma once

#include <QtGlobal>

// Who is asking, as far as native code needs to tell the user's own acts from
// everything else that runs script.
//
// A chain of script that a key, a click or an answer of the user started is
// the user's. A handler that runs for anything else (a timer's tick, an HTTP
// answer, a worker's or a child process's message) runs inside an
// UserInput::Unattended scope: what it does takes nothing the user is still
// typing. A save there stores what was committed before and leaves an open
// edit, its text and the screen as they are, however many keys the user
// types while it waits: those keys are handled as the user's own acts, each
// in its turn, and the waiting chain is no more the user's for them. Only the
// user's answer to a box that chain itself opened (answered()) makes the rest
// of it the user's.
//
// A one-shot timer started by the user's act carries that act (act()): when
// it fires, its chain is the user's if no key or click came since, else it
// takes nothing.
class UserInput
{
public:
    // Keys and buttons pressed anywhere in the application so far (counted
    // once the first call or scope has installed the counter).
    static quint64 presses();

    // True where the running chain is not the user's.
    static bool unattended();

    // The act the running chain belongs to, to be carried to a deferred part
    // of it; 0 where the chain is not the user's.
    static quint64 act();

    // A box the running chain opened has been answered by the user.
    static void answered();

    class Unattended
    {
    public:
        // A chain that no act of the user started.
        Unattended();
        // A deferred part of a chain: the user's if act is the user's act and
        // nothing was pressed since.
        explicit Unattended(quint64 act);
        ~Unattended();
        Unattended(const Unattended &) = delete;
        Unattended &operator=(const Unattended &) = delete;
    };
};
