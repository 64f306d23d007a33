#pragma once

#include <QScriptValue>
#include <QScriptValueList>
#include <QString>

// Calls object[name](arguments...) with the object as `this`. Invalid when the
// object or the property is missing, null or not callable; a thrown value is
// returned and stays pending in the engine for the caller to inspect.
QScriptValue callScriptMethod(
    const QScriptValue &object, const QString &name, const QScriptValueList &arguments = QScriptValueList());
