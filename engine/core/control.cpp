/*
 * Implements the control base: the link between a native control and its script wrapper, one-time
 * initialization, and the walk that initializes nested controls depth-first. A container is
 * recognised through qt_metacast on the interface id. Names and deletion go to the wrapped object
 * when one is set, otherwise to the control itself.
 */
#include "core/control.h"

#include <QScriptContext>

void ControlCollection::appendUnique(Control *control)
{
    if (lastIndexOf(control) < 0)
        append(control);
}

void ControlCollection::appendAllUnique(const ControlCollection &other)
{
    for (Control *control : other)
        appendUnique(control);
}

ControlCollection *createControlCollection()
{
    return new ControlCollection;
}

IControlContainer *asControlContainer(QObject *object)
{
    if (!object)
        return nullptr;
    // Non-null only for classes whose meta-object declares IControlContainer, so plain controls
    // give null.
    return static_cast<IControlContainer *>(object->qt_metacast(IControlContainer_iid));
}

QScriptValue wrapForScript(QScriptEngine *engine, QObject *object, QScriptEngine::ValueOwnership ownership,
    QScriptEngine::QObjectWrapOptions options)
{
    QScriptValue wrapper = engine->newQObject(object, ownership, options);
    // A value put under a signal's name hides the signal on this wrapper.
    for (const char *name : { "destroyed", "destroyed()", "destroyed(QObject*)" })
        wrapper.setProperty(QLatin1String(name), QScriptValue(QScriptValue::UndefinedValue));
    return wrapper;
}

Control::Control() = default;

Control::~Control() = default;

bool Control::initializeChildren(Control *container)
{
    IControlContainer *holder = asControlContainer(container);
    if (!holder)
        return true;
    // Copy: initialising a child may add controls to the container.
    const ControlCollection children = *holder->controls();
    // Each child is initialized before its own children, and a child that is already initialized
    // is still walked into.
    for (Control *child : children) {
        if (!child)
            continue;
        child->ensureInitialized();
        initializeChildren(child);
    }
    return true;
}

QScriptValue Control::scriptValue()
{
    // A cached wrapper would keep a script-owned object reachable for ever:
    // such an object asks the engine for its live wrapper instead.
    if (scriptOwnership() == QScriptEngine::ScriptOwnership && m_engine)
        return wrapForScript(
            m_engine, this, QScriptEngine::ScriptOwnership, QScriptEngine::PreferExistingWrapperObject);
    // Made on first request and cached; with no engine set yet, an invalid value is returned and
    // creation is tried again on the next call.
    if (!m_scriptValue.isObject() && m_engine)
        m_scriptValue = wrapForScript(m_engine, this, scriptOwnership());
    return m_scriptValue;
}

void Control::setOwner(Control *owner)
{
    // The owner is fixed once: a later call, or any call after initialization, is ignored.
    if (m_initialized || m_owner)
        return;
    m_owner = owner;
}

void Control::ensureInitialized()
{
    if (m_initialized)
        return;
    initialize();
    m_initialized = true;
}

QString Control::get_Name() const
{
    // With a wrapped object, the name lives on that object, so a rename made on it directly is
    // seen here.
    if (m_wrapped)
        return m_wrapped->objectName();
    return m_name;
}

void Control::set_Name(const QString &name)
{
    m_name = name;
    if (m_wrapped)
        m_wrapped->setObjectName(name);
}

void Control::throwScriptError(const QString &message)
{
    QScriptContext *ctx = context();
    // Called natively on behalf of another object's script call: raise the
    // error in the context that is running in the control's engine.
    if (!ctx && m_engine && m_engine->isEvaluating())
        ctx = m_engine->currentContext();
    // With no script context at all, the error is dropped and the caller carries on.
    if (ctx)
        ctx->throwError(message);
}

void Control::throwEmptyParameterError(const QString &name)
{
    throwScriptError(QString::fromUtf8("参数 %0 不能为空").replace(QLatin1String("%0"), name));
}

bool Control::checkParameterEmpty(bool isEmpty, const QString &name)
{
    if (isEmpty)
        throwEmptyParameterError(name);
    // Returns the test, so callers can stop right after the error is raised.
    return isEmpty;
}

bool Control::connectScriptEvent(const char *signal, const QScriptValue &receiver, const QScriptValue &function)
{
    return qScriptConnect(this, signal, receiver, function);
}

bool Control::disconnectScriptEvent(const char *signal, const QScriptValue &receiver, const QScriptValue &function)
{
    return qScriptDisconnect(this, signal, receiver, function);
}

void Control::free()
{
    // Deletion waits for the event loop, so the object stays usable for the rest of the current
    // call.
    if (m_wrapped)
        m_wrapped->deleteLater();
    else
        deleteLater();
}

EventArgs::EventArgs(QObject *parent)
{
    setParent(parent);
}
