#pragma once

#include <QObject>
#include <QScriptValue>
#include <QString>

// Backs up the client database file into a dated archive and restores it.
class DataManageUtils : public QObject
{
    Q_OBJECT
public:
    explicit DataManageUtils(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

public slots:
    // Copies the committed content of dbName to "bak.db" in fileDir and adds
    // that to the archive fileDir/yyyyMMddHHmmss.zip; true only when every
    // step succeeded.
    static bool backupData(const QString &dbName, const QString &fileDir);
    // Replaces the content of dbName with the "bak.db" of the archive
    // filename, when that is a sound database holding every table dbName
    // has. value may wrap the ClientDb whose connection is closed meanwhile
    // and reopened. A refused or failed restore leaves dbName as it was.
    static bool restoreData(const QString &dbName, const QString &filename, const QScriptValue &value);
};
