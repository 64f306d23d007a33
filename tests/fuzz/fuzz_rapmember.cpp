// One member read from a package, as the resource loader reads scripts: the
// first line names the member, the rest is the package file.
#include "platform/archivebackend.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static int count = 0;
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int lineEnd = input.indexOf('\n');
    const QString member = QString::fromUtf8(lineEnd < 0 ? QByteArray() : input.left(lineEnd));
    // A new name for every package: the backend keeps the packages it read.
    const QString package = folder.filePath(QStringLiteral("p%1.rap").arg(++count));
    const QString log = folder.filePath(QStringLiteral("archive.log"));
    QFile file(package);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(input.mid(lineEnd + 1));
    file.close();

    quint64 length = 0;
    if (ArchiveBackend::extractFile({ QStringLiteral("l"), package, member }, log, &length, nullptr, 0) == 0) {
        const quint64 capacity = qMin<quint64>(length, 1 << 20);
        QByteArray buffer(int(capacity), Qt::Uninitialized);
        quint64 written = 0;
        ArchiveBackend::extractFile(
            { QStringLiteral("x"), package, member }, log, &written, buffer.data(), quint64(buffer.size()));
        if (written > capacity)
            abort();
    }
    QFile::remove(package);
    return 0;
}
