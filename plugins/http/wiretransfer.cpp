/*
 * Sends one HTTP/1.1 request over a socket opened for it and parses the answer, for http and for
 * https where Qt has TLS. The request goes out with "Connection: close", so every exchange uses a
 * fresh connection: connectToServer opens it, sendRequest writes it, and readArrived feeds raw
 * bytes to consume. consume is a state machine driven by m_phase: status line, header, then a body
 * that is delimited by its length, by chunks, or by the connection closing. Every handler call may
 * delete the transfer, so each caller holds a QPointer to m_context and stops when it is gone.
 * Either answerEnded or endWith ends the transfer; each runs at most once because m_running guards
 * it.
 */
#include "wiretransfer.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTcpSocket>
#ifndef QT_NO_SSL
#include <QSslSocket>
#endif

namespace {

// Read from the socket at most this much at a time: each piece goes to the
// handler before the next is read.
const qint64 ReadPiece = 64 * 1024;
// A chunk-size line holds a few hex digits and perhaps an extension.
const int MaxChunkLine = 1024;
// More hex digits than this cannot be a size any file has.
const int MaxChunkDigits = 15;
// Counted by m_redirects across the whole transfer; the 51st redirect fails.
const int MaxRedirects = 50;

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The error Qt reports for an HTTP error status, so that scripts see the same codes.
int errorOfStatus(int status)
{
    // For example, 502 has no case of its own and maps to UnknownServerError, and 400 maps to
    // UnknownContentError.
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// RemoteHostClosedError never arrives here from socketFailed, which sends it through closed() so
// that a body ending with its connection can still succeed.
int errorOfSocket(int socketError)
{
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool hasField(const HttpHeaders &headers, const char *name)
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A Content-Length: digits only, the same value where it is repeated; -2 when invalid.
qint64 parseLength(const QByteArray &value)
{
    // Repeated Content-Length fields reach here joined with ", " by headerLine, so "10, 10" gives
    // 10, while "10, 12", "" or "1e3" give -2; the 18-digit cap keeps toLongLong within qint64.
    qint64 length = -1;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 18)
            return -2;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -2;
        }
        const qint64 one = digits.toLongLong();
        if (length >= 0 && one != length)
            return -2;
        length = one;
    }
    return length;
}

} // namespace

// m_request is a copy because followRedirect may rewrite its method and body.
WireTransfer::WireTransfer(const HttpRequest &request, const Handlers &handlers, QNetworkCookieJar *jar)
    : m_request(request)
    , m_url(request.url)
    , m_handlers(handlers)
    , m_jar(jar)
{
    m_silence.setSingleShot(true);
    m_overall.setSingleShot(true);
    // The silence timer is restarted on every write and on every piece read, so it measures the
    // gap since bytes last moved; 1500 ms shows as 1.5 seconds.
    QObject::connect(&m_silence, &QTimer::timeout, &m_context, [this] {
        endWith(QNetworkReply::TimeoutError,
            fromUtf8("服务端 %0 秒没有发来数据").arg(m_request.transferTimeoutMs / 1000.0));
    });
    QObject::connect(&m_overall, &QTimer::timeout, &m_context, [this] {
        endWith(
            QNetworkReply::TimeoutError, fromUtf8("请求在 %0 秒内没有完成").arg(m_request.overallTimeoutMs / 1000.0));
    });
    // The overall timer is never restarted, so it covers every redirect hop as well.
    if (m_request.overallTimeoutMs > 0)
        m_overall.start(m_request.overallTimeoutMs);
    // Also a failure to start is reported from the event loop, as the caller expects.
    QTimer::singleShot(0, &m_context, [this] { connectToServer(); });
}

WireTransfer::~WireTransfer()
{
    detach();
    dropSocket();
}

bool WireTransfer::handles(const QUrl &url)
{
    // https counts only when Qt's TLS backend actually loads at run time.
    const QString scheme = url.scheme().toLower();
#ifndef QT_NO_SSL
    if (scheme == QLatin1String("https"))
        return QSslSocket::supportsSsl();
#endif
    return scheme == QLatin1String("http");
}

