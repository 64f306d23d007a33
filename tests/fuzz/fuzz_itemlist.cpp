// An item list file (column widths, the updater's lists, a script's records)
// and any XML that scripts read as nested maps: read, then appended to.
#include "utils/xmlutils.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    XmlUtils::readItems(path);
    XmlUtils::readAnyXml(path, true);
    XmlUtils::readXmlString(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    ItemRecord record;
    record.insert(QStringLiteral("name"), QStringLiteral("added"));
    XmlUtils::appendItems(path, { record });
    XmlUtils::readItems(path);
    return 0;
}
