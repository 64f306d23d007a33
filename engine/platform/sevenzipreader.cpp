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

// The six bytes every archive must start with; open compares them before reading anything else.
const char Signature[6] = { '7', 'z', char(0xBC), char(0xAF), 0x27, 0x1C };
// Size of the fixed header at the start of the file, as open reads it: the signature, a CRC of its
// last 20 bytes, then the offset, size and CRC of the header proper. Offsets of packed streams
// count from its end.
const int SignatureHeaderSize = 32;
// A header larger than this is not one of a package.
const quint64 LargestHeader = 64ull * 1024 * 1024;
// No package has more members, folders or streams than this; a header that
// claims more is refused even when its bytes could hold it, since the general
// library spends a hundred bytes or more of memory on each.
const quint64 LargestCount = 1 << 20;
// 7-Zip's own limits for the coders of one folder and their streams.
const quint64 LargestCoders = 64;
const quint64 LargestCoderStreams = 64;
// Longest coder id in bytes; the four low bits of a coder's flags could name up to 15.
const quint64 LargestCoderId = 8;
// The attribute bit read from WinAttributes; an empty member with it set is a directory even when
// EmptyFile calls it a file.
const quint32 DirectoryAttribute = 0x10;
// Fuzzing builds pass damaged header checksums, so that the fuzzer reaches
// the parser behind them; members are checked all the same.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
const bool CheckHeaderCrcs = false;
#else
const bool CheckHeaderCrcs = true;
#endif

// Compared byte for byte with the ids the header names. Only Copy, LZMA and LZMA2 make a folder
// simple; the PPMd id is used only to bound the memory its properties ask for.
const QByteArray CopyCoder("\x00", 1);
const QByteArray LzmaCoder("\x03\x01\x01", 3);
const QByteArray Lzma2Coder("\x21", 1);
const QByteArray PpmdCoder("\x03\x04\x01", 3);

// zlib's crc32 takes an uInt length, so a larger size is fed in chunks of 1 GiB. An empty range
// gives the initial value.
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

// p[0] is the lowest byte: bytes 01 02 03 04 give 0x04030201.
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

QByteArray decimal(quint64 n)
{
    return QByteArray::number(n);
}

// Reads the header's bytes. The first fault found is kept as the reason: a
// read past the end, or a count or size the bytes cannot hold. Once there is
// one, every later read gives zero.
class Bytes
{
public:
    // The reason string belongs to the caller and is shared by every reader made from this one
    // with part, so a fault inside a property's reader also stops the outer walk.
    Bytes(const char *data, quint64 size, QByteArray *reason)
        : m_data(data)
        , m_size(size)
        , m_reason(reason)
    {
    }

    bool valid() const { return m_reason->isEmpty(); }
    // Cannot wrap: need lets the position reach m_size and no further.
    quint64 left() const { return m_size - m_position; }
    void fail(const QByteArray &why)
    {
        if (m_reason->isEmpty())
            *m_reason = why;
    }

