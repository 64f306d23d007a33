#include "core/scriptcall.h"

QScriptValue callScriptMethod(const QScriptValue &object, const QString &name, const QScriptValueList &arguments)
{
    if (!object.isValid() || object.isNull())
        return QScriptValue();
    QScriptValue function = object.property(name, QScriptValue::ResolvePrototype);
    if (!function.isValid() || function.isNull() || !function.isFunction())
        return QScriptValue();
    return function.call(object, arguments);
}
