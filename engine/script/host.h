#pragma once

#include "core/scriptcall.h"
#include "workers/workerhost.h"

#include <QObject>
#include <QPointer>
#include <QScriptValue>
#include <QScriptValueList>
#include <QStack>
#include <QString>
#include <QStringList>

class QScriptContext;
class QScriptEngine;
class TraceWindow;

// The script host of one engine: the main application, each script worker
// thread and the UI test thread have one. It sets the engine up, evaluates
// each script file at most once, resolves require() and logs uncaught errors.
class Host : public QObject, public IWorkerHost, public IScriptHost
{
    Q_OBJECT
    Q_PROPERTY(bool IsTesting READ get_IsTesting)
public:
    Host();
    ~Host() override;

    QScriptEngine *engine() const override { return m_engine; }

    // Publishes globals, functions and classes, then runs "lib/vesk.core.js";
    // true when that library ran without error.
    bool initEngine() override;
    bool evaluateFile(const QString &path, const QString &parameters) override;
    // Logs what the engine's last evaluation threw, or the error it returned;
    // true when there was one.
    bool reportEvaluationError(const QScriptValue &result);
    // evaluateFile at most once per path; a path already run reports success.
    bool runFile(const QString &path, const QString &parameters);
    bool runJsUnit();
    bool runDownloadUpdateScript();
    bool runUpdateScript();

    // The body of the script function require(); raises script errors in context.
    bool requireFile(const QString &name, QScriptContext *context) override;
    bool resolveRequirePath(const QString &name, QScriptContext *context, QString &result);
    static QString callerFileFromBacktrace(const QStringList &backtrace);
    // A script file name: it ends in ".js", in any letter case.
    static bool hasScriptSuffix(const QString &name);

    // The host of an engine; raises "找不到 Host" in context when it has none.
    static Host *hostOf(QScriptEngine *engine, QScriptContext *context = nullptr);

    // Process-wide test-result slot shared by the UI test harness and the
    // application scripts that save results through __HOST.
    static void beginTesting();
    static bool hasTestResult();
    static QScriptValue takeTestResult();

    bool get_IsTesting() const;
    QString unitTestText() const { return m_unitTestText; }
    QStringList loadedFiles() const { return m_loadedFiles; }
    QWidget *traceWindow() const;
    QWidget *unitTestWindow() const;

signals:
    void signalAppendTrace(QString text);
    void signalShowJSUnitResult();

public slots:
    void trace(QString text);
    void showJSUnitResult(QString text);
    void saveTestResult(QScriptValue value);

private slots:
    void doAppendTrace(QString text);
    void doShowJSUnitResult();

public slots:
    void handleError(QScriptValue error) override;

private:
    void reportError(const QScriptValue &error);

    QScriptEngine *m_engine;
    QPointer<TraceWindow> m_unitTestWindow;
    QPointer<TraceWindow> m_traceWindow;
    QStringList m_loadedFiles;
    QStack<QString> m_fileStack;
    QString m_unitTestText;
};
