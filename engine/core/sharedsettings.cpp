#include "core/sharedsettings.h"

#include "core/inifileformat.h"

#include <QFile>
#include <QMutexLocker>
#include <QSettings>

SharedSettings::SharedSettings(FileFunction file)
    : m_file(std::move(file))
{
}

SharedSettings::~SharedSettings() = default;

QSettings *SharedSettings::openIni(const QString &fileName)
{
    auto *settings = new QSettings(fileName, IniFileFormat::format());
    // Without an owning thread the deferred write request that QSettings posts
    // to itself is dropped rather than run on some thread outside any lock;
    // every write here syncs explicitly instead.
    settings->moveToThread(nullptr);
    return settings;
}

const QString &SharedSettings::fileLocked()
{
    if (!m_opened) {
        m_fileName = m_file();
        m_opened = true;
        readLocked();
    }
    return m_fileName;
}

void SharedSettings::readLocked()
{
    m_values.clear();
    QFile file(m_fileName);
    if (!m_fileName.isEmpty() && file.open(QIODevice::ReadOnly))
        IniFileFormat::read(file, m_values);
}

QVariant SharedSettings::value(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    fileLocked();
    return m_values.value(IniFileFormat::normalizedKey(key));
}

void SharedSettings::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    const QString &fileName = fileLocked();
    if (fileName.isEmpty())
        return;
    IniFileFormat::setValueInFile(fileName, IniFileFormat::normalizedKey(key), value);
    // What another program wrote meanwhile comes in with it.
    readLocked();
}

void SharedSettings::close()
{
    QMutexLocker locker(&m_mutex);
    m_values.clear();
    m_fileName.clear();
    m_opened = false;
}

void SharedSettings::closeUnlessOpenOn(const QString &fileName)
{
    QMutexLocker locker(&m_mutex);
    if (m_opened && !(!m_fileName.isEmpty() && m_fileName == fileName)) {
        m_values.clear();
        m_fileName.clear();
        m_opened = false;
    }
}
