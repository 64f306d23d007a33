#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>

#include <functional>

class QSettings;

// One process-wide INI settings object, opened on first use and shared by the
// script engines of every thread. QSettings is not safe for use from several
// threads, so every access holds the object's lock.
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
    QSettings *settingsLocked();

    QMutex m_mutex;
    FileFunction m_file;
    QSettings *m_settings = nullptr;
    bool m_opened = false;
};
