// A 7z file read by the engine's own package reader alone: its index, then
// every member small enough, whatever the bytes say.
#include "platform/sevenzipreader.h"

#include "fuzzfile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzInputFile(data, size, QStringLiteral("p.7z"));
    if (path.isEmpty())
        return 0;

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
