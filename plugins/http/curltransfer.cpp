#include "curltransfer.h"

#include "curlmulti.h"
#include "curlresult.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSet>

#include <cstring>

namespace {

// What libcurl reads off a connection at a time, and so the most a handler
// is given at once before decoding.
const long ReadBufferBytes = 64 * 1024;
const long MaxRedirects = 5;

bool isNamed(const QByteArray &name, const char *wanted)
{
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

bool hasControlBytes(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

QByteArray valueOf(const HttpHeaders &headers, const char *name, bool *found = nullptr)
{
    for (const auto &field : headers) {
        if (isNamed(field.first, name)) {
            if (found)
                *found = true;
            return field.second;
        }
    }
    if (found)
        *found = false;
    return QByteArray();
}

// A Content-Length: digits only, the same value where it is repeated; -2 when invalid.
qint64 parseLength(const QByteArray &value)
{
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

// The one Cookie line of a request: the caller's own cookies first, then
// those of the jar whose names the caller did not give.
QByteArray cookieLine(const HttpHeaders &headers, const QNetworkCookieJar *jar, const QUrl &url)
{
    QByteArray line;
    QSet<QByteArray> names;
    const auto add = [&line, &names](const QByteArray &name, const QByteArray &pair) {
        if (pair.isEmpty() || names.contains(name))
            return;
        names.insert(name);
        if (!line.isEmpty())
            line += "; ";
        line += pair;
    };
    for (const auto &field : headers) {
        if (!isNamed(field.first, "Cookie"))
            continue;
        for (const QByteArray &part : field.second.split(';')) {
            const QByteArray pair = part.trimmed();
            const int equals = pair.indexOf('=');
            add(equals < 0 ? pair : pair.left(equals).trimmed(), pair);
        }
    }
    if (jar) {
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(url))
            add(cookie.name(), cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    }
    return line;
}

} // namespace

CurlTransfer::CurlTransfer(
    CurlMulti *multi, const HttpRequest &request, const Handlers &handlers, QNetworkCookieJar *jar)
    : m_multi(multi)
    , m_url(request.url)
    , m_method(request.method)
    , m_handlers(handlers)
    , m_jar(jar)
    , m_followRedirects(request.followRedirects)
    , m_transferTimeoutMs(request.transferTimeoutMs)
    , m_overallTimeoutMs(request.overallTimeoutMs)
    , m_maxHeaderBytes(request.maxHeaderBytes)
    , m_maxHeaderFields(request.maxHeaderFields)
{
    m_silence.setSingleShot(true);
    m_overall.setSingleShot(true);
    QObject::connect(&m_silence, &QTimer::timeout, &m_context,
        [this] { endWith(QNetworkReply::TimeoutError, CurlResult::silenceText(m_transferTimeoutMs)); });
    QObject::connect(&m_overall, &QTimer::timeout, &m_context,
        [this] { endWith(QNetworkReply::TimeoutError, CurlResult::overallText(m_overallTimeoutMs)); });
    if (m_overallTimeoutMs > 0)
        m_overall.start(m_overallTimeoutMs);
    // Connecting counts as silence too.
    if (m_transferTimeoutMs > 0)
        m_silence.start(m_transferTimeoutMs);
    m_link = multi->newLink(this);
    if (setUp(request))
        multi->start(m_link);
}

CurlTransfer::~CurlTransfer()
{
    detach();
    letGo();
    if (m_multi)
        m_multi->forget(this);
}

bool CurlTransfer::setUp(const HttpRequest &request)
{
    // A refused request fails from the event loop, as the caller expects.
    const auto refuse = [this](int code, const QString &text) {
        QTimer::singleShot(0, &m_context, [this, code, text] { endWith(code, text); });
        return false;
    };
    for (const auto &field : request.headers) {
        // A line break would let a value add header lines of its own.
        if (hasControlBytes(field.first) || hasControlBytes(field.second) || field.first.isEmpty())
            return refuse(
                QNetworkReply::ProtocolInvalidOperationError, CurlResult::unsafeRequestHeaderText(field.first));
    }
    const QString scheme = m_url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if (!m_url.isValid() || m_url.host().isEmpty() || (!secure && scheme != QLatin1String("http")))
        return refuse(QNetworkReply::ProtocolUnknownError,
            QString::fromUtf8("无法请求此地址：%0").arg(m_url.toString(QUrl::RemovePassword)));

    CURL *easy = m_link->easy;
    const QByteArray address = m_url.toEncoded(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects keep the security of the scheme.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, long(m_followRedirects));
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Credentials of the URL answer a challenge and are never sent before
    // one, nor to another host a redirect leads to.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    // The header a script sees is the server's, not the proxy's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReadBufferBytes);
    curl_easy_setopt(easy, CURLOPT_TRANSFER_ENCODING, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, m_link);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, m_link);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, m_link);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // The certificate authorities are the system's, unless the variables
    // every OpenSSL program reads name others.
    const QByteArray caFile = qgetenv("SSL_CERT_FILE");
    const QByteArray caFolder = qgetenv("SSL_CERT_DIR");
    if (!caFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, caFile.constData());
    }
    if (!caFolder.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, caFolder.constData());
        curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, caFolder.constData());
    }

    const HttpHeaders &given = request.headers;
    bool namesType = false;
    bool namesAgent = false;
    bool namesEncoding = false;
    curl_slist *list = nullptr;
    for (const auto &field : given) {
        // The length is the body's; the connection is libcurl's to keep; the
        // cookies go as one line.
        if (isNamed(field.first, "Content-Length") || isNamed(field.first, "Connection")
            || isNamed(field.first, "Cookie"))
            continue;
        namesType = namesType || isNamed(field.first, "Content-Type");
        namesAgent = namesAgent || isNamed(field.first, "User-Agent");
        namesEncoding = namesEncoding || isNamed(field.first, "Accept-Encoding");
        // "Name;" is libcurl's way of sending a field with an empty value.
        const QByteArray line = field.second.isEmpty() ? field.first + ';' : field.first + ": " + field.second;
        list = curl_slist_append(list, line.constData());
    }
    const QByteArray cookies = cookieLine(given, m_jar.data(), m_url);
    if (!cookies.isEmpty())
        list = curl_slist_append(list, QByteArray("Cookie: " + cookies).constData());
    // The body goes at once, without a wait for "100 Continue".
    list = curl_slist_append(list, "Expect:");
    if (!namesAgent)
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    // A caller that names its encodings (identity, for ranges of a file)
    // gets the bytes as sent; otherwise every coding libcurl knows is
    // offered and the answer decoded.
    if (!namesEncoding)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");

    if (m_method == "GET" && request.body.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (m_method == "HEAD" && request.body.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.constData());
        if (m_method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_method.constData());
        // No type of libcurl's own choosing.
        if (!namesType)
            list = curl_slist_append(list, "Content-Type:");
    }
    m_link->headers = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return true;
}

