/*
 * Converts script values between the application's engine on the GUI thread and the test engine,
 * and keeps the application values that the test refers to. Primitives and dates are copied as
 * QVariants. Any other application value is stored in a process-wide table under an ever-growing
 * id and crosses as that id. Arrays and objects from the test are copied member by member, down to
 * a bounded depth. Exceptions travel the same way in RemoteError: they are taken and cleared in
 * the application engine, then rebuilt in the test engine as an Error of the matching kind.
 */
#include "uitest/remotevalue.h"

#include "core/control.h"
#include "uitest/remoteobjectclass.h"

#include <QDateTime>
#include <QHash>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QStringList>

namespace {

// Copies of a test script's objects go no deeper: a cycle must end.
const int MaxCopyDepth = 32;

// Only the GUI thread reads or writes it.
struct HeldValues
{
    QHash<quint64, QScriptValue> values;
    // Incremented before use, so the first reference is 1 and 0 never names a held value.
    quint64 next = 0;
};

HeldValues &heldValues()
{
    static HeldValues instance;
    return instance;
}

RemoteValue plain(RemoteValue::Kind kind, const QVariant &value = QVariant())
{
    RemoteValue result;
    result.kind = kind;
    result.value = value;
    return result;
}

// A plain value that needs no engine of its own, or an undefined one.
bool fromPrimitive(const QScriptValue &value, RemoteValue *result)
{
    // An invalid value counts as undefined, so a missing property and a default RemoteValue both
    // cross as undefined.
    if (!value.isValid() || value.isUndefined())
        *result = plain(RemoteValue::Undefined);
    else if (value.isNull())
        *result = plain(RemoteValue::Null);
    else if (value.isBool())
        *result = plain(RemoteValue::Bool, value.toBool());
    else if (value.isNumber())
        *result = plain(RemoteValue::Number, value.toNumber());
    else if (value.isString())
        *result = plain(RemoteValue::String, value.toString());
    else if (value.isDate())
        *result = plain(RemoteValue::Date, value.toDateTime());
    else
        return false;
    return true;
}

RemoteValue fromTestValue(const QScriptValue &value, int depth)
{
    RemoteValue result;
    if (fromPrimitive(value, &result))
        return result;
    if (const quint64 reference = RemoteObjectClass::referenceOf(value)) {
        result.kind = RemoteValue::Reference;
        result.reference = reference;
        return result;
    }
    // Functions and the test engine's own native objects mean nothing to
    // the application.
    if (depth >= MaxCopyDepth || value.isFunction() || value.isQObject() || value.isQMetaObject() || !value.isObject())
        return result;
    if (value.isArray()) {
        result.kind = RemoteValue::Array;
        // Indices 0 to length-1 are read by number, so holes become undefined and any non-index
        // properties of the array are dropped.
        const quint32 length = value.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < length; ++i)
            result.members.append(qMakePair(QString::number(i), fromTestValue(value.property(i), depth + 1)));
        return result;
    }
    result.kind = RemoteValue::Object;
    QScriptValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        // Properties flagged SkipInEnumeration are left out of the copy.
        if (it.flags() & QScriptValue::SkipInEnumeration)
            continue;
        result.members.append(qMakePair(it.name(), fromTestValue(it.value(), depth + 1)));
    }
    return result;
}

} // namespace

RemoteValue RemoteValue::fromApplication(const QScriptValue &value)
{
    RemoteValue result;
    if (fromPrimitive(value, &result))
        return result;
    // Every call adds a new entry, even for a value already held, so two reads of one object give
    // two references that are released separately.
    result.kind = Reference;
    result.reference = hold(value);
    return result;
}

RemoteValue RemoteValue::fromApplicationObject(QObject *object, QScriptEngine *engine)
{
    if (!object)
        return plain(Null);
    // A control that has an engine crosses as the script value the control itself gives.
    auto *control = qobject_cast<Control *>(object);
    if (control && control->engine())
        return fromApplication(control->scriptValue());
    if (!engine)
        return plain(Null);
    // Any other object is wrapped in the given engine with Qt ownership, so dropping the reference
    // never deletes the native object.
    return fromApplication(wrapForScript(engine, object, QScriptEngine::QtOwnership));
}

