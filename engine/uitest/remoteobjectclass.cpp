#include "uitest/remoteobjectclass.h"

#include "uitest/guicall.h"
#include "uitest/remotevalue.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptString>

namespace {

// Lives as long as the test script can reach its stand-in; then the GUI
// thread lets the application's value go.
struct RemoteHandle
{
    explicit RemoteHandle(quint64 reference)
        : reference(reference)
    {
    }
    ~RemoteHandle()
    {
        const quint64 id = reference;
        GuiCall::post([id] { RemoteValue::release(id); });
    }
    quint64 reference;
};

using RemoteHandlePointer = QSharedPointer<RemoteHandle>;

} // namespace

Q_DECLARE_METATYPE(RemoteHandlePointer)

namespace {

const char GoneText[] = "对象已不存在";

RemoteHandlePointer handleOf(const QScriptValue &data)
{
    return data.toVariant().value<RemoteHandlePointer>();
}

} // namespace

RemoteObjectClass::RemoteObjectClass(QScriptEngine *engine)
    : QScriptClass(engine)
{
}

QScriptValue RemoteObjectClass::newStandIn(quint64 reference)
{
    const RemoteHandlePointer handle(new RemoteHandle(reference));
    return engine()->newObject(this, engine()->newVariant(QVariant::fromValue(handle)));
}

quint64 RemoteObjectClass::referenceOf(const QScriptValue &value)
{
    if (!value.isObject() || !dynamic_cast<RemoteObjectClass *>(value.scriptClass()))
        return 0;
    const RemoteHandlePointer handle = handleOf(value.data());
    return handle ? handle->reference : 0;
}

QScriptClass::QueryFlags RemoteObjectClass::queryProperty(
    const QScriptValue &, const QScriptString &, QueryFlags flags, uint *)
{
    return flags & (HandlesReadAccess | HandlesWriteAccess);
}

QScriptValue RemoteObjectClass::property(const QScriptValue &object, const QScriptString &name, uint)
{
    const quint64 reference = referenceOf(object);
    const QString key = name.toString();
    RemoteValue result;
    RemoteError error;
    bool isFunction = false;
    bool gone = true;
    GuiCall::run([&] {
        const QScriptValue target = RemoteValue::held(reference);
        if (!target.isValid())
            return;
        gone = false;
        const QScriptValue value = target.property(key);
        error = RemoteError::take(target.engine());
        if (value.isFunction())
            isFunction = true;
        else
            result = RemoteValue::fromApplication(value);
    });
    if (gone) {
        engine()->currentContext()->throwError(QString::fromUtf8(GoneText));
        return engine()->undefinedValue();
    }
    if (error.thrown)
        return error.throwIn(engine(), this);
    if (!isFunction)
        return result.toTest(engine(), this);
    // A method is called on the object it was read from, on the GUI thread.
    QScriptValue data = engine()->newObject();
    data.setProperty(QStringLiteral("target"), object.data());
    data.setProperty(QStringLiteral("name"), key);
    data.setProperty(QStringLiteral("stand"), engine()->newVariant(QVariant::fromValue<void *>(this)));
    QScriptValue method = engine()->newFunction(callMethod);
    method.setData(data);
    return method;
}

void RemoteObjectClass::setProperty(QScriptValue &object, const QScriptString &name, uint, const QScriptValue &value)
{
    const quint64 reference = referenceOf(object);
    const QString key = name.toString();
    const RemoteValue assigned = RemoteValue::fromTest(value);
    RemoteError error;
    bool gone = true;
    GuiCall::run([&] {
        QScriptValue target = RemoteValue::held(reference);
        if (!target.isValid())
            return;
        gone = false;
        target.setProperty(key, assigned.toApplication(target.engine()));
        error = RemoteError::take(target.engine());
    });
    if (gone)
        engine()->currentContext()->throwError(QString::fromUtf8(GoneText));
    else if (error.thrown)
        error.throwIn(engine(), this);
}

QString RemoteObjectClass::name() const
{
    return QStringLiteral("RemoteObject");
}

QScriptValue RemoteObjectClass::callMethod(QScriptContext *context, QScriptEngine *engine)
{
    const QScriptValue data = context->callee().data();
    const RemoteHandlePointer handle = handleOf(data.property(QStringLiteral("target")));
    const QString name = data.property(QStringLiteral("name")).toString();
    auto *stand = static_cast<RemoteObjectClass *>(data.property(QStringLiteral("stand")).toVariant().value<void *>());
    if (!handle || !stand)
        return engine->undefinedValue();
    QList<RemoteValue> arguments;
    for (int i = 0; i < context->argumentCount(); ++i)
        arguments.append(RemoteValue::fromTest(context->argument(i)));
    const quint64 reference = handle->reference;
    RemoteValue result;
    RemoteError error;
    bool gone = true;
    GuiCall::run([&] {
        QScriptValue target = RemoteValue::held(reference);
        if (!target.isValid())
            return;
        gone = false;
        QScriptEngine *application = target.engine();
        QScriptValueList values;
        for (const RemoteValue &argument : arguments)
            values.append(argument.toApplication(application));
        const QScriptValue value = target.property(name).call(target, values);
        error = RemoteError::take(application);
        if (!error.thrown)
            result = RemoteValue::fromApplication(value);
    });
    if (gone)
        return context->throwError(QString::fromUtf8(GoneText));
    if (error.thrown)
        return error.throwIn(engine, stand);
    return result.toTest(engine, stand);
}
