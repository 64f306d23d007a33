#pragma once

#include "ui/widget.h"
#include "workers/systhread.h"

#include <QPointer>
#include <QVariant>
#include <QVariantMap>

// Runs a script action class on a worker thread with a script engine of its
// own and reports back through its events, delivered on its own thread.
class Thread : public Widget
{
    Q_OBJECT
public:
    Thread();
    ~Thread() override;

    SysThread *worker() const { return m_worker; }

signals:
    void OnTerminated(QScriptValue sender, QScriptValue message);
    void OnNotify(QScriptValue sender, QVariant message);

public slots:
    bool run(
        const QString &actionUrl, const QString &actionType, const QString &functionName, const QVariantMap &params);
    bool run(const QString &actionUrl, const QString &actionType, const QString &functionName);
    void add_Terminated(const QScriptValue &receiver, const QScriptValue &function);
    void add_Notify(const QScriptValue &receiver, const QScriptValue &function);
    void postMessage(const QScriptValue &sender, const QVariant &message);
    void call(const QString &functionName, const QVariant &message);
    void wait(int Milliseconds);
    void stop();

private slots:
    void raiseTerminated();

private:
    // The worker may outlive this object (see the destructor) and this object
    // may be freed by a script while the worker runs.
    QPointer<SysThread> m_worker;
    // This object's script value, taken on its own thread: postMessage runs
    // on the worker thread and must not create wrappers in this engine there.
    QScriptValue m_self;
};
