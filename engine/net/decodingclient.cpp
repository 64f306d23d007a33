#include "net/decodingclient.h"

#include "net/httpanswer.h"
#include "platform/streaminflater.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace {

// Qt's QNetworkReply::ProtocolFailure: what a script sees of an answer
// that breaks its own coding.
const int ProtocolFailure = 399;

// The codings the decoder undoes, offered to every server.
const char OfferedCodings[] = "gzip, deflate";

bool names(const HttpHeaders &headers, const char *name)
{
    bool present = false;
    HttpAnswer::field(headers, name, &present);
    return present;
}

class DecodedTransfer : public HttpTransfer
{
public:
    DecodedTransfer(HttpClient *client, const HttpRequest &request, const Handlers &handlers)
        : m_handlers(handlers)
        , m_decodesContent(!names(request.headers, "Accept-Encoding"))
        , m_bodiless(request.method == "HEAD")
        , m_maxBodyBytes(request.maxBodyBytes)
    {
        HttpRequest sent = request;
        if (m_decodesContent)
            sent.headers.emplace_back("Accept-Encoding", OfferedCodings);
        Handlers own;
        own.answered = [this](int status, const HttpHeaders &headers) { answered(status, headers); };
        own.received = [this](const QByteArray &chunk) { received(chunk); };
        own.progressed = [this](qint64 done, qint64 total) {
            const auto progressed = m_handlers.progressed;
            if (progressed)
                progressed(done, total);
        };
        own.failed = [this](int code, const QString &text) {
            m_failureReported = true;
            // A refusal of the library's, on a header we never saw whole,
            // in the words of our own.
            const HttpHeaders heard = m_inner && !m_answered ? m_inner->headers() : HttpHeaders();
            const QString framing = DecodingClient::framingRefusal(heard);
            if (!framing.isEmpty() || code == HttpLimits::CodingStackError) {
                m_code = ProtocolFailure;
                m_why = !framing.isEmpty() ? framing : DecodingClient::libraryStackRefusal(heard);
            }
            const auto failed = m_handlers.failed;
            if (failed)
                failed(m_code ? m_code : code, m_code ? m_why : text);
        };
        own.finished = [this] { ended(); };
        m_inner.reset(client->send(sent, own));
    }

    ~DecodedTransfer() override
    {
        detach();
        m_inner.reset();
    }

    bool isRunning() const override { return m_inner && m_inner->isRunning(); }
    int error() const override { return m_code ? m_code : m_inner ? m_inner->error() : 0; }
    QString errorString() const override { return m_code ? m_why : m_inner ? m_inner->errorString() : QString(); }
    void abort() override
    {
        m_stopped = true;
        if (m_inner)
            m_inner->abort();
    }
    void fail(int code, const QString &why) override
    {
        m_stopped = true;
        if (m_inner)
            m_inner->fail(code, why);
    }
    void detach() override
    {
        m_stopped = true;
        m_handlers = Handlers();
        if (m_inner)
            m_inner->detach();
    }
    QVariant statusCode() const override { return m_inner ? m_inner->statusCode() : QVariant(); }
    HttpHeaders headers() const override { return m_inner ? m_inner->headers() : HttpHeaders(); }
    QUrl url() const override { return m_inner ? m_inner->url() : QUrl(); }

private:
    // Sets up the decoder of the answer; false when it cannot be taken.
    bool answered(int status, const HttpHeaders &headers)
    {
        m_answered = true;
        m_inflater.reset();
        // These carry no body, whatever coding their header names.
        if (!m_bodiless && status >= 200 && status != 204 && status != 304) {
            // Chunks the library has not taken apart would be handed over
            // as the body: told before anything is handed over or decoded.
            QString refused = DecodingClient::framingRefusal(headers);
            const QList<QByteArray> content = m_decodesContent ? HttpAnswer::codings(headers) : QList<QByteArray>();
            const QList<QByteArray> transfer = HttpAnswer::transferCodings(headers);
            if (refused.isEmpty())
                refused = DecodingClient::stackRefusal(content, transfer);
            if (!refused.isEmpty()) {
                refuse(ProtocolFailure, refused);
                return false;
            }
            const QList<QByteArray> codings = content + transfer;
            for (const QByteArray &coding : codings) {
                if (!StreamInflater::handles(coding)) {
                    refuse(ProtocolFailure,
                        content.contains(coding) ? DecodingClient::unknownCodingText(coding)
                                                 : DecodingClient::unknownTransferCodingText(coding));
                    return false;
                }
            }
            if (!codings.isEmpty()) {
                m_inflater = std::make_unique<StreamInflater>();
                if (!m_inflater->start(codings)) {
                    refuse(ProtocolFailure, DecodingClient::brokenText(QString()));
                    return false;
                }
            }
        }
        const auto handler = m_handlers.answered;
        if (handler)
            handler(status, headers);
        return true;
    }

