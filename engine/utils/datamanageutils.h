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
    // step succeeded and the copy passed its engine's own check (an earlier
    // "bak.db" stays otherwise). Every false logs its reason in one line.
    static bool backupData(const QString &dbName, const QString &fileDir);
    // Replaces the content of dbName with the "bak.db" of the archive
    // filename, when that is a sound database of dbName's kind holding
    // every table dbName has; a dbName that is damaged, cut, emptied or
    // missing is replaced whole by a sound backup. value may wrap the
    // ClientDb whose connection is closed meanwhile and reopened. A refused
    // or failed restore leaves dbName as it was and logs its reason.
    static bool restoreData(const QString &dbName, const QString &filename, const QScriptValue &value);
};
