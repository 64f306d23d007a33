#pragma once

#include "core/control.h"

#include <QString>
#include <QVariant>

// One map of values that every script of the process shares, the scripts of
// worker threads included; reads and writes are serialised by one lock.
class Cache : public Control
{
    Q_OBJECT
public:
    Cache() = default;

public slots:
    static void setData(const QString &keyName, const QVariant &map);
    static QVariant getData(const QString &keyName);
};
