/*
 * Runs one child program per object. run() replaces any earlier child, routes its output and its
 * end to script events, and waits for it to start. The output is decoded as UTF-8 with one decoder
 * kept across chunks. send writes locale-encoded text to this process's own standard output, not
 * to the child. The object deletes itself once the child finishes or the last window closes.
 */
#include "workers/process.h"

#include "core/userinput.h"
#include <QGuiApplication>
#include <QTextCodec>
#include <QTextDecoder>

#include <cstdio>

namespace {

const int StartTimeoutMs = 30000;

} // namespace

Process::Process() = default;

Process::~Process()
{
    releaseChild();
}

void Process::releaseChild()
{
    if (!m_process)
        return;
    QProcess *child = m_process;
    m_process = nullptr;
    // Its end must reach no handler of this object any more.
    child->disconnect(this);
    if (child->state() != QProcess::NotRunning) {
        child->kill();
        // After kill, this waits up to the start timeout so the child has ended before its
        // deletion is scheduled.
        child->waitForFinished(StartTimeoutMs);
    }
    child->deleteLater();
}

bool Process::run(const QString &exePath, const QStringList &params)
{
    // A child started by an earlier run would otherwise run on unwatched.
    releaseChild();
    m_process = new QProcess;
    // Each run gets a fresh decoder, so bytes left over from an earlier child cannot join this
    // child's first character.
    m_decoder.reset(QTextCodec::codecForName("UTF-8")->makeDecoder());
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::lastWindowClosed, this, &Process::raiseClosed, Qt::UniqueConnection);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &Process::raiseFinished);
    connect(m_process, &QIODevice::readyRead, this, &Process::raiseReceived);
    m_process->start(exePath, params, QIODevice::ReadWrite);
    return m_process->waitForStarted(StartTimeoutMs);
}

void Process::send(const QString &str)
{
    const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(str);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void Process::add_Received(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnReceived(QScriptValue, QVariant)), receiver, function);
}

void Process::add_Finished(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnFinished(QScriptValue, int)), receiver, function);
}

void Process::raiseClosed()
{
    m_closed = true;
    // close may end the child and emit finished; m_closed makes raiseFinished ignore that.
    if (m_process)
        m_process->close();
    deleteLater();
}

void Process::raiseReceived()
{
    QProcess *child = qobject_cast<QProcess *>(sender());
    if (!child || child != m_process)
        return;
    const QString text = m_decoder->toUnicode(child->readAll());
    // A chunk holding only part of a character decodes to nothing, so no event is emitted for it.
    if (text.isEmpty())
        return;
    const UserInput::Unattended output;
    emit OnReceived(scriptValue(), text);
}

void Process::raiseFinished(int exitCode, QProcess::ExitStatus status)
{
    Q_UNUSED(status);
    if (m_closed)
        return;
    {
        const UserInput::Unattended ended;
        emit OnFinished(scriptValue(), exitCode);
    }
    deleteLater();
}