    // Zero past the end or after a fault. Since End is also zero, the loops that read ids until
    // End stop as soon as reading has failed.
    quint8 byte()
    {
        if (!need(1))
            return 0;
        return quint8(m_data[m_position++]);
    }
    // The 7z variable-length number: the first byte's leading one bits count the bytes that follow.
    quint64 number()
    {
        // Example: bytes 0x85 0x10. The top bit of 0x85 is set, so 0x10 fills bits 0 to 7; the
        // next bit is clear, so the remaining bits of 0x85 (0x05) go above it, giving 0x510. A
        // first byte of 0xFF means eight whole bytes follow.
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
    // A count of things of which each takes at least bytesEach bytes of what
    // is left; what, for the reason, names them.
    int count(quint64 bytesEach, const char *what)
    {
        const quint64 n = number();
        if (!valid())
            return 0;
        // Example: with 10 bytes left and bytesEach 4, at most 2 is allowed; a claim of 3 fails
        // before any vector is sized from it, so allocations stay bounded by the header's size and
        // by LargestCount.
        if (n > LargestCount || n > left() / bytesEach) {
            fail("the header names " + decimal(n) + ' ' + what + " in " + decimal(left()) + " bytes");
            return 0;
        }
        // Fits in an int: n is at most LargestCount.
        return int(n);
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
        // int(n) cannot overflow: need has checked n against what is left, and a header is at most
        // LargestHeader bytes.
        const QByteArray bytes(m_data + m_position, int(n));
        m_position += n;
        return bytes;
    }
    // The next n bytes as a reader of their own, sharing the reason.
    Bytes part(quint64 n)
    {
        // On a fault the returned reader is empty and shares the failed reason, so every read from
        // it gives zero.
        if (!need(n))
            return Bytes(m_data, 0, m_reason);
        const Bytes bytes(m_data + m_position, n, m_reason);
        // The outer reader moves past all n bytes whatever the inner one goes on to read; that is
        // how properties the parser ignores are skipped.
        m_position += n;
        return bytes;
    }

    // A bit per item, the first item in the highest bit of the first byte.
    QVector<bool> bits(int n)
    {
        // Example: n = 10 needs 2 bytes, and item 9 is bit 0x40 of the second byte. When the bytes
        // run out the result is all false and the reason is set.
        if (!need((quint64(n) + 7) / 8))
            return QVector<bool>(n, false);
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
        if (!valid())
            return false;
        if (n > left()) {
            fail("a header record runs past its end");
            return false;
        }
        return true;
    }

    const char *m_data;
    quint64 m_size;
    quint64 m_position = 0;
    QByteArray *m_reason;
};

struct Coder
{
    QByteArray id;
    QByteArray properties;
    // One stream in and one out unless the coder's flags carry 0x10 and state their own counts.
    quint64 inStreams = 1;
    quint64 outStreams = 1;
};

// A folder as the header describes it, whoever unpacks it.
struct FolderLayout
{
    QVector<Coder> coders;
    int packStreams = 1;
    quint64 unpackSize = 0; // of the stream that leaves the folder
    bool crcDefined = false;
    quint32 crc = 0;
    // One coder of the engine's own reader, one stream in and one out.
    bool simple = false;
};

} // namespace

// Reads the header into a reader. Any fault refuses the archive; a sound
// form that the engine's reader does not unpack only clears direct, and the
// walk goes on so that every count and size is checked all the same.
struct SevenZipParser
{
    // The reader being filled: packInfo reads its file size, filesInfo appends its members, and
    // header sets its folders.
    SevenZipReader &reader;
    QByteArray reason;
    // Cleared by anything beyond one plain coder, one packed stream and one member per folder;
    // open then gives no reader but leaves the reason empty.
    bool direct = true;

    struct Streams
    {
        quint64 packPosition = 0;
        QVector<quint64> packSizes;
        QVector<FolderLayout> folders;
        QVector<int> streamsPerFolder;
        // Per stream, in order: its size and its folder.
        QVector<quint64> streamSizes;
        QVector<int> streamFolders;
        // Per stream: its CRC, where the header gives one.
        QVector<bool> streamCrcDefined;
        QVector<quint32> streamCrcs;
    };

    void digests(Bytes &bytes, int n, QVector<bool> *defined, QVector<quint32> *crcs)
    {
        *defined = bytes.definedBits(n);
        // Fills n entries even when the record is cut short, so callers may index up to n;
        // undefined entries keep CRC 0.
        crcs->fill(0, n);
        for (int i = 0; i < n && bytes.valid(); ++i) {
            if (defined->at(i))
                (*crcs)[i] = bytes.uint32();
        }
    }

    void packInfo(Bytes &bytes, Streams *streams)
    {
        // Offset of the first packed stream, counted from the end of the signature header.
        streams->packPosition = bytes.number();
        // Each packed stream has its size in the list.
        const int packCount = bytes.count(1, "packed streams");
        streams->packSizes.fill(0, packCount);
        bool sized = false;
        for (quint8 id = bytes.byte(); id != End && bytes.valid(); id = bytes.byte()) {
            if (id == Size) {
                for (int i = 0; i < packCount; ++i)
                    streams->packSizes[i] = bytes.number();
                sized = true;
            } else if (id == Crc) {
                // Checksums of packed streams are read only to step past them.
                QVector<bool> defined;
                QVector<quint32> crcs;
                digests(bytes, packCount, &defined, &crcs);
            } else {
                return bytes.fail("an unknown record in the list of packed streams");
            }
        }
        if (!bytes.valid())
            return;
        if (packCount > 0 && !sized)
            return bytes.fail("packed streams without sizes");
        // They lie one after another between the signature header and the end of the file.
        const quint64 room = quint64(reader.m_fileSize) - SignatureHeaderSize;
        quint64 end = streams->packPosition;
        for (quint64 size : qAsConst(streams->packSizes)) {
            // Tests each size against what is left rather than summing first, so no size can wrap
            // end around. Example: room 1000, packPosition 100, sizes 600 and 400: the second
            // fails, as 400 exceeds 1000 - 700.
            if (end > room || size > room - end)
                return bytes.fail(
                    "packed streams reach past the end of the " + decimal(reader.m_fileSize) + "-byte file");
            end += size;
        }
        if (end > room)
            bytes.fail("packed streams reach past the end of the " + decimal(reader.m_fileSize) + "-byte file");
    }

