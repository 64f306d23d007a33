#include "workers/thread.h"

#include "core/scriptconversion.h"
#include "core/userinput.h"
#include "workers/systhread.h"

#include <QPointer>
#include <QScriptEngine>
#include <QThread>

#include <climits>

Thread::Thread() = default;

Thread::~Thread()
{
    // Every worker of this object, also one replaced by a later run().
    const QList<SysThread *> workers = findChildren<SysThread *>(QString(), Qt::FindDirectChildrenOnly);
    for (SysThread *worker : workers) {
        // An ended worker goes with this object as its child; its deletion
        // only waits for the last steps of the thread.
        if (worker->hasEnded() || worker->isFinished())
            continue;
        // Freed while its worker still runs: a running QThread must not be
        // deleted, so the worker is let go to end on its own and delete itself.
        worker->setParent(nullptr);
        worker->stopScript();
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        if (worker->isFinished())
            worker->deleteLater();
    }
}

bool Thread::run(
    const QString &actionUrl, const QString &actionType, const QString &functionName, const QVariantMap &params)
{
    // Checked before a whole engine is set up only to be thrown away.
    if (actionUrl.isEmpty() || !SysThread::isActionClassName(actionType))
        return false;
    SysThread *worker = new SysThread(actionUrl, actionType, functionName, params, this);
    if (!worker->initEngine()) {
        delete worker;
        return false;
    }
    // Taken once: a worker of an earlier run may be reading it.
    if (!m_self.isObject())
        m_self = scriptValue();
    m_worker = worker;
    connect(worker, &QThread::finished, this, &Thread::raiseTerminated);
    worker->start(QThread::IdlePriority);
    return true;
}

bool Thread::run(const QString &actionUrl, const QString &actionType, const QString &functionName)
{
    return run(actionUrl, actionType, functionName, QVariantMap());
}

void Thread::add_Terminated(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnTerminated(QScriptValue, QScriptValue)), receiver, function);
}

void Thread::add_Notify(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnNotify(QScriptValue, QVariant)), receiver, function);
}

void Thread::postMessage(const QScriptValue &sender, const QVariant &message)
{
    // A value of the worker's engine is meaningless, and unsafe, in the
    // engine of the handlers: the worker stands for itself by this object.
    const QVariant plain = ScriptConversion::fromScript(message);
    if (QThread::currentThread() != thread()) {
        // Posted from the worker: the handlers run later on this object's
        // thread, and it is there that the message is no act of the user.
        QPointer<Thread> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, plain] {
                if (!self)
                    return;
                const UserInput::Unattended notified;
                emit self->OnNotify(self->m_self, plain);
            },
            Qt::QueuedConnection);
        return;
    }
    const UserInput::Unattended notified;
    if (sender.engine() && engine() && sender.engine() != engine()) {
        emit OnNotify(m_self, plain);
        return;
    }
    emit OnNotify(sender, plain);
}

void Thread::call(const QString &functionName, const QVariant &message)
{
    if (!m_worker || functionName.isEmpty())
        return;
    m_worker->callAction(functionName, ScriptConversion::fromScript(message));
}

void Thread::wait(int Milliseconds)
{
    if (m_worker)
        m_worker->wait(Milliseconds < 0 ? ULONG_MAX : static_cast<unsigned long>(Milliseconds));
}

void Thread::stop()
{
    if (m_worker && m_worker->isRunning())
        m_worker->stopScript();
}

void Thread::raiseTerminated()
{
    SysThread *worker = qobject_cast<SysThread *>(sender());
    if (!worker)
        return;
    // The worker's engine is gone with it: handlers get a plain copy of the
    // result in this object's engine.
    const QVariant result = worker->resultValue();
    // No result reaches the handlers as undefined: an invalid value would
    // reach the script engine as no value at all.
    QScriptValue message(QScriptValue::UndefinedValue);
    if (result.isValid() && engine())
        message = engine()->toScriptValue(result);
    {
        const UserInput::Unattended ended;
        emit OnTerminated(scriptValue(), message);
    }
    deleteLater();
}
