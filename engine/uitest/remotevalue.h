#pragma once

#include <QList>
#include <QPair>
#include <QScriptValue>
#include <QString>
#include <QVariant>

class QObject;
class QScriptEngine;
class RemoteObjectClass;

// A script value on its way between the application's engine (GUI thread)
// and the test script's engine (test thread). Plain values are copied; an
// object of the application stays where it is and crosses as a reference,
// which the test script reaches through a stand-in (RemoteObjectClass).
// Objects and arrays of the test script are copied into the application.
struct RemoteValue
{
    enum Kind { Undefined, Null, Bool, Number, String, Date, Reference, Array, Object };

    Kind kind = Undefined;
    QVariant value;
    quint64 reference = 0;
    QList<QPair<QString, RemoteValue>> members;

    // GUI thread.
    static RemoteValue fromApplication(const QScriptValue &value);
    static RemoteValue fromApplicationObject(QObject *object, QScriptEngine *engine);
    QScriptValue toApplication(QScriptEngine *engine) const;

    // Test thread.
    static RemoteValue fromTest(const QScriptValue &value);
    QScriptValue toTest(QScriptEngine *engine, RemoteObjectClass *stand) const;

    // The application's values that the test script refers to, kept on the
    // GUI thread while a stand-in for them lives.
    static quint64 hold(const QScriptValue &value);
    static QScriptValue held(quint64 reference);
    static void release(quint64 reference);
    // The native object behind a held value (a control, a form), or null.
    static QObject *heldObject(quint64 reference);
};

// What a script evaluated on the GUI thread threw, carried to the test
// script to be thrown there again.
struct RemoteError
{
    bool thrown = false;
    // An Error object is thrown in the test script as an Error of the same
    // name that has the original's own members (its message, line, a code
    // the application gave it); anything else is thrown as its value.
    bool isError = false;
    QString name;
    QString message;
    QList<QPair<QString, RemoteValue>> members;
    RemoteValue value;

    // GUI thread: takes and clears the engine's uncaught exception, if any.
    static RemoteError take(QScriptEngine *engine);
    // Test thread: throws it in the calling script.
    QScriptValue throwIn(QScriptEngine *engine, RemoteObjectClass *stand) const;
};
