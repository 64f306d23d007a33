#include "platform/sevenzipreader.h"

#include <QFile>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Property ids of the 7z header.
enum : quint8 {
    End = 0x00,
    Header = 0x01,
    ArchiveProperties = 0x02,
    AdditionalStreamsInfo = 0x03,
    MainStreamsInfo = 0x04,
    FilesInfo = 0x05,
    PackInfo = 0x06,
    UnpackInfo = 0x07,
    SubStreamsInfo = 0x08,
    Size = 0x09,
    Crc = 0x0A,
    FolderId = 0x0B,
    CodersUnpackSize = 0x0C,
    NumUnpackStream = 0x0D,
    EmptyStream = 0x0E,
    EmptyFile = 0x0F,
    Anti = 0x10,
    Name = 0x11,
    WinAttributes = 0x15,
    EncodedHeader = 0x17,
    Dummy = 0x19,
};

const char Signature[6] = { '7', 'z', char(0xBC), char(0xAF), 0x27, 0x1C };
const int SignatureHeaderSize = 32;
// A header larger than this is not one of a package.
const quint64 LargestHeader = 64ull * 1024 * 1024;
// More members or folders than this are left to the general library, so
// that a damaged count cannot make the index take gigabytes.
const quint64 LargestCount = 1 << 20;
const quint32 DirectoryAttribute = 0x10;
// Fuzzing builds pass damaged header checksums, so that the fuzzer reaches
// the parser behind them; members are checked all the same.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
const bool CheckHeaderCrcs = false;
#else
const bool CheckHeaderCrcs = true;
#endif

const QByteArray CopyCoder("\x00", 1);
const QByteArray LzmaCoder("\x03\x01\x01", 3);
const QByteArray Lzma2Coder("\x21", 1);

