// Paints the demo's sample photos (landscapes drawn here, no camera involved)
// and gives each an EXIF block with a camera, a date and an orientation, so
// that the photo screen has real EXIF data to show.
//
// Usage: mkdemophotos <output folder>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

// Writes the low byte first, so u16(42) gives the bytes 2A 00, which matches the "II"
// (little-endian) order that tiffOf declares.
QByteArray u16(quint16 v)
{
    return QByteArray(1, char(v & 0xff)) + char(v >> 8);
}

QByteArray u32(quint32 v)
{
    // Puts the low half first, so u32(8) gives 08 00 00 00.
    return u16(quint16(v & 0xffff)) + u16(quint16(v >> 16));
}

struct Entry
{
    quint16 tag;
    quint16 format; // 2 text, 3 short
    QByteArray value;
};

// Little-endian TIFF data with one directory; texts longer than four bytes
// go after it.
QByteArray tiffOf(const QList<Entry> &entries)
{
    // The single directory starts right after the 8-byte header, which is made of "II", the 42
    // marker and this offset.
    const int directoryAt = 8;
    // The data area follows the 2-byte entry count, 12 bytes per entry and the 4-byte
    // next-directory link; with the four entries used in main it starts at 8 + 2 + 48 + 4 = 62.
    int dataAt = directoryAt + 2 + 12 * entries.size() + 4;
    QByteArray directory = u16(quint16(entries.size()));
    QByteArray data;
    for (const Entry &e : entries) {
        // A text's count is its byte length including the trailing NUL; a short always counts one.
        const quint32 count = e.format == 2 ? quint32(e.value.size()) : 1;
        directory += u16(e.tag) + u16(e.format) + u32(count);
        // A value of up to four bytes sits in the entry itself, padded with zeros; a longer one is
        // replaced by its offset in the data area.
        if (e.value.size() <= 4) {
            directory += e.value + QByteArray(4 - e.value.size(), '\0');
        } else {
            directory += u32(quint32(dataAt + data.size()));
            data += e.value;
        }
    }
    // A next-directory link of zero marks this as the only directory.
    directory += u32(0);
    // Offsets count from the "II", so the "Exif\0\0" prefix that main puts in front does not shift
    // them.
    return QByteArray("II") + u16(42) + u32(directoryAt) + directory + data;
}

QByteArray text(const char *value)
{
    return QByteArray(value) + '\0';
}

QImage landscape(int seed)
{
    QImage image(960, 640, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor skies[] = { QColor(120, 180, 235), QColor(240, 170, 110), QColor(70, 90, 150) };
    QLinearGradient sky(0, 0, 0, 640);
    // seed % 3 picks one of three skies, so seeds 0, 1 and 2 each get a different one.
    sky.setColorAt(0, skies[seed % 3].lighter(120));
    sky.setColorAt(1, skies[seed % 3].darker(110));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 150));
    // The sun moves 240 pixels to the right for each seed: x = 200, 440 and 680.
    p.drawEllipse(QPointF(200 + 240 * seed, 170), 60, 60);
    const QColor hills[] = { QColor(70, 130, 80), QColor(50, 105, 65), QColor(35, 80, 50) };
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path(QPointF(0, 640));
        for (int x = 0; x <= 960; x += 40) {
            // Each layer sits 70 pixels lower with a longer wave, and the seed shifts the phase so
            // the three photos have different hills.
            const double y = 380 + layer * 70 + 50 * std::sin((x + seed * 170 + layer * 90) / (120.0 + 30 * layer));
            path.lineTo(x, y);
        }
        path.lineTo(960, 640);
        p.setBrush(hills[layer]);
        p.drawPath(path);
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkdemophotos <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    struct Photo
    {
        const char *name;
        const char *make;
        const char *model;
        const char *date;
    };
    const Photo photos[] = {
        { "lake.jpg", "Nimbo Optics", "N-100", "2025:04:12 09:30:05" },
        { "sunset.jpg", "Nimbo Optics", "N-200 Pro", "2025:06:21 19:48:40" },
        { "night.jpg", "Ledra Camera Works", "LC-7", "2025:10:02 21:05:13" },
    };
    int seed = 0;
    for (const Photo &photo : photos) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        landscape(seed++).save(&buffer, "jpeg", 85);
        // The tags are the standard TIFF Make, Model, Orientation (1, upright) and DateTime.
        const QByteArray exif = QByteArray("Exif\0\0", 6)
            + tiffOf({ { 0x010F, 2, text(photo.make) }, { 0x0110, 2, text(photo.model) }, { 0x0112, 3, u16(1) },
                { 0x0132, 2, text(photo.date) } });
        QByteArray app1("\xFF\xE1", 2);
        // The APP1 length is big-endian and counts its own two bytes but not the FF E1 marker,
        // hence the +2.
        app1 += char((exif.size() + 2) >> 8);
        app1 += char((exif.size() + 2) & 0xff);
        QFile out(folder + QLatin1Char('/') + QLatin1String(photo.name));
        // The APP1 segment goes right after the two-byte start-of-image marker. On a failed open
        // or write the program stops with 1, and the photos already written stay in the folder.
        if (!out.open(QIODevice::WriteOnly) || out.write(jpeg.left(2) + app1 + exif + jpeg.mid(2)) < 0)
            return 1;
    }
    return 0;
}
