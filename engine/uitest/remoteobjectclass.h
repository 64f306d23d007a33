#pragma once

#include <QScriptClass>
#include <QSharedPointer>

class QScriptContext;

// The test script's stand-in for an object of the application: reading a
// property, writing one or calling a method of it runs on the GUI thread in
// the application's engine, and the test thread waits for the answer.
class RemoteObjectClass : public QScriptClass
{
public:
    explicit RemoteObjectClass(QScriptEngine *engine);

    QScriptValue newStandIn(quint64 reference);
    // The application object a stand-in refers to; 0 for any other value.
    static quint64 referenceOf(const QScriptValue &value);

    QueryFlags queryProperty(
        const QScriptValue &object, const QScriptString &name, QueryFlags flags, uint *id) override;
    QScriptValue property(const QScriptValue &object, const QScriptString &name, uint id) override;
    void setProperty(QScriptValue &object, const QScriptString &name, uint id, const QScriptValue &value) override;
    QString name() const override;

private:
    static QScriptValue callMethod(QScriptContext *context, QScriptEngine *engine);
};
