#pragma once

// A test's own script host: test code evaluates into its engine and reads its
// globals. Uncaught script errors are reported as warnings, not failures.

#include "script/host.h"

#include <QDebug>
#include <QScriptEngine>
#include <memory>

class HostScript
{
public:
    Host *host() const { return m_host.get(); }
    void reset(Host *host = nullptr) { m_host.reset(host); }

    QScriptEngine *engine() const { return m_host->engine(); }
    QScriptValue eval(const QString &program) const
    {
        const QScriptValue result = engine()->evaluate(program, QStringLiteral("test.js"), 1);
        if (engine()->hasUncaughtException())
            qWarning() << "script error:" << result.toString();
        return result;
    }
    // The result as text, or "throws: <error>" when the script raised one
    // (the error is cleared, so the next evaluation starts clean).
    QString evalText(const QString &program) const
    {
        const QScriptValue result = engine()->evaluate(program, QStringLiteral("test.js"), 1);
        if (engine()->hasUncaughtException()) {
            engine()->clearExceptions();
            return QStringLiteral("throws: ") + result.toString();
        }
        return result.toString();
    }
    QScriptValue global(const char *name) const { return engine()->globalObject().property(QLatin1String(name)); }

private:
    std::unique_ptr<Host> m_host;
};
