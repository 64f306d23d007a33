#pragma once

#include "core/guithread.h"

#include <QScriptEngine>
#include <QScriptValue>

class Host;
class QScriptContext;

// What every script engine sees of the system: the global objects, the global
// functions and the script classes, published in one fixed order.
class ScriptClasses
{
public:
    ScriptClasses() = delete;

    static void publishGlobals(Host *host, QScriptEngine *engine);
    static void publishFunctions(QScriptEngine *engine);
    static void registerClasses(QScriptEngine *engine);
    // Lets slots, signals and properties of type QScriptValue pass script values
    // unchanged, and lets slots taking a control receive null.
    static void registerConversions(QScriptEngine *engine);

    // Where objects of a class may be made. Most classes make widgets, which
    // belong to the GUI thread; a worker's `new` of one is a script error.
    enum ThreadUse { GuiThreadOnly, AnyThread };

    // The native function behind `new T()` (and T() without new): the
    // arguments are never read; the object is made without parent and wrapped
    // with the ownership it asks for.
    template <typename T, ThreadUse use>
    static QScriptValue constructScriptObject(QScriptContext *context, QScriptEngine *engine)
    {
        if (use == GuiThreadOnly && GuiThread::refuse(QLatin1String(T::staticMetaObject.className()), context))
            return engine->undefinedValue();
        T *object = new T();
        object->setEngine(engine);
        return object->scriptValue();
    }

    template <typename T>
    static void registerScriptClass(QScriptEngine *engine, const char *name, ThreadUse use = GuiThreadOnly)
    {
        const QScriptValue constructor = engine->newFunction(
            use == AnyThread ? constructScriptObject<T, AnyThread> : constructScriptObject<T, GuiThreadOnly>, 0);
        const QScriptValue classObject = engine->newQMetaObject(&T::staticMetaObject, constructor);
        engine->globalObject().setProperty(
            QLatin1String(name), scriptConstructor(engine, classObject, constructor), QScriptValue::KeepExistingFlags);
    }
    // The global of a class: a script function that makes the object with a
    // plain call of the native constructor and inherits the class object.
    static QScriptValue scriptConstructor(
        QScriptEngine *engine, const QScriptValue &classObject, const QScriptValue &constructor);
    // The class object behind such a global, or an invalid value.
    static QScriptValue classObjectOf(const QScriptValue &global);

    static QScriptValue globalSetTimeout(QScriptContext *context, QScriptEngine *engine);
    static QScriptValue globalSetInterval(QScriptContext *context, QScriptEngine *engine);
    static QScriptValue sleep(QScriptContext *context, QScriptEngine *engine);
    static QScriptValue globalRequire(QScriptContext *context, QScriptEngine *engine);
    static QScriptValue alert(QScriptContext *context, QScriptEngine *engine);
    static QScriptValue quit(QScriptContext *context, QScriptEngine *engine);
};