    // Dictionaries and models the coder's properties ask for.
    void coderMemory(Bytes &bytes, const Coder &coder)
    {
        const QByteArray &p = coder.properties;
        quint64 memory = 0;
        // For LZMA and PPMd the four bytes after the first property byte give the size.
        if ((coder.id == LzmaCoder || coder.id == PpmdCoder) && p.size() >= 5) {
            memory = littleEndian32(p.constData() + 1);
        } else if (coder.id == Lzma2Coder && p.size() >= 1) {
            const quint8 bits = quint8(p.at(0));
            // LZMA2 packs the size into one byte as 2 or 3 shifted left by bits / 2 + 11: 16 gives
            // 2 << 19 = 1 MiB, 17 gives 3 << 19 = 1.5 MiB; 40 and above count as the 32-bit
            // maximum.
            memory = bits >= 40 ? 0xFFFFFFFFull : (2ull | (bits & 1)) << (bits / 2 + 11);
        }
        if (memory > SevenZipReader::LargestCoderMemory)
            bytes.fail("a coder asks for " + decimal(memory) + " bytes of memory");
    }

    void folder(Bytes &bytes, FolderLayout *folder, QVector<quint64> *outStreams)
    {
        // A coder takes at least its flags and a byte of id.
        const int coderCount = bytes.count(2, "coders");
        if (!bytes.valid())
            return;
        // At least one coder is needed: coders.first() is taken below and again in folders().
        if (coderCount < 1 || quint64(coderCount) > LargestCoders)
            return bytes.fail("a folder of " + decimal(coderCount) + " coders");
        quint64 inTotal = 0;
        quint64 outTotal = 0;
        for (int c = 0; c < coderCount && bytes.valid(); ++c) {
            Coder coder;
            const quint8 flags = bytes.byte();
            if (flags & 0xC0)
                return bytes.fail("a coder with alternative methods");
            // The id's length is the four low bits; checking it before take keeps ids to
            // LargestCoderId bytes.
            if ((flags & 0x0F) > LargestCoderId)
                return bytes.fail("a coder id of " + decimal(flags & 0x0F) + " bytes");
            coder.id = bytes.take(flags & 0x0F);
            if (flags & 0x10) {
                coder.inStreams = bytes.number();
                coder.outStreams = bytes.number();
                if (coder.inStreams < 1 || coder.inStreams > LargestCoderStreams || coder.outStreams < 1
                    || coder.outStreams > LargestCoderStreams)
                    return bytes.fail("a coder of " + decimal(coder.inStreams) + " streams in and "
                        + decimal(coder.outStreams) + " out");
            }
            // Properties carry their own length; take refuses one longer than what is left.
            if (flags & 0x20)
                coder.properties = bytes.take(bytes.number());
            coderMemory(bytes, coder);
            inTotal += coder.inStreams;
            outTotal += coder.outStreams;
            folder->coders.append(coder);
        }
        if (!bytes.valid())
            return;
        // Each coder's counts are already limited, but 64 coders of 64 streams could sum to 4096;
        // the folder as a whole is kept to 64 so the binding vectors below stay small.
        if (inTotal > LargestCoderStreams || outTotal > LargestCoderStreams)
            return bytes.fail("a folder of " + decimal(inTotal) + " streams in and " + decimal(outTotal) + " out");
        // Every stream out but the folder's own feeds one stream in.
        QVector<bool> inBound(int(inTotal), false);
        QVector<bool> outBound(int(outTotal), false);
        // outTotal - 1 bind pairs, each joining one stream in to one stream out, neither used
        // twice. A single coder of one in and one out reads none.
        for (quint64 pair = 0; pair + 1 < outTotal && bytes.valid(); ++pair) {
            const quint64 in = bytes.number();
            const quint64 out = bytes.number();
            if (in >= inTotal || out >= outTotal || inBound.at(int(in)) || outBound.at(int(out)))
                return bytes.fail("a folder whose coders are bound wrongly");
            inBound[int(in)] = outBound[int(out)] = true;
        }
        // Every stream in that no pair feeds is packed. Example: two coders of one in and one out,
        // one pair: 2 - (2 - 1) = 1. When outTotal - 1 exceeds inTotal the subtraction wraps, and
        // the next test refuses that case along with zero.
        const quint64 packed = inTotal - (outTotal - 1);
        if (outTotal - 1 > inTotal || packed < 1)
            return bytes.fail("a folder without a packed stream");
        folder->packStreams = int(packed);
        // Indices of the packed streams are listed only when there are several; they are checked
        // for range and then dropped.
        if (packed > 1) {
            for (quint64 i = 0; i < packed && bytes.valid(); ++i) {
                if (bytes.number() >= inTotal)
                    return bytes.fail("a folder whose coders are bound wrongly");
            }
        }
        const Coder &first = folder->coders.first();
        folder->simple = coderCount == 1 && inTotal == 1 && outTotal == 1
            && (first.id == CopyCoder || first.id == LzmaCoder || first.id == Lzma2Coder);
        // The folder's own stream is the first stream out that no pair binds. Its index and the
        // folder's count of streams out are appended as a pair, read by unpackInfo as entries 2f
        // and 2f + 1.
        outStreams->append(quint64(std::find(outBound.cbegin(), outBound.cend(), false) - outBound.cbegin()));
        outStreams->append(outTotal);
    }

