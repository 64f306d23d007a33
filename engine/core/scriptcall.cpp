/*
 * Calls a named script method with the object as this, and finds an engine's host for native code
 * through a lookup installed by setScriptHostLookup; until one is installed, scriptHostOf throws
 * in the context and returns null.
 */
#include "core/scriptcall.h"

#include <QScriptContext>

QScriptValue callScriptMethod(const QScriptValue &object, const QString &name, const QScriptValueList &arguments)
{
    if (!object.isValid() || object.isNull())
        return QScriptValue();
    // ResolvePrototype also finds a method the object inherits through its prototype chain, not
    // only its own properties.
    QScriptValue function = object.property(name, QScriptValue::ResolvePrototype);
    if (!function.isValid() || function.isNull() || !function.isFunction())
        return QScriptValue();
    return function.call(object, arguments);
}

namespace {
ScriptHostLookup s_hostLookup = nullptr;
}

void setScriptHostLookup(ScriptHostLookup lookup)
{
    s_hostLookup = lookup;
}

IScriptHost *scriptHostOf(QScriptEngine *engine, QScriptContext *context)
{
    if (s_hostLookup)
        return s_hostLookup(engine, context);
    if (context)
        context->throwError(QString::fromUtf8("找不到 Host"));
    return nullptr;
}
