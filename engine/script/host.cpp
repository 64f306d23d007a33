/*
 * Runs script files in one QScriptEngine owned by each Host and logs what they throw. The
 * constructor stores a back-pointer in the engine's user data so hostOf can reach the host from
 * any script call. runFile records each path before evaluating it and keeps the running files on a
 * stack, which resolveRequirePath uses to resolve require() names relative to the running file.
 * Test results pass through process-wide atomics and a mutex-guarded value. The trace and
 * unit-test windows are created lazily by slots connected to the host's own signals.
 */
#include "script/host.h"

#include "workers/systhread.h"

#include "core/logutils.h"
#include "core/resourceloader.h"
#include "core/sysconfig.h"
#include "core/userinput.h"
#include "script/scriptclasses.h"
#include "script/tracewindow.h"

#include <QGuiApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QScreen>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QTextBrowser>

#include <atomic>

namespace {

// The id under which the engine keeps HostUserData; hostOf reads the same id.
const uint HostUserDataId = 1;

// Leads from a script engine back to its host; the engine owns it.
class HostUserData : public QObjectUserData
{
public:
    explicit HostUserData(Host *host)
        : host(host)
    {
    }
    Host *host;
};

std::atomic<bool> s_hasTestResult { false };
std::atomic<bool> s_testing { false };
QMutex s_testResultLock;
QScriptValue &savedTestResult()
{
    static QScriptValue value;
    return value;
}

// Folder part of a resource path; scripts write either separator.
QString folderOf(const QString &path)
{
    // Example: "lib/sub\x.js" has '/' at 3 and '\' at 7, giving "lib/sub"; "x.js" has neither,
    // giving ".".
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QStringLiteral(".") : path.left(slash);
}

} // namespace

Host::Host()
    : m_engine(new QScriptEngine)
{
    m_engine->setUserData(HostUserDataId, new HostUserData(this));
    connect(this, &Host::signalAppendTrace, this, &Host::doAppendTrace);
    connect(this, &Host::signalShowJSUnitResult, this, &Host::doShowJSUnitResult);
    // A worker started from any script of this process gets a host like this one.
    SysThread::setHostFactory([]() -> IWorkerHost * { return new Host; });
    // Installed once: hosts of worker threads are made while others run.
    static const bool lookupInstalled = [] {
        // The lookup is process-wide and resolves every engine through its own user data, so one
        // installation serves all hosts.
        setScriptHostLookup([](QScriptEngine *engine, QScriptContext *context) -> IScriptHost * {
            return Host::hostOf(engine, context);
        });
        return true;
    }();
    Q_UNUSED(lookupInstalled);
}

Host::~Host()
{
    delete m_engine;
}

bool Host::initEngine()
{
    // The user's keys and clicks are counted from the start: a chain started
    // by the first of them is the user's too.
    UserInput::presses();
    // Exceptions thrown by script functions connected to Qt signals are logged like any other.
    connect(m_engine, &QScriptEngine::signalHandlerException, this, &Host::handleError);
    ScriptClasses::publishGlobals(this, m_engine);
    ScriptClasses::publishFunctions(m_engine);
    ScriptClasses::registerClasses(m_engine);
    ScriptClasses::registerConversions(m_engine);
    return runFile(QStringLiteral("lib/vesk.core.js"), QString());
}

bool Host::evaluateFile(const QString &path, const QString &parameters)
{
    const QString program = ResourceLoader::readResourceText(path);
    if (program.isEmpty())
        return false;
    // A value, never program text: a quote in a file name must not become code.
    if (!parameters.isEmpty())
        m_engine->globalObject().setProperty(QStringLiteral("GlobalParams"), parameters);

    // A file is always evaluated at global scope, also when require() runs it
    // from inside a function, so that what it declares becomes global.
    QScriptContext *context = m_engine->pushContext();
    if (!context) {
        // No stack left (a script went on after catching a stack overflow):
        // the file has not run, so a later require() may still run it.
        m_loadedFiles.removeAll(path);
        LogUtils::error(QString::fromUtf8("脚本调用层次太深，无法运行 %0").replace(QLatin1String("%0"), path));
        return false;
    }
    // With the global object as both activation and this, var and function declarations in the
    // file land on the global object.
    context->setActivationObject(m_engine->globalObject());
    context->setThisObject(m_engine->globalObject());
    // A first line number of 1 makes error positions match the file's own lines.
    const QScriptValue result = m_engine->evaluate(program, path, 1);
    m_engine->popContext();
    return !reportEvaluationError(result);
}

