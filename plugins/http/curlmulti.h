#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <curl/curl.h>

class CurlTransfer;

// What one libcurl handle needs for as long as libcurl may use it. It
// outlives its transfer when a handler deletes that transfer while libcurl
// is inside a callback: the callbacks then find no transfer and stop.
struct CurlLink
{
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    char errors[CURL_ERROR_SIZE] = {};
    // Null once nobody is to hear from the handle any more.
    CurlTransfer *transfer = nullptr;
    // Whether libcurl's multi handle holds it.
    bool added = false;
    // The scheme, host and port its requests go to ("http://host:80"): what
    // the handle learned of a sign-in is that server's alone.
    QByteArray origin;
    // The TLS connection (OpenSSL's SSL) the latest answer came on, and
    // whether the server has ended it properly since, with its closing
    // alert: only that tells an answer that ends with its connection from
    // one cut short. Null over plain HTTP, or where libcurl does not let
    // the client see its TLS.
    const void *tls = nullptr;
    bool tlsClosed = false;
};

// The requests of one client, driven from the event loop of the client's
// thread: libcurl's sockets are watched by socket notifiers and its timeouts
// by a timer. Its requests share kept-alive connections, looked-up names and
// TLS sessions, and reuse the handles of earlier requests to the same server,
// so that its sign-in (or a proxy's on the way to it), once negotiated, goes
// with the next request at once. A handle keeps the sign-in method a server
// asked for, and would send another server's credentials in it unasked: it
// only ever serves the server it was made for.
class CurlMulti : public QObject
{
public:
    CurlMulti();
    ~CurlMulti() override;

    // A handle for a transfer to url's server, set up with what every
    // request shares; null when libcurl could not make one.
    CurlLink *newLink(CurlTransfer *transfer, const QUrl &url);
    // Puts the request on its way; a failure is reported to its transfer.
    void start(CurlLink *link);
    // Takes the request off and keeps the handle for a later request;
    // link->transfer is null by now.
    void release(CurlLink *link);
    // Inside libcurl nothing may call back into it, and no handler that can
    // run a script (or an event loop) may run: the transfer asks to be
    // called again once libcurl has returned.
    bool inCurl() const { return m_depth > 0; }
    void callLater(CurlTransfer *transfer);
    // A transfer that goes forgets every call still due.
    void forget(CurlTransfer *transfer);
    // The server sent its closing alert on this TLS connection.
    void tlsClosed(const void *tls);
    // The buffer body pieces are handed over in: one for all the client's
    // requests, so that a large body is not thousands of fresh allocations
    // (a handler that keeps a piece keeps its own copy).
    QByteArray &pieceBuffer() { return m_piece; }

private:
    struct Watch;

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *watch);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    void act(curl_socket_t socket, int events, CURL *reader);
    void afterCurl();
    void add(CurlLink *link);
    void drop(CurlLink *link);
    void cleanUp(CurlLink *link);

    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    QTimer m_timer;
    int m_depth = 0;
    QVector<CurlLink *> m_links;
    QVector<CurlLink *> m_idle;
    QVector<CurlLink *> m_toStart;
    QVector<CurlLink *> m_toRelease;
    QVector<CurlTransfer *> m_due;
    QByteArray m_piece;
};
