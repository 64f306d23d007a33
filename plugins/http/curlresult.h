#pragma once

#include <QString>
#include <QUrl>

#include <curl/curl.h>

// What scripts see of a failed request: the codes are Qt's
// QNetworkReply::NetworkError and the texts those the clients always gave,
// whatever library carried the request. Every libcurl result and HTTP
// status is turned into them here, and nowhere else.
class CurlResult
{
public:
    // How a request ended, as far as it came.
    struct Ending
    {
        CURLcode result = CURLE_OK;
        // libcurl's own words and the system's error number, if any.
        QString detail;
        long osErrno = 0;
        // The certificate check of the TLS handshake (X509_V_OK is 0).
        long verifyResult = 0;
        // The proxy's answer to a tunnel request; 0 without one.
        long proxyStatus = 0;
        // Whether a status line came, and how much of the body.
        bool answerBegun = false;
        qint64 received = 0;
        int maxHeaderBytes = 0;
        qint64 maxBodyBytes = 0;
        bool followsRedirects = false;
        QUrl url;
        QString redirectUrl;
    };

    struct Failure
    {
        int code = 0;
        QString text;
    };

    static Failure of(const Ending &ending);
    // An answer whose status is an error: 4xx and 5xx, and any answer
    // outside 2xx where only a success will do. reason may be empty (HTTP/2).
    static Failure ofStatus(int status, const QByteArray &reason, const QUrl &url);
    // A request libcurl would not take (an option refused, a handle it could
    // not make or start).
    static Failure ofSetup(CURLcode result);
    static Failure ofStart(CURLMcode result);
    static Failure canceled();
    static Failure badUrl(const QUrl &url);
    static Failure tooLarge(qint64 cap);
    // Initialises libcurl, once, when the library has been opened: null
    // when it is ready, otherwise why it cannot serve.
    static const char *openLibrary();

    // The texts of the bounds the transfer itself keeps.
    static QString silenceText(int milliseconds);
    static QString overallText(int milliseconds);
    static QString headerBytesText(int bytes);
    static QString headerFieldsText(int fields);
    static QString badHeaderText();
    static QString badLengthText(const QByteArray &value);
    static QString unsafeRequestHeaderText(const QByteArray &name);
    static QString cutText(qint64 received);
    static QString headerCutText();
    // A TLS connection that ended without its closing alert.
    static QString unclosedText(qint64 received);
    static QString notHttpText();
};