    void received(const QByteArray &chunk)
    {
        if (m_code || m_stopped)
            return;
        const QPointer<QObject> alive(&m_context);
        if (!m_answered && m_inner && !answered(m_inner->statusCode().toInt(), m_inner->headers()))
            return;
        if (!alive || m_code || m_stopped)
            return;
        if (!m_inflater) {
            deliver(chunk);
            return;
        }
        m_codedBytes += chunk.size();
        // Handed over a step at a time: a piece of a highly compressed
        // answer may stand for a thousand times its size.
        const bool decoded
            = m_inflater->feed(chunk, [this](const char *data, int size) { return deliver(QByteArray(data, size)); });
        if (!decoded && alive && !m_code && !m_stopped)
            refuse(ProtocolFailure, DecodingClient::brokenText(m_inflater->errorString()));
    }

    bool deliver(const QByteArray &bytes)
    {
        m_decodedBytes += bytes.size();
        if (m_decodedBytes > m_maxBodyBytes) {
            refuse(HttpLimits::TooLargeError, HttpLimits::tooLargeText(m_maxBodyBytes));
            return false;
        }
        const QPointer<QObject> alive(&m_context);
        const auto handler = m_handlers.received;
        if (handler)
            handler(bytes);
        // A handler may have ended the request: nothing comes after that.
        return alive && !m_code && !m_stopped;
    }

    void ended()
    {
        // A body that began must have come to the end of every coding; one
        // that never began is no stream, and an error already said is the
        // reason.
        if (!m_code && !m_failureReported && m_codedBytes > 0 && m_inflater && !m_inflater->isComplete()) {
            m_code = ProtocolFailure;
            m_why = DecodingClient::cutText();
        }
        const QPointer<QObject> alive(&m_context);
        if (m_code && !m_failureReported) {
            m_failureReported = true;
            const auto failed = m_handlers.failed;
            if (failed)
                failed(m_code, m_why);
            if (!alive)
                return;
        }
        const auto finished = m_handlers.finished;
        if (finished)
            finished();
    }

    // Ends the request with this reason. The library reports it when it can
    // still end the request; one that has ended already (its last bytes are
    // still being handed over) is reported as it finishes.
    void refuse(int code, const QString &why)
    {
        m_code = code;
        m_why = why;
        if (m_inner && m_inner->isRunning())
            m_inner->fail(code, why);
    }

    Handlers m_handlers;
    const bool m_decodesContent;
    const bool m_bodiless;
    const qint64 m_maxBodyBytes;
    bool m_answered = false;
    bool m_failureReported = false;
    // The caller ended the request, or wants no more of it.
    bool m_stopped = false;
    int m_code = 0;
    QString m_why;
    qint64 m_codedBytes = 0;
    qint64 m_decodedBytes = 0;
    // Undoes every coding of the answer; none for the bytes as they are.
    std::unique_ptr<StreamInflater> m_inflater;
    // Its end tells a handler that deleted the transfer.
    QObject m_context;
    // Goes first: it calls into the members above until it is gone.
    std::unique_ptr<HttpTransfer> m_inner;
};

} // namespace

