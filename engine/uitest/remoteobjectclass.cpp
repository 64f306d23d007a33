#include "uitest/remoteobjectclass.h"

#include "uitest/guicall.h"
#include "uitest/remotevalue.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptString>

#include <functional>
#include <memory>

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
        // Posted rather than run, because the handle can die on the test thread while the held
        // table is only used on the GUI thread.
        GuiCall::post([id] { RemoteValue::release(id); });
    }
    quint64 reference;
};

using RemoteHandlePointer = QSharedPointer<RemoteHandle>;

} // namespace

Q_DECLARE_METATYPE(RemoteHandlePointer)

namespace {

const char GoneText[] = "对象已不存在";

// A read, write or call that runs the application's code may open a message
// box and wait in it; the test cannot answer it while it waits itself. So
// the wait ends, with the error a stuck action gives, and the test goes on.
const int StandInWaitMs = 10000;

// False, with the error raised in the calling script, when the work did not
// run in time or the application takes no more.
bool runOnGuiThread(QScriptEngine *engine, std::function<void()> job)
{
    // TimedOut throws the wait error; any outcome that is neither Ran nor TimedOut throws the
    // gone-object text.
    const GuiCall::Outcome outcome = GuiCall::runFor(std::move(job), StandInWaitMs);
    if (outcome == GuiCall::Ran)
        return true;
    engine->currentContext()->throwError(
        QString::fromUtf8(outcome == GuiCall::TimedOut ? "等待事件处理完成失败" : GoneText));
    return false;
}

RemoteHandlePointer handleOf(const QScriptValue &data)
{
    // A value whose variant holds no handle yields a null pointer, which callers treat as
    // reference 0.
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
    // The dynamic_cast checks that the value's script class is this one, so a plain object, or one
    // of another script class, gives 0.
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
    struct Read
    {
        RemoteValue result;
        RemoteError error;
        bool isFunction = false;
        bool gone = true;
    };
    // Kept on the heap and shared with the job: if runFor times out, the job may still run later
    // and write into it.
    auto read = std::make_shared<Read>();
    if (!runOnGuiThread(engine(), [read, reference, key] {
            const QScriptValue target = RemoteValue::held(reference);
            if (!target.isValid())
                return;
            // gone stays true when the table has no entry for the reference, for instance after a
            // release, and the test then gets the gone-object error.
            read->gone = false;
            const QScriptValue value = target.property(key);
            read->error = RemoteError::take(target.engine());
            // A function is not copied across; the test instead gets a local function that calls
            // it by name on the GUI thread when invoked.
            if (value.isFunction())
                read->isFunction = true;
            else
                read->result = RemoteValue::fromApplication(value);
        }))
        return engine()->undefinedValue();
    if (read->gone) {
        engine()->currentContext()->throwError(QString::fromUtf8(GoneText));
        return engine()->undefinedValue();
    }
    if (read->error.thrown)
        return read->error.throwIn(engine(), this);
    if (!read->isFunction)
        return read->result.toTest(engine(), this);
    // A method is called on the object it was read from, on the GUI thread.
    QScriptValue data = engine()->newObject();
    // The handle's variant is stored, not the bare reference, so the target stays held for as long
    // as the returned method lives.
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
    // Converted here on the test thread, before the job is posted, since only this thread may read
    // the test engine's values.
    const RemoteValue assigned = RemoteValue::fromTest(value);
    struct Write
    {
        RemoteError error;
        bool gone = true;
    };
    auto write = std::make_shared<Write>();
    if (!runOnGuiThread(engine(), [write, reference, key, assigned] {
            QScriptValue target = RemoteValue::held(reference);
            if (!target.isValid())
                return;
            write->gone = false;
            target.setProperty(key, assigned.toApplication(target.engine()));
            write->error = RemoteError::take(target.engine());
        }))
        return;
    if (write->gone)
        engine()->currentContext()->throwError(QString::fromUtf8(GoneText));
    else if (write->error.thrown)
        write->error.throwIn(engine(), this);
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
    struct Call
    {
        RemoteValue result;
        RemoteError error;
        bool gone = true;
    };
    auto call = std::make_shared<Call>();
    // Arguments travel as RemoteValues and become application values inside the job, on the GUI
    // thread.
    if (!runOnGuiThread(engine, [call, reference, name, arguments] {
            QScriptValue target = RemoteValue::held(reference);
            if (!target.isValid())
                return;
            call->gone = false;
            QScriptEngine *application = target.engine();
            QScriptValueList values;
            for (const RemoteValue &argument : arguments)
                values.append(argument.toApplication(application));
            // The method is looked up again when called, with the target as this, so a property
            // replaced since the read is the one that runs.
            const QScriptValue value = target.property(name).call(target, values);
            call->error = RemoteError::take(application);
            if (!call->error.thrown)
                call->result = RemoteValue::fromApplication(value);
        }))
        return engine->undefinedValue();
    if (call->gone)
        return context->throwError(QString::fromUtf8(GoneText));
    if (call->error.thrown)
        return call->error.throwIn(engine, stand);
    return call->result.toTest(engine, stand);
}
