#pragma once

#include <QString>

class QScriptContext;
class QScriptEngine;

// Widgets, windows and the page area belong to the GUI thread: made or touched
// from a script worker they crash or wedge the process. Such calls fail with
// a script error in the worker instead.
class GuiThread
{
public:
    GuiThread() = delete;

    // True on the application's own thread, and when there is no application.
    static bool isCurrent();
    // The engine whose script runs on the calling thread, for the errors of
    // calls that carry no script context of their own (static slots).
    static void setThreadEngine(QScriptEngine *engine);
    // "<what> 只能在主线程中使用"
    static QString refusalText(const QString &what);
    // False on the GUI thread. Elsewhere raises the refusal in the calling
    // script (when one runs on this thread) and returns true: the caller
    // returns at once without touching anything.
    static bool refuse(const QString &what);
    static bool refuse(const QString &what, QScriptContext *context);
};