DecodingClient::DecodingClient(HttpClient *client)
    : m_client(client)
{
}

DecodingClient::~DecodingClient() = default;

HttpTransfer *DecodingClient::send(const HttpRequest &request, const HttpTransfer::Handlers &handlers)
{
    return new DecodedTransfer(m_client.get(), request, handlers);
}

HttpCookieJar *DecodingClient::newCookieJar()
{
    return m_client->newCookieJar();
}

QString DecodingClient::cutText()
{
    return QString::fromUtf8("服务端返回的压缩数据不完整");
}

QString DecodingClient::brokenText(const QString &why)
{
    return QString::fromUtf8("服务端返回的压缩数据无法解码：%0").arg(why);
}

QString DecodingClient::unknownCodingText(const QByteArray &coding)
{
    return QString::fromUtf8("服务端返回的内容编码无法解码：%0").arg(QString::fromLatin1(coding));
}

QString DecodingClient::unknownTransferCodingText(const QByteArray &coding)
{
    return QString::fromUtf8("服务端返回的传输编码无法解码：%0").arg(QString::fromLatin1(coding));
}

namespace {

// A header of a few kilobytes may name thousands: the first few say enough.
QString named(const QList<QByteArray> &codings, bool more = false)
{
    const int shown = 8;
    QByteArray text = codings.mid(0, shown).join(", ");
    if (more || codings.size() > shown)
        text += codings.isEmpty() ? "…" : ", …";
    return QString::fromUtf8(text.left(400));
}

} // namespace

QString DecodingClient::stackRefusal(const QList<QByteArray> &content, const QList<QByteArray> &transfer)
{
    const int layers = content.size() + transfer.size();
    if (layers <= StreamInflater::MaxLayers)
        return QString();
    if (transfer.isEmpty() || content.isEmpty())
        return QString::fromUtf8("服务端返回的%0多达 %1 层（最多 %2 层），无法解码：%3")
            .arg(QString::fromUtf8(transfer.isEmpty() ? "内容编码" : "传输编码"))
            .arg(layers)
            .arg(StreamInflater::MaxLayers)
            .arg(named(transfer.isEmpty() ? content : transfer));
    return QString::fromUtf8(
        "服务端返回的内容编码和传输编码多达 %0 层（最多 %1 层），无法解码：内容编码 %2；传输编码 %3")
        .arg(layers)
        .arg(StreamInflater::MaxLayers)
        .arg(named(content), named(transfer));
}

QString DecodingClient::framingRefusal(const HttpHeaders &headers)
{
    const QList<QByteArray> transfer = HttpAnswer::codingList(HttpAnswer::field(headers, "Transfer-Encoding"));
    const int chunks = transfer.count("chunked");
    if (chunks > 1 || (chunks == 1 && transfer.last() != "chunked"))
        return QString::fromUtf8("服务端返回的应答分块有误，无法读取：传输编码 %0 中 chunked 须只有一个且在最后")
            .arg(named(transfer));
    const QList<QByteArray> content = HttpAnswer::codings(headers);
    if (content.contains("chunked"))
        return QString::fromUtf8("服务端返回的应答分块有误，无法读取：内容编码 %0 中有 chunked，它只能是传输编码")
            .arg(named(content));
    return QString();
}

QString DecodingClient::libraryStackRefusal(const HttpHeaders &headersSoFar)
{
    // Those of the lines before the refused one, the rest unseen.
    QList<QByteArray> seen = HttpAnswer::transferCodings(headersSoFar);
    return QString::fromUtf8("服务端返回的传输编码超过 %0 层（最多 %0 层），无法解码：%1")
        .arg(StreamInflater::MaxLayers)
        .arg(named(seen, true));
}
