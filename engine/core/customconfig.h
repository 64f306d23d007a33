#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Settings in one INI file that a script or the updater chooses. The chosen
// path and its settings are process-wide; the host makes one instance per
// script engine.
class CustomConfig : public QObject
{
    Q_OBJECT
public:
    explicit CustomConfig(QObject *parent = nullptr);

public slots:
    static void setValue(const QString &key, const QVariant &value);
    static QVariant getValue(const QString &key);
    static QString getFileNameAndPath();
    static void setFileNameAndPath(const QString &filenamepath);
};