    void unpackInfo(Bytes &bytes, Streams *streams)
    {
        if (bytes.byte() != FolderId)
            return bytes.fail("a folder list without folders");
        // A folder takes at least its coder count, a coder's flags and id, and its size.
        const int folderCount = bytes.count(4, "folders");
        // Only folders stored inline in this header are read.
        if (bytes.byte() != 0)
            return bytes.fail("folders kept outside the header");
        streams->folders.resize(folderCount);
        QVector<quint64> outStreams; // per folder: its own stream, and how many
        for (int f = 0; f < folderCount && bytes.valid(); ++f)
            folder(bytes, &streams->folders[f], &outStreams);
        if (!bytes.valid())
            return;
        if (bytes.byte() != CodersUnpackSize)
            return bytes.fail("folders without sizes");
        for (int f = 0; f < folderCount && bytes.valid(); ++f) {
            // A size is stated for every stream out of every folder, in order; only the one at the
            // folder's own index is kept. Example: a folder whose own stream is out stream 1 keeps
            // the second of its sizes.
            for (quint64 out = 0; out < outStreams.at(2 * f + 1); ++out) {
                const quint64 size = bytes.number();
                if (size > SevenZipReader::LargestUnpackBytes)
                    return bytes.fail("a folder that unpacks to " + decimal(size) + " bytes");
                if (out == outStreams.at(2 * f))
                    streams->folders[f].unpackSize = size;
            }
        }
        // Only CRC records may follow, one entry per folder; folders the record leaves undefined
        // keep crcDefined false.
        for (quint8 id = bytes.byte(); id != End && bytes.valid(); id = bytes.byte()) {
            if (id != Crc)
                return bytes.fail("an unknown record in the folder list");
            QVector<bool> defined;
            QVector<quint32> crcs;
            digests(bytes, folderCount, &defined, &crcs);
            for (int f = 0; f < folderCount; ++f) {
                streams->folders[f].crcDefined = defined.value(f);
                streams->folders[f].crc = crcs.value(f);
            }
        }
    }