quint32 crcOf(const char *data, quint64 size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = uInt(qMin<quint64>(size, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return quint32(crc);
}

quint32 littleEndian32(const char *p)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

quint64 littleEndian64(const char *p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

// Reads the header's bytes; any read past its end makes it invalid, and
// every later read then gives zero.
class Bytes
{
public:
    Bytes(const char *data, quint64 size, bool valid = true)
        : m_data(data)
        , m_size(size)
        , m_valid(valid)
    {
    }

    bool valid() const { return m_valid; }
    bool atEnd() const { return m_position >= m_size; }
    void invalidate() { m_valid = false; }

    quint8 byte()
    {
        if (!need(1))
            return 0;
        return quint8(m_data[m_position++]);
    }
    // The 7z variable-length number: the first byte's leading one bits count the bytes that follow.
    quint64 number()
    {
        const quint8 first = byte();
        quint8 mask = 0x80;
        quint64 value = 0;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0)
                return value | (quint64(first & (mask - 1)) << (8 * i));
            value |= quint64(byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    // A count of things that each take at least one byte of what is left,
    // and of which a package has far fewer than LargestCount.
    int count()
    {
        const quint64 n = number();
        if (n > m_size - qMin(m_position, m_size) || n > LargestCount)
            invalidate();
        return m_valid ? int(n) : 0;
    }
    quint32 uint32()
    {
        if (!need(4))
            return 0;
        const quint32 v = littleEndian32(m_data + m_position);
        m_position += 4;
        return v;
    }
    QByteArray take(quint64 n)
    {
        if (!need(n))
            return QByteArray();
        const QByteArray bytes(m_data + m_position, int(n));
        m_position += n;
        return bytes;
    }
    // The next n bytes as a reader of their own (an invalid one when they are not there).
    Bytes part(quint64 n)
    {
        if (!need(n))
            return Bytes(m_data, 0, false);
        const Bytes bytes(m_data + m_position, n);
        m_position += n;
        return bytes;
    }

    // A bit per item, the first item in the highest bit of the first byte.
    QVector<bool> bits(int n)
    {
        QVector<bool> result(n);
        quint8 current = 0;
        for (int i = 0; i < n; ++i) {
            if (i % 8 == 0)
                current = byte();
            result[i] = current & (0x80 >> (i % 8));
        }
        return result;
    }
    // "All defined" as a byte, else a bit per item.
    QVector<bool> definedBits(int n)
    {
        if (byte() != 0)
            return QVector<bool>(n, true);
        return bits(n);
    }

private:
    bool need(quint64 n)
    {
        if (!m_valid || n > m_size || m_position > m_size - n) {
            m_valid = false;
            return false;
        }
        return true;
    }

    const char *m_data;
    quint64 m_size;
    quint64 m_position = 0;
    bool m_valid = true;
};

} // namespace

// Reads the header into a reader; any form this reader does not handle makes
// the whole archive unsupported.
struct SevenZipParser
{
    SevenZipReader &reader;
    bool supported = true;

    void refuse() { supported = false; }

    struct Streams
    {
        QVector<SevenZipReader::Folder> folders;
        QVector<int> streamsPerFolder;
        // Per stream, in order: its size and its folder.
        QVector<quint64> streamSizes;
        QVector<int> streamFolders;
    };

    void digests(Bytes &bytes, int n, QVector<bool> *defined, QVector<quint32> *crcs)
    {
        *defined = bytes.definedBits(n);
        crcs->fill(0, n);
        for (int i = 0; i < n && bytes.valid(); ++i) {
            if (defined->at(i))
                (*crcs)[i] = bytes.uint32();
        }
    }

    void streamsInfo(Bytes &bytes, Streams *streams)
    {
        QVector<quint64> packSizes;
        quint64 packPosition = 0;
        quint8 id = bytes.byte();
        if (id == PackInfo) {
            packPosition = bytes.number();
            const int packCount = bytes.count();
            packSizes.fill(0, packCount);
            for (id = bytes.byte(); id != End && bytes.valid(); id = bytes.byte()) {
                if (id == Size) {
                    for (int i = 0; i < packCount; ++i)
                        packSizes[i] = bytes.number();
                } else if (id == Crc) {
                    QVector<bool> defined;
                    QVector<quint32> crcs;
                    digests(bytes, packCount, &defined, &crcs);
                } else {
                    bytes.invalidate();
                }
            }
            id = bytes.byte();
        }
        if (id == UnpackInfo) {
            if (bytes.byte() != FolderId)
                return bytes.invalidate();
            const int folderCount = bytes.count();
            if (bytes.byte() != 0)
                return refuse(); // folders kept in another stream
            streams->folders.resize(folderCount);
            for (int f = 0; f < folderCount && bytes.valid() && supported; ++f)
                folder(bytes, &streams->folders[f]);
            if (!bytes.valid() || !supported)
                return;
            if (bytes.byte() != CodersUnpackSize)
                return bytes.invalidate();
            for (SevenZipReader::Folder &folder : streams->folders)
                folder.unpackSize = bytes.number();
            for (id = bytes.byte(); id != End && bytes.valid(); id = bytes.byte()) {
                if (id != Crc)
                    return bytes.invalidate();
                QVector<bool> defined;
                QVector<quint32> crcs;
                digests(bytes, folderCount, &defined, &crcs);
                for (int f = 0; f < folderCount; ++f) {
                    streams->folders[f].crcDefined = defined.value(f);
                    streams->folders[f].crc = crcs.value(f);
                }
            }
            id = bytes.byte();
        }
        // One packed stream per folder, in order, after the signature header.
        if (packSizes.size() != streams->folders.size())
            return refuse();
        quint64 offset = SignatureHeaderSize + packPosition;
        for (int f = 0; f < streams->folders.size(); ++f) {
            SevenZipReader::Folder &folder = streams->folders[f];
            folder.packOffset = offset;
            folder.packSize = packSizes.at(f);
            if (offset < packPosition || folder.packSize > quint64(reader.m_fileSize)
                || offset > quint64(reader.m_fileSize) - folder.packSize)
                return bytes.invalidate();
            offset += folder.packSize;
        }

        streams->streamsPerFolder.fill(1, streams->folders.size());
        if (id == SubStreamsInfo) {
            id = bytes.byte();
            if (id == NumUnpackStream) {
                for (int f = 0; f < streams->folders.size(); ++f)
                    streams->streamsPerFolder[f] = bytes.count();
                id = bytes.byte();
            }
            for (int count : qAsConst(streams->streamsPerFolder)) {
                if (count > 1)
                    return refuse(); // a solid folder
            }
            if (id == Size)
                return refuse(); // sizes of several streams in a folder
            for (int f = 0; f < streams->folders.size(); ++f) {
                if (streams->streamsPerFolder.at(f) == 1) {
                    streams->streamSizes.append(streams->folders.at(f).unpackSize);
                    streams->streamFolders.append(f);
                }
            }
            int unknownCrcs = 0;
            for (int f = 0; f < streams->folders.size(); ++f) {
                if (streams->streamsPerFolder.at(f) == 1 && !streams->folders.at(f).crcDefined)
                    ++unknownCrcs;
            }
            QVector<bool> defined(unknownCrcs, false);
            QVector<quint32> crcs(unknownCrcs, 0);
            for (; id != End && bytes.valid(); id = bytes.byte()) {
                if (id != Crc)
                    return bytes.invalidate();
                digests(bytes, unknownCrcs, &defined, &crcs);
            }
            for (int f = 0, next = 0; f < streams->folders.size(); ++f) {
                SevenZipReader::Folder &folder = streams->folders[f];
                if (streams->streamsPerFolder.at(f) == 1 && !folder.crcDefined) {
                    folder.crcDefined = defined.value(next);
                    folder.crc = crcs.value(next);
                    ++next;
                }
            }
            id = bytes.byte();
        } else {
            for (int f = 0; f < streams->folders.size(); ++f) {
                streams->streamSizes.append(streams->folders.at(f).unpackSize);
                streams->streamFolders.append(f);
            }
        }
        if (id != End)
            bytes.invalidate();
    }

    // A folder of one simple coder; anything else is not supported.
    void folder(Bytes &bytes, SevenZipReader::Folder *folder)
    {
        if (bytes.count() != 1)
            return refuse();
        const quint8 flags = bytes.byte();
        if (flags & 0xD0)
            return refuse(); // several streams, or alternative methods
        folder->coder = bytes.take(flags & 0x0F);
        if (flags & 0x20)
            folder->properties = bytes.take(bytes.number());
        if (folder->coder != CopyCoder && folder->coder != LzmaCoder && folder->coder != Lzma2Coder)
            refuse();
    }

    void filesInfo(Bytes &bytes, const Streams &streams)
    {
        const int fileCount = bytes.count();
        QVector<bool> emptyStream(fileCount, false);
        QVector<bool> emptyFile;
        QVector<bool> directoryAttribute(fileCount, false);
        QVector<QByteArray> names;
        int emptyCount = 0;
        for (quint64 type = bytes.number(); type != End && bytes.valid() && supported; type = bytes.number()) {
            Bytes property = bytes.part(bytes.number());
            switch (type) {
            case EmptyStream:
                emptyStream = property.bits(fileCount);
                emptyCount = int(std::count(emptyStream.cbegin(), emptyStream.cend(), true));
                break;
            case EmptyFile:
                emptyFile = property.bits(emptyCount);
                break;
            case Anti:
                return refuse();
            case Name: {
                if (property.byte() != 0)
                    return refuse();
                // UTF-16LE, each name ended by a zero unit.
                QString name;
                while (names.size() < fileCount && property.valid()) {
                    const quint8 low = property.byte();
                    const ushort unit = ushort(low | (property.byte() << 8));
                    if (unit == 0) {
                        names.append(name.toUtf8());
                        name.clear();
                    } else {
                        name.append(QChar(unit));
                    }
                }
                if (names.size() != fileCount)
                    return bytes.invalidate();
                break;
            }
            case WinAttributes: {
                const QVector<bool> defined = property.definedBits(fileCount);
                if (property.byte() != 0)
                    return refuse();
                for (int i = 0; i < fileCount; ++i) {
                    if (defined.at(i))
                        directoryAttribute[i] = property.uint32() & DirectoryAttribute;
                }
                break;
            }
            default: // times, start positions, padding: not needed here
                break;
            }
            if (!property.valid())
                return bytes.invalidate();
        }
        if (!bytes.valid() || !supported)
            return;
        if (names.size() != fileCount)
            return refuse();

        reader.m_members.reserve(fileCount);
        int stream = 0;
        int empty = 0;
        for (int i = 0; i < fileCount; ++i) {
            SevenZipReader::Member member;
            member.name = names.at(i);
            int folder = -1;
            if (!emptyStream.at(i)) {
                if (stream >= streams.streamSizes.size())
                    return bytes.invalidate();
                folder = streams.streamFolders.at(stream);
                member.size = streams.streamSizes.at(stream++);
            } else {
                member.isDirectory = !emptyFile.value(empty++) || directoryAttribute.at(i);
            }
            reader.m_members.append(member);
            reader.m_memberFolder.append(folder);
        }
        if (stream != streams.streamSizes.size())
            bytes.invalidate();
    }

    void header(Bytes &bytes)
    {
        quint8 id = bytes.byte();
        if (id == ArchiveProperties || id == AdditionalStreamsInfo)
            return refuse();
        Streams streams;
        if (id == MainStreamsInfo) {
            streamsInfo(bytes, &streams);
            if (!bytes.valid() || !supported)
                return;
            id = bytes.byte();
        }
        reader.m_folders = streams.folders;
        if (id == FilesInfo) {
            filesInfo(bytes, streams);
            if (!bytes.valid() || !supported)
                return;
            id = bytes.byte();
        } else if (!streams.folders.isEmpty()) {
            return refuse(); // streams without names
        }
        if (id != End)
            bytes.invalidate();
    }
};

std::unique_ptr<SevenZipReader> SevenZipReader::open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    std::unique_ptr<SevenZipReader> reader(new SevenZipReader);
    reader->m_path = path;
    reader->m_fileSize = file.size();
    const QByteArray start = file.read(SignatureHeaderSize);
    if (start.size() != SignatureHeaderSize || !start.startsWith(QByteArray(Signature, 6))
        || (CheckHeaderCrcs && littleEndian32(start.constData() + 8) != crcOf(start.constData() + 12, 20)))
        return nullptr;
    const quint64 nextOffset = littleEndian64(start.constData() + 12);
    const quint64 nextSize = littleEndian64(start.constData() + 20);
    const quint32 nextCrc = littleEndian32(start.constData() + 28);
    const quint64 available = quint64(reader->m_fileSize) - SignatureHeaderSize;
    if (nextSize == 0 || nextSize > LargestHeader || nextOffset > available || nextSize > available - nextOffset
        || !file.seek(qint64(SignatureHeaderSize + nextOffset)))
        return nullptr;
    QByteArray header = file.read(qint64(nextSize));
    if (quint64(header.size()) != nextSize || (CheckHeaderCrcs && crcOf(header.constData(), nextSize) != nextCrc))
        return nullptr;
    file.close();

    SevenZipParser parser { *reader };
    if (quint8(header.at(0)) == EncodedHeader) {
        // The header itself packed in a folder of its own.
        Bytes bytes(header.constData() + 1, quint64(header.size() - 1));
        SevenZipParser::Streams streams;
        parser.streamsInfo(bytes, &streams);
        if (!bytes.valid() || !parser.supported || streams.folders.size() != 1
            || streams.folders.first().unpackSize > LargestHeader || streams.folders.first().unpackSize == 0)
            return nullptr;
        const Folder &folder = streams.folders.first();
        QByteArray unpacked(int(folder.unpackSize), Qt::Uninitialized);
        QByteArray error;
        if (!unpack(path, reader->m_fileSize, folder, unpacked.data(), &error))
            return nullptr;
        header = unpacked;
    }
    if (quint8(header.at(0)) != Header)
        return nullptr;
    Bytes bytes(header.constData() + 1, quint64(header.size() - 1));
    parser.header(bytes);
    if (!bytes.valid() || !parser.supported)
        return nullptr;
    return reader;
}

bool SevenZipReader::read(int index, char *buffer, QByteArray *error) const
{
    const int folder = m_memberFolder.value(index, -1);
    if (folder < 0)
        return true;
    return unpack(m_path, m_fileSize, m_folders.at(folder), buffer, error);
}

bool SevenZipReader::unpack(const QString &path, qint64 fileSize, const Folder &folder, char *out, QByteArray *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != fileSize || !file.seek(qint64(folder.packOffset))) {
        *error = "cannot read " + QFile::encodeName(path);
        return false;
    }
    const QByteArray packed = file.read(qint64(folder.packSize));
    if (quint64(packed.size()) != folder.packSize) {
        *error = "cannot read " + QFile::encodeName(path);
        return false;
    }
    if (folder.coder == CopyCoder) {
        if (folder.packSize != folder.unpackSize) {
            *error = "stored data of the wrong size";
            return false;
        }
        std::memcpy(out, packed.constData(), size_t(folder.unpackSize));
    } else {
        lzma_filter filters[2];
        filters[0].id = folder.coder == LzmaCoder ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
        filters[0].options = nullptr;
        filters[1].id = LZMA_VLI_UNKNOWN;
        filters[1].options = nullptr;
        if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t *>(folder.properties.constData()),
                size_t(folder.properties.size()))
            != LZMA_OK) {
            *error = "unknown LZMA properties";
            return false;
        }
        // The decoder allocates the whole dictionary the properties name; it
        // never needs more than the data it unpacks.
        auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
        options->dict_size = quint32(qBound<quint64>(LZMA_DICT_SIZE_MIN, folder.unpackSize, options->dict_size));
        lzma_stream stream = LZMA_STREAM_INIT;
        lzma_ret ret = lzma_raw_decoder(&stream, filters);
        std::free(filters[0].options);
        stream.next_in = reinterpret_cast<const uint8_t *>(packed.constData());
        stream.avail_in = size_t(packed.size());
        stream.next_out = reinterpret_cast<uint8_t *>(out);
        stream.avail_out = size_t(folder.unpackSize);
        while (ret == LZMA_OK && stream.avail_out > 0) {
            const size_t before = stream.avail_out + stream.avail_in;
            ret = lzma_code(&stream, LZMA_FINISH);
            if (ret == LZMA_OK && stream.avail_out + stream.avail_in == before)
                ret = LZMA_DATA_ERROR; // no progress on what is there
        }
        lzma_end(&stream);
        if ((ret != LZMA_OK && ret != LZMA_STREAM_END) || stream.avail_out != 0) {
            *error = "damaged LZMA data";
            return false;
        }
    }
    if (folder.crcDefined && crcOf(out, folder.unpackSize) != folder.crc) {
        *error = "CRC mismatch";
        return false;
    }
    return true;
}
