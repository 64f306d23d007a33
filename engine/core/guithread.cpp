/*
 * Tells whether the calling thread is the application's thread and turns calls from other threads
 * into script errors.
 */
#include "core/guithread.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>
#include <QThread>

namespace {

// Each thread sees only the engine it set itself, and nullptr until it sets one. A refusal without
// an engine returns true but throws nothing.
thread_local QScriptEngine *threadEngine = nullptr;

} // namespace

bool GuiThread::isCurrent()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void GuiThread::setThreadEngine(QScriptEngine *engine)
{
    threadEngine = engine;
}

QString GuiThread::refusalText(const QString &what)
{
    return what + QStringLiteral(" 只能在主线程中使用");
}

bool GuiThread::refuse(const QString &what)
{
    return refuse(what, threadEngine ? threadEngine->currentContext() : nullptr);
}

bool GuiThread::refuse(const QString &what, QScriptContext *context)
{
    if (isCurrent())
        return false;
    if (context)
        context->throwError(refusalText(what));
    return true;
}
