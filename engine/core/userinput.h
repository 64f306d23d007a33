#pragma once

#include <QtGlobal>

// What the user's own keys and clicks have done, as far as native code needs
// to tell them from everything else that runs script.
//
// A handler that runs for something other than a key or a click of the user
// (a timer's tick, an HTTP answer, a worker's or a child process's message)
// runs inside an UserInput::Unattended scope. What it does takes nothing the
// user is still typing: a save there stores what was committed before and
// leaves an open edit, its text and the screen as they are. A key or a click
// that comes while such a handler waits (a message box it opened and the user
// answers) makes the rest of it the user's again.
class UserInput
{
public:
    // Keys and buttons pressed anywhere in the application so far (counted
    // once the first call or scope has installed the counter).
    static quint64 presses();

    // True inside an Unattended scope that no key or click has come into.
    static bool unattended();

    class Unattended
    {
    public:
        Unattended();
        ~Unattended();
        Unattended(const Unattended &) = delete;
        Unattended &operator=(const Unattended &) = delete;
    };
};
