// HTTP built as a library of its own: libcurl, Qt Network and the TLS and
// Kerberos libraries they link are mapped only when a script first talks to
// a server. http and https go through libcurl (curltransfer.h): it keeps
// connections alive and honours the proxy variables and the credentials of
// a URL. Compressed answers come as they were sent; the engine decodes them.
// Other schemes (a local file) still go through Qt.
#include "curlmulti.h"
#include "curlresult.h"
#include "curltransfer.h"
#include "platform/httpplugin.h"
#include "platform/urlpasswords.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

// What Qt may hold of an answer the handler has not taken yet.
const qint64 ReadBufferBytes = 256 * 1024;

class NetworkTransfer : public HttpTransfer
{
public:
    NetworkTransfer(QNetworkReply *reply, const Handlers &handlers, int overallTimeoutMs, qint64 maxBodyBytes)
        : m_reply(reply)
        , m_handlers(handlers)
        , m_maxBodyBytes(maxBodyBytes)
    {
        reply->setReadBufferSize(ReadBufferBytes);
        if (overallTimeoutMs > 0) {
            QTimer::singleShot(overallTimeoutMs, &m_context, [this, overallTimeoutMs] {
                fail(QNetworkReply::TimeoutError, CurlResult::overallText(overallTimeoutMs));
            });
        }
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] {
            // A copy: the handler may delete this transfer, and with it m_handlers.
            const auto answered = m_handlers.answered;
            if (answered)
                answered(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), headers());
        });
        QObject::connect(reply, &QIODevice::readyRead, &m_context, [this] { deliver(); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_context, [this](qint64 received, qint64 total) {
            const auto progressed = m_handlers.progressed;
            if (progressed)
                progressed(received, total);
        });
        QObject::connect(reply, &QNetworkReply::errorOccurred, &m_context, [this](QNetworkReply::NetworkError code) {
            const auto failed = m_handlers.failed;
            if (code != QNetworkReply::NoError && failed)
                failed(error(), errorString());
        });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] {
            // Whatever is still unread goes before the end.
            const QPointer<QObject> alive(&m_context);
            if (m_reply->bytesAvailable() > 0)
                deliver();
            if (!alive)
                return;
            const auto finished = m_handlers.finished;
            if (finished)
                finished();
        });
    }

    ~NetworkTransfer() override
    {
        detach();
        if (!m_reply)
            return;
        // A reply that has failed already is only waiting to report its end.
        if (m_reply->isRunning() && m_reply->error() == QNetworkReply::NoError)
            m_reply->abort();
        m_reply->deleteLater();
    }

    bool isRunning() const override { return m_reply && m_reply->isRunning(); }
    int error() const override { return m_code ? m_code : m_reply ? int(m_reply->error()) : 0; }
    QString errorString() const override
    {
        return m_code ? m_why : m_reply ? UrlPasswords::removedFrom(m_reply->errorString(), m_reply->url()) : QString();
    }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    void fail(int code, const QString &why) override
    {
        if (!m_reply || !m_reply->isRunning())
            return;
        m_code = code;
        m_why = why;
        m_reply->abort();
    }
    void detach() override
    {
        if (m_reply)
            m_reply->disconnect(&m_context);
        m_handlers = Handlers();
    }
    QVariant statusCode() const override
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    }
    HttpHeaders headers() const override
    {
        HttpHeaders pairs;
        if (m_reply) {
            for (const QNetworkReply::RawHeaderPair &pair : m_reply->rawHeaderPairs())
                pairs.emplace_back(pair.first, pair.second);
        }
        return pairs;
    }
    QUrl url() const override { return m_reply ? m_reply->url() : QUrl(); }

private:
    void deliver()
    {
        const QByteArray chunk = m_reply->readAll();
        m_received += chunk.size();
        if (m_received > m_maxBodyBytes) {
            const CurlResult::Failure failure = CurlResult::tooLarge(m_maxBodyBytes);
            fail(failure.code, failure.text);
            return;
        }
        const auto received = m_handlers.received;
        if (received)
            received(chunk);
    }

    QPointer<QNetworkReply> m_reply;
    Handlers m_handlers;
    qint64 m_maxBodyBytes = 0;
    qint64 m_received = 0;
    // The caller's reason for ending the request, over Qt's "canceled".
    int m_code = 0;
    QString m_why;
    // The receiver of the reply's signals: disconnecting it silences them all.
    QObject m_context;
};

class NetworkCookieJar : public HttpCookieJar
{
public:
    void setCookiesFromAnswer(const QByteArray &setCookie, const QUrl &url) override
    {
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(setCookie);
        if (!cookies.isEmpty())
            m_jar.setCookiesFromUrl(cookies, url);
    }
    void setCookie(const QByteArray &name, const QByteArray &value, const QUrl &url) override
    {
        m_jar.setCookiesFromUrl({ QNetworkCookie(name, value) }, url);
    }
    QByteArray cookieHeaderFor(const QUrl &url) const override
    {
        QByteArray header;
        for (const QNetworkCookie &cookie : m_jar.cookiesForUrl(url)) {
            if (!header.isEmpty())
                header += "; ";
            header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        return header;
    }

private:
    QNetworkCookieJar m_jar;
};

class NetworkClient : public HttpClient
{
public:
    HttpTransfer *send(const HttpRequest &request, const HttpTransfer::Handlers &handlers) override
    {
        const QString scheme = request.url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return new CurlTransfer(
                &m_curl, request, handlers, request.clientCookies ? m_manager.cookieJar() : nullptr);
        QNetworkRequest wire(request.url);
        for (const auto &field : request.headers)
            wire.setRawHeader(field.first, field.second);
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
            request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                    : QNetworkRequest::ManualRedirectPolicy);
        if (request.transferTimeoutMs > 0)
            wire.setTransferTimeout(request.transferTimeoutMs);
        if (!request.clientCookies) {
            wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        }
        QNetworkReply *reply = nullptr;
        if (request.method == "GET" && request.body.isEmpty())
            reply = m_manager.get(wire);
        else if (request.method == "HEAD" && request.body.isEmpty())
            reply = m_manager.head(wire);
        else
            reply = m_manager.sendCustomRequest(wire, request.method, request.body);
        return new NetworkTransfer(reply, handlers, request.overallTimeoutMs, request.maxBodyBytes);
    }

    HttpCookieJar *newCookieJar() override { return new NetworkCookieJar; }

private:
    QNetworkAccessManager m_manager;
    CurlMulti m_curl;
};

} // namespace

// Once, on the thread that opened the library, before any client exists:
// libcurl's global set-up is not for two threads at once.
extern "C" Q_DECL_EXPORT const char *vesk_open_http()
{
    static const char *const problem = CurlResult::openLibrary();
    return problem;
}

extern "C" Q_DECL_EXPORT HttpClient *vesk_create_http_client()
{
    return new NetworkClient;
}