QScriptValue RemoteValue::toApplication(QScriptEngine *engine) const
{
    switch (kind) {
    case Undefined:
        return engine->undefinedValue();
    case Null:
        return engine->nullValue();
    case Bool:
        return QScriptValue(value.toBool());
    case Number:
        return QScriptValue(value.toDouble());
    case String:
        return QScriptValue(value.toString());
    case Date:
        return engine->newDate(value.toDateTime());
    case Reference: {
        const QScriptValue target = held(reference);
        // A released reference, or one held from a different engine, becomes undefined instead of
        // leaking a foreign engine's value.
        return target.isValid() && target.engine() == engine ? target : engine->undefinedValue();
    }
    case Array: {
        QScriptValue array = engine->newArray(uint(members.size()));
        for (int i = 0; i < members.size(); ++i)
            array.setProperty(quint32(i), members.at(i).second.toApplication(engine));
        return array;
    }
    case Object: {
        QScriptValue object = engine->newObject();
        for (const auto &member : members)
            object.setProperty(member.first, member.second.toApplication(engine));
        return object;
    }
    }
    return engine->undefinedValue();
}

RemoteValue RemoteValue::fromTest(const QScriptValue &value)
{
    return fromTestValue(value, 0);
}

QScriptValue RemoteValue::toTest(QScriptEngine *engine, RemoteObjectClass *stand) const
{
    switch (kind) {
    case Reference:
        return stand->newStandIn(reference);
    case Array: {
        QScriptValue array = engine->newArray(uint(members.size()));
        for (int i = 0; i < members.size(); ++i)
            array.setProperty(quint32(i), members.at(i).second.toTest(engine, stand));
        return array;
    }
    case Object: {
        QScriptValue object = engine->newObject();
        for (const auto &member : members)
            object.setProperty(member.first, member.second.toTest(engine, stand));
        return object;
    }
    default:
        // Primitives built by toApplication need no engine of their own, and undefined, null and
        // dates are made in the engine passed in.
        return toApplication(engine);
    }
}

quint64 RemoteValue::hold(const QScriptValue &value)
{
    HeldValues &held = heldValues();
    const quint64 reference = ++held.next;
    held.values.insert(reference, value);
    return reference;
}

QScriptValue RemoteValue::held(quint64 reference)
{
    return heldValues().values.value(reference);
}

void RemoteValue::release(quint64 reference)
{
    heldValues().values.remove(reference);
}

QObject *RemoteValue::heldObject(quint64 reference)
{
    const QScriptValue value = held(reference);
    return value.isQObject() ? value.toQObject() : nullptr;
}

RemoteError RemoteError::take(QScriptEngine *engine)
{
    RemoteError error;
    if (!engine || !engine->hasUncaughtException())
        return error;
    const QScriptValue exception = engine->uncaughtException();
    error.thrown = true;
    // Only Error objects keep their name, message and own members; any other thrown value, such as
    // a string, is carried whole.
    error.isError = exception.isError();
    if (error.isError) {
        error.name = exception.property(QStringLiteral("name")).toString();
        error.message = exception.property(QStringLiteral("message")).toString();
        QScriptValueIterator it(exception);
        while (it.hasNext()) {
            it.next();
            // Where the engine keeps the script's source means nothing in another engine.
            if (it.name() == QLatin1String("sourceId") || it.name().startsWith(QLatin1String("expression")))
                continue;
            // Each member is converted on its own, so an object-valued member crosses as a held
            // reference like any other.
            error.members.append(qMakePair(it.name(), RemoteValue::fromApplication(it.value())));
        }
    } else {
        error.value = RemoteValue::fromApplication(exception);
    }
    // Clearing leaves the application engine with no pending exception after the read, write or
    // call that raised it.
    engine->clearExceptions();
    return error;
}

QScriptValue RemoteError::throwIn(QScriptEngine *engine, RemoteObjectClass *stand) const
{
    QScriptContext *context = engine->currentContext();
    if (!isError)
        return context->throwValue(value.toTest(engine, stand));
    // An error of the test engine's own kind of that name, so that the test
    // can tell a TypeError from a RangeError as the application could.
    static const QStringList standardKinds { QStringLiteral("EvalError"), QStringLiteral("RangeError"),
        QStringLiteral("ReferenceError"), QStringLiteral("SyntaxError"), QStringLiteral("TypeError"),
        QStringLiteral("URIError") };
    // Any name outside the list uses the plain Error constructor. For example, a thrown error
    // named MyError is built as Error, reads back as Error, and so gets its name set to MyError
    // below.
    QScriptValue kind = engine->globalObject().property(standardKinds.contains(name) ? name : QStringLiteral("Error"));
    QScriptValue error = kind.construct(QScriptValueList() << QScriptValue(message));
    if (error.property(QStringLiteral("name")).toString() != name)
        error.setProperty(QStringLiteral("name"), name);
    // Members copied after construction overwrite whatever the constructor set, the message
    // included.
    for (const auto &member : members)
        error.setProperty(member.first, member.second.toTest(engine, stand));
    return context->throwValue(error);
}
