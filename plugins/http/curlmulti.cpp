#include "curlmulti.h"

#include "curltransfer.h"

#include <QPointer>
#include <QSocketNotifier>

#include <mutex>

struct CurlMulti::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

namespace {

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The notifier may be the one whose signal is being handled.
void dispose(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

CurlMulti::CurlMulti()
{
    initialiseOnce();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // Handshakes are what a new connection costs most over TLS: a connection
    // opened beside a kept-alive one resumes its session.
    m_share = curl_share_init();
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    m_due.clear();
    // Requests should have gone before their client; any left stop here.
    while (!m_links.isEmpty()) {
        CurlLink *link = m_links.first();
        if (link->transfer)
            link->transfer->orphan();
        link->transfer = nullptr;
        drop(link);
    }
    curl_multi_cleanup(m_multi);
    curl_share_cleanup(m_share);
}

CurlLink *CurlMulti::newLink(CurlTransfer *transfer)
{
    auto *link = new CurlLink;
    link->easy = curl_easy_init();
    link->transfer = transfer;
    curl_easy_setopt(link->easy, CURLOPT_PRIVATE, link);
    curl_easy_setopt(link->easy, CURLOPT_SHARE, m_share);
    curl_easy_setopt(link->easy, CURLOPT_ERRORBUFFER, link->errors);
    m_links.append(link);
    return link;
}

void CurlMulti::start(CurlLink *link)
{
    if (inCurl()) {
        m_toStart.append(link);
        return;
    }
    curl_multi_add_handle(m_multi, link->easy);
}

void CurlMulti::release(CurlLink *link)
{
    if (m_toStart.removeOne(link)) {
        // libcurl never saw it.
        curl_easy_cleanup(link->easy);
        link->easy = nullptr;
        drop(link);
        return;
    }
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

void CurlMulti::forget(CurlTransfer *transfer)
{
    m_due.removeAll(transfer);
}

void CurlMulti::drop(CurlLink *link)
{
    if (link->easy) {
        curl_multi_remove_handle(m_multi, link->easy);
        curl_easy_cleanup(link->easy);
    }
    curl_slist_free_all(link->headers);
    m_links.removeOne(link);
    delete link;
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *watchData)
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
    const auto follow = [multi, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool wanted) {
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(socket, type, multi);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(
                notifier, &QSocketNotifier::activated, multi, [multi, socket, events] { multi->act(socket, events); });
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

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    ++m_depth;
    curl_multi_socket_action(m_multi, socket, events, &running);
    --m_depth;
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
            curl_multi_add_handle(m_multi, m_toStart.takeFirst()->easy);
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
