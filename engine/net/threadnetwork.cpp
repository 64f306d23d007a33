#include "net/threadnetwork.h"

#include "net/decodingclient.h"
#include "platform/httpplugin.h"
#include "platform/sharedlibrary.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// Qt's QNetworkReply::UnknownNetworkError: what a script sees when there is
// no network stack to ask.
const int NoNetworkError = 99;

// A request without the HTTP library: it fails from the event loop, as a
// request whose connection failed would, so that waiting callers go on.
class UnavailableTransfer : public HttpTransfer
{
public:
    UnavailableTransfer(const QString &why, const Handlers &handlers)
        : m_why(why)
        , m_handlers(handlers)
    {
        // The zero timer runs end only after send has returned and the caller holds the transfer;
        // with m_context as receiver, deleting the transfer first cancels the pending call.
        QTimer::singleShot(0, &m_context, [this] { end(); });
    }

    bool isRunning() const override { return m_running; }
    int error() const override { return m_running ? 0 : m_code; }
    QString errorString() const override { return m_running ? QString() : m_why; }
    void abort() override
    {
        if (m_running) {
            m_code = 5; // QNetworkReply::OperationCanceledError
            end();
        }
    }
    void fail(int code, const QString &why) override
    {
        if (m_running) {
            m_code = code;
            m_why = why;
            end();
        }
    }
    // With the handlers cleared, a later end changes the state but calls no one.
    void detach() override { m_handlers = Handlers(); }
    QVariant statusCode() const override { return QVariant(); }
    HttpHeaders headers() const override { return HttpHeaders(); }
    QUrl url() const override { return QUrl(); }

private:
    void end()
    {
        if (!m_running)
            return;
        m_running = false;
        // The failed handler may delete this transfer, and m_context with it; the guard stops end
        // before it reads freed members.
        const QPointer<QObject> alive(&m_context);
        // Copied first, so a handler that calls detach or deletes the transfer does not destroy
        // the function while it runs.
        const auto failed = m_handlers.failed;
        if (failed)
            failed(m_code, m_why);
        if (!alive)
            return;
        const auto finished = m_handlers.finished;
        if (finished)
            finished();
    }

    QString m_why;
    Handlers m_handlers;
    int m_code = NoNetworkError;
    bool m_running = true;
    QObject m_context;
};

class UnavailableCookieJar : public HttpCookieJar
{
public:
    void setCookiesFromAnswer(const QByteArray &, const QUrl &) override { }
    void setCookie(const QByteArray &, const QByteArray &, const QUrl &) override { }
    QByteArray cookieHeaderFor(const QUrl &) const override { return QByteArray(); }
};

class UnavailableClient : public HttpClient
{
public:
    explicit UnavailableClient(const QString &why)
        : m_why(why)
    {
    }
    HttpTransfer *send(const HttpRequest &, const HttpTransfer::Handlers &handlers) override
    {
        return new UnavailableTransfer(m_why, handlers);
    }
    HttpCookieJar *newCookieJar() override { return new UnavailableCookieJar; }

private:
    QString m_why;
};

class HttpLibrary
{
public:
    explicit HttpLibrary(const QString &name)
        : m_library(SharedLibrary::programLibrary(name))
    {
        OpenHttpFunction open = nullptr;
        QString problem;
        // Both symbols must bind, and open must return null; any text it returns is its refusal.
        if (!m_library.bind(open, "vesk_open_http") || !m_library.bind(m_create, "vesk_create_http_client"))
            problem = m_library.errorString();
        else if (const char *refusal = open())
            problem = QString::fromUtf8(refusal);
        if (!problem.isEmpty()) {
            // A null m_create makes isLoaded false and sends newClient to the UnavailableClient
            // fallback.
            m_create = nullptr;
            m_why = QString::fromUtf8("无法打开网络库：%0").arg(problem);
        }
    }
    bool isLoaded() const { return m_create != nullptr; }
    QString why() const { return m_why; }
    // The library hands over answers as they came; every compressed one is
    // decoded and checked on the engine's side.
    HttpClient *newClient() const { return new DecodingClient(m_create ? m_create() : new UnavailableClient(m_why)); }

private:
    SharedLibrary m_library;
    CreateHttpClientFunction m_create = nullptr;
    QString m_why;
};

// Deletes the thread's client with its thread.
class ClientHolder : public QObject
{
public:
    std::unique_ptr<HttpClient> client { newHttpClient() };
};

} // namespace

HttpClient *newHttpClient()
{
    static const HttpLibrary http(QStringLiteral("http"));
    // Both statics are initialised once, so the library is opened and a failure is logged only on
    // the first call; the comma expression yields true after logging.
    static const bool warned = http.isLoaded() || (qWarning("vesk: no HTTP: %s", qPrintable(http.why())), true);
    Q_UNUSED(warned)
    return http.newClient();
}

HttpClient *newHttpClient(const QString &libraryName)
{
    // Nothing is shared here: each call binds its own HttpLibrary by that name.
    return HttpLibrary(libraryName).newClient();
}

HttpClient *threadHttpClient()
{
    // The QPointer becomes null once the holder is deleted, so a later call on the same thread
    // makes a new client.
    thread_local QPointer<ClientHolder> holder;
    if (!holder) {
        holder = new ClientHolder;
        // Its requests must not outlive the thread they belong to.
        QObject::connect(
            QThread::currentThread(), &QThread::finished, holder.data(), &QObject::deleteLater, Qt::DirectConnection);
    }
    // The holder owns the client; the pointer returned stays valid only until its thread finishes.
    return holder->client.get();
}
