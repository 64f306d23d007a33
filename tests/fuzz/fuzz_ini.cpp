// A settings file ("vesk.cfg", "data/user.cfg", an INI file of a script) read
// with the engine's conventions, every key and group, then written.
#include "core/sharedsettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A file name of its own for every input: the settings reader keeps what
    // it parsed per file and reuses it while size and time stamp look unchanged,
    // so a rewritten file of the same size could go unread.
    static QTemporaryDir folder;
    static quint64 inputs = 0;
    const QString path = folder.filePath(QStringLiteral("vesk-%1.cfg").arg(++inputs));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const std::unique_ptr<QSettings> settings(SharedSettings::openIni(path));
    for (const QString &key : settings->allKeys())
        settings->value(key).toString();
    for (const QString &group : settings->childGroups()) {
        settings->beginGroup(group);
        settings->childKeys();
        settings->endGroup();
    }
    SharedSettings shared([path] { return path; });
    shared.value(QStringLiteral("System/HomePage"));
    // A write edits the file in its own encoding.
    shared.setValue(QStringLiteral("System/HomePage"), QStringLiteral("start.js"));
    QFile::remove(path);
    return 0;
}
