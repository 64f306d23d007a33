#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QScriptEngine;

// Compact JSON text of script objects; report printing and external library
// calls build their documents with the same operation.
class JSON : public QObject
{
    Q_OBJECT
public:
    explicit JSON(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Gives the engine's own JSON object (parse, stringify) the method
    // serialize of this class; where the global object has no JSON, this
    // class's object becomes the global JSON.
    static void publish(QScriptEngine *engine);

public slots:
    // Members in ascending key order at every level; the empty text when a
    // number is not finite, as JSON has no way to write it, or when the
    // objects nest deeper than any document of the engine does.
    static QString serialize(const QVariantMap &object);
};
