#include "net/webclient.h"

#include "core/userinput.h"
#include "net/headercheck.h"
#include "net/httpeventargs.h"
#include "net/httptimeouts.h"
#include "net/threadnetwork.h"
#include "platform/httpplugin.h"

#include <QSet>
#include <QUrl>

#include <optional>

namespace {

// Qt hands repeated answer fields over as one value joined with ", " (cookies
// with a line feed). Where a single value may itself hold ", " (a date, a
// quoted file name, a product text), the value is left as Qt gave it;
// everywhere else ", " can only be Qt's join, and list fields mean the same
// either way.
bool mayHoldCommaSpace(const QByteArray &name)
{
    static const QSet<QByteArray> names = { "date", "expires", "last-modified", "retry-after", "if-modified-since",
        "if-unmodified-since", "content-disposition", "server", "user-agent", "www-authenticate", "proxy-authenticate",
        "warning", "location", "content-location", "refresh" };
    return names.contains(name.toLower());
}

} // namespace

WebClient::WebClient() = default;

WebClient::~WebClient()
{
    if (running) {
        running->detach();
        running->abort();
        running.reset();
    }
    if (loop.isRunning())
        loop.quit();
}

bool WebClient::refuses(const QByteArray &name, const QByteArray &value)
{
    const QString why = HeaderCheck::refusal(name, value);
    if (why.isEmpty())
        return false;
    if (context())
        context()->throwError(why);
    else
        qWarning("vesk: %s", qPrintable(why));
    return true;
}

void WebClient::setRequestHeader(const QString &name, const QString &value)
{
    const QByteArray key = name.toUtf8();
    if (refuses(key, value.toUtf8()))
        return;
    for (auto &field : fields) {
        if (field.first.compare(key, Qt::CaseInsensitive) == 0) {
            field.second = value.toUtf8();
            return;
        }
    }
    fields.append({ key, value.toUtf8() });
}

VESK_SCRIPT_EVENT(WebClient, Completed, OnCompleted(QScriptValue, bool))

void WebClient::post(const QString &url, const QString &data)
{
    if (!data.isEmpty())
        body = data.toUtf8();
    send("POST", url);
}

void WebClient::get(const QString &url)
{
    send("GET", url);
}

void WebClient::send(const QByteArray &method, const QString &urlText)
{
    if (refuses("Content-Type", contentType.toUtf8()))
        return;
    const QUrl url(urlText);
    const int port = url.port(80);
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 address is written in brackets, or its colons would read as the port's.
    if (host.contains(':'))
        host = '[' + host + ']';
    const QByteArray hostField = port != 0 && port != 80 ? host + ':' + QByteArray::number(port) : host;
    // The query is the script's parameters; the fragment is the page's own.
    QUrl target = url;
    target.setFragment(QString());
    HttpRequest request;
    request.method = method;
    request.url = target;
    request.body = body;
    if (!contentType.isEmpty())
        request.headers.emplace_back("Content-Type", contentType.toUtf8());
    for (const auto &field : qAsConst(fields))
        request.headers.emplace_back(field.first, field.second);
    request.headers.emplace_back("Host", hostField);
    request.headers.emplace_back("Referer", hostField);
    HttpTimeouts::apply(request, false);
    request.maxBodyBytes = HttpLimits::MaxAnswerBytes;
    // Like any plain request-and-answer client, it keeps no cookies.
    request.clientCookies = false;

    if (running) {
        // Only the latest request is answered.
        running->detach();
        running->abort();
        running.reset();
    }
    answer.clear();
    HttpTransfer::Handlers handlers;
    handlers.received = [this](const QByteArray &chunk) { answer += chunk; };
    handlers.finished = [this] { doFinished(); };
    running.reset(threadHttpClient()->send(request, handlers));
    if (!IsAsync && !loop.isRunning())
        loop.exec();
}

QVariantMap WebClient::answerHeaders(const std::vector<std::pair<QByteArray, QByteArray>> &headers)
{
    QVariantMap map;
    for (const auto &pair : headers) {
        QByteArray value = pair.second;
        if (pair.first.compare("set-cookie", Qt::CaseInsensitive) == 0)
            value.replace('\n', ',');
        else if (!mayHoldCommaSpace(pair.first))
            value.replace(", ", ",");
        map.insert(QString::fromUtf8(pair.first), QString::fromUtf8(value));
    }
    return map;
}

void WebClient::doFinished()
{
    if (!running)
        return;
    // Goes once this handler has returned.
    const std::unique_ptr<HttpTransfer> reply = std::move(running);
    const int status = reply->statusCode().toInt();
    // A request that failed before a status came, and an answer that broke
    // off, broke the protocol or passed its bounds, is no answer: none of it
    // is handed over, and the reason is the error. An error status is an
    // answer, told with its text.
    const bool broken = reply->hasError() && status < 300;
    const QString text = broken ? QString() : QString::fromUtf8(answer);
    answer.clear();

    auto *e = new HttpEventArgs(this);
    e->setEngine(engine());
    e->set_ResponseHeader(answerHeaders(reply->headers()));
    e->set_ErrorCode(status);
    if (broken) {
        HasError = true;
        Result = QLatin1String("");
        Error = QString::fromUtf8("读异常：") + reply->errorString();
    } else if (status >= 200 && status < 300) {
        HasError = false;
        Result = text;
    } else {
        HasError = true;
        // A failed answer leaves no earlier answer's text behind.
        Result = QLatin1String("");
        const QString detail = status == 404 ? QString::fromUtf8("页面没找到")
                                             : QString::fromUtf8("错误号 %0，服务器返回：\n%1")
                                                   .replace(QLatin1String("%0"), QString::number(status))
                                                   .replace(QLatin1String("%1"), text);
        Error = QString::fromUtf8("网络错误，%0").replace(QLatin1String("%0"), detail);
    }
    e->set_Content(HasError ? Error : Result);
    // A waiting request is part of whatever made it; one that came back on
    // its own is not the user's doing.
    std::optional<UserInput::Unattended> answered;
    if (!loop.isRunning())
        answered.emplace();
    emit OnCompleted(e->scriptValue(), HasError);
    answered.reset();
    if (loop.isRunning())
        loop.quit();
    e->deleteLater();
}
