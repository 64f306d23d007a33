#pragma once

#include <QScriptValue>
#include <QString>

class QScriptEngine;

// What the UI test thread needs of its own script host. The script layer
// provides it, so that the harness never reaches up to the host itself.
class IUITestHost
{
public:
    virtual ~IUITestHost() = default;
    virtual bool initEngine() = 0;
    virtual QScriptEngine *engine() const = 0;
    // The unit-test library, once per host.
    virtual bool runJsUnit() = 0;
    virtual bool evaluateFile(const QString &path, const QString &parameters) = 0;
    // Shows the unit-test result window; callable from the test thread, the
    // window is made on the host's own thread.
    virtual void showJSUnitResult() = 0;

    // The process-wide slot through which application scripts hand a result
    // to the test (__HOST.saveTestResult).
    virtual void beginTesting() = 0;
    virtual bool hasTestResult() const = 0;
    // GUI thread: the saved value belongs to the application's engine.
    virtual QScriptValue takeTestResult() = 0;
};
