// A 7z file read by the engine's own package reader alone: its index, then
// every member small enough, whatever the bytes say.
#include "platform/sevenzipreader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.7z"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const std::unique_ptr<SevenZipReader> reader = SevenZipReader::open(path);
    if (!reader)
        return 0;
    for (int i = 0; i < reader->members().size(); ++i) {
        const quint64 length = reader->members().at(i).size;
        if (length > (1u << 20))
            continue;
        QByteArray buffer(int(length), Qt::Uninitialized);
        QByteArray error;
        reader->read(i, buffer.data(), &error);
    }
    return 0;
}
