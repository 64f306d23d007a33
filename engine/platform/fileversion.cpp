/*
 * Reads the product version from a Windows PE image: the mapped file is read through Image's
 * bounds-checked little-endian reads, and PeReader walks the headers to the resource directory. It
 * then descends from the version type to the first name and first language and formats the fixed
 * record's product version as four numbers. Any offset or signature that does not fit gives an
 * empty string.
 */
#include "platform/fileversion.h"

#include <QFile>
#include <QList>

namespace {

const quint16 versionResourceType = 16;
const quint32 fixedInfoSignature = 0xFEEF04BD;
const int fixedInfoSize = 52;

// Bounds-checked little-endian reads over the mapped image.
class Image
{
public:
    Image(const uchar *data, qint64 size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool has(qint64 offset, qint64 length) const { return offset >= 0 && length >= 0 && offset + length <= m_size; }
    // Reads outside the image return 0 instead of touching memory past the map, so damaged offsets
    // fail a later check.
    quint16 u16(qint64 offset) const { return has(offset, 2) ? quint16(m_data[offset] | m_data[offset + 1] << 8) : 0; }
    quint32 u32(qint64 offset) const
    {
        return has(offset, 4) ? quint32(u16(offset)) | quint32(u16(offset + 2)) << 16 : 0;
    }

private:
    const uchar *m_data;
    qint64 m_size;
};

struct Section
{
    quint32 virtualAddress;
    quint32 virtualSize;
    quint32 rawOffset;
    quint32 rawSize;
};

class PeReader
{
public:
    explicit PeReader(const Image &image)
        : m_image(image)
    {
    }

    QString productVersion()
    {
        quint32 resourceRva = 0;
        if (!readHeaders(&resourceRva) || resourceRva == 0)
            return QString();
        const qint64 root = fileOffset(resourceRva);
        if (root < 0)
            return QString();
        // Type, then name, then language: the first entry below the version type.
        qint64 entry = findEntry(root, versionResourceType);
        for (int level = 0; level < 2 && entry >= 0; ++level)
            entry = firstEntry(root, entry);
        if (entry < 0 || isDirectory(entry))
            return QString();
        // The entry's low 31 bits give the data entry's offset from the resource root; that entry
        // holds the data's address and then its size.
        const qint64 dataEntry = root + (m_image.u32(entry + 4) & 0x7FFFFFFF);
        const qint64 data = fileOffset(m_image.u32(dataEntry));
        const quint32 size = m_image.u32(dataEntry + 4);
        return fixedInfoVersion(data, size);
    }

private:
    bool readHeaders(quint32 *resourceRva)
    {
        if (!m_image.has(0, 64) || m_image.u16(0) != 0x5A4D)
            return false;
        const qint64 pe = m_image.u32(0x3C);
        // An out-of-range header offset reads as 0 and fails this test.
        if (m_image.u32(pe) != 0x00004550)
            return false;
        const qint64 coff = pe + 4;
        const int sectionCount = m_image.u16(coff + 2);
        const int optionalSize = m_image.u16(coff + 16);
        const qint64 optional = coff + 20;
        const quint16 magic = m_image.u16(optional);
        qint64 directories;
        qint64 directoryCount;
        // The two accepted layouts put the directory count and the directory table 16 bytes apart.
        if (magic == 0x10B) {
            directoryCount = m_image.u32(optional + 92);
            directories = optional + 96;
        } else if (magic == 0x20B) {
            directoryCount = m_image.u32(optional + 108);
            directories = optional + 112;
        } else {
            return false;
        }
        // Directories are 8 bytes each and the resource one is at index 2; it is read only when
        // counted and inside the optional header, else resourceRva stays 0.
        if (directoryCount > 2 && directories + 3 * 8 <= optional + optionalSize)
            *resourceRva = m_image.u32(directories + 2 * 8);
        const qint64 table = optional + optionalSize;
        // Section headers are 40 bytes each and follow the optional header; a table running past
        // the image fails.
        if (!m_image.has(table, qint64(sectionCount) * 40))
            return false;
        for (int i = 0; i < sectionCount; ++i) {
            const qint64 s = table + i * 40;
            m_sections.append({ m_image.u32(s + 12), m_image.u32(s + 8), m_image.u32(s + 20), m_image.u32(s + 16) });
        }
        return true;
    }

    qint64 fileOffset(quint32 rva) const
    {
        for (const Section &s : m_sections) {
            // An address maps only where the section has raw bytes: with virtualAddress 0x2000,
            // rawOffset 0x600 and rawSize 0x400, address 0x2010 gives 0x610, while 0x2400 gives no
            // offset.
            const quint32 extent = qMax(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < extent && rva - s.virtualAddress < s.rawSize)
                return qint64(s.rawOffset) + (rva - s.virtualAddress);
        }
        return -1;
    }

    bool isDirectory(qint64 entry) const { return m_image.u32(entry + 4) & 0x80000000u; }

    // The entries of the directory that `entry` points to (or the root itself).
    bool entries(qint64 directory, qint64 *first, int *count) const
    {
        if (!m_image.has(directory, 16))
            return false;
        *count = m_image.u16(directory + 12) + m_image.u16(directory + 14);
        *first = directory + 16;
        return m_image.has(*first, qint64(*count) * 8);
    }

    qint64 findEntry(qint64 directory, quint16 id) const
    {
        qint64 first;
        int count;
        if (!entries(directory, &first, &count))
            return -1;
        for (int i = 0; i < count; ++i) {
            const qint64 e = first + i * 8;
            const quint32 name = m_image.u32(e);
            // Entries with the high bit set carry a name, not a number, and are skipped.
            if (!(name & 0x80000000u) && name == id)
                return e;
        }
        return -1;
    }

    qint64 firstEntry(qint64 root, qint64 entry) const
    {
        if (!isDirectory(entry))
            return -1;
        qint64 first;
        int count;
        if (!entries(root + (m_image.u32(entry + 4) & 0x7FFFFFFF), &first, &count) || count == 0)
            return -1;
        return first;
    }

    // The record starts with its length, value length and type (three 16-bit
    // words) and the key "VS_VERSION_INFO" with its terminating zero, padded
    // to a 32-bit boundary; the fixed record follows.
    QString fixedInfoVersion(qint64 data, quint32 size) const
    {
        // The 6-byte header plus the key's 16 two-byte characters make 38 bytes, padded to 40.
        const qint64 fixed = data + 40;
        if (data < 0 || size < 40 + fixedInfoSize || !m_image.has(data, size) || m_image.u16(data + 2) < fixedInfoSize
            || m_image.u32(fixed) != fixedInfoSignature)
            return QString();
        const quint32 high = m_image.u32(fixed + 16);
        const quint32 low = m_image.u32(fixed + 20);
        return QStringLiteral("%1.%2.%3.%4").arg(high >> 16).arg(high & 0xFFFF).arg(low >> 16).arg(low & 0xFFFF);
    }

    const Image &m_image;
    QList<Section> m_sections;
};

} // namespace

QString FileVersion::productVersion(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 64)
        return QString();
    const uchar *data = file.map(0, file.size());
    if (!data)
        return QString();
    // The mapping lasts as long as file, and PeReader holds a reference to image, so both outlive
    // the read below.
    const Image image(data, file.size());
    return PeReader(image).productVersion();
}
