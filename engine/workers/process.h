#pragma once

#include "ui/widget.h"

#include <QProcess>
#include <QStringList>
#include <QVariant>

#include <memory>

class QTextDecoder;

// Starts a child program, hands its standard output to scripts as events and
// reports its end; `send` is the child's side of that conversation.
class Process : public Widget
{
    Q_OBJECT
public:
    Process();
    ~Process() override;

    QProcess *childProcess() const { return m_process; }

signals:
    void OnReceived(QScriptValue sender, QVariant message);
    void OnFinished(QScriptValue sender, int exitCode);

public slots:
    bool run(const QString &exePath, const QStringList &params);
    void send(const QString &str);
    void add_Received(const QScriptValue &receiver, const QScriptValue &function);
    void add_Finished(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseClosed();
    void raiseReceived();
    void raiseFinished(int exitCode, QProcess::ExitStatus status);

private:
    void releaseChild();

    bool m_closed = false;
    QProcess *m_process = nullptr;
    // Output arrives in arbitrary chunks: a character split between two of
    // them must still decode whole.
    std::unique_ptr<QTextDecoder> m_decoder;
};
