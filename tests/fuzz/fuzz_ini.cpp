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
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("vesk.cfg"));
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
    // A write puts every value read back through the writer.
    shared.setValue(QStringLiteral("System/HomePage"), QStringLiteral("start.js"));
    return 0;
}
