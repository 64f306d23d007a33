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
    // Empty when an answer may stack these codings (content and transfer
    // codings together, in the order applied); otherwise why not, naming
    // them. Checked on the header, before a byte is decoded or written.
    static QString stackRefusal(const QList<QByteArray> &codings);

private:
    std::unique_ptr<HttpClient> m_client;
};
