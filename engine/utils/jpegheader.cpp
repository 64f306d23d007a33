/*
 * Reads the header of a JPEG file. It walks the marker segments up to the start of scan, takes
 * height, width and colour from the frame header, and parses the first Exif APP1 segment. read
 * drives readSections, which hands that segment to readExif. readExif fixes the byte order in
 * m_motorola and the TIFF data length, and readDirectory then walks the linked directories
 * recursively, reading numbers through read16, read32 and numberAt. The Exif segment is kept whole
 * in m_exif so that thumbnail can slice the embedded thumbnail out of it later. Failures are
 * logged to exifLog.
 */
#include "utils/jpegheader.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cctype>
#include <cmath>
#include <cstring>

// Warnings and above are enabled by default; they can be silenced through the logging rules for
// this category.
Q_LOGGING_CATEGORY(exifLog, "vesk.exif", QtWarningMsg)

namespace {

enum Marker : uchar {
    SOF0 = 0xC0,
    SOF15 = 0xCF,
    DHT = 0xC4,
    JPG = 0xC8,
    DAC = 0xCC,
    SOI = 0xD8,
    EOI = 0xD9,
    SOS = 0xDA,
    APP0 = 0xE0,
    APP1 = 0xE1,
};

enum Tag : quint16 {
    TagMake = 0x010F,
    TagModel = 0x0110,
    TagOrientation = 0x0112,
    TagDateTime = 0x0132,
    TagThumbnailOffset = 0x0201,
    TagThumbnailLength = 0x0202,
    TagExifDirectory = 0x8769,
    TagDateTimeOriginal = 0x9003,
    TagDateTimeDigitized = 0x9004,
    TagInteropDirectory = 0xA005,
};

// Bytes per component of the TIFF value formats 1 to 12.
const int formatSizes[13] = { 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8 };
// Directories nested deeper than maxDirectoryLevel links are not read. Past maxDateFields date
// fields only a warning is logged, and reading goes on.
const int maxDirectoryLevel = 4;
const int maxDateFields = 10;

// DHT, JPG and DAC fall inside the SOF0 to SOF15 range but are not frame headers.
bool isFrameHeader(uchar marker)
{
    return marker >= SOF0 && marker <= SOF15 && marker != DHT && marker != JPG && marker != DAC;
}

// A text value: at most maxLength bytes, cut at its first zero byte.
QByteArray textValue(const uchar *value, qint64 byteCount, int maxLength)
{
    // Example: a 32-byte make field holding "ABC" followed by zeros, with maxLength 31, reads 31
    // bytes and is cut at the first zero to "ABC".
    const int length = int(qMin<qint64>(byteCount, maxLength));
    const void *zero = std::memchr(value, 0, size_t(length));
    return QByteArray(
        reinterpret_cast<const char *>(value), zero ? int(static_cast<const uchar *>(zero) - value) : length);
}

// A directory link given in any number format. One that no unsigned 32-bit
// number holds (negative, too large, NaN) becomes the largest, which lies
// outside every block.
quint32 linkValue(double number)
{
    return number >= 0 && number < 4294967296.0 ? quint32(number) : 0xFFFFFFFFu;
}

// A thumbnail offset or size: below zero and NaN give 0, none at all.
quint32 thumbnailValue(double number)
{
    return quint32(qMin(qMax(0.0, number), 4294967295.0));
}

} // namespace

void JpegHeader::clear()
{
    *this = JpegHeader();
}

bool JpegHeader::read(const QString &name)
{
    // Clearing first keeps values from an earlier file out of this one.
    clear();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(exifLog, "cannot open %s", qPrintable(name));
        return false;
    }
    fileName = name;
    // Sizes beyond 32 bits are truncated.
    fileSize = quint32(file.size());
    if (!readSections(file)) {
        qCWarning(exifLog, "%s is not a JPEG file with a readable header", qPrintable(name));
        // Fields read before the failure are dropped, so a failed read leaves no partial results.
        clear();
        return false;
    }
    return true;
}

