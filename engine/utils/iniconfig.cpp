#include "utils/iniconfig.h"

#include "core/appfiles.h"
#include "core/scriptconversion.h"
#include "core/sharedsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

IniConfig::IniConfig() = default;

IniConfig::~IniConfig()
{
    delete m_settings;
}

bool IniConfig::createSetting(const QString &fileName)
{
    delete m_settings;
    m_settings = nullptr;
    const QString path = AppFiles::appFilePath(fileName);
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    m_settings = SharedSettings::openIni(path);
    return true;
}

bool IniConfig::setValue(const QString &key, const QVariant &value)
{
    if (!m_settings)
        return false;
    m_settings->setValue(key, ScriptConversion::fromScript(value));
    m_settings->sync();
    return true;
}

QVariant IniConfig::getValue(const QString &key)
{
    if (!m_settings)
        return 0;
    const QVariant stored = m_settings->value(key);
    QStringList items = stored.toStringList();
    // A number or flag written by this process is still held as such, and has
    // no string-list form; it reads as the text the file holds for it.
    if (items.isEmpty() && stored.isValid() && stored.canConvert<QString>())
        items << stored.toString();
    if (items.isEmpty())
        return QString();
    if (items.size() == 1)
        return items.first();
    return items;
}

QStringList IniConfig::childGroups()
{
    return m_settings ? m_settings->childGroups() : QStringList();
}