void CurlTransfer::abort()
{
    endWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void CurlTransfer::fail(int code, const QString &why)
{
    endWith(code, why);
}

void CurlTransfer::detach()
{
    m_handlers = Handlers();
}

QVariant CurlTransfer::statusCode() const
{
    return m_answered ? QVariant(m_status) : QVariant();
}

size_t CurlTransfer::onHeader(char *data, size_t size, size_t count, void *link)
{
    CurlTransfer *transfer = static_cast<CurlLink *>(link)->transfer;
    const size_t length = size * count;
    return transfer && transfer->headerLine(data, length) ? length : 0;
}

size_t CurlTransfer::onBody(char *data, size_t size, size_t count, void *link)
{
    CurlTransfer *transfer = static_cast<CurlLink *>(link)->transfer;
    const size_t length = size * count;
    return transfer && transfer->body(data, length) ? length : 0;
}

int CurlTransfer::onProgress(void *link, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    CurlTransfer *transfer = static_cast<CurlLink *>(link)->transfer;
    if (!transfer)
        return 1;
    transfer->bytesMoved(qint64(downloaded) + qint64(uploaded));
    return 0;
}

void CurlTransfer::bytesMoved(qint64 count)
{
    if (count == m_lastMoved || !m_running)
        return;
    m_lastMoved = count;
    if (m_transferTimeoutMs > 0)
        m_silence.start(m_transferTimeoutMs);
}

bool CurlTransfer::headerLine(const char *data, size_t length)
{
    if (!m_running)
        return false;
    if (m_transferTimeoutMs > 0)
        m_silence.start(m_transferTimeoutMs);
    // Counted over the whole exchange: interim answers, the answers a
    // redirect or a sign-in passes and the trailer included.
    m_headerBytes += int(qMin<size_t>(length, size_t(m_maxHeaderBytes) + 1));
    if (m_headerBytes > m_maxHeaderBytes) {
        endWith(QNetworkReply::ProtocolFailure, CurlResult::headerBytesText(m_maxHeaderBytes));
        return false;
    }
    QByteArray line(data, int(length));
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    // A zero byte or a carriage return of its own splits a line differently
    // for every reader of it.
    if (line.contains('\0') || line.contains('\r')) {
        endWith(QNetworkReply::ProtocolFailure, CurlResult::badHeaderText());
        return false;
    }
    if (m_bodyBegun || (!m_inBlock && line.isEmpty())) {
        // A trailer of a chunked body: bounded, not kept.
        if (!line.isEmpty() && ++m_fields > m_maxHeaderFields) {
            endWith(QNetworkReply::ProtocolFailure, CurlResult::headerFieldsText(m_maxHeaderFields));
            return false;
        }
        return true;
    }
    if (!m_inBlock) {
        // "HTTP/1.1 200 OK", "HTTP/2 200"
        const QList<QByteArray> parts = line.split(' ');
        bool ok = line.startsWith("HTTP/") && parts.size() >= 2 && parts.at(1).size() == 3;
        const int status = ok ? parts.at(1).toInt(&ok) : 0;
        if (!ok || status < 100) {
            endWith(QNetworkReply::ProtocolFailure, QString::fromUtf8("服务端的应答不是 HTTP 应答"));
            return false;
        }
        const int reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        m_inBlock = true;
        m_blockStatus = status;
        m_blockReason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1);
        m_block.clear();
        return true;
    }
    if (line.isEmpty()) {
        m_inBlock = false;
        return headerEnded();
    }
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // A folded line continues the field before it.
        if (m_block.empty()) {
            endWith(QNetworkReply::ProtocolFailure, CurlResult::badHeaderText());
            return false;
        }
        m_block.back().second += ' ' + line.trimmed();
        return true;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0) {
        endWith(QNetworkReply::ProtocolFailure, CurlResult::badHeaderText());
        return false;
    }
    if (++m_fields > m_maxHeaderFields) {
        endWith(QNetworkReply::ProtocolFailure, CurlResult::headerFieldsText(m_maxHeaderFields));
        return false;
    }
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    for (auto &field : m_block) {
        if (isNamed(field.first, name.constData())) {
            // Repeated fields are joined as Qt joins them: cookies a line each.
            field.second += (isNamed(name, "Set-Cookie") ? "\n" : ", ") + value;
            return true;
        }
    }
    m_block.emplace_back(name, value);
    return true;
}

