#pragma once

#include "platform/httpplugin.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The engine's side of every HTTP client: it undoes the codings of an
// answer itself, with the one decoder every download uses
// (platform/streaminflater.h), and checks each coded stream to its end. A
// gzip or deflate stream cut short, broken, or followed by more bytes fails
// the request with the reason, as an answer whose framing broke does, so no
// caller ever takes part of a body for all of it. The HTTP library hands
// over the bytes as they came and decodes nothing.
//
// Content codings are offered ("gzip, deflate") and undone unless the
// request names its own "Accept-Encoding": that caller wants the answer's
// bytes as they are (a download that counts the file's own bytes) and
// undoes a coding itself. Codings of the transfer are always undone. A
// decoded answer is capped at the request's maxBodyBytes.
class DecodingClient : public HttpClient
{
public:
    // Takes the library's client.
    explicit DecodingClient(HttpClient *client);
    ~DecodingClient() override;

    HttpTransfer *send(const HttpRequest &request, const HttpTransfer::Handlers &handlers) override;
    HttpCookieJar *newCookieJar() override;

    // Why a coded answer is refused: it ended before its coded stream did;
    // its bytes break the coding, or follow its end; a coding that cannot be
    // undone.
    static QString cutText();
    static QString brokenText(const QString &why);
    static QString unknownCodingText(const QByteArray &coding);
    static QString unknownTransferCodingText(const QByteArray &coding);
    // Empty when an answer may stack these codings (content and transfer
    // codings together, each in the order applied; "chunked" left out);
    // otherwise why not, naming their count and them, each kind by its
    // name. Checked on the header, before a byte is decoded or written.
    static QString stackRefusal(const QList<QByteArray> &content, const QList<QByteArray> &transfer = {});
    // Empty when the answer's framing can be read; otherwise why not. Only
    // the last coding of the transfer may be "chunked", once: chunks named
    // again, or under another coding, or as a content coding, are framing
    // the library would hand over as if it were the body.
    static QString framingRefusal(const HttpHeaders &headers);
    // The library refuses a stack of transfer codings deeper than its
    // bound on the header line that passes it, which nobody sees then:
    // told in the words of stackRefusal, with what can be known of them.
    static QString libraryStackRefusal(const HttpHeaders &headersSoFar);

private:
    std::unique_ptr<HttpClient> m_client;
};
