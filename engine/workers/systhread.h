#pragma once

#include "workers/workerhost.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QScriptValue>
#include <QScriptable>
#include <QThread>
#include <QVariant>
#include <QVariantMap>

#include <atomic>

// The worker thread of a script Thread: owns a host and engine of its own,
// made on the creating thread, and runs the action class in it.
class SysThread : public QThread, protected QScriptable
{
    Q_OBJECT
public:
    SysThread(const QString &actionUrl, const QString &actionType, const QString &functionName,
        const QVariantMap &params, QObject *parent = nullptr);
    ~SysThread() override;

    // The action class is named, never given as code: identifiers joined by dots.
    static bool isActionClassName(const QString &name);

    IWorkerHost *host() const { return m_host; }
    // The script layer says how a worker makes its own host.
    static void setHostFactory(WorkerHostFactory factory);
    bool initEngine();
    // The result of the action's last call as a plain value; read once finished.
    QVariant resultValue() const { return m_resultValue; }

    // Calls the action's function with the message in the worker's engine,
    // on the worker thread while its script runs; dropped once stopped.
    void callAction(const QString &functionName, const QVariant &message);
    // Ends the worker's script at its next check (a blocking native call is
    // let finish first) and drops the calls still queued; the thread then
    // ends in order, so its engine stays whole.
    void stopScript();
    bool wasStopped() const { return m_stopRequested; }
    // True once the worker is done with its engine and its run has returned.
    bool hasEnded() const { return m_ended; }

    // At the end of the process: stops every worker script still running,
    // refuses new ones and waits at most timeoutMs for them all to end. False
    // when one still runs then (for instance inside a blocking native call).
    static bool stopAllWorkers(int timeoutMs);

protected:
    void run() override;

private:
    void drainCalls();
    void runQueuedCall(const QString &functionName, const QVariant &message);
    QScriptValue callStep(const QString &functionName);

    QScriptValue m_result;
    IWorkerHost *m_host;
    QString m_functionName;
    QString m_actionUrl;
    QString m_actionType;
    QScriptValue m_action;
    QVariantMap m_params;

    QVariant m_resultValue;
    // Calls from other threads wait here until the worker's script reaches a
    // point where it handles events: an engine never runs on two threads at once.
    QMutex m_callLock;
    QList<QPair<QString, QVariant>> m_pendingCalls;
    bool m_acceptingCalls = true;
    QObject *m_waker = nullptr;
    std::atomic<bool> m_stopRequested { false };
    std::atomic<bool> m_ended { false };
};