    void subStreamsInfo(Bytes &bytes, Streams *streams, quint8 *id)
    {
        // streamsInfo fills this with one per folder before the call, so a missing NumUnpackStream
        // record means one stream each.
        QVector<int> &perFolder = streams->streamsPerFolder;
        *id = bytes.byte();
        if (*id == NumUnpackStream) {
            // Each stream but a folder's first has its size in the list.
            quint64 total = 0;
            quint64 sized = 0;
            for (int f = 0; f < perFolder.size() && bytes.valid(); ++f) {
                const quint64 n = bytes.number();
                // Each n is capped at LargestCount + 1 before it is added, so neither sum can wrap
                // however many folders claim huge counts, yet any such claim still exceeds the
                // limit. sized counts the sizes the list will state, a byte at least each: folders
                // of 3 and 1 streams need 2.
                total += qMin(n, LargestCount + 1);
                sized += n > 0 ? qMin(n, LargestCount + 1) - 1 : 0;
                if (total > LargestCount || sized > bytes.left())
                    return bytes.fail("the header names " + decimal(n) + " streams in a folder");
                perFolder[f] = int(n);
            }
            *id = bytes.byte();
        }
        if (!bytes.valid())
            return;
        for (int f = 0; f < perFolder.size(); ++f) {
            if (perFolder.at(f) != 1)
                direct = false; // a solid folder, or one with no member
        }
        const bool sized = *id == Size;
        for (int f = 0; f < perFolder.size() && bytes.valid(); ++f) {
            const quint64 folderSize = streams->folders.at(f).unpackSize;
            quint64 sum = 0;
            for (int s = 0; s < perFolder.at(f); ++s) {
                // The last stream of a folder has no listed size and takes what remains. Example:
                // a 100-byte folder of three streams with listed sizes 30 and 50 gives 20 to the
                // third.
                quint64 size = folderSize - sum;
                if (s + 1 < perFolder.at(f)) {
                    if (!sized)
                        return bytes.fail("a folder of several streams without their sizes");
                    size = bytes.number();
                    // Tested against what remains rather than summed, so sum never passes
                    // folderSize and the subtraction above cannot wrap.
                    if (size > folderSize - sum)
                        return bytes.fail("streams larger than their folder");
                }
                sum += size;
                streams->streamSizes.append(size);
                streams->streamFolders.append(f);
            }
        }
        // The size record is consumed; the next id follows it.
        if (sized)
            *id = bytes.byte();
        streams->streamCrcDefined.fill(false, streams->streamSizes.size());
        streams->streamCrcs.fill(0, streams->streamSizes.size());
        // The CRCs of the streams whose folder does not give theirs.
        int unknown = 0;
        // A folder of exactly one stream with a CRC of its own lends it to that stream; the
        // streams of every other folder take theirs, in order, from the CRC record here.
        for (int f = 0; f < perFolder.size(); ++f)
            unknown += perFolder.at(f) == 1 && streams->folders.at(f).crcDefined ? 0 : perFolder.at(f);
        QVector<bool> defined(unknown, false);
        QVector<quint32> crcs(unknown, 0);
        for (; *id != End && bytes.valid(); *id = bytes.byte()) {
            if (*id != Crc)
                return bytes.fail("an unknown record in the stream list");
            digests(bytes, unknown, &defined, &crcs);
        }
        // next walks the record's entries and stream walks the streams, across all folders
        // together.
        for (int f = 0, next = 0, stream = 0; f < perFolder.size(); ++f) {
            const FolderLayout &folder = streams->folders.at(f);
            for (int s = 0; s < perFolder.at(f); ++s, ++stream) {
                if (perFolder.at(f) == 1 && folder.crcDefined) {
                    streams->streamCrcDefined[stream] = true;
                    streams->streamCrcs[stream] = folder.crc;
                } else {
                    streams->streamCrcDefined[stream] = defined.value(next);
                    streams->streamCrcs[stream] = crcs.value(next);
                    ++next;
                }
            }
        }
        *id = bytes.byte();
    }

    void streamsInfo(Bytes &bytes, Streams *streams)
    {
        quint8 id = bytes.byte();
        // Both parts are optional and come in this order; each reads the id after it.
        if (id == PackInfo) {
            packInfo(bytes, streams);
            id = bytes.byte();
        }
        if (id == UnpackInfo) {
            unpackInfo(bytes, streams);
            id = bytes.byte();
        }
        if (!bytes.valid())
            return;
        int packedStreams = 0;
        for (const FolderLayout &folder : qAsConst(streams->folders)) {
            packedStreams += folder.packStreams;
            if (!folder.simple)
                direct = false;
        }
        // The folders must find their packed streams among those listed. direct needs them to
        // match one for one, since folders() pairs packSizes with folders by index.
        if (packedStreams > streams->packSizes.size())
            return bytes.fail("folders that use more packed streams than there are");
        if (packedStreams != streams->packSizes.size())
            direct = false;

        // Without a SubStreamsInfo record each folder is one stream with the folder's size and
        // CRC.
        streams->streamsPerFolder.fill(1, streams->folders.size());
        if (id == SubStreamsInfo) {
            subStreamsInfo(bytes, streams, &id);
        } else {
            for (int f = 0; f < streams->folders.size(); ++f) {
                streams->streamSizes.append(streams->folders.at(f).unpackSize);
                streams->streamFolders.append(f);
                streams->streamCrcDefined.append(streams->folders.at(f).crcDefined);
                streams->streamCrcs.append(streams->folders.at(f).crc);
            }
        }
        // The caller reads the id that follows End.
        if (id != End)
            bytes.fail("an unknown record after the streams");
    }

