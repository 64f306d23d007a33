#include "utils/iniconfig.h"

#include "core/appfiles.h"
#include "core/inifileformat.h"
#include "core/scriptconversion.h"

#include <QFile>
#include <QFileInfo>

IniConfig::IniConfig() = default;

IniConfig::~IniConfig() = default;

bool IniConfig::createSetting(const QString &fileName)
{
    m_path = AppFiles::appFilePath(fileName);
    m_nativePath = QFile::encodeName(m_path);
    m_read = false;
    if (!QFileInfo::exists(m_path)) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    return true;
}

void IniConfig::readIfChanged()
{
    // Qt's settings keep a copy of the file and read it again only when its
    // size or time changed: a file rewritten at the same size within one tick
    // of the file clock kept the old copy, and the next value written
    // through it wrote the old file back. Here the copy serves only while the
    // file's identity, size and times to the nanosecond are those it was
    // read with, and only once those times lie behind the file clock, so
    // that any later change shows in them.
    const FileStamp before = FileStamp::of(m_nativePath);
    if (m_read && before == m_stamp && m_stamp.isSettled())
        return;
    m_values.clear();
    m_groups.clear();
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        IniFileFormat::read(file, m_values);
    file.close();
    // A change while reading leaves the copy unproven: the next call reads again.
    const FileStamp after = FileStamp::of(m_nativePath);
    m_stamp = before == after ? after : FileStamp();
    m_read = before == after;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash > 0 && (m_groups.isEmpty() || m_groups.last() != it.key().left(slash)))
            m_groups << it.key().left(slash);
    }
}

bool IniConfig::setValue(const QString &key, const QVariant &value)
{
    if (m_path.isEmpty())
        return false;
    // A value the file's own encoding cannot hold, or a file that cannot be
    // written, is left out (the log says why): the script hears it was not saved.
    const bool written = IniFileFormat::setValueInFile(m_path, key, ScriptConversion::fromScript(value));
    m_read = false;
    return written;
}

QVariant IniConfig::getValue(const QString &key)
{
    if (m_path.isEmpty())
        return 0;
    readIfChanged();
    const QVariant stored = m_values.value(IniFileFormat::normalizedKey(key));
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
    readIfChanged();
    return m_groups;
}
