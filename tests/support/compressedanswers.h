#pragma once

// Compressed answers as a server of the test's own sends them, whole and
// broken in every way a client must notice: the gzip or deflate stream cut
// while the HTTP framing is complete (by its length, by its last chunk, by
// the connection's end), a wrong checksum, bytes after the stream's end.

#include <QByteArray>
#include <QList>

#include "deflated.h"

namespace CompressedAnswers {

inline QByteArray chunked(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n0\r\n\r\n";
}

// A whole answer as it goes on the wire; the connection closes after it.
inline QByteArray answer(const QByteArray &fields, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n" + fields + "\r\n" + body;
}

inline QByteArray framed(const QByteArray &coding, const QByteArray &body)
{
    return answer(
        "Content-Encoding: " + coding + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n", body);
}

struct Case
{
    const char *name;
    // The answer on the wire.
    QByteArray wire;
    // Whether it carries the body whole; otherwise its stream was cut short
    // (cut) or does not decode (a wrong checksum, bytes after its end).
    bool whole;
    bool cut;
};

// Each way for a body; the body should be long and compress to about half,
// so that half of its stream still decodes to something.
inline QList<Case> cases(const QByteArray &body)
{
    const QByteArray gzip = deflated(body, 15 + 16);
    const QByteArray deflate = deflated(body, -15);
    const QByteArray half = gzip.left(gzip.size() / 2);
    QByteArray badChecksum = gzip;
    badChecksum[badChecksum.size() - 8] = char(badChecksum.at(badChecksum.size() - 8) ^ 0x55);
    return {
        { "gzip whole", framed("gzip", gzip), true, false },
        { "deflate whole, in chunks",
            answer("Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n", chunked(deflate)), true, false },
        { "gzip cut, framed by its length", framed("gzip", half), false, true },
        { "gzip cut, chunked to the last chunk",
            answer("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", chunked(half)), false, true },
        { "gzip cut, connection closed", answer("Content-Encoding: gzip\r\n", half), false, true },
        { "deflate cut", framed("deflate", deflate.left(deflate.size() / 2)), false, true },
        { "gzip with a wrong checksum", framed("gzip", badChecksum), false, false },
        { "gzip followed by other bytes", framed("gzip", gzip + "trailing garbage"), false, false },
        { "gzip transfer coding cut", answer("Transfer-Encoding: gzip, chunked\r\n", chunked(half)), false, true },
    };
}

} // namespace CompressedAnswers
