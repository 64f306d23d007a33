#include "utils/iniconfig.h"

#include "core/appfiles.h"
#include "core/inifileformat.h"
#include "core/scriptconversion.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>

namespace {

// Qt's settings keep a process-wide copy of each file and read it again only
// when its size or time changed; a file rewritten within one tick of the
// system clock at the same size keeps the old copy, and a value written
// through that copy writes the old file back. So the file is read afresh for
// every call, by the same reader and writer the engine's settings use.
QSettings::SettingsMap readIni(const QString &path)
{
    QSettings::SettingsMap map;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        IniFileFormat::read(file, map);
    return map;
}

// As Qt's settings take a key: no empty sections, no slash at either end.
QString normalizedKey(const QString &key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

} // namespace

IniConfig::IniConfig() = default;

IniConfig::~IniConfig() = default;

bool IniConfig::createSetting(const QString &fileName)
{
    m_path = AppFiles::appFilePath(fileName);
    if (!QFileInfo::exists(m_path)) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    return true;
}

bool IniConfig::setValue(const QString &key, const QVariant &value)
{
    if (m_path.isEmpty())
        return false;
    // The lock Qt's settings take to write this file, so that a program of
    // theirs writing it at the same time waits for this write and then sees it.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.lock();
    QSettings::SettingsMap map = readIni(m_path);
    map.insert(normalizedKey(key), ScriptConversion::fromScript(value));
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly) && IniFileFormat::write(file, map))
        file.commit();
    return true;
}

QVariant IniConfig::getValue(const QString &key)
{
    if (m_path.isEmpty())
        return 0;
    const QVariant stored = readIni(m_path).value(normalizedKey(key));
    QStringList items = stored.toStringList();
    // A value the reader loaded as a number or a date has no string-list form;
    // it reads as the text the file holds for it.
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
    if (m_path.isEmpty())
        return {};
    QStringList groups;
    const QSettings::SettingsMap map = readIni(m_path);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash > 0 && (groups.isEmpty() || groups.last() != it.key().left(slash)))
            groups << it.key().left(slash);
    }
    return groups;
}
