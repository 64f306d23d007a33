#include "platform/streaminflater.h"

#include <QString>

#include <zlib.h>

namespace {

// zlib's window bits: 15 for its own wrapper, 15 + 16 for gzip, -15 for a bare stream.
const int ZlibWrapped = 15;
const int GzipWrapped = 15 + 16;
const int Bare = -15;

// A wrapped stream shows its first byte long before this; a "deflate"
// body that has said nothing by then is read as wrapped, and what came is
// no longer kept for a second reading.
const int MaxGuessBytes = 64 * 1024;

QString afterEndText()
{
    return QStringLiteral("data after the end of the compressed stream");
}

} // namespace

// One coded stream: its input is the previous layer's output (or the
// body), its output one step, taken before the next is made.
struct StreamInflater::Stream
{
    z_stream z {};
    bool open = false;
    bool ended = false;
    bool guessing = false;
    // What came while the wrapper was still in doubt, to read again without it.
    QByteArray seen;
    QByteArray out;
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

    // Takes the next coded bytes, once the ones before are used up; they
    // must stay where they are until then.
    bool give(const char *data, int size)
    {
        if (ended) {
            error = afterEndText();
            return false;
        }
        if (guessing) {
            seen.append(data, size);
            if (seen.size() > MaxGuessBytes) {
                guessing = false;
                seen.clear();
            }
        } else if (!seen.isEmpty()) {
            seen.clear();
        }
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = uInt(size);
        return true;
    }

    // Decodes the next step into out: how many bytes it holds; 0 once the
    // bytes given are used up and nothing is left in zlib; -1 when they
    // break the coding.
    int pull()
    {
        if (ended)
            return 0;
        if (out.isEmpty())
            out.resize(OutputStep);
        for (;;) {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_DATA_ERROR && guessing && z.total_out == 0) {
                // No zlib wrapper: the same bytes as a bare stream.
                guessing = false;
                if (!init(Bare)) {
                    error = QStringLiteral("inflate failed");
                    return -1;
                }
                z.next_in = reinterpret_cast<Bytef *>(seen.data());
                z.avail_in = uInt(seen.size());
                continue;
            }
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                error = QString::fromLatin1(z.msg ? z.msg : "inflate failed");
                return -1;
            }
            if (guessing && z.total_out > 0) {
                guessing = false;
                seen.clear();
            }
            ended = result == Z_STREAM_END;
            if (ended && z.avail_in > 0) {
                error = afterEndText();
                return -1;
            }
            // zlib stops only when the input is used up, the step is full or
            // the stream ended: a step not full leaves nothing behind.
            return int(out.size() - int(z.avail_out));
        }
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
    return start(QList<QByteArray> { coding });
}

bool StreamInflater::start(const QList<QByteArray> &codings)
{
    m_layers.clear();
    m_error.clear();
    m_failed = false;
    if (codings.isEmpty() || codings.size() > MaxLayers)
        return false;
    // The last coding applied is the first undone.
    for (int i = codings.size() - 1; i >= 0; --i) {
        const QByteArray &coding = codings.at(i);
        if (!handles(coding)) {
            m_layers.clear();
            return false;
        }
        auto stream = std::make_unique<Stream>();
        // "deflate" should carry zlib's wrapper; the first bytes tell.
        stream->guessing = coding == "deflate";
        if (!stream->init(stream->guessing ? ZlibWrapped : GzipWrapped)) {
            m_layers.clear();
            return false;
        }
        m_layers.push_back(std::move(stream));
    }
    return true;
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
    if (m_failed || m_layers.empty())
        return false;
    if (piece.isEmpty())
        return true;
    const size_t last = m_layers.size() - 1;
    size_t level = 0;
    bool given = m_layers.front()->give(piece.constData(), piece.size());
    // Depth first, without recursion: a layer's step goes down until the
    // layers below have used it up, then the layer makes its next one.
    while (given) {
        Stream &stream = *m_layers[level];
        const int produced = stream.pull();
        if (produced < 0)
            break;
        if (produced == 0) {
            if (level == 0)
                return true;
            --level;
            continue;
        }
        if (level == last) {
            // A refusal may have ended the taker and this object with it.
            if (!sink(stream.out.constData(), produced))
                return false;
            continue;
        }
        given = m_layers[level + 1]->give(stream.out.constData(), produced);
        ++level;
    }
    m_failed = true;
    m_error = m_layers[level]->error;
    return false;
}

bool StreamInflater::isComplete() const
{
    if (m_layers.empty())
        return false;
    for (const auto &stream : m_layers) {
        if (!stream->ended)
            return false;
    }
    return true;
}

QString StreamInflater::errorString() const
{
    return m_error;
}