    void filesInfo(Bytes &bytes, const Streams &streams)
    {
        // Each file has at least a character and its end in the list of names.
        const int fileCount = bytes.count(4, "files");
        // Records the header leaves out keep these defaults: no empty streams and no directory
        // attributes.
        QVector<bool> emptyStream(fileCount, false);
        QVector<bool> emptyFile;
        QVector<bool> directoryAttribute(fileCount, false);
        QVector<QByteArray> names;
        int emptyCount = 0;
        for (quint64 type = bytes.number(); type != End && bytes.valid(); type = bytes.number()) {
            // Each property gives its size, and part skips exactly that many bytes whatever the
            // case below reads of them.
            Bytes property = bytes.part(bytes.number());
            switch (type) {
            case EmptyStream:
                emptyStream = property.bits(fileCount);
                emptyCount = int(std::count(emptyStream.cbegin(), emptyStream.cend(), true));
                break;
            case EmptyFile:
                // EmptyFile and Anti hold one bit per empty-stream file, so they depend on
                // EmptyStream coming first; before it emptyCount is zero and they read nothing.
                emptyFile = property.bits(emptyCount);
                break;
            case Anti: {
                const QVector<bool> anti = property.bits(emptyCount);
                if (anti.contains(true))
                    direct = false;
                break;
            }
            case Name: {
                if (property.byte() != 0)
                    return bytes.fail("names kept outside the header");
                // UTF-16LE, each name ended by a zero unit.
                names.reserve(fileCount);
                QString name;
                // Running past the property's end sets the shared reason, which stops this loop
                // and the walk outside it.
                while (names.size() < fileCount && property.valid()) {
                    const quint8 low = property.byte();
                    const ushort unit = ushort(low | (property.byte() << 8));
                    if (unit == 0) {
                        // Kept as UTF-8.
                        names.append(name.toUtf8());
                        name.clear();
                    } else {
                        name.append(QChar(unit));
                    }
                }
                break;
            }
            case WinAttributes: {
                // Defined bits first, then the inline marker, then a 32-bit attribute for each
                // defined file.
                const QVector<bool> defined = property.definedBits(fileCount);
                if (property.byte() != 0)
                    return bytes.fail("attributes kept outside the header");
                for (int i = 0; i < fileCount && property.valid(); ++i) {
                    if (defined.at(i))
                        directoryAttribute[i] = property.uint32() & DirectoryAttribute;
                }
                break;
            }
            default: // times, start positions, padding: not needed here
                break;
            }
        }
        if (!bytes.valid())
            return;
        if (names.size() != fileCount)
            return bytes.fail("files without names");
        // Each file without the empty-stream bit takes the next stream in order, so the counts
        // must match: 5 files of which 2 are empty need exactly 3 streams.
        if (fileCount - emptyCount != streams.streamSizes.size())
            return bytes.fail(decimal(fileCount - emptyCount) + " files with data for "
                + decimal(streams.streamSizes.size()) + " streams");

        reader.m_members.reserve(fileCount);
        int stream = 0;
        int empty = 0;
        for (int i = 0; i < fileCount; ++i) {
            SevenZipReader::Member member;
            member.name = names.at(i);
            int folder = -1;
            if (!emptyStream.at(i)) {
                folder = streams.streamFolders.at(stream);
                member.size = streams.streamSizes.at(stream++);
            } else {
                // An empty-stream member is a directory unless EmptyFile marks it as a file, and
                // always when its attributes carry the directory bit; without an EmptyFile record
                // value() gives false, so every such member is a directory.
                member.isDirectory = !emptyFile.value(empty++) || directoryAttribute.at(i);
            }
            reader.m_members.append(member);
            // -1 for a member without a stream; read then writes nothing for it.
            reader.m_memberFolder.append(folder);
        }
    }

    void header(Bytes &bytes)
    {
        quint8 id = bytes.byte();
        if (id == ArchiveProperties) {
            // Archive properties are skipped, each by its stated size.
            for (quint8 type = bytes.byte(); type != End && bytes.valid(); type = bytes.byte())
                bytes.part(bytes.number());
            id = bytes.byte();
        }
        if (id == AdditionalStreamsInfo)
            return bytes.fail("additional streams in the header");
        Streams streams;
        if (id == MainStreamsInfo) {
            streamsInfo(bytes, &streams);
            id = bytes.byte();
        }
        if (!bytes.valid())
            return;
        if (id == FilesInfo) {
            filesInfo(bytes, streams);
            id = bytes.byte();
        } else if (!streams.streamSizes.isEmpty()) {
            return bytes.fail("streams without files");
        }
        if (id != End)
            return bytes.fail("an unknown record in the header");
        // Otherwise m_folders stays empty, and open gives no reader.
        if (direct)
            reader.m_folders = folders(streams);
    }

