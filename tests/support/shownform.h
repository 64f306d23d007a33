#pragma once

// A script engine with the value conversions of the host, and forms whose
// controls are reachable from scripts under their names. Tests build the
// controls, add them, then show the form as an active main window.

#include "core/control.h"
#include "script/scriptclasses.h"
#include "ui/form.h"
#include "ui/widget.h"

#include <QMainWindow>
#include <QPointer>
#include <QScriptEngine>
#include <QTest>

class ScriptFixture
{
public:
    ScriptFixture()
    {
        ScriptClasses::registerConversions(&engine);
        qRegisterMetaType<QScriptValue>("QScriptValue");
        eval(QStringLiteral("var log = [];"));
    }

    // Evaluates, failing the running test on an uncaught script error.
    QScriptValue eval(const QString &code)
    {
        const QScriptValue result = engine.evaluate(code);
        if (engine.hasUncaughtException()) {
            QTest::qFail(
                qPrintable(QStringLiteral("script error: %1 in %2").arg(result.toString(), code)), __FILE__, __LINE__);
            engine.clearExceptions();
        }
        return result;
    }

    QStringList log() { return eval(QStringLiteral("log")).toVariant().toStringList(); }
    void clearLog() { eval(QStringLiteral("log = [];")); }

    // Gives the control the engine and a global script name.
    template <typename T>
    T *publish(T *control, const QString &name)
    {
        control->setEngine(&engine);
        control->set_Name(name);
        engine.globalObject().setProperty(name, control->scriptValue());
        return control;
    }

    Form *newForm()
    {
        auto *form = new Form;
        form->setEngine(&engine);
        engine.globalObject().setProperty(QStringLiteral("form"), form->scriptValue());
        return form;
    }

    // Shows the form as main window and waits until it takes key input.
    static bool showActive(Form *form)
    {
        form->showModaless();
        QWidget *window = form->window();
        if (!window)
            return false;
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    QScriptEngine engine;
};
