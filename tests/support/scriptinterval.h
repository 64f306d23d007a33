#pragma once

// A function of the script called again and again by the script's own
// setInterval, as an application's autosave runs: its ticks come from a
// timer, not from a key or a click of the user.

#include "script/scriptclasses.h"
#include "shownform.h"

class ScriptInterval
{
public:
    explicit ScriptInterval(ScriptFixture *fixture)
        : m_fixture(fixture)
    {
        QScriptEngine &engine = fixture->engine;
        engine.globalObject().setProperty(
            QStringLiteral("setInterval"), engine.newFunction(ScriptClasses::globalSetInterval));
    }
    ~ScriptInterval() { stop(); }

    // Calls the script's global function `function` every `ms` milliseconds.
    void start(const QString &function, int ms)
    {
        stop();
        m_fixture->eval(QStringLiteral("var intervalUnderTest = setInterval(null, %1, %2);").arg(function).arg(ms));
        m_running = true;
    }

    void stop()
    {
        if (!m_running)
            return;
        m_fixture->eval(QStringLiteral("intervalUnderTest.clearInterval(); intervalUnderTest = null;"));
        m_running = false;
    }

private:
    ScriptFixture *m_fixture;
    bool m_running = false;
};
