/*
 * Builds zip archives in memory as byte arrays. Each ZipMember carries its name, its bytes as
 * stored, the method, the CRC-32 and the inflated size. stored() keeps content as it is.
 * repeated() writes one fixed-code deflate block by hand and computes CRC and size from the
 * pieces, without ever assembling the inflated text. zipArchive lays out local entries followed by
 * a central directory and an end record, and sheetWorkbook wraps one worksheet member in a minimal
 * workbook.
 */
#pragma once

// Zip archives built in memory, for workbooks that no spreadsheet program
// writes: members stored as they are, and members that repeat a piece of
// text so many times that a small file inflates to hundreds of megabytes.

#include <QByteArray>
#include <QList>

#include <array>

// Computes CRC-32 in the reflected, table-driven form that zip headers carry. crc is the running
// value from an earlier call (0 to start), so a long input can be fed in pieces. The inversions on
// entry and exit make chained calls equal one call over the joined bytes.
inline quint32 crc32Update(quint32 crc, const char *data, qint64 size)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline quint32 crc32Of(const QByteArray &bytes)
{
    return crc32Update(0, bytes.constData(), bytes.size());
}

struct ZipMember
{
    QByteArray name;
    QByteArray data; // as stored in the archive
    quint16 method = 0; // 0 stored, 8 deflated
    quint32 crc = 0;
    quint32 size = 0; // inflated

    static ZipMember stored(const QByteArray &name, const QByteArray &content)
    {
        return { name, content, 0, crc32Of(content), quint32(content.size()) };
    }

    // prefix, then unit `count` times, then suffix, deflated with fixed codes:
    // after the first unit every 258 bytes cost one back-reference.
    static ZipMember repeated(const QByteArray &name, const QByteArray &prefix, const QByteArray &unit, qint64 count,
        const QByteArray &suffix)
    {
        QByteArray out;
        quint32 buffer = 0;
        int used = 0;
        // Deflate fills bytes from the least significant bit up. buffer holds the partial byte,
        // and used counts its bits already filled.
        auto bit = [&](quint32 value) {
            buffer |= (value & 1) << used;
            if (++used == 8) {
                out.append(char(buffer));
                buffer = 0;
                used = 0;
            }
        };
        auto code = [&](quint32 value, int length) { // Huffman codes go most significant bit first
            for (int i = length - 1; i >= 0; --i)
                bit(value >> i);
        };
        auto extra = [&](quint32 value, int length) {
            for (int i = 0; i < length; ++i)
                bit(value >> i);
        };
        // These are deflate's fixed literal codes: bytes below 144 take 8 bits and the rest take
        // 9.
        auto literals = [&](const QByteArray &bytes) {
            for (const char c : bytes) {
                const quint8 v = quint8(c);
                if (v < 144)
                    code(0x30 + v, 8);
                else
                    code(0x190 + v - 144, 9);
            }
        };
        bit(1); // the last block
        extra(1, 2); // fixed codes
        literals(prefix);
        // With count 0, only prefix and suffix are written. Otherwise one unit goes out as
        // literals, so that the back-references have something to copy.
        if (count > 0) {
            literals(unit);
            const qint64 distance = unit.size();
            static const int bases[] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
            // Takes the largest distance code whose base does not exceed the unit size. For a
            // 10-byte unit the loop stops at code 6 (base 9), which carries 6 / 2 - 1 = 2 extra
            // bits holding 10 - 9 = 1.
            int distanceCode = 29;
            while (bases[distanceCode] > distance)
                --distanceCode;
            const int distanceBits = distanceCode < 4 ? 0 : distanceCode / 2 - 1;
            // The count - 1 remaining units go out as whole 258-byte copies from one unit back, so
            // the output stays periodic. Example: 100 units of 10 bytes leave 990 bytes; 3 copies
            // cover 774 of them, and the last 216 are written as literals, continuing unit[i %
            // distance].
            const qint64 copies = (count - 1) * distance / 258;
            for (qint64 i = 0; i < copies; ++i) {
                code(0xC5, 8); // length 258
                code(quint32(distanceCode), 5);
                extra(quint32(distance - bases[distanceCode]), distanceBits);
            }
            QByteArray tail;
            for (qint64 i = copies * 258; i < (count - 1) * distance; ++i)
                tail.append(unit.at(int(i % distance)));
            literals(tail);
        }
        literals(suffix);
        code(0, 7); // end of block
        while (used != 0)
            bit(0);

        // CRC and size cover the inflated text. It is fed piece by piece, so hundreds of megabytes
        // never sit in memory.
        quint32 crc = crc32Update(0, prefix.constData(), prefix.size());
        for (qint64 i = 0; i < count; ++i)
            crc = crc32Update(crc, unit.constData(), unit.size());
        crc = crc32Update(crc, suffix.constData(), suffix.size());
        return { name, out, 8, crc, quint32(prefix.size() + count * unit.size() + suffix.size()) };
    }
};

inline QByteArray zipArchive(const QList<ZipMember> &members)
{
    auto u16 = [](quint32 v) {
        QByteArray bytes(2, 0);
        bytes[0] = char(v & 0xFF);
        bytes[1] = char((v >> 8) & 0xFF);
        return bytes;
    };
    auto u32 = [&](quint32 v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    QByteArray archive;
    QByteArray directory;
    for (const ZipMember &member : members) {
        // These fields are shared by the local and central headers: version needed 20, no flags,
        // the method, zero time and date, the CRC, the stored size, the inflated size, the name
        // length and no extra field.
        const QByteArray common = u16(20) + u16(0) + u16(member.method) + u16(0) + u16(0) + u32(member.crc)
            + u32(quint32(member.data.size())) + u32(member.size) + u16(quint32(member.name.size())) + u16(0);
        // The central entry records the offset of the local header, so it must be built before
        // this member is appended to archive.
        directory += QByteArray("PK\x01\x02", 4) + u16(20) + common + u16(0) + u16(0) + u16(0) + u32(0)
            + u32(quint32(archive.size())) + member.name;
        archive += QByteArray("PK\x03\x04", 4) + common + member.name + member.data;
    }
    // The end record gives the entry count twice, then the directory's size and its offset.
    const quint32 directoryStart = quint32(archive.size());
    archive += directory;
    archive += QByteArray("PK\x05\x06", 4) + u16(0) + u16(0) + u16(quint32(members.size()))
        + u16(quint32(members.size())) + u32(quint32(directory.size())) + u32(directoryStart) + u16(0);
    return archive;
}

// A workbook of one sheet: its worksheet member and, when given, its shared
// strings, at the places a workbook without relationships names them.
inline QByteArray sheetWorkbook(const ZipMember &sheet, const QByteArray &sharedStrings = QByteArray())
{
    // The workbook part names a single sheet. The sheet member keeps whatever name the caller gave
    // it.
    QList<ZipMember> members { ZipMember::stored("xl/workbook.xml",
                                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                   "<sheets><sheet name=\"One\" sheetId=\"1\"/></sheets></workbook>"),
        sheet };
    if (!sharedStrings.isEmpty())
        members.append(ZipMember::stored("xl/sharedStrings.xml", sharedStrings));
    return zipArchive(members);
}
