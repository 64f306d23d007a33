#include "script/timer.h"

#include "core/userinput.h"

#include <QTimer>

Timer::Timer() = default;

Timer::~Timer() = default;

void Timer::createTimer(int ms)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(ms);
}

void Timer::startOnce(const QScriptValue &receiver, const QScriptValue &function, int ms)
{
    createTimer(ms);
    // A one-shot timer a handler of the user starts is a deferred part of the
    // user's act.
    m_act = UserInput::act();
    connect(m_timer, &QTimer::timeout, this, &Timer::raiseTimeout);
    connectScriptEvent(SIGNAL(timeout()), receiver, function);
    watchReceiverForm(receiver);
    m_timer->start();
}

QScriptValue Timer::startRepeating(const QScriptValue &receiver, const QScriptValue &function, int ms)
{
    createTimer(ms);
    connect(m_timer, &QTimer::timeout, this, &Timer::raiseInterval);
    qScriptConnect(this, SIGNAL(timeout()), receiver, function);
    watchReceiverForm(receiver);
    m_timer->start();
    return scriptValue();
}

void Timer::watchReceiverForm(const QScriptValue &receiver)
{
    if (!receiver.isObject())
        return;
    QObject *form = receiver.property(QStringLiteral("Form")).toQObject();
    if (!form || !form->qt_metacast("Form"))
        return;
    // The form may go before the timer does: hold it weakly and end the
    // timer with it, whether the form announces its end or is just deleted.
    m_form = form;
    if (form->metaObject()->indexOfSignal("OnDestroyed()") >= 0)
        connect(form, SIGNAL(OnDestroyed()), this, SLOT(clearInterval()));
    connect(form, &QObject::destroyed, this, &Timer::clearInterval);
}

void Timer::clearInterval()
{
    if (!m_timer)
        return;
    m_timer->stop();
    if (m_form)
        m_form->disconnect(this);
    deleteLater();
}

void Timer::pause()
{
    if (m_timer)
        m_timer->stop();
}

void Timer::resume()
{
    if (m_timer)
        m_timer->start();
}

void Timer::raiseTimeout()
{
    const UserInput::Unattended tick(m_act);
    emit timeout();
    m_timer->stop();
    deleteLater();
}

void Timer::raiseInterval()
{
    const UserInput::Unattended tick;
    emit timeout();
}
