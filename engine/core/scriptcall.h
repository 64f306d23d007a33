#pragma once

#include <QMetaType>
#include <QScriptValue>
#include <QScriptValueList>
#include <QString>

// Slots, signals and properties of type QScriptValue pass script values through
// unchanged (registered with every engine by the host); declared once here.
Q_DECLARE_METATYPE(QScriptValue)

// Calls object[name](arguments...) with the object as `this`. Invalid when the
// object or the property is missing, null or not callable; a thrown value is
// returned and stays pending in the engine for the caller to inspect.
QScriptValue callScriptMethod(
    const QScriptValue &object, const QString &name, const QScriptValueList &arguments = QScriptValueList());

class QScriptContext;
class QScriptEngine;

// What native code below the script layer needs of the host of an engine:
// loading a script file once, and reporting an uncaught error the way the
// host reports every other.
class IScriptHost
{
public:
    virtual ~IScriptHost() = default;
    // Raises the loader's script errors in the context; false when the file
    // is missing or failed.
    virtual bool requireFile(const QString &name, QScriptContext *context) = 0;
    virtual void handleError(QScriptValue error) = 0;
};

// The script layer installs the lookup; without a host the lookup raises
// "找不到 Host" in the context and yields null.
using ScriptHostLookup = IScriptHost *(*)(QScriptEngine *engine, QScriptContext *context);
void setScriptHostLookup(ScriptHostLookup lookup);
IScriptHost *scriptHostOf(QScriptEngine *engine, QScriptContext *context);
