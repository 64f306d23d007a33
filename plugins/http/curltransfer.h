#pragma once

#include "curlresult.h"
#include "platform/httpplugin.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

class CurlMulti;
struct CurlLink;
class QNetworkCookieJar;

// One http or https request through libcurl, on the client's connections.
// Body bytes go to the handler as libcurl hands them over, still in the
// answer's codings (the engine undoes them), so nothing piles up here. The status and the header fields are libcurl's
// (of the last answer, after redirects and sign-ins); the header callback
// only keeps the answer's bounds, line by line. Every cap of the request is
// kept here, and any answer that ends short of its framing is an error: one
// whose header never ended, and over TLS one that ends with its connection
// (no length, no chunks) unless the server closed the connection properly.
// received and answered run inside libcurl; failed, progressed and finished
// only once it has returned, as they may run a script.
class CurlTransfer : public HttpTransfer
{
public:
    // jar: where the request's cookies come from and the answer's go; null
    // leaves cookies to the caller.
    CurlTransfer(CurlMulti *multi, const HttpRequest &request, const Handlers &handlers, QNetworkCookieJar *jar);
    ~CurlTransfer() override;

    bool isRunning() const override { return m_running; }
    int error() const override { return m_error; }
    QString errorString() const override { return m_errorString; }
    void abort() override;
    void fail(int code, const QString &why) override;
    void detach() override;
    QVariant statusCode() const override;
    HttpHeaders headers() const override { return m_answered ? m_headers : HttpHeaders(); }
    QUrl url() const override { return m_url; }

    // From the client: libcurl has ended the request, or would not start
    // (or drive) it.
    void curlEnded(CURLcode result);
    void startFailed(CURLMcode result);
    // Bytes arrived on the request's connection.
    void heardFrom();
    // Once libcurl has returned.
    void afterCurl();
    // The client went first: nothing more is heard or reported.
    void orphan();

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *link);
    static size_t onBody(char *data, size_t size, size_t count, void *link);
    static int onProgress(void *link, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static int onPrerequest(void *link, char *, char *, int, int);

    CURLcode setUp(const HttpRequest &request);
    bool headerLine(const char *data, size_t length);
    bool body(const char *data, size_t length);
    // The answer as libcurl read it, taken once its body begins or it ends.
    void takeAnswer();
    bool answerBegins();
    // The answer ends where its connection did, over TLS, and the server
    // never said it had sent all: it may have been cut anywhere.
    bool endsUnproven() const;
    // Which connection the answer now beginning comes on.
    void noteConnection();
    void bytesMoved(qint64 count);
    // A connection is there and the request is about to go on it.
    void requestGoes();
    // How long looking up, connecting and the handshakes may take.
    int connectTimeoutMs() const;
    void endWith(int code, const QString &text);
    // A request that never started fails from the event loop, as callers expect.
    void endLater(const CurlResult::Failure &failure);
    void succeed();
    void report();
    void letGo();

    QPointer<CurlMulti> m_multi;
    CurlLink *m_link = nullptr;
    QUrl m_url;
    // As the caller gave it, with the password every error text leaves out.
    QUrl m_requestUrl;
    QByteArray m_method;
    Handlers m_handlers;
    QPointer<QNetworkCookieJar> m_jar;
    bool m_followRedirects = false;
    bool m_successOnly = false;
    int m_transferTimeoutMs = 0;
    int m_overallTimeoutMs = 0;
    int m_maxHeaderBytes = 0;
    int m_maxHeaderFields = 0;
    qint64 m_maxBodyBytes = 0;

    bool m_running = true;
    bool m_sent = false;
    bool m_answered = false;
    bool m_reportDue = false;
    bool m_progressDue = false;
    int m_error = 0;
    QString m_errorString;

    // The header lines of the whole exchange, and where an answer's begins.
    int m_headerBytes = 0;
    int m_fields = 0;
    bool m_lineStartsAnswer = true;
    bool m_headerBegun = false;
    // A status line came and the blank line that ends its header not yet.
    bool m_headerOpen = false;
    QByteArray m_statusLine;
    int m_status = 0;
    QByteArray m_reason;
    HttpHeaders m_headers;
    qint64 m_total = -1;
    qint64 m_received = 0;
    qint64 m_lastMoved = 0;

    QTimer m_silence;
    QTimer m_overall;
    // The receiver of the timers' signals; its end tells a handler that
    // deleted the transfer.
    QObject m_context;
};
