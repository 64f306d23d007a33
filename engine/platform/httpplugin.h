#pragma once

#include <QByteArray>
#include <QUrl>
#include <QVariant>

#include <functional>

// One GET request of the HTTP library (libvesk_http.so, opened at the first
// download): the network stack and the authentication libraries it brings
// in are mapped only when a script first downloads.
class HttpTransfer
{
public:
    // Called on the thread that made the request, from its event loop; none
    // is called any more after detach().
    struct Handlers
    {
        std::function<void(const QByteArray &chunk)> received;
        // Bytes arrived, or the request made progress in another way.
        std::function<void()> progressed;
        // A network error (also the one an abort() reports).
        std::function<void()> failed;
        std::function<void()> finished;
    };

    virtual ~HttpTransfer() = default;
    virtual bool isRunning() const = 0;
    virtual bool hasError() const = 0;
    // Ends a running request; it reports failed() and finished() at once.
    virtual void abort() = 0;
    virtual void detach() = 0;
    // The answer's HTTP status, invalid for schemes without one or before it came.
    virtual QVariant statusCode() const = 0;
};

class HttpClient
{
public:
    virtual ~HttpClient() = default;
    // The request is owned by the caller and must go before the client.
    virtual HttpTransfer *get(const QUrl &url, const HttpTransfer::Handlers &handlers) = 0;
};

// The library exports "vesk_create_http_client" of this type; the caller
// owns the client.
using CreateHttpClientFunction = HttpClient *(*)();