// Ends the transfer like any failure: failed, then finished, unless it has already ended.
void WireTransfer::abort()
{
    endWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void WireTransfer::fail(int code, const QString &why)
{
    endWith(code, why);
}

void WireTransfer::detach()
{
    m_handlers = Handlers();
}

QVariant WireTransfer::statusCode() const
{
    return m_answered ? QVariant(m_status) : QVariant();
}

void WireTransfer::connectToServer()
{
    if (!m_running)
        return;
    // Reached from the constructor's zero-delay call and from followRedirect, so a redirect to a
    // host-less URL also ends here.
    if (!handles(m_url) || m_url.host().isEmpty()) {
        endWith(QNetworkReply::ProtocolUnknownError, fromUtf8("无法请求此地址：%0").arg(m_url.toString()));
        return;
    }
    const bool secure = isHttps(m_url);
    // With no port in the URL, 443 is used for https and 80 for http.
    const quint16 port = quint16(m_url.port(secure ? 443 : 80));
    QTcpSocket *socket = nullptr;
#ifndef QT_NO_SSL
    // A TLS socket writes only after the handshake has finished (encrypted); a plain one writes
    // once connected.
    if (secure) {
        auto *ssl = new QSslSocket;
        QObject::connect(ssl, &QSslSocket::encrypted, &m_context, [this] { sendRequest(); });
        socket = ssl;
    }
#endif
    if (!socket) {
        socket = new QTcpSocket;
        QObject::connect(socket, &QTcpSocket::connected, &m_context, [this] { sendRequest(); });
    }
    m_socket = socket;
    // Bytes the transfer has not taken yet stay in the kernel, not here.
    socket->setReadBufferSize(ReadPiece);
    // All slots go to m_context, so disconnecting from it in dropSocket silences this socket
    // completely.
    QObject::connect(socket, &QIODevice::readyRead, &m_context, [this] { readArrived(); });
    QObject::connect(socket, &QIODevice::bytesWritten, &m_context, [this] {
        if (m_request.transferTimeoutMs > 0)
            m_silence.start(m_request.transferTimeoutMs);
    });
    QObject::connect(socket, &QAbstractSocket::disconnected, &m_context, [this] { closed(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &m_context,
        [this](QAbstractSocket::SocketError error) { socketFailed(int(error)); });
    if (m_request.transferTimeoutMs > 0)
        m_silence.start(m_request.transferTimeoutMs);
#ifndef QT_NO_SSL
    if (secure) {
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(m_url.host(), port);
        return;
    }
#endif
    socket->connectToHost(m_url.host(), port);
}

void WireTransfer::sendRequest()
{
    if (!m_running || !m_socket)
        return;
    // Normalised as Qt's own client does it ("a//b" and "a/./b" name "a/b").
    QByteArray target = m_url.path(QUrl::FullyEncoded | QUrl::NormalizePathSegments).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    // The target is path plus query only, in origin form; an empty path becomes "/".
    QByteArray wire = m_request.method + ' ' + target + " HTTP/1.1\r\n";
    const HttpHeaders &given = m_request.headers;
    if (!hasField(given, "Host")) {
        const bool secure = isHttps(m_url);
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        // An IPv6 literal such as ::1 becomes "[::1]" in the Host field.
        if (host.contains(':'))
            host = '[' + host + ']';
        const int port = m_url.port();
        // The port appears only when it differs from the scheme's default, e.g. "Host:
        // example.org:8080".
        if (port >= 0 && port != (secure ? 443 : 80))
            host += ':' + QByteArray::number(port);
        wire += "Host: " + host + "\r\n";
    }
    for (const auto &field : given) {
        // The length is the body's, and the connection ends with the answer.
        if (field.first.compare("Content-Length", Qt::CaseInsensitive) == 0
            || field.first.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        wire += field.first + ": " + field.second + "\r\n";
    }
    if (!hasField(given, "User-Agent"))
        wire += "User-Agent: Mozilla/5.0\r\n";
    if (m_jar && !hasField(given, "Cookie")) {
        QByteArray cookies;
        for (const QNetworkCookie &cookie : m_jar->cookiesForUrl(m_url)) {
            if (!cookies.isEmpty())
                cookies += "; ";
            cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!cookies.isEmpty())
            wire += "Cookie: " + cookies + "\r\n";
    }
    // A POST with an empty body still sends "Content-Length: 0"; GET and HEAD send one only when
    // they carry a body.
    const bool bodiless = m_request.method == "GET" || m_request.method == "HEAD";
    if (!m_request.body.isEmpty() || !bodiless)
        wire += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    // Because the connection always closes with the answer, closed() can treat a close as the end
    // of a body that has no length.
    wire += "Connection: close\r\n\r\n";
    // Set before writing so that any bytes that arrive from now on are parsed as the answer; bytes
    // that arrive in Connecting are a protocol failure.
    m_phase = Phase::StatusLine;
    m_socket->write(wire);
    if (!m_request.body.isEmpty())
        m_socket->write(m_request.body);
}

void WireTransfer::readArrived()
{
    // A handler called from consume may delete this transfer, which destroys m_context and clears
    // alive.
    const QPointer<QObject> alive(&m_context);
    while (alive && m_running && m_socket && m_socket->bytesAvailable() > 0) {
        if (m_request.transferTimeoutMs > 0)
            m_silence.start(m_request.transferTimeoutMs);
        if (!consume(m_socket->read(ReadPiece)))
            return;
    }
}

void WireTransfer::closed()
{
    if (!m_running)
        return;
    const QPointer<QObject> alive(&m_context);
    // What arrived before the close is still the answer's.
    readArrived();
    if (!alive || !m_running)
        return;
    // Only a body with no length and no chunks may end with the connection; a close in any other
    // phase is an error.
    if (m_phase == Phase::Body && m_length < 0) {
        answerEnded();
        return;
    }
    // Later phases mean the answer had begun, so the text reports the body bytes received so far.
    const QString text = m_phase == Phase::Connecting || m_phase == Phase::StatusLine
        ? QStringLiteral("Connection closed")
        : fromUtf8("服务端在应答完整之前关闭了连接（收到 %0 字节）").arg(m_received);
    endWith(QNetworkReply::RemoteHostClosedError, text);
}

void WireTransfer::socketFailed(int socketError)
{
    // A peer close can come as an error instead of disconnected; both follow the same path.
    if (socketError == QAbstractSocket::RemoteHostClosedError) {
        closed();
        return;
    }
    endWith(errorOfSocket(socketError), m_socket ? m_socket->errorString() : QString());
}

bool WireTransfer::consume(const QByteArray &data)
{
    const QPointer<QObject> alive(&m_context);
    // at walks through data, and each phase takes what it needs, so one read may hold a header end
    // and body bytes together.
    int at = 0;
    while (at < data.size()) {
        if (!alive || !m_running)
            return false;
        switch (m_phase) {
        case Phase::Body:
        case Phase::ChunkData: {
            // In Body with a known length, left is what remains of it, e.g. length 100 with 60
            // received leaves 40 to take.
            const qint64 left = m_phase == Phase::ChunkData ? m_chunkLeft : m_length - m_received;
            const int take
                = m_length < 0 && m_phase == Phase::Body ? data.size() - at : int(qMin<qint64>(left, data.size() - at));
            const QByteArray piece = data.mid(at, take);
            at += take;
            if (m_phase == Phase::ChunkData) {
                m_chunkLeft -= take;
                if (m_chunkLeft == 0)
                    m_phase = Phase::ChunkEnd;
            }
            if (!deliver(piece))
                return false;
            // m_received was raised by deliver, so the answer ends exactly at its length and any
            // later bytes fall to the Done case.
            if (m_phase == Phase::Body && m_length >= 0 && m_received == m_length) {
                answerEnded();
                return false;
            }
            break;
        }
        case Phase::Done:
            // Nothing may follow the answer on a connection that closes with it.
            return false;
        case Phase::Connecting:
            endWith(QNetworkReply::ProtocolFailure, fromUtf8("服务端在收到请求之前就发来了数据"));
            return false;
        default: {
            const int end = data.indexOf('\n', at);
            // Chunk-size and chunk-end lines get a fixed cap, while header lines share one byte
            // budget for the whole answer: after 3000 of 8192 header bytes, the next line may hold
            // 5192.
            const int limit = m_phase == Phase::ChunkSize || m_phase == Phase::ChunkEnd
                ? MaxChunkLine
                : m_request.maxHeaderBytes - m_headerBytes;
            // A line can span reads: without a newline the rest is appended to m_line, and the
            // loop returns true to wait for more bytes.
            const int length = (end < 0 ? data.size() : end + 1) - at;
            if (m_line.size() + length > limit) {
                if (m_phase == Phase::ChunkSize || m_phase == Phase::ChunkEnd)
                    endWith(QNetworkReply::ProtocolFailure, fromUtf8("分块应答的长度行无效"));
                else
                    endWith(
                        QNetworkReply::ProtocolFailure, fromUtf8("应答头超过 %0 字节").arg(m_request.maxHeaderBytes));
                return false;
            }
            m_line += data.mid(at, length);
            at += length;
            if (end < 0)
                return true;
            // Status, header and trailer lines count toward m_headerBytes; chunk lines do not.
            if (m_phase != Phase::ChunkSize && m_phase != Phase::ChunkEnd)
                m_headerBytes += m_line.size();
            QByteArray line = m_line;
            m_line.clear();
            // A bare "\n" ends a line as well as "\r\n".
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            if (!takeLine(line))
                return false;
            break;
        }
        }
    }
    return alive && m_running;
}

bool WireTransfer::takeLine(const QByteArray &line)
{
    switch (m_phase) {
    case Phase::StatusLine:
        return statusLine(line);
    case Phase::Header:
        return headerLine(line);
    case Phase::ChunkSize: {
        // Any extension after ';' is dropped, so "1a;x=y" gives the size 0x1a, that is 26 bytes.
        const QByteArray digits = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
        bool ok = !digits.isEmpty() && digits.size() <= MaxChunkDigits;
        for (const char c : digits)
            ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        if (!ok) {
            endWith(QNetworkReply::ProtocolFailure,
                fromUtf8("分块应答的长度无效：%0").arg(QString::fromLatin1(digits.left(40))));
            return false;
        }
        m_chunkLeft = digits.toLongLong(nullptr, 16);
        m_phase = m_chunkLeft == 0 ? Phase::Trailer : Phase::ChunkData;
        return true;
    }
    case Phase::ChunkEnd:
        // The CRLF that follows a chunk's data must be an empty line; anything else means the
        // chunk held more than its size.
        if (!line.isEmpty()) {
            endWith(QNetworkReply::ProtocolFailure, fromUtf8("分块应答的数据多于其长度"));
            return false;
        }
        m_phase = Phase::ChunkSize;
        return true;
    case Phase::Trailer:
        if (line.isEmpty()) {
            answerEnded();
            return false;
        }
        // Trailer fields are counted on top of the header's fields against the same cap, and are
        // then discarded.
        if (++m_fields > m_request.maxHeaderFields) {
            endWith(QNetworkReply::ProtocolFailure, fromUtf8("应答头超过 %0 个字段").arg(m_request.maxHeaderFields));
            return false;
        }
        return true;
    default:
        return false;
    }
}

bool WireTransfer::statusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = line.split(' ');
    // "HTTP/1.1 200 OK" splits into three parts; the second must be exactly three digits and at
    // least 100.
    bool ok = parts.size() >= 2 && line.startsWith("HTTP/") && parts.at(1).size() == 3;
    const int status = ok ? parts.at(1).toInt(&ok) : 0;
    if (!ok || status < 100) {
        endWith(QNetworkReply::ProtocolFailure, fromUtf8("服务端的应答不是 HTTP 应答"));
        return false;
    }
    m_status = status;
    // In "HTTP/1.1 200 OK", the space after the code is found from index 9, so the reason is "OK";
    // a line with no reason leaves it empty.
    m_reason = line.mid(line.indexOf(' ', 9) < 0 ? line.size() : line.indexOf(' ', 9) + 1);
    m_phase = Phase::Header;
    return true;
}

bool WireTransfer::headerLine(const QByteArray &line)
{
    if (line.isEmpty())
        return headerEnded();
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // A folded line continues the field before it.
        if (m_headers.empty()) {
            endWith(QNetworkReply::ProtocolFailure, fromUtf8("应答头无效"));
            return false;
        }
        // "X: a" followed by "\t b" becomes the value "a b".
        m_headers.back().second += ' ' + line.trimmed();
        return true;
    }
    const int colon = line.indexOf(':');
    // This rejects a line without a colon and one whose name is empty.
    if (colon <= 0) {
        endWith(QNetworkReply::ProtocolFailure, fromUtf8("应答头无效"));
        return false;
    }
    if (++m_fields > m_request.maxHeaderFields) {
        endWith(QNetworkReply::ProtocolFailure, fromUtf8("应答头超过 %0 个字段").arg(m_request.maxHeaderFields));
        return false;
    }
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    const QByteArray key = name.toLower();
    // Keys are lowercase, so "content-type" and "Content-Type" share one entry, which keeps the
    // first spelling and position.
    const auto known = m_fieldIndex.constFind(key);
    if (known == m_fieldIndex.constEnd()) {
        m_fieldIndex.insert(key, int(m_headers.size()));
        m_headers.emplace_back(name, value);
    } else {
        // Repeated fields are joined as Qt joins them: cookies a line each.
        QByteArray &joined = m_headers[size_t(*known)].second;
        // Set-Cookie values can contain commas in their dates, so they are joined with newlines,
        // which headerEnded splits on again.
        joined += (key == "set-cookie" ? "\n" : ", ") + value;
    }
    return true;
}

bool WireTransfer::headerEnded()
{
    // 1xx answers such as 100 are skipped, with their byte and field counts reset; 101 is treated
    // as final.
    if (m_status < 200 && m_status != 101) {
        // An interim answer; the real one follows.
        resetAnswer();
        m_phase = Phase::StatusLine;
        return true;
    }
    QByteArray setCookie, location, transferEncoding, contentLength;
    bool hasLength = false;
    for (const auto &field : m_headers) {
        const QByteArray name = field.first.toLower();
        if (name == "set-cookie")
            setCookie = field.second;
        else if (name == "location")
            location = field.second;
        else if (name == "transfer-encoding")
            transferEncoding = field.second.toLower();
        else if (name == "content-length") {
            contentLength = field.second;
            hasLength = true;
        }
    }
    // Cookies are stored before any redirect is followed, so the next hop's request carries them.
    if (m_jar && !setCookie.isEmpty()) {
        for (const QByteArray &one : setCookie.split('\n'))
            m_jar->setCookiesFromUrl(QNetworkCookie::parseCookies(one), m_url);
    }
    const bool redirect = m_status == 301 || m_status == 302 || m_status == 303 || m_status == 307 || m_status == 308;
    // A redirect status without a Location, or with followRedirects off, is delivered as an
    // ordinary answer.
    if (m_request.followRedirects && redirect && !location.isEmpty())
        return followRedirect();

    m_chunked = false;
    m_length = -1;
    // These never carry a body, whatever their header says; length 0 ends them right after the
    // answered call.
    if (m_request.method == "HEAD" || m_status == 204 || m_status == 304) {
        m_length = 0;
    } else if (!transferEncoding.isEmpty()) {
        // Only the last coding is checked, so "gzip, chunked" is read as chunks and its body is
        // passed on still gzipped.
        if (!transferEncoding.trimmed().endsWith("chunked")) {
            endWith(QNetworkReply::ProtocolFailure,
                fromUtf8("不支持的传输编码：%0").arg(QString::fromLatin1(transferEncoding.left(40))));
            return false;
        }
        m_chunked = true;
    } else if (hasLength) {
        // With neither Transfer-Encoding nor Content-Length, m_length stays -1 and the body runs
        // until the connection closes.
        m_length = parseLength(contentLength);
        if (m_length < 0) {
            endWith(QNetworkReply::ProtocolFailure,
                fromUtf8("应答的 Content-Length 无效：%0").arg(QString::fromLatin1(contentLength.left(40))));
            return false;
        }
    }
    m_answered = true;
    // m_answered is set first, so statusCode() already has a value inside the answered handler.
    m_phase = m_chunked ? Phase::ChunkSize : Phase::Body;
    const QPointer<QObject> alive(&m_context);
    const auto answered = m_handlers.answered;
    if (answered)
        answered(m_status, m_headers);
    if (!alive || !m_running)
        return false;
    if (!m_chunked && m_length == 0) {
        answerEnded();
        return false;
    }
    return true;
}

bool WireTransfer::followRedirect()
{
    QByteArray location;
    for (const auto &field : m_headers) {
        if (field.first.compare("Location", Qt::CaseInsensitive) == 0)
            location = field.second;
    }
    const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
    // Checked before the target is vetted, so each redirect followed or refused counts.
    if (++m_redirects > MaxRedirects) {
        endWith(QNetworkReply::TooManyRedirectsError, fromUtf8("重定向次数过多"));
        return false;
    }
    // An https transfer never follows a redirect to plain http.
    if (!handles(next) || (isHttps(m_url) && !isHttps(next))) {
        endWith(QNetworkReply::InsecureRedirectError, fromUtf8("不安全的重定向：%0").arg(next.toString()));
        return false;
    }
    // 303 always becomes a bodiless GET, and 301 or 302 only for POST; 307 and 308 resend the same
    // method and body.
    if (m_status == 303 || ((m_status == 301 || m_status == 302) && m_request.method == "POST")) {
        m_request.method = "GET";
        m_request.body.clear();
    }
    // The old socket is dropped before connectToServer creates the new one.
    dropSocket();
    resetAnswer();
    m_url = next;
    m_phase = Phase::Connecting;
    connectToServer();
    // false stops consume from parsing any bytes left from the old connection.
    return false;
}

bool WireTransfer::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    m_received += bytes.size();
    const QPointer<QObject> alive(&m_context);
    const auto received = m_handlers.received;
    if (received)
        received(bytes);
    if (!alive || !m_running)
        return false;
    const auto progressed = m_handlers.progressed;
    if (progressed)
        progressed(m_received, m_chunked ? -1 : m_length);
    return alive && m_running;
}

void WireTransfer::answerEnded()
{
    if (!m_running)
        return;
    m_phase = Phase::Done;
    // An error status fails only after its whole body has been delivered, so handlers see the
    // error page.
    if (m_status >= 400) {
        endWith(errorOfStatus(m_status),
            QStringLiteral("Error transferring %1 - server replied: %2")
                .arg(m_url.toString(), QString::fromLatin1(m_reason)));
        return;
    }
    // Cleared before finished runs, so an abort or fail from inside that handler does nothing.
    m_running = false;
    m_silence.stop();
    m_overall.stop();
    dropSocket();
    const auto finished = m_handlers.finished;
    if (finished)
        finished();
}

void WireTransfer::endWith(int code, const QString &text)
{
    if (!m_running)
        return;
    m_running = false;
    m_phase = Phase::Done;
    m_error = code;
    m_errorString = text;
    m_silence.stop();
    m_overall.stop();
    dropSocket();
    // The failed handler may delete the transfer, so finished is called only when m_context still
    // exists.
    const QPointer<QObject> alive(&m_context);
    const auto failed = m_handlers.failed;
    if (failed)
        failed(code, text);
    if (!alive)
        return;
    const auto finished = m_handlers.finished;
    if (finished)
        finished();
}

void WireTransfer::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    // Disconnecting before abort keeps the abort's own disconnected and error signals from
    // re-entering closed().
    socket->disconnect(&m_context);
    socket->abort();
    // It may be the sender of the signal being handled.
    socket->deleteLater();
}

// Used between interim answers and between redirect hops; m_redirects and m_answered are left as
// they are.
void WireTransfer::resetAnswer()
{
    m_status = 0;
    m_reason.clear();
    m_headers.clear();
    m_fieldIndex.clear();
    m_fields = 0;
    m_headerBytes = 0;
    m_line.clear();
    m_length = -1;
    m_chunked = false;
    m_chunkLeft = 0;
    m_received = 0;
}