bool CurlTransfer::headerEnded()
{
    // An interim answer; the real one follows.
    if (m_blockStatus < 200)
        return true;
    char *effective = nullptr;
    curl_easy_getinfo(m_link->easy, CURLINFO_EFFECTIVE_URL, &effective);
    const QUrl from = effective ? QUrl::fromEncoded(effective) : m_url;
    if (m_jar) {
        const QByteArray setCookie = valueOf(m_block, "Set-Cookie");
        for (const QByteArray &one : setCookie.split('\n')) {
            if (!one.isEmpty())
                m_jar->setCookiesFromUrl(QNetworkCookie::parseCookies(one), from);
        }
    }
    // The latest answer, until a redirect or a sign-in brings another.
    m_url = from;
    m_status = m_blockStatus;
    m_reason = m_blockReason;
    m_headers = m_block;
    m_total = -1;
    if (m_method == "HEAD" || m_status == 204 || m_status == 304)
        return true;
    bool hasLength = false;
    const QByteArray lengthText = valueOf(m_headers, "Content-Length", &hasLength);
    if (hasLength) {
        const qint64 length = parseLength(lengthText);
        if (length < 0) {
            // The answer came, and says itself it cannot be read.
            m_answered = true;
            endWith(QNetworkReply::ProtocolFailure, CurlResult::badLengthText(lengthText));
            return false;
        }
        const QByteArray coding = valueOf(m_headers, "Content-Encoding").trimmed().toLower();
        if (valueOf(m_headers, "Transfer-Encoding").isEmpty() && (coding.isEmpty() || coding == "identity"))
            m_total = length;
    }
    return true;
}

