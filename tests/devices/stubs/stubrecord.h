#pragma once

// The stand-in libraries append one line per call to the file named by
// VESK_STUB_RECORD, so that a test can read what reached them and in which
// order.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QVariant>

inline void stubRecord(const QString &line)
{
    QFile file(QString::fromLocal8Bit(qgetenv("VESK_STUB_RECORD")));
    if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line.toUtf8() + '\n');
}

inline QString stubJson(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))
