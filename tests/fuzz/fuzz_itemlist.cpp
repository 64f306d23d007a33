// An item list file (column widths, the updater's lists, a script's records)
// and any XML that scripts read as nested maps: read, then appended to.
#include "utils/xmlutils.h"

#include "fuzzfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzInputFile(data, size, QStringLiteral("list.xml"));
    if (path.isEmpty())
        return 0;

    XmlUtils::readItems(path);
    XmlUtils::readAnyXml(path, true);
    XmlUtils::readXmlString(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    ItemRecord record;
    record.insert(QStringLiteral("name"), QStringLiteral("added"));
    XmlUtils::appendItems(path, { record });
    XmlUtils::readItems(path);
    return 0;
}
