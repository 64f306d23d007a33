#pragma once

// Bodies compressed as servers send them, for tests that decode answers.

#include <QByteArray>

#include <zlib.h>

// bytes compressed with zlib in one go. windowBits: 15 + 16 writes gzip, 15
// zlib's own wrapper ("deflate" as it should be), -15 a bare deflate stream.
inline QByteArray deflated(const QByteArray &bytes, int windowBits = 15 + 16)
{
    z_stream z {};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}
