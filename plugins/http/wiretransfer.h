#pragma once

#include "platform/httpplugin.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkCookieJar;
class QTcpSocket;

// One HTTP/1.1 request over a connection of its own, read as it arrives.
// Every body byte goes to the handler the moment it is read, so nothing
// piles up here however fast or long the peer sends; the answer header is
// taken apart in one pass and bounded as the request says. An answer that
// ends before its announced length or its last chunk is an error.
class WireTransfer : public HttpTransfer
{
public:
    // jar: where the request's cookies come from and the answer's go; null
    // leaves cookies to the caller.
    WireTransfer(const HttpRequest &request, const Handlers &handlers, QNetworkCookieJar *jar);
    ~WireTransfer() override;

    // The schemes it speaks: http, and https where Qt has TLS.
    static bool handles(const QUrl &url);

    bool isRunning() const override { return m_running; }
    int error() const override { return m_error; }
    QString errorString() const override { return m_errorString; }
    void abort() override;
    void fail(int code, const QString &why) override;
    void detach() override;
    QVariant statusCode() const override;
    HttpHeaders headers() const override { return m_answered ? m_headers : HttpHeaders(); }
    QUrl url() const override { return m_url; }

private:
    enum class Phase { Connecting, StatusLine, Header, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void connectToServer();
    void sendRequest();
    void readArrived();
    void closed();
    void socketFailed(int socketError);
    // false once the transfer has ended (or was deleted by a handler).
    bool consume(const QByteArray &data);
    bool takeLine(const QByteArray &line);
    bool statusLine(const QByteArray &line);
    bool headerLine(const QByteArray &line);
    bool headerEnded();
    bool followRedirect();
    bool deliver(const QByteArray &bytes);
    void answerEnded();
    void endWith(int code, const QString &text);
    void dropSocket();
    void resetAnswer();

    HttpRequest m_request;
    QUrl m_url;
    Handlers m_handlers;
    QPointer<QNetworkCookieJar> m_jar;
    QPointer<QTcpSocket> m_socket;
    Phase m_phase = Phase::Connecting;
    bool m_running = true;
    bool m_answered = false;
    int m_error = 0;
    QString m_errorString;
    int m_redirects = 0;

    // The answer as far as it came.
    int m_status = 0;
    QByteArray m_reason;
    HttpHeaders m_headers;
    QHash<QByteArray, int> m_fieldIndex; // lower-case name -> place in m_headers
    int m_fields = 0;
    int m_headerBytes = 0;
    QByteArray m_line; // a line not yet ended
    qint64 m_length = -1; // announced body length; -1: until the connection closes
    bool m_chunked = false;
    qint64 m_chunkLeft = 0;
    qint64 m_received = 0;

    QTimer m_silence;
    QTimer m_overall;
    // The receiver of the socket's and timers' signals; its end tells a
    // handler that deleted the transfer.
    QObject m_context;
};
