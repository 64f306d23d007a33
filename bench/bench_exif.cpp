// Reads the EXIF header of 1,000 photos and, for comparison, only the bytes
// of the same files.

#include "utils/jpegheader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The number of photos written and read; the bench exits 0 only if every one yields its header.
const int fileCount = 1000;

// A 1600 x 1200 photo with an EXIF block naming the camera, and a thumbnail.
QByteArray photo()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 85);
    QByteArray thumbnail;
    QBuffer thumbBuffer(&thumbnail);
    thumbBuffer.open(QIODevice::WriteOnly);
    image.scaled(160, 120).save(&thumbBuffer, "jpeg");

    // Little-endian TIFF data: one directory with make and model, a second
    // with the thumbnail.
    auto u16 = [](quint16 v) { return QByteArray(1, char(v)) + char(v >> 8); };
    // Builds little-endian integers, low byte first: u32(8) gives 08 00 00 00.
    auto u32 = [&](quint32 v) { return u16(quint16(v)) + u16(quint16(v >> 16)); };
    const QByteArray make("BenchCam\0", 9), model("Model 1\0", 8);
    // Offsets count from the start of the TIFF data. The header takes 8 bytes, and each directory
    // takes 2 for its count, 12 per entry and 4 for the next offset. So the first directory sits
    // at 8, the second at 38, and the strings and thumbnail at 68.
    const int first = 8, second = first + 2 + 2 * 12 + 4, data = second + 2 + 2 * 12 + 4;
    QByteArray tiff = "II" + u16(42) + u32(first);
    tiff += u16(2) + u16(0x010F) + u16(2) + u32(make.size()) + u32(data);
    tiff += u16(0x0110) + u16(2) + u32(model.size()) + u32(data + make.size()) + u32(second);
    // The second directory gives the thumbnail's offset and length as single 32-bit values; its
    // next-directory offset of 0 ends the chain.
    tiff += u16(2) + u16(0x0201) + u16(4) + u32(1) + u32(data + make.size() + model.size());
    tiff += u16(0x0202) + u16(4) + u32(1) + u32(thumbnail.size()) + u32(0);
    // The data follows in the order the offsets assume: make at 68, model at 77, thumbnail at 85.
    tiff += make + model + thumbnail;
    const QByteArray content = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The APP1 length is big-endian and counts its own two bytes but not the marker.
    app1 += char((content.size() + 2) >> 8);
    app1 += char(content.size() + 2);
    // The segment goes right after the SOI marker, ahead of everything Qt wrote.
    return jpeg.left(2) + app1 + content + jpeg.mid(2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QByteArray bytes = photo();
    QStringList files;
    for (int i = 0; i < fileCount; ++i) {
        QFile file(folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        files.append(file.fileName());
    }

    QElapsedTimer timer;
    timer.start();
    qint64 total = 0;
    for (const QString &name : files) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().size();
    }
    const qint64 plainMs = timer.elapsed();

    // A file counts as found only when the header reads, the make matches and a thumbnail comes
    // back.
    timer.restart();
    int found = 0;
    for (const QString &name : files) {
        JpegHeader header;
        found += header.read(name) && header.cameraMake == "BenchCam" && !header.thumbnail().isEmpty();
    }
    const qint64 exifMs = timer.elapsed();

    // The ratio is EXIF time over whole-file time, or 0 when the whole-file reads took under a
    // millisecond.
    std::printf("%d photos of %lld bytes: EXIF headers %lld ms (%d found), whole files read %lld ms, ratio %.2f\n",
        fileCount, static_cast<long long>(bytes.size()), static_cast<long long>(exifMs), found,
        static_cast<long long>(plainMs), plainMs ? double(exifMs) / double(plainMs) : 0.0);
    return found == fileCount ? 0 : 1;
}
