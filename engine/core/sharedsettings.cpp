#include "core/sharedsettings.h"

#include "core/inifileformat.h"

#include <QMutexLocker>
#include <QSettings>

SharedSettings::SharedSettings(FileFunction file)
    : m_file(std::move(file))
{
}

SharedSettings::~SharedSettings()
{
    delete m_settings;
}

QSettings *SharedSettings::openIni(const QString &fileName)
{
    auto *settings = new QSettings(fileName, IniFileFormat::format());
    // Without an owning thread the deferred write request that QSettings posts
    // to itself is dropped rather than run on some thread outside any lock;
    // every write here syncs explicitly instead.
    settings->moveToThread(nullptr);
    return settings;
}

QSettings *SharedSettings::settingsLocked()
{
    if (!m_opened) {
        const QString fileName = m_file();
        m_settings = fileName.isEmpty() ? nullptr : openIni(fileName);
        m_opened = true;
    }
    return m_settings;
}

QVariant SharedSettings::value(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    QSettings *settings = settingsLocked();
    return settings ? settings->value(key) : QVariant();
}

void SharedSettings::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    if (QSettings *settings = settingsLocked()) {
        settings->setValue(key, value);
        settings->sync();
    }
}

void SharedSettings::close()
{
    QMutexLocker locker(&m_mutex);
    delete m_settings;
    m_settings = nullptr;
    m_opened = false;
}

void SharedSettings::closeUnlessOpenOn(const QString &fileName)
{
    QMutexLocker locker(&m_mutex);
    if (m_opened && !(m_settings && m_settings->fileName() == fileName)) {
        delete m_settings;
        m_settings = nullptr;
        m_opened = false;
    }
}
