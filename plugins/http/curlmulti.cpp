#include "curlmulti.h"

#include "curltransfer.h"

#include <QPointer>
#include <QSocketNotifier>

#include <openssl/ssl.h>

struct CurlMulti::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    // The request libcurl last named for the socket: the one whose silence
    // ends when bytes arrive on it, whole header lines or not.
    CURL *easy = nullptr;
};

namespace {

// A browser's bound per host: enough for a page's parallel requests, and
// what a host sees of one client however many requests a script queues.
const long MaxHostConnections = 8;
// Connections kept alive once their requests have ended; the rest close at once.
const long MaxKeptConnections = 16;
// Handles kept for later requests, with what they negotiated; the one
// unused longest goes first.
const int MaxIdleHandles = 16;
// What libcurl reads off a connection at a time, and so the most a handler
// is given at once before decoding. Set once: libcurl refuses it on a handle
// that has served a request.
const long ReadBufferBytes = 64 * 1024;

// The notifier may be the one whose signal is being handled.
void dispose(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

// Where a TLS context of libcurl's keeps the client its connections belong to.
int contextIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL tells of every alert it reads; a close_notify is the server's
// word that it has sent all it meant to.
void onTlsInfo(const SSL *ssl, int where, int value)
{
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value & 0xff) != SSL_AD_CLOSE_NOTIFY)
        return;
    auto *multi = static_cast<CurlMulti *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), contextIndex()));
    if (multi)
        multi->tlsClosed(ssl);
}

// Called by libcurl for every TLS context it makes, one a connection.
CURLcode onTlsContext(CURL *, void *context, void *multi)
{
    // Unwatched, the connection still serves every answer that tells its
    // own end.
    auto *tls = static_cast<SSL_CTX *>(context);
    if (contextIndex() >= 0 && SSL_CTX_set_ex_data(tls, contextIndex(), multi))
        SSL_CTX_set_info_callback(tls, &onTlsInfo);
    return CURLE_OK;
}

QByteArray originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + QLatin1String("://") + url.host(QUrl::FullyEncoded).toLower() + QLatin1Char(':')
        + QString::number(port))
        .toUtf8();
}

} // namespace

CurlMulti::CurlMulti()
{
    m_multi = curl_multi_init();
    m_share = curl_share_init();
    // A multi handle that cannot be set up serves nothing: every request
    // then fails as it starts.
    const bool ready = m_multi && m_share
        && curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket) == CURLM_OK
        && curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this) == CURLM_OK
        && curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer) == CURLM_OK
        && curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this) == CURLM_OK
        && curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, MaxHostConnections) == CURLM_OK
        && curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, MaxKeptConnections) == CURLM_OK
        // Handshakes are what a new connection costs most over TLS: a
        // connection opened beside a kept-alive one resumes its session.
        && curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK
        && curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!ready) {
        if (m_multi)
            curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0, nullptr); });
}

CurlMulti::~CurlMulti()
{
    m_due.clear();
    // Requests should have gone before their client; any left stop here.
    for (CurlLink *link : qAsConst(m_links)) {
        if (link->transfer)
            link->transfer->orphan();
        link->transfer = nullptr;
    }
    m_toStart.clear();
    m_toRelease.clear();
    m_idle.clear();
    for (CurlLink *link : qAsConst(m_links)) {
        if (link->added)
            curl_multi_remove_handle(m_multi, link->easy);
        curl_easy_cleanup(link->easy);
        curl_slist_free_all(link->headers);
        delete link;
    }
    m_links.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_share)
        curl_share_cleanup(m_share);
}

CurlLink *CurlMulti::newLink(CurlTransfer *transfer, const QUrl &url)
{
    const QByteArray origin = originOf(url);
    for (int i = m_idle.size() - 1; i >= 0; --i) {
        if (m_idle.at(i)->origin == origin) {
            CurlLink *link = m_idle.takeAt(i);
            link->transfer = transfer;
            return link;
        }
    }
    if (!m_multi)
        return nullptr;
    CURL *easy = curl_easy_init();
    if (!easy)
        return nullptr;
    auto *link = new CurlLink;
    link->easy = easy;
    if (curl_easy_setopt(easy, CURLOPT_PRIVATE, link) != CURLE_OK
        || curl_easy_setopt(easy, CURLOPT_SHARE, m_share) != CURLE_OK
        || curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, link->errors) != CURLE_OK
        || curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReadBufferBytes) != CURLE_OK) {
        curl_easy_cleanup(easy);
        delete link;
        return nullptr;
    }
    // libcurl on another TLS library refuses these; its answers that end
    // with their connection are then never known whole (curltransfer.h).
    if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &onTlsContext) == CURLE_OK)
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, static_cast<void *>(this));
    link->transfer = transfer;
    link->origin = origin;
    m_links.append(link);
    return link;
}

void CurlMulti::start(CurlLink *link)
{
    if (inCurl()) {
        m_toStart.append(link);
        return;
    }
    add(link);
}