bool JpegHeader::readSections(QIODevice &file)
{
    uchar start[2];
    // A JPEG starts with FF D8; anything else is refused before any segment is read.
    if (file.read(reinterpret_cast<char *>(start), 2) != 2 || start[0] != 0xFF || start[1] != SOI)
        return false;
    for (;;) {
        // A marker is an 0xFF followed by a byte other than 0xFF; anything
        // before it is padding.
        char byte = 0;
        int skipped = 0;
        bool sawFF = false;
        uchar marker = 0;
        for (;;) {
            if (!file.getChar(&byte))
                return false;
            ++skipped;
            if (uchar(byte) == 0xFF) {
                sawFF = true;
            } else if (sawFF) {
                marker = uchar(byte);
                break;
            }
        }
        // skipped also counts the FF and the marker byte, so a plain marker gives 2 and only
        // longer runs of padding are logged.
        if (skipped > 10)
            qCWarning(exifLog, "%d padding bytes before section %02X", skipped - 2, marker);
        if (marker == EOI)
            return false; // an image without a frame
        uchar lengthBytes[2];
        if (file.read(reinterpret_cast<char *>(lengthBytes), 2) != 2)
            return false;
        // A big-endian length that counts its own two bytes, so 2 is an empty segment and anything
        // less is malformed.
        const int length = (lengthBytes[0] << 8) | lengthBytes[1];
        if (length < 2)
            return false;
        // The length bytes are kept at the front so that section offsets match the segment layout:
        // precision follows them, then height at 3, width at 5 and the component count at 7.
        QByteArray section(length, Qt::Uninitialized);
        section[0] = char(lengthBytes[0]);
        section[1] = char(lengthBytes[1]);
        if (file.read(section.data() + 2, length - 2) != length - 2)
            return false;
        const auto *bytes = reinterpret_cast<const uchar *>(section.constData());
        if (isFrameHeader(marker)) {
            if (length >= 8) {
                height = (bytes[3] << 8) | bytes[4];
                width = (bytes[5] << 8) | bytes[6];
                // Three components count as colour; any other count counts as grey.
                isColor = bytes[7] == 3 ? 1 : 0;
            }
        } else if (marker == SOS) {
            // Compressed data follows the start of scan, so the header is complete at this point.
            return true;
        } else if (marker == APP1) {
            // Only the first Exif segment is read; once m_exif holds one, later APP1 segments are
            // ignored.
            if (m_exif.isEmpty() && section.mid(2, 4) == "Exif")
                readExif(section);
        }
    }
}

quint16 JpegHeader::read16(int offset) const
{
    const uchar *p = tiff() + offset;
    // "MM" data is big-endian and "II" data little-endian: the bytes 2A 00 read as 42 only in
    // little-endian order.
    return m_motorola ? quint16((p[0] << 8) | p[1]) : quint16((p[1] << 8) | p[0]);
}

quint32 JpegHeader::read32(int offset) const
{
    const uchar *p = tiff() + offset;
    return m_motorola ? (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]
                      : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
}

