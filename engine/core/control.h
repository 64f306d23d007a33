#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScriptEngine>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

class Control;

// Defines the script methods add_<Event> and remove_<Event> of a control class,
// which attach and detach a script handler to the signal with that signature.
#define VESK_SCRIPT_EVENT(Class, Event, Signature)                                                                     \
    void Class::add_##Event(const QScriptValue &receiver, const QScriptValue &function)                                \
    {                                                                                                                  \
        connectScriptEvent(SIGNAL(Signature), receiver, function);                                                     \
    }                                                                                                                  \
    void Class::remove_##Event(const QScriptValue &receiver, const QScriptValue &function)                             \
    {                                                                                                                  \
        disconnectScriptEvent(SIGNAL(Signature), receiver, function);                                                  \
    }

// Ordered list of controls in insertion order; owns none of them.
class ControlCollection : public QList<Control *>
{
public:
    virtual ~ControlCollection() = default;
    void appendUnique(Control *control);
    void appendAllUnique(const ControlCollection &other);
};

ControlCollection *createControlCollection();

// Implemented by every control that holds other controls. A QObject is a
// container when qt_metacast("IControlContainer") answers.
class IControlContainer
{
public:
    virtual ~IControlContainer() = default;
    virtual ControlCollection *controls() = 0;
};
#define IControlContainer_iid "IControlContainer"
Q_DECLARE_INTERFACE(IControlContainer, IControlContainer_iid)

IControlContainer *asControlContainer(QObject *object);

// The script wrapper of an object, without the destroyed() signal every
// QObject inherits: emitted by a script it would make the engine forget a
// live object, or free the record of another one, and crash later.
QScriptValue wrapForScript(QScriptEngine *engine, QObject *object, QScriptEngine::ValueOwnership ownership,
    QScriptEngine::QObjectWrapOptions options = QScriptEngine::QObjectWrapOptions());

// A script-valued property that was never assigned holds an invalid value,
// which the engine cannot hand to a script (it dereferences it): scripts read
// null instead.
inline QScriptValue orNull(const QScriptValue &value)
{
    return value.isValid() ? value : QScriptValue(QScriptValue::NullValue);
}

// Base of every object that scripts see, apart from the host and the utility
// objects: it ties one native object to its script wrapper and engine.
class Control : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ get_Name WRITE set_Name)
public:
    Control();
    ~Control() override;

    virtual void initialize() { }
    virtual QScriptEngine::ValueOwnership scriptOwnership() const { return QScriptEngine::QtOwnership; }
    virtual bool initializeChildren(Control *container);

    QScriptValue scriptValue();
    void setScriptValue(const QScriptValue &value) { m_scriptValue = value; }
    QScriptEngine *engine() const { return m_engine; }
    void setEngine(QScriptEngine *engine) { m_engine = engine; }
    Control *owner() const { return m_owner; }
    void setOwner(Control *owner);
    bool isInitialized() const { return m_initialized; }
    void ensureInitialized();
    QObject *wrappedObject() const { return m_wrapped; }

    QString get_Name() const;
    void set_Name(const QString &name);

    // Raise a script error in the calling script's context; the native
    // operation goes on and returns its empty result.
    void throwScriptError(const QString &message);
    void throwEmptyParameterError(const QString &name);
    bool checkParameterEmpty(bool isEmpty, const QString &name);

    bool connectScriptEvent(const char *signal, const QScriptValue &receiver, const QScriptValue &function);
    bool disconnectScriptEvent(const char *signal, const QScriptValue &receiver, const QScriptValue &function);

public slots:
    void free();

protected:
    void setWrappedObject(QObject *object) { m_wrapped = object; }
    void markInitialized() { m_initialized = true; }

private:
    bool m_initialized = false;
    QPointer<QObject> m_wrapped;
    QScriptValue m_scriptValue;
    QPointer<Control> m_owner;
    QScriptEngine *m_engine = nullptr;
    QString m_name = QLatin1String("");
};

// Base of every event-argument object handed to script handlers.
class EventArgs : public Control
{
    Q_OBJECT
public:
    explicit EventArgs(QObject *parent = nullptr);
};

class CloseEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(bool Cancel READ get_Cancel WRITE set_Cancel)
public:
    explicit CloseEventArgs(QObject *parent = nullptr)
        : EventArgs(parent)
    {
    }
    bool get_Cancel() const { return m_cancel; }
    void set_Cancel(bool value) { m_cancel = value; }

private:
    bool m_cancel = false;
};

class KeyDownEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(bool Handled READ get_Handled WRITE set_Handled)
    Q_PROPERTY(int Key READ get_Key)
public:
    explicit KeyDownEventArgs(QObject *parent = nullptr)
        : EventArgs(parent)
    {
    }
    bool get_Handled() const { return m_handled; }
    void set_Handled(bool value) { m_handled = value; }
    int get_Key() const { return m_key; }
    void setKey(int key) { m_key = key; }

private:
    bool m_handled = false;
    int m_key = 0;
};

class GlobalShortcutActivateEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(QString Key READ get_Key WRITE set_Key)
public:
    explicit GlobalShortcutActivateEventArgs(QObject *parent = nullptr)
        : EventArgs(parent)
    {
    }
    QString get_Key() const { return m_key; }
    void set_Key(const QString &key) { m_key = key; }

private:
    QString m_key = QLatin1String("");
};