bool Host::reportEvaluationError(const QScriptValue &result)
{
    // A thrown non-Error value (throw "text") is a failure as well.
    if (!m_engine->hasUncaughtException() && !result.isError())
        return false;
    // A thrown value takes precedence over the returned result.
    handleError(m_engine->hasUncaughtException() ? m_engine->uncaughtException() : result);
    return true;
}

bool Host::runFile(const QString &path, const QString &parameters)
{
    // Paths are compared as exact strings, so "a/b.js" and "a\b.js" count as two files.
    if (m_loadedFiles.contains(path))
        return true;
    // Recorded before evaluating, so a file that requires itself, directly or through a cycle,
    // gets true instead of running again.
    m_loadedFiles.append(path);
    // The top of this stack is the folder that a require() made during this evaluation resolves
    // against.
    m_fileStack.push(path);
    const bool ok = evaluateFile(path, parameters);
    m_fileStack.pop();
    return ok;
}

bool Host::runJsUnit()
{
    return runFile(QStringLiteral("lib/vesk.jsUnit.js"), QString());
}

bool Host::runDownloadUpdateScript()
{
    return runFile(QStringLiteral("lib/downloadUpdate.js"), QString());
}

bool Host::runUpdateScript()
{
    QString path = SysConfig::getString(QStringLiteral("System/UpdatePage"));
    LogUtils::update(QString::fromUtf8("更新脚本文件路径:%0").replace(QLatin1String("%0"), path));
    // An empty configuration value falls back to the bundled update script.
    if (path.isEmpty())
        path = QStringLiteral("lib/updateScript.js");
    return runFile(path, QString());
}

bool Host::requireFile(const QString &name, QScriptContext *context)
{
    QString fileName = name;
    // Example: "util" becomes "util.js"; "Util.JS" is kept as it is.
    if (!Host::hasScriptSuffix(fileName))
        fileName += QLatin1String(".js");
    QString resolved;
    // On failure, resolved holds the last path tried, which the error message names.
    if (!resolveRequirePath(fileName, context, resolved)) {
        if (context)
            context->throwError(QString::fromUtf8("文件不存在：") + resolved);
        return false;
    }
    if (!runFile(resolved, QString())) {
        if (context)
            context->throwError(QString::fromUtf8("出错了"));
        return false;
    }
    return true;
}

bool Host::resolveRequirePath(const QString &name, QScriptContext *context, QString &result)
{
    // A name containing a separator is first tried as a path of its own.
    if ((name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) && ResourceLoader::resourceExists(name)) {
        result = name;
        return true;
    }
    QString folder;
    // Example: while "forms/sale/main.js" runs, require("tax") resolves to "forms/sale/tax.js".
    if (!m_fileStack.isEmpty()) {
        folder = folderOf(m_fileStack.top());
    } else if (context) {
        const QString caller = callerFileFromBacktrace(context->backtrace());
        if (!caller.isEmpty())
            folder = folderOf(caller);
    }
    result = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    return ResourceLoader::resourceExists(result);
}

QString Host::callerFileFromBacktrace(const QStringList &backtrace)
{
    static const QRegularExpression pattern(QStringLiteral("at (.+):[0-9]+"));
    for (const QString &line : backtrace) {
        const QRegularExpressionMatch match = pattern.match(line);
        // Example: "fn() at lib/a.js:12" gives "lib/a.js". A match starting at position 0 is
        // skipped, so only a line with text before "at" counts.
        if (match.hasMatch() && match.capturedStart() > 0)
            return match.captured(1);
    }
    return QString();
}