    // The folders as the engine's reader unpacks them: one packed stream and
    // one member each, in order.
    QVector<SevenZipReader::Folder> folders(const Streams &streams) const
    {
        // Relies on direct: one packed stream per folder, in order, so packSizes and stream CRCs
        // are indexed by folder. Example: packPosition 0 and sizes 100 and 50 put the folders at
        // 32 and 132.
        QVector<SevenZipReader::Folder> result;
        quint64 offset = SignatureHeaderSize + streams.packPosition;
        for (int f = 0; f < streams.folders.size(); ++f) {
            const FolderLayout &layout = streams.folders.at(f);
            SevenZipReader::Folder folder;
            folder.packOffset = offset;
            folder.packSize = streams.packSizes.at(f);
            folder.unpackSize = layout.unpackSize;
            folder.coder = layout.coders.first().id;
            folder.properties = layout.coders.first().properties;
            folder.crcDefined = streams.streamCrcDefined.value(f);
            folder.crc = streams.streamCrcs.value(f);
            offset += folder.packSize;
            result.append(folder);
        }
        return result;
    }
};

std::unique_ptr<SevenZipReader> SevenZipReader::open(const QString &path, QByteArray *refusal)
{
    QByteArray ignored;
    // refusal may be null; the reason then goes to a local.
    QByteArray &why = refusal ? *refusal : ignored;
    why.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = "cannot open the file";
        return nullptr;
    }
    std::unique_ptr<SevenZipReader> reader(new SevenZipReader);
    reader->m_path = path;
    reader->m_fileSize = file.size();
    const QByteArray start = file.read(SignatureHeaderSize);
    if (start.size() != SignatureHeaderSize || !start.startsWith(QByteArray(Signature, 6))) {
        why = "not a 7z archive";
        return nullptr;
    }
    // Bytes 8 to 11 hold the CRC of the 20 bytes after them.
    if (CheckHeaderCrcs && littleEndian32(start.constData() + 8) != crcOf(start.constData() + 12, 20)) {
        why = "damaged signature header";
        return nullptr;
    }
    const quint64 nextOffset = littleEndian64(start.constData() + 12);
    const quint64 nextSize = littleEndian64(start.constData() + 20);
    const quint32 nextCrc = littleEndian32(start.constData() + 28);
    const quint64 available = quint64(reader->m_fileSize) - SignatureHeaderSize;
    // Both zero: an archive with no header, accepted with no members.
    if (nextSize == 0 && nextOffset == 0)
        return reader; // an empty archive
    // Ordered so nothing wraps: the offset is tested against what is available first, then the
    // size against what is left after it.
    if (nextSize == 0 || nextSize > LargestHeader || nextOffset > available || nextSize > available - nextOffset) {
        why = "a header of " + decimal(nextSize) + " bytes at " + decimal(nextOffset) + " in a file of "
            + decimal(reader->m_fileSize);
        return nullptr;
    }
    if (!file.seek(qint64(SignatureHeaderSize + nextOffset))) {
        why = "cannot read the header";
        return nullptr;
    }
    QByteArray header = file.read(qint64(nextSize));
    if (quint64(header.size()) != nextSize) {
        why = "cannot read the header";
        return nullptr;
    }
    if (CheckHeaderCrcs && crcOf(header.constData(), nextSize) != nextCrc) {
        why = "damaged header";
        return nullptr;
    }
    file.close();

    // direct starts true; the packed-header path may clear it, and it is reset before the real
    // header is walked.
    SevenZipParser parser { *reader, QByteArray() };
    // Not empty: nextSize was checked to be nonzero.
    if (quint8(header.at(0)) == EncodedHeader) {
        // The header itself packed in a folder of its own, which must be one
        // the engine unpacks: what it holds is checked like a plain header.
        Bytes bytes(header.constData() + 1, quint64(header.size() - 1), &parser.reason);
        SevenZipParser::Streams streams;
        parser.streamsInfo(bytes, &streams);
        if (!bytes.valid()) {
            why = parser.reason;
            return nullptr;
        }
        // The packed header must be one plain folder holding one stream, the only form unpack
        // handles.
        if (!parser.direct || streams.folders.size() != 1 || streams.streamSizes.size() != 1) {
            why = "a header packed in a form the engine cannot check";
            return nullptr;
        }
        const Folder folder = parser.folders(streams).first();
        if (folder.unpackSize == 0 || folder.unpackSize > LargestHeader) {
            why = "a header that unpacks to " + decimal(folder.unpackSize) + " bytes";
            return nullptr;
        }
        // Fits in an int: at most LargestHeader bytes.
        QByteArray unpacked(int(folder.unpackSize), Qt::Uninitialized);
        QByteArray error;
        if (!unpack(path, reader->m_fileSize, folder, unpacked.data(), &error)) {
            why = "packed header: " + error;
            return nullptr;
        }
        header = unpacked;
    }
    if (quint8(header.at(0)) != Header) {
        why = "no header";
        return nullptr;
    }
    parser.direct = true;
    Bytes bytes(header.constData() + 1, quint64(header.size() - 1), &parser.reason);
    parser.header(bytes);
    if (!parser.reason.isEmpty()) {
        why = parser.reason;
        return nullptr;
    }
    // A sound archive the engine does not unpack directly: null with the reason left empty, which
    // tells it apart from a refusal.
    if (!parser.direct)
        return nullptr;
    return reader;
}

