#pragma once

#include "core/control.h"

#include <QPointer>

class QTimer;

// The object behind setTimeout and setInterval: calls a script function once
// or repeatedly on the thread that created it.
class Timer : public Control
{
    Q_OBJECT
public:
    Timer();
    ~Timer() override;

    void startOnce(const QScriptValue &receiver, const QScriptValue &function, int ms);
    QScriptValue startRepeating(const QScriptValue &receiver, const QScriptValue &function, int ms);
    QTimer *qtimer() const { return m_timer; }

signals:
    void timeout();

public slots:
    void clearInterval();
    void pause();
    void resume();

private slots:
    void raiseTimeout();
    void raiseInterval();

private:
    void createTimer(int ms);
    void watchReceiverForm(const QScriptValue &receiver);

    QTimer *m_timer = nullptr;
    QPointer<QObject> m_form;
    quint64 m_act = 0;
};