Host *Host::hostOf(QScriptEngine *engine, QScriptContext *context)
{
    HostUserData *data = engine ? static_cast<HostUserData *>(engine->userData(HostUserDataId)) : nullptr;
    if (!data) {
        if (context)
            context->throwError(QString::fromUtf8("找不到 Host"));
        return nullptr;
    }
    return data->host;
}

void Host::beginTesting()
{
    // Cleared before testing starts, so a result left by an earlier test is not taken for this
    // one.
    s_hasTestResult = false;
    s_testing = true;
}

bool Host::hasTestResult()
{
    return s_hasTestResult;
}

QScriptValue Host::takeTestResult()
{
    // Taking the result ends testing, so IsTesting reads false afterwards.
    s_testing = false;
    QMutexLocker lock(&s_testResultLock);
    return savedTestResult();
}

bool Host::get_IsTesting() const
{
    return s_testing;
}

QWidget *Host::traceWindow() const
{
    return m_traceWindow;
}

QWidget *Host::unitTestWindow() const
{
    return m_unitTestWindow;
}

void Host::trace(QString text)
{
    Q_UNUSED(text);
}

void Host::showJSUnitResult(QString text)
{
    m_unitTestText = text;
}

void Host::saveTestResult(QScriptValue value)
{
    {
        QMutexLocker lock(&s_testResultLock);
        savedTestResult() = value;
    }
    // The flag is set only after the value has been stored, so a poller that sees true and calls
    // takeTestResult reads the new value.
    s_hasTestResult = true;
}

void Host::doAppendTrace(QString text)
{
    if (!m_traceWindow) {
        m_traceWindow = new TraceWindow(QStringLiteral("Vesk Trace"), QSize(400, 300));
        m_traceWindow->setWindowFlags(m_traceWindow->windowFlags() | Qt::WindowStaysOnTopHint);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The window is placed 8 px inside the bottom-right corner of the available area. For
        // 1920×1080 it moves to (1512, 772).
        m_traceWindow->move(area.width() - 408, area.height() - 308);
    }
    m_traceWindow->appendHtml(text);
}

void Host::doShowJSUnitResult()
{
    // The QPointer becomes null once the window is deleted, and a new window is then made.
    if (!m_unitTestWindow)
        m_unitTestWindow = new TraceWindow(QStringLiteral("Vesk JSUnit"), QSize(1000, 740));
    m_unitTestWindow->setContent(m_unitTestText);
}

void Host::handleError(QScriptValue error)
{
    reportError(error);
    // Once reported (or skipped as an abort), the exception must not leak
    // into the next handler or evaluation of this engine.
    if (m_engine->hasUncaughtException() && !m_engine->isEvaluating())
        m_engine->clearExceptions();
}

void Host::reportError(const QScriptValue &error)
{
    const QScriptValue isAbort = error.property(QStringLiteral("isAbort"));
    // A thrown object whose isAbort is true is not logged.
    if (isAbort.isBool() && isAbort.toBool())
        return;

    // toString already carries the message, so the loop below skips that property.
    QString report = error.toString() + QLatin1Char('\n');
    if (error.isObject()) {
        QScriptValueIterator it(error);
        while (it.hasNext()) {
            it.next();
            if (it.name() == QLatin1String("message"))
                continue;
            report += QStringLiteral("  [b]%0[/b]: %1")
                          .replace(QLatin1String("%0"), it.name())
                          .replace(QLatin1String("%1"), it.value().toString());
            report += QLatin1Char('\n');
        }
    }
    if (m_engine->hasUncaughtException()) {
        const QStringList backtrace = m_engine->uncaughtExceptionBacktrace();
        // A backtrace of a single frame adds nothing and is left out.
        if (backtrace.size() >= 2)
            report += QLatin1String("  [b]uncaughtExceptionBacktrace[/b]:\n") + backtrace.join(QLatin1Char('\n'))
                + QLatin1Char('\n');
    }
    LogUtils::error(report);
}

bool Host::hasScriptSuffix(const QString &name)
{
    return name.endsWith(QLatin1String(".js"), Qt::CaseInsensitive);
}