bool SevenZipReader::read(int index, char *buffer, QByteArray *error) const
{
    // An index out of range and a member without a stream both give -1, and true with nothing
    // written. buffer must hold the member's size, which in a direct archive is its folder's
    // unpack size.
    const int folder = m_memberFolder.value(index, -1);
    if (folder < 0)
        return true;
    return unpack(m_path, m_fileSize, m_folders.at(folder), buffer, error);
}

bool SevenZipReader::unpack(const QString &path, qint64 fileSize, const Folder &folder, char *out, QByteArray *error)
{
    QFile file(path);
    // The file is opened afresh for each folder; a size other than the one seen at open fails,
    // since every offset was checked against that size.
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
        // Stored data must be exactly the size it unpacks to.
        if (folder.packSize != folder.unpackSize) {
            *error = "stored data of the wrong size";
            return false;
        }
        std::memcpy(out, packed.constData(), size_t(folder.unpackSize));
    } else {
        lzma_filter filters[2];
        // Any coder but Copy and LZMA is taken as LZMA2; direct folders hold only these three.
        filters[0].id = folder.coder == LzmaCoder ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
        filters[0].options = nullptr;
        filters[1].id = LZMA_VLI_UNKNOWN;
        filters[1].options = nullptr;
        // Fills filters[0].options from the coder's property bytes; they are freed once the
        // decoder is set up.
        if (lzma_properties_decode(&filters[0], nullptr,
                reinterpret_cast<const uint8_t *>(folder.properties.constData()), size_t(folder.properties.size()))
            != LZMA_OK) {
            *error = "unknown LZMA properties";
            return false;
        }
        // The decoder allocates the whole dictionary the properties name; it
        // never needs more than the data it unpacks.
        auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
        // The dictionary is cut to the unpacked size but kept at least LZMA_DICT_SIZE_MIN.
        // Example: properties naming 8 MiB for a folder of 1 MiB give 1 MiB.
        options->dict_size = quint32(qBound<quint64>(LZMA_DICT_SIZE_MIN, folder.unpackSize, options->dict_size));
        lzma_stream stream = LZMA_STREAM_INIT;
        lzma_ret ret = lzma_raw_decoder(&stream, filters);
        std::free(filters[0].options);
        stream.next_in = reinterpret_cast<const uint8_t *>(packed.constData());
        stream.avail_in = size_t(packed.size());
        stream.next_out = reinterpret_cast<uint8_t *>(out);
        stream.avail_out = size_t(folder.unpackSize);
        // LZMA_FINISH because all input is given at once; the loop runs until the output is full.
        while (ret == LZMA_OK && stream.avail_out > 0) {
            const size_t before = stream.avail_out + stream.avail_in;
            ret = lzma_code(&stream, LZMA_FINISH);
            // A call that consumes no input and writes no output would repeat forever, so it
            // counts as damage.
            if (ret == LZMA_OK && stream.avail_out + stream.avail_in == before)
                ret = LZMA_DATA_ERROR; // no progress on what is there
        }
        lzma_end(&stream);
        // LZMA_STREAM_END is accepted, but only with the output exactly full; data that ends early
        // fails.
        if ((ret != LZMA_OK && ret != LZMA_STREAM_END) || stream.avail_out != 0) {
            *error = "damaged LZMA data";
            return false;
        }
    }
    // Checked over the whole unpacked output, when the header gives a CRC.
    if (folder.crcDefined && crcOf(out, folder.unpackSize) != folder.crc) {
        *error = "CRC mismatch";
        return false;
    }
    return true;
}
