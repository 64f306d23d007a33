#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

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

public slots:
    // Members in ascending key order at every level; the empty text when a
    // number is not finite, as JSON has no way to write it.
    static QString serialize(const QVariantMap &object);
};
