#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

// HTTP through a library of its own (libvesk_http.so, opened at the first
// request): the network stack and the authentication libraries it brings
// in are mapped only when a script first talks to a server.

// What a peer may make a client hold. The times a request may take come from
// the settings (net/httptimeouts.h); README lists them all.
namespace HttpLimits {
// An answer header beyond these ends the request: common servers and
// clients stop at tens of KB and a few hundred fields, and a longer header
// only costs time to take apart.
constexpr int MaxHeaderBytes = 64 * 1024;
constexpr int MaxHeaderFields = 256;
// A body that is handed over whole, kept in memory.
constexpr qint64 MaxAnswerBytes = 64 * 1024 * 1024;
// A body written to a file as it arrives.
constexpr qint64 MaxFileBytes = qint64(4) * 1024 * 1024 * 1024;
// The error of an answer past its cap (Qt's QNetworkReply::UnknownContentError).
constexpr int TooLargeError = 299;
// The library refused a stack of codings deeper than its own bound, on the
// header line that passed it. The engine's client tells it in its own words
// (net/decodingclient.h), as QNetworkReply::ProtocolFailure.
constexpr int CodingStackError = 398;
// Its words, where the answer is counted: in the library, or where it is decoded.
inline QString tooLargeText(qint64 cap)
{
    return QString::fromUtf8("应答超过 %0 字节").arg(cap);
}
} // namespace HttpLimits

// Header fields as they go on the wire or came from it, in order.
using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpRequest
{
    // GET without a body and HEAD go as such; any other method (POST
    // included) is sent as named, with the body.
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // A request that receives nothing for this long fails; 0 waits for ever.
    // Connecting counts as silence; waiting in line for one of the host's
    // connections does not.
    int transferTimeoutMs = 0;
    // A request that has not ended this long after it was sent fails, however
    // its bytes keep coming; 0 sets no such bound.
    int overallTimeoutMs = 0;
    // An answer header larger than this, or with more fields, ends the request.
    int maxHeaderBytes = HttpLimits::MaxHeaderBytes;
    int maxHeaderFields = HttpLimits::MaxHeaderFields;
    // The most body bytes the answer may bring (after decoding): one that
    // announces more is refused before its body, one that sends more ends
    // when it passes the cap, with TooLargeError. A body kept in memory sets
    // HttpLimits::MaxAnswerBytes.
    qint64 maxBodyBytes = HttpLimits::MaxFileBytes;
    // An answer outside 2xx is an error, reported before any of its body
    // would be received: its page is no file, and no part of one.
    bool successOnly = false;
    // Redirects that keep the security of the scheme are followed; otherwise
    // a redirect is the answer.
    bool followRedirects = false;
    // Sends the cookies earlier answers to the same client set, and keeps the
    // ones this answer sets; otherwise the request carries only the cookies
    // of its headers and the answer's are left to the caller.
    bool clientCookies = false;
};

// One request on its way. Made and used on the thread of its client.
class HttpTransfer
{
public:
    // Called on the thread that made the request, from its event loop; none
    // is called any more after detach(). A handler may delete the transfer.
    struct Handlers
    {
        std::function<void(const QByteArray &chunk)> received;
        // The answer's status (0 for schemes without one) and header fields,
        // each name once with repeated values joined; comes before any
        // received() piece. Names are in the case HTTP/1.1 servers write
        // them ("Content-Type", "ETag"), also over HTTP/2.
        std::function<void(int status, const HttpHeaders &headers)> answered;
        std::function<void(qint64 received, qint64 total)> progressed;
        // A network error (also the one abort() or a timeout reports): the
        // code is Qt's QNetworkReply::NetworkError. An answer cut short, an
        // answer that breaks the protocol and an HTTP error status are errors.
        std::function<void(int code, const QString &text)> failed;
        // Comes last, after every received byte.
        std::function<void()> finished;
    };

    virtual ~HttpTransfer() = default;
    virtual bool isRunning() const = 0;
    // 0 while nothing failed.
    virtual int error() const = 0;
    virtual QString errorString() const = 0;
    bool hasError() const { return error() != 0; }
    // Ends a running request; it reports failed() and finished() at once.
    virtual void abort() = 0;
    // The same with the caller's reason: error() becomes code, errorString() why.
    virtual void fail(int code, const QString &why) = 0;
    virtual void detach() = 0;
    // The answer's HTTP status, invalid for schemes without one or before it came.
    virtual QVariant statusCode() const = 0;
    // The answer's header fields as answered() gave them; empty before.
    virtual HttpHeaders headers() const = 0;
    // The URL the answer came from.
    virtual QUrl url() const = 0;
};

// A jar of cookies a caller keeps apart from every client's own.
class HttpCookieJar
{
public:
    virtual ~HttpCookieJar() = default;
    // The cookies of an answer from url: the value of its "Set-Cookie" field,
    // one cookie a line.
    virtual void setCookiesFromAnswer(const QByteArray &setCookie, const QUrl &url) = 0;
    // One cookie as if url had set it, with nothing but its name and value.
    virtual void setCookie(const QByteArray &name, const QByteArray &value, const QUrl &url) = 0;
    // The "Cookie" field of a request to url ("a=1; b=2"); empty when none applies.
    virtual QByteArray cookieHeaderFor(const QUrl &url) const = 0;
};

// Its requests, and the client, belong to the thread that made the client.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    // The request is owned by the caller and must go before the client.
    virtual HttpTransfer *send(const HttpRequest &request, const HttpTransfer::Handlers &handlers) = 0;
    // Owned by the caller; usable on any one thread at a time.
    virtual HttpCookieJar *newCookieJar() = 0;
};

// The library exports "vesk_open_http" of this type, called once when it has
// been opened and before any client is made: null when it is ready,
// otherwise why it cannot serve.
using OpenHttpFunction = const char *(*)();
// And "vesk_create_http_client" of this type; the caller owns the client.
using CreateHttpClientFunction = HttpClient *(*)();

// Whether a header name or value may go on the wire as it stands: a line
// break or a zero byte would add header lines of its own.
inline bool isSafeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}
