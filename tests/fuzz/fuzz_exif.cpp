// A JPEG file's header as JpgHead and the image operations read it: the
// sections up to the picture data, the EXIF directories and the thumbnail.
#include "utils/jpegheader.h"

#include "fuzzfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzInputFile(data, size, QStringLiteral("photo.jpg"));
    if (path.isEmpty())
        return 0;

    JpegHeader header;
    header.read(path);
    header.toMap();
    header.thumbnail();
    return 0;
}
