#include "workers/systhread.h"

#include "core/guithread.h"
#include "core/scriptcall.h"
#include "core/scriptconversion.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QSet>
#include <QWaitCondition>

namespace {

// How often a running worker script stops to take queued calls and stop
// requests; short enough that neither feels late to the script that asked.
const int CallCheckIntervalMs = 20;

// What the handlers of the Thread receive. An error keeps what makes it
// useful, which a plain conversion of its object would drop.
QVariant plainResult(const QScriptValue &result)
{
    if (!result.isError())
        return ScriptConversion::toVariant(result);
    QVariantMap error = ScriptConversion::toVariant(result).toMap();
    error.insert(QStringLiteral("name"), result.property(QStringLiteral("name")).toString());
    error.insert(QStringLiteral("message"), result.property(QStringLiteral("message")).toString());
    return error;
}

// The workers whose script may still use the process-wide services (settings,
// logs, caches): the process must not tear those down under them.
struct RunningWorkers
{
    QMutex mutex;
    QWaitCondition ended;
    QSet<SysThread *> workers;
    bool closing = false;
};

RunningWorkers &runningWorkers()
{
    static RunningWorkers running;
    return running;
}

// Counts a worker as running for the life of its run(); a worker that starts
// once the process is closing is stopped before its script begins.
class RunningScope
{
public:
    RunningScope(SysThread *worker, std::atomic<bool> &stopRequested)
        : m_worker(worker)
    {
        RunningWorkers &running = runningWorkers();
        QMutexLocker lock(&running.mutex);
        if (running.closing)
            stopRequested = true;
        running.workers.insert(worker);
    }
    ~RunningScope()
    {
        RunningWorkers &running = runningWorkers();
        QMutexLocker lock(&running.mutex);
        running.workers.remove(m_worker);
        running.ended.wakeAll();
    }
    Q_DISABLE_COPY(RunningScope)

private:
    SysThread *m_worker;
};

} // namespace

bool SysThread::isActionClassName(const QString &name)
{
    static const QRegularExpression dottedName(
        QStringLiteral("\\A[\\p{L}_$][\\p{L}\\p{N}_$]*(\\.[\\p{L}_$][\\p{L}\\p{N}_$]*)*\\z"));
    return dottedName.match(name).hasMatch();
}

bool SysThread::stopAllWorkers(int timeoutMs)
{
    RunningWorkers &running = runningWorkers();
    QMutexLocker lock(&running.mutex);
    running.closing = true;
    for (SysThread *worker : qAsConst(running.workers))
        worker->stopScript();
    const QDeadlineTimer deadline(timeoutMs);
    while (!running.workers.isEmpty()) {
        if (!running.ended.wait(&running.mutex, deadline))
            return running.workers.isEmpty();
    }
    return true;
}

namespace {
WorkerHostFactory &hostFactory()
{
    static WorkerHostFactory factory = nullptr;
    return factory;
}
} // namespace

void SysThread::setHostFactory(WorkerHostFactory factory)
{
    hostFactory() = factory;
}

SysThread::SysThread(const QString &actionUrl, const QString &actionType, const QString &functionName,
    const QVariantMap &params, QObject *parent)
    : QThread(parent)
    , m_host(hostFactory() ? hostFactory()() : nullptr)
    , m_functionName(functionName)
    , m_actionUrl(actionUrl)
    , m_actionType(actionType)
    , m_action(QScriptValue::NullValue)
    , m_params(params)
{
}

SysThread::~SysThread()
{
    wait();
    m_action = QScriptValue();
    m_result = QScriptValue();
    delete m_host;
}

bool SysThread::initEngine()
{
    return m_host && m_host->initEngine();
}

void SysThread::callAction(const QString &functionName, const QVariant &message)
{
    if (m_stopRequested)
        return;
    if (QThread::currentThread() == this) {
        // The worker's own script asking: the engine is already ours.
        runQueuedCall(functionName, message);
        return;
    }
    {
        QMutexLocker lock(&m_callLock);
        if (m_acceptingCalls) {
            m_pendingCalls.append(qMakePair(functionName, message));
            if (m_waker)
                QMetaObject::invokeMethod(
                    m_waker, [this] { drainCalls(); }, Qt::QueuedConnection);
            return;
        }
    }
    // The worker has finished with its engine: nobody else runs in it now.
    runQueuedCall(functionName, message);
}

