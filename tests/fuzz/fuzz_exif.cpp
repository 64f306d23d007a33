// A JPEG file's header as JpgHead and the image operations read it: the
// sections up to the picture data, the EXIF directories and the thumbnail.
#include "utils/jpegheader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    JpegHeader header;
    header.read(path);
    header.toMap();
    header.thumbnail();
    return 0;
}
