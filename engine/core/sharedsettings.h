#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <functional>

class QSettings;

// One process-wide INI settings file, read on first use and shared by the
// script engines of every thread; every access holds the object's lock. A
// value set changes that one key in the file as it is on the disk, in the
// file's own encoding (IniFileFormat::setValueInFile), and the file is read
// again after it.
class SharedSettings
{
public:
    // Called under the lock when the settings are opened; an empty result
    // means there is no file: reads give empty values and writes are dropped.
    using FileFunction = std::function<QString()>;

    explicit SharedSettings(FileFunction file);
    ~SharedSettings();
    SharedSettings(const SharedSettings &) = delete;
    SharedSettings &operator=(const SharedSettings &) = delete;

    QVariant value(const QString &key);
    // Writes and syncs the file at once.
    void setValue(const QString &key, const QVariant &value);
    // The next access opens the file again.
    void close();
    void closeUnlessOpenOn(const QString &fileName);

    // Opens an INI file with the engine's conventions: the locale's 8-bit codec,
    // values that cannot harm the process (IniFileFormat) and no owning
    // thread. The caller owns the result.
    static QSettings *openIni(const QString &fileName);

private:
    // The file's name, read on first use; empty when there is none.
    const QString &fileLocked();
    void readLocked();

    QMutex m_mutex;
    FileFunction m_file;
    QString m_fileName;
    QMap<QString, QVariant> m_values;
    bool m_opened = false;
};
