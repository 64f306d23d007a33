#include "curltransfer.h"

#include "curlmulti.h"
#include "curlresult.h"
#include "platform/urlpasswords.h"

#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

const long MaxRedirects = 5;

bool isNamed(const QByteArray &name, const char *wanted)
{
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

// HTTP/2 sends every field name in lower case; scripts look fields up as
// HTTP/1.1 servers write them.
QByteArray http1Name(const QByteArray &name)
{
    static const QHash<QByteArray, QByteArray> special = { { "etag", "ETag" },
        { "www-authenticate", "WWW-Authenticate" }, { "content-md5", "Content-MD5" }, { "te", "TE" }, { "dnt", "DNT" },
        { "x-xss-protection", "X-XSS-Protection" }, { "x-ua-compatible", "X-UA-Compatible" } };
    const QByteArray lower = name.toLower();
    const auto it = special.constFind(lower);
    if (it != special.constEnd())
        return it.value();
    QByteArray written = lower;
    bool wordStarts = true;
    for (char &c : written) {
        if (wordStarts && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        wordStarts = c == '-';
    }
    return written;
}

// The reason phrase of a status line such as "HTTP/1.1 404 Not Found"; empty
// for one of another status, or without a phrase (HTTP/2).
QByteArray reasonOf(const QByteArray &statusLine, int status)
{
    const int first = statusLine.indexOf(' ');
    const int second = first < 0 ? -1 : statusLine.indexOf(' ', first + 1);
    const QByteArray code = first < 0 ? QByteArray() : statusLine.mid(first + 1, second < 0 ? -1 : second - first - 1);
    if (!statusLine.startsWith("HTTP/") || code != QByteArray::number(status) || second < 0)
        return QByteArray();
    return statusLine.mid(second + 1).trimmed();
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
    , m_requestUrl(request.url)
    , m_method(request.method)
    , m_handlers(handlers)
    , m_jar(jar)
    , m_followRedirects(request.followRedirects)
    , m_successOnly(request.successOnly)
    , m_transferTimeoutMs(request.transferTimeoutMs)
    , m_overallTimeoutMs(request.overallTimeoutMs)
    , m_maxHeaderBytes(request.maxHeaderBytes)
    , m_maxHeaderFields(request.maxHeaderFields)
    , m_maxBodyBytes(request.maxBodyBytes)
{
    m_silence.setSingleShot(true);
    m_overall.setSingleShot(true);
    QObject::connect(&m_silence, &QTimer::timeout, &m_context,
        [this] { endWith(QNetworkReply::TimeoutError, CurlResult::silenceText(m_transferTimeoutMs)); });
    QObject::connect(&m_overall, &QTimer::timeout, &m_context,
        [this] { endWith(QNetworkReply::TimeoutError, CurlResult::overallText(m_overallTimeoutMs)); });
    // Both bounds start when the request goes out (requestGoes()): one queued
    // behind the connections a host already has is waiting, not silent. The
    // connection itself is bounded by libcurl's connect timeout.

    // A refused request fails from the event loop, as the caller expects.
    for (const auto &field : request.headers) {
        if (!isSafeHeaderText(field.first) || !isSafeHeaderText(field.second) || field.first.isEmpty()) {
            endLater(
                { QNetworkReply::ProtocolInvalidOperationError, CurlResult::unsafeRequestHeaderText(field.first) });
            return;
        }
    }
    const QString scheme = m_url.scheme().toLower();
    if (!m_url.isValid() || m_url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        endLater(CurlResult::badUrl(m_url));
        return;
    }
    m_link = multi->newLink(this, m_url);
    if (!m_link) {
        endLater(CurlResult::ofSetup(CURLE_OUT_OF_MEMORY));
        return;
    }
    const CURLcode setUpResult = setUp(request);
    if (setUpResult != CURLE_OK) {
        endLater(CurlResult::ofSetup(setUpResult));
        return;
    }
    multi->start(m_link);
}

CurlTransfer::~CurlTransfer()
{
    detach();
    letGo();
    if (m_multi)
        m_multi->forget(this);
}

CURLcode CurlTransfer::setUp(const HttpRequest &request)
{
    // The handle may have served another request: every option a request
    // sets is set again, to this one's value or back to libcurl's own.
    CURL *easy = m_link->easy;
    CURLcode result = CURLE_OK;
    const auto set = [easy, &result](CURLoption option, auto value) {
        if (result == CURLE_OK)
            result = curl_easy_setopt(easy, option, value);
    };
    const char *const none = nullptr;
    const bool secure = m_url.scheme().toLower() == QLatin1String("https");
    const QByteArray address = m_url.toEncoded(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    set(CURLOPT_URL, address.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects keep the security of the scheme.
    set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, long(m_followRedirects));
    set(CURLOPT_MAXREDIRS, MaxRedirects);
    set(CURLOPT_NOSIGNAL, 1L);
    // Credentials of the URL answer a challenge and are never sent before
    // one, nor to another host a redirect leads to. The handle remembers
    // what its host asked for, so its next request carries them at once;
    // it serves no other host (curlmulti.h).
    set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    set(CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    // The header a script sees is the server's, not the proxy's.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HTTP09_ALLOWED, 0L);
    // libcurl's decoders take a gzip or deflate stream cut short for a whole
    // one. The engine undoes every coding itself and checks each stream to
    // its end: libcurl offers no coding, asks for no transfer coding and
    // decodes none, of the content or of the transfer (chunks it still
    // takes apart). The engine names the codings it takes in the request.
    set(CURLOPT_ACCEPT_ENCODING, none);
    set(CURLOPT_TRANSFER_ENCODING, 0L);
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    set(CURLOPT_HEADERDATA, m_link);
    set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    set(CURLOPT_WRITEDATA, m_link);
    set(CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    set(CURLOPT_XFERINFODATA, m_link);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_PREREQFUNCTION, &CurlTransfer::onPrerequest);
    set(CURLOPT_PREREQDATA, m_link);
    // Looking up the name, connecting and the handshakes count as silence;
    // libcurl starts this clock only once a connection may be made, so the
    // wait for one of the host's connections is not counted.
    set(CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs()));
    // An answer that announces more than its cap is refused before its body.
    // The length a HEAD answer names is no body.
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_method == "HEAD" ? 0 : qMax<qint64>(m_maxBodyBytes, 0)));
    // The certificate authorities are the system's, unless the variables
    // every OpenSSL program reads name others.
    const QByteArray caFile = qgetenv("SSL_CERT_FILE");
    const QByteArray caFolder = qgetenv("SSL_CERT_DIR");
    if (!caFile.isEmpty()) {
        set(CURLOPT_CAINFO, caFile.constData());
        set(CURLOPT_PROXY_CAINFO, caFile.constData());
    }
    if (!caFolder.isEmpty()) {
        set(CURLOPT_CAPATH, caFolder.constData());
        set(CURLOPT_PROXY_CAPATH, caFolder.constData());
    }

    const HttpHeaders &given = request.headers;
    bool namesType = false;
    bool namesAgent = false;
    curl_slist *list = nullptr;
    const auto append = [&list](const QByteArray &line) {
        if (curl_slist *longer = curl_slist_append(list, line.constData()))
            list = longer;
        else
            return false;
        return true;
    };
    bool listed = true;
    for (const auto &field : given) {
        // The length is the body's; the connection is libcurl's to keep; the
        // cookies go as one line.
        if (isNamed(field.first, "Content-Length") || isNamed(field.first, "Connection")
            || isNamed(field.first, "Cookie"))
            continue;
        namesType = namesType || isNamed(field.first, "Content-Type");
        namesAgent = namesAgent || isNamed(field.first, "User-Agent");
        // "Name;" is libcurl's way of sending a field with an empty value.
        listed = listed && append(field.second.isEmpty() ? field.first + ';' : field.first + ": " + field.second);
    }
    const QByteArray cookies = cookieLine(given, m_jar.data(), m_url);
    if (!cookies.isEmpty())
        listed = listed && append("Cookie: " + cookies);
    // The body goes at once, without a wait for "100 Continue".
    listed = listed && append("Expect:");
    set(CURLOPT_USERAGENT, namesAgent ? none : "Mozilla/5.0");

    set(CURLOPT_CUSTOMREQUEST, none);
    if (m_method == "GET" && request.body.isEmpty()) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (m_method == "HEAD" && request.body.isEmpty()) {
        set(CURLOPT_NOBODY, 1L);
    } else {
        set(CURLOPT_NOBODY, 0L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        set(CURLOPT_COPYPOSTFIELDS, request.body.constData());
        if (m_method != "POST")
            set(CURLOPT_CUSTOMREQUEST, m_method.constData());
        // No type of libcurl's own choosing.
        if (!namesType)
            listed = listed && append("Content-Type:");
    }
    m_link->headers = list;
    set(CURLOPT_HTTPHEADER, list);
    if (result == CURLE_OK && !listed)
        result = CURLE_OUT_OF_MEMORY;
    return result;
}

void CurlTransfer::abort()
{
    const CurlResult::Failure failure = CurlResult::canceled();
    endWith(failure.code, failure.text);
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

int CurlTransfer::onPrerequest(void *link, char *, char *, int, int)
{
    CurlTransfer *transfer = static_cast<CurlLink *>(link)->transfer;
    if (!transfer)
        return CURL_PREREQFUNC_ABORT;
    transfer->requestGoes();
    return CURL_PREREQFUNC_OK;
}

int CurlTransfer::connectTimeoutMs() const
{
    if (m_transferTimeoutMs > 0 && m_overallTimeoutMs > 0)
        return qMin(m_transferTimeoutMs, m_overallTimeoutMs);
    return qMax(qMax(m_transferTimeoutMs, m_overallTimeoutMs), 0);
}

void CurlTransfer::requestGoes()
{
    if (!m_running)
        return;
    // Again for every request of the exchange (a sign-in, a redirect); the
    // whole of it is timed from the first.
    if (!m_sent && m_overallTimeoutMs > 0)
        m_overall.start(m_overallTimeoutMs);
    m_sent = true;
    heardFrom();
}

int CurlTransfer::onProgress(void *link, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    CurlTransfer *transfer = static_cast<CurlLink *>(link)->transfer;
    if (!transfer)
        return 1;
    transfer->bytesMoved(qint64(downloaded) + qint64(uploaded));
    return 0;
}

void CurlTransfer::heardFrom()
{
    if (m_running && m_transferTimeoutMs > 0)
        m_silence.start(m_transferTimeoutMs);
}

void CurlTransfer::bytesMoved(qint64 count)
{
    if (count == m_lastMoved || !m_running)
        return;
    m_lastMoved = count;
    heardFrom();
}

bool CurlTransfer::headerLine(const char *data, size_t length)
{
    if (!m_running)
        return false;
    heardFrom();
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
    if (line.isEmpty()) {
        m_lineStartsAnswer = true;
        m_headerOpen = false;
        return true;
    }
    m_headerBegun = true;
    if (m_lineStartsAnswer) {
        m_lineStartsAnswer = false;
        // Kept for its reason phrase alone; after the body it is a trailer.
        if (line.startsWith("HTTP/")) {
            m_statusLine = line;
            if (m_received == 0) {
                m_headerOpen = true;
                noteConnection();
            }
            return true;
        }
    }
    if (++m_fields > m_maxHeaderFields) {
        endWith(QNetworkReply::ProtocolFailure, CurlResult::headerFieldsText(m_maxHeaderFields));
        return false;
    }
    return true;
}

void CurlTransfer::noteConnection()
{
    curl_tlssessioninfo *session = nullptr;
    const bool known = curl_easy_getinfo(m_link->easy, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session
        && session->backend == CURLSSLBACKEND_OPENSSL;
    m_link->tls = known ? session->internals : nullptr;
    m_link->tlsClosed = false;
}

bool CurlTransfer::endsUnproven() const
{
    if (m_method == "HEAD" || m_status < 200 || m_status == 204 || m_status == 304)
        return false;
    if (m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    long version = 0;
    curl_easy_getinfo(m_link->easy, CURLINFO_HTTP_VERSION, &version);
    if (version >= CURL_HTTP_VERSION_2_0)
        return false;
    // Framed by its last chunk, or by its length where no coding of the
    // transfer stands in its way.
    const QList<QByteArray> codings = valueOf(m_headers, "Transfer-Encoding").toLower().split(',');
    if (codings.last().trimmed() == "chunked")
        return false;
    curl_off_t length = -1;
    curl_easy_getinfo(m_link->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0 && valueOf(m_headers, "Transfer-Encoding").trimmed().isEmpty())
        return false;
    return !(m_link->tls && m_link->tlsClosed);
}

void CurlTransfer::takeAnswer()
{
    CURL *easy = m_link->easy;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    long version = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    char *effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    // The latest answer, after any redirect or sign-in.
    if (effective)
        m_url = QUrl::fromEncoded(effective);
    m_status = int(status);
    m_reason = reasonOf(m_statusLine, m_status);
    const bool lowerCaseNames = version >= CURL_HTTP_VERSION_2_0;
    m_headers.clear();
    curl_header *field = nullptr;
    while ((field = curl_easy_nextheader(easy, CURLH_HEADER, -1, field))) {
        const QByteArray name = lowerCaseNames ? http1Name(field->name) : QByteArray(field->name);
        const QByteArray value(field->value);
        auto same = std::find_if(m_headers.begin(), m_headers.end(),
            [&name](const std::pair<QByteArray, QByteArray> &known) { return isNamed(known.first, name.constData()); });
        if (same == m_headers.end())
            m_headers.emplace_back(name, value);
        else // joined as Qt joins them: cookies a line each
            same->second += (isNamed(name, "Set-Cookie") ? "\n" : ", ") + value;
    }
    m_total = -1;
    if (m_method == "HEAD" || m_status == 204 || m_status == 304)
        return;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const QByteArray coding = valueOf(m_headers, "Content-Encoding").trimmed().toLower();
    if (valueOf(m_headers, "Transfer-Encoding").isEmpty() && (coding.isEmpty() || coding == "identity"))
        m_total = qint64(length);
}

bool CurlTransfer::answerBegins()
{
    takeAnswer();
    m_answered = true;
    bool hasLength = false;
    const QByteArray lengthText = valueOf(m_headers, "Content-Length", &hasLength);
    if (hasLength && m_total >= 0 && parseLength(lengthText) < 0) {
        // The answer came, and says itself it cannot be read.
        endWith(QNetworkReply::ProtocolFailure, CurlResult::badLengthText(lengthText));
        return false;
    }
    if (m_successOnly && (m_status < 200 || m_status >= 300)) {
        const CurlResult::Failure failure = CurlResult::ofStatus(m_status, m_reason, m_url);
        endWith(failure.code, failure.text);
        return false;
    }
    if (m_jar) {
        const QByteArray setCookie = valueOf(m_headers, "Set-Cookie");
        for (const QByteArray &one : setCookie.split('\n')) {
            if (!one.isEmpty())
                m_jar->setCookiesFromUrl(QNetworkCookie::parseCookies(one), m_url);
        }
    }
    const QPointer<QObject> alive(&m_context);
    // A copy: the handler may delete this transfer, and with it m_handlers.
    const auto answered = m_handlers.answered;
    if (answered)
        answered(m_status, m_headers);
    return alive && m_running;
}

bool CurlTransfer::body(const char *data, size_t length)
{
    if (!m_running)
        return false;
    const QPointer<QObject> alive(&m_context);
    if (!m_answered && !answerBegins())
        return false;
    if (m_received + qint64(length) > m_maxBodyBytes) {
        const CurlResult::Failure failure = CurlResult::tooLarge(m_maxBodyBytes);
        endWith(failure.code, failure.text);
        return false;
    }
    m_received += qint64(length);
    const auto received = m_handlers.received;
    if (received) {
        // One buffer serves every piece unless a handler kept the last one:
        // a fresh allocation a piece costs more than the copy.
        QByteArray &piece = m_multi->pieceBuffer();
        piece.resize(int(length));
        memcpy(piece.data(), data, length);
        received(piece);
    }
    if (!alive || !m_running)
        return false;
    if (m_handlers.progressed) {
        m_progressDue = true;
        m_multi->callLater(this);
    }
    return true;
}

void CurlTransfer::curlEnded(CURLcode result)
{
    if (!m_running || !m_link)
        return;
    if (result == CURLE_OK) {
        // libcurl takes a connection closed inside the header, or an
        // unproven end of TLS, for the end of the answer. Refused before
        // the answer's handler sees it: it would take an empty body, or a
        // cut one, for the whole.
        if (m_headerOpen) {
            endWith(QNetworkReply::RemoteHostClosedError, CurlResult::headerCutText());
            return;
        }
        if (!m_answered)
            takeAnswer();
        if (endsUnproven()) {
            endWith(QNetworkReply::RemoteHostClosedError, CurlResult::unclosedText(m_received));
            return;
        }
        if (!m_answered && !answerBegins())
            return;
        if (m_status >= 400) {
            const CurlResult::Failure failure = CurlResult::ofStatus(m_status, m_reason, m_url);
            endWith(failure.code, failure.text);
            return;
        }
        succeed();
        return;
    }
    if (result == CURLE_OPERATION_TIMEDOUT && !m_sent && connectTimeoutMs() > 0) {
        // The connection took longer than the request may stay silent.
        endWith(QNetworkReply::TimeoutError,
            connectTimeoutMs() == m_transferTimeoutMs ? CurlResult::silenceText(m_transferTimeoutMs)
                                                      : CurlResult::overallText(m_overallTimeoutMs));
        return;
    }
    CURL *easy = m_link->easy;
    // A header that came whole is the answer's, whatever broke after it. An
    // interim one (100, 103) is none: libcurl names its status until the
    // answer's own comes, and a close after it left no answer at all.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && !m_answered) {
        takeAnswer();
        m_answered = true;
    }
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
    ending.answerBegun = m_headerBegun;
    ending.received = m_received;
    ending.maxHeaderBytes = m_maxHeaderBytes;
    ending.maxBodyBytes = m_maxBodyBytes;
    ending.followsRedirects = m_followRedirects;
    ending.url = m_requestUrl;
    const CurlResult::Failure failure = CurlResult::of(ending);
    endWith(failure.code, failure.text);
}

void CurlTransfer::startFailed(CURLMcode result)
{
    endLater(CurlResult::ofStart(result));
}

void CurlTransfer::succeed()
{
    const QPointer<QObject> alive(&m_context);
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

void CurlTransfer::endLater(const CurlResult::Failure &failure)
{
    QTimer::singleShot(0, &m_context, [this, failure] { endWith(failure.code, failure.text); });
}

void CurlTransfer::endWith(int code, const QString &text)
{
    if (!m_running)
        return;
    m_running = false;
    m_error = code;
    // Whatever put the URL into its words, its password stays out.
    m_errorString = UrlPasswords::removedFrom(text, m_requestUrl);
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
        const CurlResult::Failure failure = CurlResult::canceled();
        m_error = failure.code;
        m_errorString = failure.text;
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