bool CurlTransfer::body(const char *data, size_t length)
{
    if (!m_running)
        return false;
    const QPointer<QObject> alive(&m_context);
    m_bodyBegun = true;
    if (!m_answered && !reportAnswered())
        return false;
    m_received += qint64(length);
    const auto received = m_handlers.received;
    if (received) {
        // One buffer serves every piece unless a handler kept the last one:
        // a fresh allocation a piece costs more than the copy.
        QByteArray &piece = m_multi ? m_multi->pieceBuffer() : m_chunk;
        piece.resize(int(length));
        memcpy(piece.data(), data, length);
        received(piece);
    }
    if (!alive || !m_running)
        return false;
    if (m_handlers.progressed && m_multi) {
        m_progressDue = true;
        m_multi->callLater(this);
    }
    return true;
}

bool CurlTransfer::reportAnswered()
{
    m_answered = true;
    const QPointer<QObject> alive(&m_context);
    // A copy: the handler may delete this transfer, and with it m_handlers.
    const auto answered = m_handlers.answered;
    if (answered)
        answered(m_status, m_headers);
    return alive && m_running;
}

void CurlTransfer::curlEnded(CURLcode result)
{
    if (!m_running || !m_link)
        return;
    if (result == CURLE_OK) {
        if (m_status >= 400) {
            m_answered = true;
            const CurlResult::Failure failure = CurlResult::ofStatus(m_status, m_reason, m_url);
            endWith(failure.code, failure.text);
            return;
        }
        succeed();
        return;
    }
    // A header that came whole is the answer's, whatever broke after it.
    if (m_status != 0)
        m_answered = true;
    CURL *easy = m_link->easy;
    CurlResult::Ending ending;
    ending.result = result;
    ending.detail = QString::fromUtf8(m_link->errors).trimmed();
    if (ending.detail.isEmpty())
        ending.detail = QString::fromUtf8(curl_easy_strerror(result));
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &ending.osErrno);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &ending.verifyResult);
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &ending.proxyStatus);
    char *redirect = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
    ending.redirectUrl = redirect ? QString::fromUtf8(redirect) : QString();
    ending.answerBegun = m_blockStatus != 0;
    ending.received = m_received;
    ending.maxHeaderBytes = m_maxHeaderBytes;
    ending.followsRedirects = m_followRedirects;
    ending.url = m_url;
    const CurlResult::Failure failure = CurlResult::of(ending);
    endWith(failure.code, failure.text);
}

void CurlTransfer::succeed()
{
    const QPointer<QObject> alive(&m_context);
    if (!m_answered && !reportAnswered())
        return;
    m_running = false;
    m_silence.stop();
    m_overall.stop();
    letGo();
    if (m_progressDue) {
        m_progressDue = false;
        const auto progressed = m_handlers.progressed;
        if (progressed)
            progressed(m_received, m_total);
        if (!alive)
            return;
    }
    const auto finished = m_handlers.finished;
    if (finished)
        finished();
}

void CurlTransfer::endWith(int code, const QString &text)
{
    if (!m_running)
        return;
    m_running = false;
    m_error = code;
    m_errorString = text;
    m_silence.stop();
    m_overall.stop();
    letGo();
    if (m_multi && m_multi->inCurl()) {
        m_reportDue = true;
        m_multi->callLater(this);
        return;
    }
    report();
}

void CurlTransfer::report()
{
    const QPointer<QObject> alive(&m_context);
    const auto failed = m_handlers.failed;
    if (failed)
        failed(m_error, m_errorString);
    if (!alive)
        return;
    const auto finished = m_handlers.finished;
    if (finished)
        finished();
}

void CurlTransfer::afterCurl()
{
    const QPointer<QObject> alive(&m_context);
    if (m_progressDue) {
        m_progressDue = false;
        const auto progressed = m_handlers.progressed;
        if (progressed && m_running)
            progressed(m_received, m_total);
        if (!alive)
            return;
    }
    if (m_reportDue) {
        m_reportDue = false;
        report();
    }
}

void CurlTransfer::orphan()
{
    m_link = nullptr;
    m_multi = nullptr;
    if (m_running) {
        m_running = false;
        m_error = QNetworkReply::OperationCanceledError;
        m_errorString = QStringLiteral("Operation canceled");
    }
    m_silence.stop();
    m_overall.stop();
}

void CurlTransfer::letGo()
{
    if (!m_link)
        return;
    CurlLink *link = m_link;
    m_link = nullptr;
    link->transfer = nullptr;
    if (m_multi)
        m_multi->release(link);
}
