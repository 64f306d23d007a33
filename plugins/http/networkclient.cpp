// HTTP through Qt Network, built as a library of its own: Qt Network and the
// Kerberos libraries it links are mapped only when a script first downloads.
#include "platform/httpplugin.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

class NetworkTransfer : public HttpTransfer
{
public:
    NetworkTransfer(QNetworkReply *reply, const Handlers &handlers)
        : m_reply(reply)
        , m_handlers(handlers)
    {
        QObject::connect(reply, &QIODevice::readyRead, &m_context, [this] {
            const QByteArray chunk = m_reply->readAll();
            if (m_handlers.received)
                m_handlers.received(chunk);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_context, [this] {
            if (m_handlers.progressed)
                m_handlers.progressed();
        });
        QObject::connect(reply, &QNetworkReply::errorOccurred, &m_context, [this](QNetworkReply::NetworkError code) {
            if (code != QNetworkReply::NoError && m_handlers.failed)
                m_handlers.failed();
        });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] {
            if (m_handlers.finished)
                m_handlers.finished();
        });
    }

    ~NetworkTransfer() override
    {
        detach();
        if (!m_reply)
            return;
        // A reply that has failed already is only waiting to report its end.
        if (m_reply->isRunning() && m_reply->error() == QNetworkReply::NoError)
            m_reply->abort();
        m_reply->deleteLater();
    }

    bool isRunning() const override { return m_reply && m_reply->isRunning(); }
    bool hasError() const override { return m_reply && m_reply->error() != QNetworkReply::NoError; }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    void detach() override
    {
        if (m_reply)
            m_reply->disconnect(&m_context);
        m_handlers = Handlers();
    }
    QVariant statusCode() const override
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    }

private:
    QPointer<QNetworkReply> m_reply;
    Handlers m_handlers;
    // The receiver of the reply's signals: disconnecting it silences them all.
    QObject m_context;
};

class NetworkClient : public HttpClient
{
public:
    HttpTransfer *get(const QUrl &url, const HttpTransfer::Handlers &handlers) override
    {
        return new NetworkTransfer(m_manager.get(QNetworkRequest(url)), handlers);
    }

private:
    QNetworkAccessManager m_manager;
};

} // namespace

extern "C" Q_DECL_EXPORT HttpClient *vesk_create_http_client()
{
    return new NetworkClient;
}
