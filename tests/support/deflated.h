#pragma once

// Bodies compressed as servers send them, for tests that decode answers.

#include <QByteArray>
#include <QList>

#include <zlib.h>

// bytes compressed with zlib in one go. windowBits: 15 + 16 writes gzip, 15
// zlib's own wrapper ("deflate" as it should be), -15 a bare deflate stream.
// level 0 only wraps the bytes in stored blocks, quickly.
inline QByteArray deflated(const QByteArray &bytes, int windowBits = 15 + 16, int level = 6)
{
    z_stream z {};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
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

// bytes coded layers times over, as an answer naming that many codings
// ("gzip, gzip, ...") carries them; stored blocks keep it quick even for
// thousands of layers.
inline QByteArray stackedGzip(const QByteArray &bytes, int layers)
{
    QByteArray coded = bytes;
    for (int i = 0; i < layers; ++i)
        coded = deflated(coded, 15 + 16, 0);
    return coded;
}

// The "Content-Encoding" value that names them.
inline QByteArray stackedGzipName(int layers)
{
    QList<QByteArray> names;
    for (int i = 0; i < layers; ++i)
        names.append("gzip");
    return names.join(", ");
}
