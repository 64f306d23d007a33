#include "platform/streaminflater.h"

#include <QString>

#include <zlib.h>

namespace {

// zlib's window bits: 15 for its own wrapper, 15 + 16 for gzip, -15 for a bare stream.
const int ZlibWrapped = 15;
const int GzipWrapped = 15 + 16;
const int Bare = -15;

} // namespace

struct StreamInflater::Stream
{
    z_stream z {};
    bool open = false;
    bool ended = false;
    bool guessing = false;
    // What came while the wrapper was still in doubt, to read again without it.
    QByteArray seen;
    QString error;

    bool init(int windowBits)
    {
        if (open)
            inflateEnd(&z);
        z = z_stream {};
        open = inflateInit2(&z, windowBits) == Z_OK;
        return open;
    }
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

StreamInflater::StreamInflater() = default;
StreamInflater::~StreamInflater() = default;

bool StreamInflater::handles(const QByteArray &coding)
{
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate";
}

bool StreamInflater::start(const QByteArray &coding)
{
    if (!handles(coding))
        return false;
    m_stream = std::make_unique<Stream>();
    // "deflate" should carry zlib's wrapper; the first bytes tell.
    m_stream->guessing = coding == "deflate";
    return m_stream->init(m_stream->guessing ? ZlibWrapped : GzipWrapped);
}

bool StreamInflater::feed(const QByteArray &piece, QByteArray *decoded)
{
    return feed(piece, [decoded](const char *data, int size) {
        decoded->append(data, size);
        return true;
    });
}

bool StreamInflater::feed(const QByteArray &piece, const Sink &sink)
{
    Stream *s = m_stream.get();
    if (!s || !s->open)
        return false;
    if (piece.isEmpty())
        return true;
    if (s->ended) {
        s->error = QStringLiteral("data after the end of the compressed stream");
        return false;
    }
    if (s->guessing)
        s->seen += piece;
    s->z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
    s->z.avail_in = uInt(piece.size());
    char out[OutputStep];
    bool more = true;
    while (more && !s->ended) {
        s->z.next_out = reinterpret_cast<Bytef *>(out);
        s->z.avail_out = sizeof out;
        const int result = inflate(&s->z, Z_NO_FLUSH);
        if (result == Z_DATA_ERROR && s->guessing && s->z.total_out == 0) {
            // No zlib wrapper: the same bytes as a bare stream.
            s->guessing = false;
            if (!s->init(Bare))
                return false;
            s->z.next_in = reinterpret_cast<Bytef *>(s->seen.data());
            s->z.avail_in = uInt(s->seen.size());
            continue;
        }
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            s->error = QString::fromLatin1(s->z.msg ? s->z.msg : "inflate failed");
            return false;
        }
        if (s->guessing && s->z.total_out > 0) {
            s->guessing = false;
            s->seen.clear();
        }
        s->ended = result == Z_STREAM_END;
        const int produced = int(sizeof out - s->z.avail_out);
        if (produced > 0 && !sink(out, produced))
            return false;
        // A full step may leave more output in zlib with no input left.
        more = result != Z_BUF_ERROR && (s->z.avail_in > 0 || s->z.avail_out == 0);
    }
    if (s->ended && s->z.avail_in > 0) {
        s->error = QStringLiteral("data after the end of the compressed stream");
        return false;
    }
    return true;
}

bool StreamInflater::isComplete() const
{
    return m_stream && m_stream->ended;
}

QString StreamInflater::errorString() const
{
    return m_stream ? m_stream->error : QString();
}