// The value at offset (inside the TIFF data, whole value checked by the
// caller) as a number; texts and undefined bytes read as 0.
double JpegHeader::numberAt(int offset, int format) const
{
    // Format codes follow TIFF: 1 is an unsigned byte, 3 a short, 4 a long, 5 a rational, 6, 8 and
    // 9 the signed byte, short and long, 10 a signed rational, 11 a float and 12 a double. 2
    // (text) and 7 (undefined) fall to the default.
    switch (format) {
    case 1:
        return tiff()[offset];
    case 3:
        return read16(offset);
    case 4:
        return read32(offset);
    case 5:
    case 10: {
        const quint32 numerator = read32(offset), denominator = read32(offset + 4);
        // A zero denominator gives 0 instead of infinity; 72/1 gives 72.
        if (denominator == 0)
            return 0;
        return format == 5 ? double(numerator) / denominator : double(qint32(numerator)) / qint32(denominator);
    }
    case 6:
        return qint8(tiff()[offset]);
    case 8:
        return qint16(read16(offset));
    case 9:
        return qint32(read32(offset));
    case 11: {
        const quint32 bits = read32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 12: {
        // The high word comes first in big-endian data and second in little-endian data.
        const quint64 bits
            = (quint64(read32(offset + (m_motorola ? 0 : 4))) << 32) | read32(offset + (m_motorola ? 4 : 0));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default:
        qCWarning(exifLog, "EXIF value of format %d is not a number", format);
        return 0;
    }
}

void JpegHeader::readExif(const QByteArray &section)
{
    // Section bytes: 2 length bytes, "Exif\0\0", then the TIFF header.
    const int length = section.size();
    // 16 bytes is the minimum: 2 length bytes, the six-byte Exif header and the 8-byte TIFF
    // header.
    if (length < 16 || std::memcmp(section.constData() + 2, "Exif\0\0", 6) != 0) {
        qCWarning(exifLog, "EXIF block too short or without its header");
        return;
    }
    const char *order = section.constData() + 8;
    if (std::memcmp(order, "II", 2) == 0) {
        m_motorola = false;
    } else if (std::memcmp(order, "MM", 2) == 0) {
        m_motorola = true;
    } else {
        qCWarning(exifLog, "EXIF block has no byte-order mark");
        return;
    }
    m_exif = section;
    // TIFF offsets count from section byte 8, which is also the point that thumbnail slices from.
    m_tiffLength = length - 8;
    if (read16(2) != 42) {
        qCWarning(exifLog, "EXIF block has no TIFF header");
        return;
    }
    const quint32 first = read32(4);
    // The first directory cannot overlap the 8-byte TIFF header and needs room for its 2-byte
    // entry count.
    if (first < 8 || first > quint32(m_tiffLength) - 2) {
        qCWarning(exifLog, "EXIF first directory lies outside the block (offset %u)", first);
        return;
    }
    readDirectory(int(first), 0);
}

void JpegHeader::readDirectory(int directory, int level)
{
    // The depth limit and the set of directories already read stop link loops and unbounded
    // recursion from a malformed block.
    if (level > maxDirectoryLevel) {
        qCWarning(exifLog, "EXIF directories nested too deep");
        return;
    }
    if (directory < 0 || qint64(directory) + 2 > m_tiffLength) {
        qCWarning(exifLog, "EXIF directory outside the block");
        return;
    }
    if (m_directoriesRead.contains(directory)) {
        qCWarning(exifLog, "EXIF directory at %d is linked more than once", directory);
        return;
    }
    m_directoriesRead.insert(directory);
    const int count = read16(directory);
    // Each entry is 12 bytes: tag, format, component count, and then a value or an offset to it.
    const qint64 entriesEnd = qint64(directory) + 2 + qint64(count) * 12;
    if (entriesEnd > m_tiffLength) {
        qCWarning(exifLog, "EXIF directory of %d entries runs past the block", count);
        return;
    }
    quint32 thumbnailOffset = 0, thumbnailSize = 0;
    for (int i = 0; i < count; ++i) {
        const int entry = directory + 2 + i * 12;
        const quint16 tag = read16(entry);
        const int format = read16(entry + 2);
        const quint32 components = read32(entry + 4);
        if (format < 1 || format > 12) {
            qCWarning(exifLog, "EXIF tag %04x has an unknown format %d", tag, format);
            continue;
        }
        if (components > 65536) {
            qCWarning(exifLog, "EXIF tag %04x has too many components (%u)", tag, components);
            continue;
        }
        const qint64 byteCount = qint64(components) * formatSizes[format];
        qint64 valueOffset = entry + 8;
        // Values of up to 4 bytes sit inside the entry itself; longer ones lie at an offset.
        // Example: a 20-byte date text is read at the offset held in read32(entry + 8), after
        // checking that it ends within the TIFF data.
        if (byteCount > 4) {
            valueOffset = read32(entry + 8);
            if (valueOffset + byteCount > m_tiffLength) {
                qCWarning(exifLog, "EXIF tag %04x points outside the block", tag);
                continue;
            }
        }
        const uchar *value = tiff() + valueOffset;
        // Numbers need a whole component behind the offset.
        const bool hasNumber = byteCount >= formatSizes[format];
        switch (tag) {
        case TagMake:
            cameraMake = textValue(value, byteCount, 31);
            break;
        case TagModel:
            cameraModel = textValue(value, byteCount, 39);
            break;
        case TagDateTimeOriginal:
            dateTime = textValue(value, byteCount, 19);
            Q_FALLTHROUGH();
        case TagDateTime:
        case TagDateTimeDigitized:
            // The original's date wins over the others, whichever comes first.
            if (dateTime.isEmpty() || !std::isdigit(uchar(dateTime.at(0))))
                dateTime = textValue(value, byteCount, 19);
            if (++m_dateFields > maxDateFields)
                qCWarning(exifLog, "more than %d date fields in EXIF", maxDateFields);
            break;
        case TagOrientation:
            // Only the first orientation is used. A value outside 0 to 8 becomes 0, so 9 is stored
            // as 0 and logged.
            if (++m_orientations == 1 && hasNumber) {
                const double number = numberAt(int(valueOffset), format);
                orientation = number >= 0 && number <= 8 ? int(number) : 0;
                if (double(orientation) != std::trunc(number))
                    qCWarning(exifLog, "EXIF orientation %g is undefined", number);
            } else if (m_orientations == 3) {
                qCWarning(exifLog, "more than two orientations in EXIF");
            }
            break;
        case TagThumbnailOffset:
            if (hasNumber)
                thumbnailOffset = thumbnailValue(numberAt(int(valueOffset), format));
            break;
        case TagThumbnailLength:
            if (hasNumber)
                thumbnailSize = thumbnailValue(numberAt(int(valueOffset), format));
            break;
        case TagExifDirectory:
        // A subdirectory is read as soon as its link is met, one level deeper, before the
        // remaining entries of this directory.
        case TagInteropDirectory: {
            const quint32 subdirectory = hasNumber ? linkValue(numberAt(int(valueOffset), format)) : 0;
            if (subdirectory >= quint32(m_tiffLength))
                qCWarning(exifLog, "EXIF directory link outside the block");
            else
                readDirectory(int(subdirectory), level + 1);
            break;
        }
        default:
            break;
        }
    }
    // After the entries comes a 4-byte link to the next directory in the chain, and 0 ends the
    // chain. Links that lie at most 20 bytes past the data are ignored without a warning.
    if (entriesEnd + 4 <= m_tiffLength) {
        const quint32 next = read32(int(entriesEnd));
        if (next != 0) {
            if (next < quint32(m_tiffLength))
                readDirectory(int(next), level + 1);
            else if (next > quint32(m_tiffLength) + 20)
                qCWarning(exifLog, "EXIF link to the next directory lies outside the block");
        }
    }
    // Set only by a directory that names a nonzero offset inside the data, so directories without
    // thumbnail tags leave an earlier thumbnail in place. The size is clamped to the data: with
    // 5000 bytes of TIFF data, offset 4000 and size 3000 keep 1000 bytes.
    if (thumbnailOffset != 0 && thumbnailOffset < quint32(m_tiffLength)) {
        m_thumbnailOffset = thumbnailOffset;
        m_thumbnailSize = qMin(thumbnailSize, quint32(m_tiffLength) - thumbnailOffset);
    }
}

// Texts are decoded as UTF-8; fields the file did not provide give empty strings and zeros.
QVariantMap JpegHeader::toMap() const
{
    return {
        { QStringLiteral("FileName"), fileName },
        { QStringLiteral("FileSize"), fileSize },
        { QStringLiteral("CameraMake"), QString::fromUtf8(cameraMake) },
        { QStringLiteral("CameraModel"), QString::fromUtf8(cameraModel) },
        { QStringLiteral("DateTime"), QString::fromUtf8(dateTime) },
        { QStringLiteral("Height"), height },
        { QStringLiteral("Width"), width },
        { QStringLiteral("Orientation"), orientation },
        { QStringLiteral("IsColor"), isColor },
    };
}

QByteArray JpegHeader::thumbnail() const
{
    if (m_thumbnailOffset == 0 || m_thumbnailSize == 0)
        return QByteArray();
    // The 8 skips the segment's length bytes and Exif header to reach the TIFF data that the
    // offset counts from.
    return m_exif.mid(8 + int(m_thumbnailOffset), int(m_thumbnailSize));
}