void CurlMulti::add(CurlLink *link)
{
    link->errors[0] = '\0';
    const CURLMcode result = curl_multi_add_handle(m_multi, link->easy);
    if (result == CURLM_OK) {
        link->added = true;
        return;
    }
    if (link->transfer)
        link->transfer->startFailed(result);
}

void CurlMulti::release(CurlLink *link)
{
    m_toStart.removeOne(link);
    if (inCurl()) {
        if (!m_toRelease.contains(link))
            m_toRelease.append(link);
        return;
    }
    drop(link);
}

void CurlMulti::callLater(CurlTransfer *transfer)
{
    if (!m_due.contains(transfer))
        m_due.append(transfer);
}

void CurlMulti::tlsClosed(const void *tls)
{
    for (CurlLink *link : qAsConst(m_links)) {
        if (link->tls == tls)
            link->tlsClosed = true;
    }
}

void CurlMulti::forget(CurlTransfer *transfer)
{
    m_due.removeAll(transfer);
}

void CurlMulti::drop(CurlLink *link)
{
    if (link->added) {
        curl_multi_remove_handle(m_multi, link->easy);
        link->added = false;
    }
    // The list goes with the request that named it; the handle must not
    // point at it meanwhile.
    curl_easy_setopt(link->easy, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    curl_slist_free_all(link->headers);
    link->headers = nullptr;
    link->transfer = nullptr;
    // A redirect to another server may have left that server's sign-in in
    // the handle.
    char *last = nullptr;
    curl_easy_getinfo(link->easy, CURLINFO_EFFECTIVE_URL, &last);
    if (last && originOf(QUrl::fromEncoded(last)) != link->origin) {
        cleanUp(link);
        return;
    }
    if (m_idle.size() >= MaxIdleHandles)
        cleanUp(m_idle.takeFirst());
    m_idle.append(link);
}

void CurlMulti::cleanUp(CurlLink *link)
{
    curl_easy_cleanup(link->easy);
    m_links.removeOne(link);
    delete link;
}

int CurlMulti::onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *watchData)
{
    auto *multi = static_cast<CurlMulti *>(self);
    auto *watch = static_cast<Watch *>(watchData);
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            dispose(watch->read);
            dispose(watch->write);
            delete watch;
            curl_multi_assign(multi->m_multi, socket, nullptr);
        }
        return 0;
    }
    if (!watch) {
        watch = new Watch;
        curl_multi_assign(multi->m_multi, socket, watch);
    }
    watch->easy = easy;
    const auto follow = [multi, socket, watch](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool wanted) {
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(socket, type, multi);
            const bool reads = type == QSocketNotifier::Read;
            // A disabled notifier reports nothing more, so the watch is
            // still there whenever this runs.
            QObject::connect(notifier, &QSocketNotifier::activated, multi, [multi, socket, watch, reads] {
                multi->act(socket, reads ? CURL_CSELECT_IN : CURL_CSELECT_OUT, reads ? watch->easy : nullptr);
            });
        }
        notifier->setEnabled(true);
    };
    follow(watch->read, QSocketNotifier::Read, what & CURL_POLL_IN);
    follow(watch->write, QSocketNotifier::Write, what & CURL_POLL_OUT);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *multi = static_cast<CurlMulti *>(self);
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(qMin<long>(timeoutMs, 24 * 3600 * 1000)));
    return 0;
}

void CurlMulti::act(curl_socket_t socket, int events, CURL *reader)
{
    if (reader) {
        for (CurlLink *link : qAsConst(m_links)) {
            if (link->easy == reader && link->transfer) {
                link->transfer->heardFrom();
                break;
            }
        }
    }
    int running = 0;
    ++m_depth;
    const CURLMcode result = curl_multi_socket_action(m_multi, socket, events, &running);
    --m_depth;
    // A socket libcurl has let go of already is no failure; anything else
    // leaves its requests with nobody to drive them, so they fail now.
    if (result != CURLM_OK && result != CURLM_BAD_SOCKET) {
        for (CurlLink *link : qAsConst(m_links)) {
            if (link->added && link->transfer)
                link->transfer->startFailed(result);
        }
    }
    afterCurl();
}

void CurlMulti::afterCurl()
{
    if (inCurl())
        return;
    // Handlers may start, end and delete requests, this client included;
    // everything is taken from the queues one at a time.
    const QPointer<CurlMulti> alive(this);
    for (;;) {
        if (!m_toRelease.isEmpty()) {
            drop(m_toRelease.takeFirst());
            continue;
        }
        if (!m_toStart.isEmpty()) {
            add(m_toStart.takeFirst());
            if (!alive)
                return;
            continue;
        }
        if (!m_due.isEmpty()) {
            m_due.takeFirst()->afterCurl();
            if (!alive)
                return;
            continue;
        }
        int left = 0;
        CURLMsg *message = curl_multi_info_read(m_multi, &left);
        if (!message)
            break;
        if (message->msg != CURLMSG_DONE)
            continue;
        CurlLink *link = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &link);
        const CURLcode result = message->data.result;
        if (!link || !link->transfer) {
            if (link && !m_toRelease.contains(link))
                m_toRelease.append(link);
            continue;
        }
        link->transfer->curlEnded(result);
        if (!alive)
            return;
    }
}
