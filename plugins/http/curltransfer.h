#pragma once

#include "platform/httpplugin.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

class CurlMulti;
struct CurlLink;
class QNetworkCookieJar;

// One http or https request through libcurl, on the client's connections.
// Body bytes go to the handler as libcurl hands them over (decoded), so
// nothing piles up here; the answer header is checked line by line against
// the request's bounds, and any answer that ends short of its framing is an
// error. received and answered run inside libcurl; failed, progressed and
// finished only once it has returned, as they may run a script.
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

    // From the client, once libcurl has returned.
    void curlEnded(CURLcode result);
    void afterCurl();
    // The client went first: nothing more is heard or reported.
    void orphan();

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *link);
    static size_t onBody(char *data, size_t size, size_t count, void *link);
    static int onProgress(void *link, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);

    bool setUp(const HttpRequest &request);
    bool headerLine(const char *data, size_t length);
    bool headerEnded();
    bool body(const char *data, size_t length);
    bool reportAnswered();
    void bytesMoved(qint64 count);
    void endWith(int code, const QString &text);
    void succeed();
    void report();
    void letGo();

    QPointer<CurlMulti> m_multi;
    CurlLink *m_link = nullptr;
    QUrl m_url;
    QByteArray m_method;
    Handlers m_handlers;
    QPointer<QNetworkCookieJar> m_jar;
    bool m_followRedirects = false;
    int m_transferTimeoutMs = 0;
    int m_overallTimeoutMs = 0;
    int m_maxHeaderBytes = 0;
    int m_maxHeaderFields = 0;

    bool m_running = true;
    bool m_answered = false;
    bool m_reportDue = false;
    bool m_progressDue = false;
    int m_error = 0;
    QString m_errorString;

    // The header block being read, and the last whole one.
    int m_headerBytes = 0;
    int m_fields = 0;
    bool m_inBlock = false;
    bool m_bodyBegun = false;
    int m_blockStatus = 0;
    QByteArray m_blockReason;
    HttpHeaders m_block;
    int m_status = 0;
    QByteArray m_reason;
    HttpHeaders m_headers;
    qint64 m_total = -1;
    qint64 m_received = 0;
    qint64 m_lastMoved = 0;
    QByteArray m_chunk;

    QTimer m_silence;
    QTimer m_overall;
    // The receiver of the timers' signals; its end tells a handler that
    // deleted the transfer.
    QObject m_context;
};