void SysThread::stopScript()
{
    m_stopRequested = true;
    QMutexLocker lock(&m_callLock);
    m_pendingCalls.clear();
    if (m_waker)
        QMetaObject::invokeMethod(
            m_waker, [this] { drainCalls(); }, Qt::QueuedConnection);
}

void SysThread::runQueuedCall(const QString &functionName, const QVariant &message)
{
    if (!m_action.isObject())
        return;
    QScriptEngine *engine = m_host->engine();
    callScriptMethod(m_action, functionName, QScriptValueList() << engine->toScriptValue(message));
    // The result is dropped, and so is what it threw: it must not surface in
    // the worker's own script, which may be running below this call.
    if (engine->hasUncaughtException())
        engine->clearExceptions();
}

void SysThread::drainCalls()
{
    if (m_stopRequested) {
        m_host->engine()->abortEvaluation();
        return;
    }
    // Calls wait until the action exists: a script may call right after run().
    if (!m_action.isObject())
        return;
    for (;;) {
        QList<QPair<QString, QVariant>> calls;
        {
            QMutexLocker lock(&m_callLock);
            calls.swap(m_pendingCalls);
        }
        if (calls.isEmpty())
            return;
        for (const auto &call : qAsConst(calls))
            runQueuedCall(call.first, call.second);
    }
}

QScriptValue SysThread::callStep(const QString &functionName)
{
    // Inside a context of its own the call counts as an evaluation, which is
    // what lets stopScript() abort it from the engine's event checks.
    QScriptEngine *engine = m_host->engine();
    if (!engine->pushContext())
        return QScriptValue();
    const QScriptValue result = callScriptMethod(m_action, functionName);
    engine->popContext();
    return result;
}

void SysThread::run()
{
    QObject waker;
    {
        QMutexLocker lock(&m_callLock);
        m_waker = &waker;
    }
    // Counted only once a stop request can reach the script through the waker.
    const RunningScope running(this, m_stopRequested);
    QScriptEngine *engine = m_host->engine();
    engine->setProcessEventsInterval(CallCheckIntervalMs);
    // Calls that must stay on the GUI thread raise their errors in this engine.
    GuiThread::setThreadEngine(engine);

    if (!m_stopRequested)
        m_host->evaluateFile(m_actionUrl, QString());
    if (!m_stopRequested) {
        m_action = engine->evaluate(QStringLiteral("(function(){var action = new %0(); return action;})();")
                                        .replace(QLatin1String("%0"), m_actionType),
            QString(), 1);
    }
    if (m_action.isObject()) {
        m_action.setProperty(
            QStringLiteral("PageParams"), engine->toScriptValue(m_params), QScriptValue::SkipInEnumeration);
        drainCalls();
        if (!m_stopRequested)
            m_result = callStep(QStringLiteral("initialize"));
        drainCalls();
        if (!m_functionName.isEmpty() && !m_stopRequested)
            m_result = callStep(m_functionName);
    }
    // A stopped script leaves no result worth handing on.
    if (!m_stopRequested)
        m_resultValue = plainResult(m_result);
    if (engine->hasUncaughtException())
        engine->clearExceptions();
    engine->setProcessEventsInterval(-1);

    // Calls that came in while the last function ran are still answered; once
    // no more are accepted, later ones run directly on their caller's thread.
    for (;;) {
        {
            QMutexLocker lock(&m_callLock);
            if (m_pendingCalls.isEmpty() || m_stopRequested || !m_action.isObject()) {
                m_pendingCalls.clear();
                m_acceptingCalls = false;
                m_waker = nullptr;
                break;
            }
        }
        drainCalls();
    }
    GuiThread::setThreadEngine(nullptr);
    m_ended = true;
}
