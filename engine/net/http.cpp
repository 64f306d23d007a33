#include "net/http.h"

#include "core/userinput.h"
#include "net/headercheck.h"
#include "net/httpanswer.h"
#include "net/httpeventargs.h"
#include "net/httptask.h"
#include "net/httptimeouts.h"
#include "net/replacingfile.h"
#include "net/threadnetwork.h"
#include "platform/httpplugin.h"
#include "platform/urlpasswords.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

QTextCodec *eightBitCodec()
{
    return QTextCodec::codecForLocale();
}

QByteArray toEightBit(const QString &text)
{
    return eightBitCodec()->fromUnicode(text);
}

// UTF-8 answers reach scripts in the process's 8-bit codec.
QByteArray readBody(const QByteArray &bytes, const HttpHeaders &headers)
{
    const bool utf8 = HttpAnswer::field(headers, "Content-Type").toLower().contains("charset=utf-8")
        || (bytes.size() > 2 && bytes.startsWith("\xEF\xBB\xBF"));
    if (!utf8)
        return bytes;
    return eightBitCodec()->fromUnicode(QTextCodec::codecForName("UTF-8")->toUnicode(bytes));
}

QVariantMap headerMap(const HttpHeaders &headers)
{
    QVariantMap map;
    for (const auto &pair : headers)
        map.insert(eightBitCodec()->toUnicode(pair.first), pair.second);
    return map;
}

bool hasHeader(const HttpHeaders &headers, const char *name)
{
    bool present = false;
    HttpAnswer::field(headers, name, &present);
    return present;
}

// What an answer handed over whole gives a script: the body, or the error
// page; an answer that broke off or passed its cap is none. ErrorCode 299
// never comes without its reason: an answer past the cap, or a status with
// no page to show, is named in our words.
QByteArray answerContent(const QByteArray &body, const HttpTransfer &reply, const QString &failure)
{
    const int code = reply.error();
    const int status = reply.statusCode().toInt();
    const bool pastCap
        = code == HttpLimits::TooLargeError && failure == HttpLimits::tooLargeText(HttpLimits::MaxAnswerBytes);
    QByteArray content;
    if (!pastCap && (code == 0 || status >= 400))
        content = readBody(body, reply.headers());
    if (code != HttpLimits::TooLargeError || !content.isEmpty())
        return content;
    if (pastCap || status == 0)
        return toEightBit(failure);
    return toEightBit(QString::fromUtf8("服务端返回了 HTTP %0").arg(status));
}

QString writeErrorText(const ReplacingFile &file)
{
    return QString::fromUtf8("无法写入文件：%0（%1）").arg(file.fileName(), file.errorString());
}

// Qt's QNetworkReply::UnknownContentError, as for any other status that is no file.
const int NotWholeError = 299;

QByteArray crlf()
{
    return QByteArrayLiteral("\r\n");
}

// A name in a part header, escaped as curl's -F escapes it: a quote or a line
// break would end the quoted name and write header lines of its own.
QByteArray partName(const QString &name)
{
    QByteArray bytes = toEightBit(name);
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

} // namespace

struct Http::Form
{
    std::unique_ptr<HttpTransfer> transfer;
    QByteArray body;
};

Http::Http() = default;

Http::~Http()
{
    // The requests belong to the thread's client, which outlives this object.
    for (const auto &form : forms) {
        form->transfer->detach();
        form->transfer->abort();
    }
    forms.clear();
    if (running) {
        running->detach();
        running->abort();
        running.reset();
    }
    delete fetch.data();
    delete target;
}

void Http::add_Finished(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnFinished(QScriptValue)), receiver, function);
}

void Http::add_ProcFinished(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnProcFinished(QScriptValue, QVariant)), receiver, function);
}

void Http::add_DownloadProgress(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnDownloadProgressChanged(double)), receiver, function);
}

void Http::add_RequestHead(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnRequestHeadFinished(QScriptValue)), receiver, function);
}

void Http::get(const QString &url, const QVariant &cookie, const QVariant &var)
{
    enqueue({ Get, url, QByteArray(), var, cookie.toMap() });
}

void Http::head(const QString &requestUrl, const QVariant &cookie, const QVariant &var)
{
    enqueue({ Head, requestUrl, QByteArray(), var, cookie.toMap() });
}

void Http::post(const QString &receiverUrl, const QString &senderUrl, const QVariant &cookie, const QVariant &var)
{
    enqueue({ Post, receiverUrl, toEightBit(senderUrl), var, cookie.toMap() });
}

void Http::post(const QString &receiverUrl, const QVariantList &data, const QVariant &cookie, const QVariant &var)
{
    QByteArray bytes;
    bytes.reserve(data.size());
    for (const QVariant &value : data)
        bytes.append(char(value.toInt()));
    enqueue({ Post, receiverUrl, bytes, var, cookie.toMap() });
}

void Http::downloadFile(const QString &urlstr, const QString &downloadpath, const QVariant &cookie, const QVariant &var)
{
    enqueue({ Download, urlstr, toEightBit(downloadpath), var, cookie.toMap() });
}

void Http::watchEngine()
{
    // Answers that arrive after the script engine is gone (a worker thread
    // that ended) have nobody to go to: the object goes with the engine.
    if (watchedEngine || !engine())
        return;
    watchedEngine = engine();
    connect(engine(), &QObject::destroyed, this, [this] {
        setEngine(nullptr);
        if (running) {
            running->detach();
            running->abort();
            running.reset();
        }
        queue.clear();
        deleteLater();
    });
}

bool Http::refusesHeaders(const QVariantMap &headers)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString why = HeaderCheck::refusal(toEightBit(it.key()), it.value().toByteArray());
        if (why.isEmpty())
            continue;
        if (context())
            context()->throwError(why);
        else
            qWarning("vesk: %s", qPrintable(why));
        return true;
    }
    return false;
}

void Http::enqueue(Record record)
{
    if (refusesHeaders(record.headers))
        return;
    watchEngine();
    queue.append(record);
    if (queue.size() == 1)
        startFirst();
}

HttpCookieJar *Http::cookies()
{
    if (!jar)
        jar.reset(threadHttpClient()->newCookieJar());
    return jar.get();
}

HttpRequest Http::requestFor(const QString &url, bool toFile)
{
    HttpRequest request;
    request.url = QUrl(url);
    HttpTimeouts::apply(request, toFile);
    // The cookies are this object's own, not those of the thread's client.
    request.clientCookies = false;
    return request;
}

void Http::attachCookies(HttpRequest &request)
{
    const QByteArray header = cookies()->cookieHeaderFor(request.url);
    if (!header.isEmpty())
        request.headers.emplace_back("Cookie", header);
}

void Http::keepCookies(const HttpTransfer &reply)
{
    const QByteArray setCookie = HttpAnswer::field(reply.headers(), "Set-Cookie");
    if (!setCookie.isEmpty())
        cookies()->setCookiesFromAnswer(setCookie, reply.url());
}

// A "Cookie" entry is a request header, "a=1; b=2": every pair is a cookie
// of its own (read as an answer's Set-Cookie, only the first would be).
void Http::putCookies(const QVariantMap &headers, const QString &url, bool anyCase)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (anyCase ? it.key().compare(QLatin1String("cookie"), Qt::CaseInsensitive) != 0
                    : it.key() != QLatin1String("Cookie"))
            continue;
        for (const QByteArray &part : it.value().toByteArray().split(';')) {
            const QByteArray pair = part.trimmed();
            const int equals = pair.indexOf('=');
            if (equals > 0)
                cookies()->setCookie(pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed(), QUrl(url));
        }
    }
}

void Http::startFirst()
{
    if (queue.isEmpty())
        return;
    errorCode = 0;
    failure.clear();
    fileError.clear();
    lastChunk.clear();
    body.clear();
    const Record &record = queue.first();
    HttpRequest request = requestFor(record.url, record.kind == Download);
    HttpTransfer::Handlers handlers;
    switch (record.kind) {
    case Get:
    case Post:
        for (auto it = record.headers.cbegin(); it != record.headers.cend(); ++it)
            request.headers.emplace_back(toEightBit(it.key()), it.value().toByteArray());
        if (record.kind == Post) {
            request.method = "POST";
            request.body = record.data;
            // What a form post without a declared type is taken for.
            if (!request.body.isEmpty() && !hasHeader(request.headers, "Content-Type"))
                request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        }
        putCookies(record.headers, record.url, false);
        attachCookies(request);
        request.maxBodyBytes = HttpLimits::MaxAnswerBytes;
        handlers.received = [this](const QByteArray &chunk) { body += chunk; };
        break;
    case Head:
        request.method = "HEAD";
        putCookies(record.headers, record.url, false);
        attachCookies(request);
        break;
    case Download: {
        QString error;
        if (!prepareTarget(record.url, eightBitCodec()->toUnicode(record.data), &error)) {
            // Ends like any request, so that the queue behind it goes on.
            QTimer::singleShot(0, this, [this, error] { finishLocally(-1, error); });
            return;
        }
        putCookies(record.headers, record.url, false);
        attachCookies(request);
        handlers.progressed = [this](qint64 received, qint64 total) {
            const UserInput::Unattended answer;
            emit OnDownloadProgressChanged(total > 0 ? double(received) / double(total) : 0.0);
        };
        // A redirect's or an error's page is no file: its status is the error.
        request.successOnly = true;
        // Nor is a piece of the file, or no body: refused on the header.
        handlers.answered = [this, url = record.url](int status, const HttpHeaders &) {
            if (HttpAnswer::isWholeFile(status) || status < 200 || status >= 300 || !running)
                return;
            running->fail(
                NotWholeError, HttpAnswer::notWholeText(status) + QString::fromUtf8("：") + UrlPasswords::shown(url));
        };
        handlers.received = [this](const QByteArray &chunk) {
            if (!target)
                return;
            lastChunk = chunk;
            if (target->write(chunk) != chunk.size()) {
                fileError = writeErrorText(*target);
                running->fail(-1, fileError);
            }
        };
        break;
    }
    }
    const bool isHead = record.kind == Head;
    handlers.failed = [this](int code, const QString &why) {
        errorCode = code;
        failure = why;
    };
    handlers.finished = [this, isHead] { finishRequest(isHead); };
    running.reset(threadHttpClient()->send(request, handlers));
}

bool Http::prepareTarget(const QString &url, const QString &folder, QString *error)
{
    delete target;
    target = nullptr;
    const QString name = HttpTask::localFileName(QUrl(url));
    if (name.isEmpty()) {
        *error = QString::fromUtf8("下载地址中没有可保存的文件名：%0").arg(UrlPasswords::shown(url));
        return false;
    }
    QDir dir(QDir::current().absoluteFilePath(folder));
    if (!folder.isEmpty())
        QDir().mkpath(dir.absolutePath());
    // The old file stays until the new one has arrived whole, and a link at
    // its name is replaced, not written through.
    target = new ReplacingFile(dir.absoluteFilePath(name));
    if (!target->open()) {
        *error = writeErrorText(*target);
        delete target;
        target = nullptr;
        return false;
    }
    return true;
}

void Http::finishRequest(bool isHead)
{
    if (!running || queue.isEmpty())
        return;
    // Goes once this handler has returned.
    const std::unique_ptr<HttpTransfer> reply = std::move(running);
    keepCookies(*reply);
    const HttpHeaders headers = reply->headers();
    const Record record = queue.first();

    QByteArray content;
    if (record.kind == Download) {
        const int status = reply->statusCode().toInt();
        content = lastChunk;
        if (errorCode == 0 && status >= 200 && status < 300 && !HttpAnswer::isWholeFile(status)) {
            errorCode = NotWholeError;
            failure = HttpAnswer::notWholeText(status);
        }
        if (target && errorCode == 0 && HttpAnswer::isWholeFile(status) && !target->commit()) {
            // Nothing was saved: the handler must not take the download for done.
            errorCode = -1;
            fileError
                = QString::fromUtf8("无法保存下载的文件：%0（%1）").arg(target->fileName(), target->errorString());
        }
        if (errorCode == -1)
            content = toEightBit(fileError);
        else if (errorCode != 0 && status >= 200 && !HttpAnswer::isWholeFile(status))
            content = toEightBit(failure); // names the status that is no file
        else if (errorCode == HttpLimits::TooLargeError)
            content = toEightBit(failure); // a file larger than a download may be
        else if (errorCode != 0)
            content.clear(); // the last piece of an answer that broke off is no answer
        delete target; // discards what arrived unless committed
        target = nullptr;
    } else {
        content = answerContent(isHead ? QByteArray() : body, *reply, failure);
    }
    body.clear();
    auto *args = new HttpEventArgs(this);
    args->setEngine(engine());
    args->set_ErrorCode(errorCode);
    args->set_Content(content);
    args->set_Context(record.context);
    args->set_ResponseHeader(headerMap(headers));
    const QScriptValue e = args->scriptValue();
    const UserInput::Unattended answer;
    if (isHead)
        emit OnRequestHeadFinished(e);
    else
        emit OnFinished(e);
    // A handler's later look at e finds an empty object, never freed memory.
    args->deleteLater();
    startNext();
}

void Http::finishLocally(int code, const QString &text)
{
    if (queue.isEmpty())
        return;
    const Record record = queue.first();
    auto *args = new HttpEventArgs(this);
    args->setEngine(engine());
    args->set_ErrorCode(code);
    args->set_Content(toEightBit(text));
    args->set_Context(record.context);
    args->set_ResponseHeader(QVariantMap());
    {
        const UserInput::Unattended answer;
        emit OnFinished(args->scriptValue());
    }
    args->deleteLater();
    startNext();
}

void Http::startNext()
{
    queue.removeFirst();
    wantsEnd = true;
    if (!queue.isEmpty())
        startFirst();
    endWhenIdle();
}

void Http::endWhenIdle()
{
    if (!wantsEnd || endScheduled)
        return;
    endScheduled = true;
    // Checked again once the handlers have returned: a request queued in the
    // meantime, a form still waiting for its answer or a file still being
    // fetched keeps the object alive.
    QTimer::singleShot(0, this, [this] {
        endScheduled = false;
        if (queue.isEmpty() && !running && formsPending == 0 && !fetch)
            deleteLater();
    });
}

QByteArray Http::formBoundary()
{
    // Unpredictable: a field value that guessed it could end the part early.
    QRandomGenerator *generator = QRandomGenerator::system();
    QByteArray boundary(27, '-');
    for (int i = 0; i < 3; ++i)
        boundary += QByteArray::number(generator->bounded(0x7fffffff));
    return boundary;
}

QByteArray Http::formBody(const QByteArray &boundary, const QVariantMap &params, const QVariant &file)
{
    QByteArray body;
    bool first = true;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!first)
            body += crlf();
        first = false;
        body += "--" + boundary + crlf();
        body += "Content-Disposition: form-data; name=\"" + partName(it.key()) + '"' + crlf();
        body += "Content-Transfer-Encoding: 8bit" + crlf();
        body += crlf();
        body += it.value().toString().toUtf8();
    }
    const QVariantMap fileMap = file.toMap();
    body += crlf();
    body += "--" + boundary + crlf();
    body += "Content-Disposition: form-data; name=\"" + partName(fileMap.value(QStringLiteral("Name")).toString())
        + "\"; filename=\"" + partName(fileMap.value(QStringLiteral("FilePath")).toString()) + '"' + crlf();
    body += "Content-Transfer-Encoding: 8bit" + crlf();
    body += crlf();
    body += fileMap.value(QStringLiteral("FileData")).toByteArray();
    body += crlf() + "--" + boundary + "--" + crlf();
    return body;
}

void Http::postForm(const QString &url, const QVariantMap &params, const QVariant &file, const QVariant &headers)
{
    if (refusesHeaders(headers.toMap()))
        return;
    watchEngine();
    const QByteArray boundary = formBoundary();
    HttpRequest request = requestFor(url, false);
    request.method = "POST";
    request.body = formBody(boundary, params, file);
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.headers.emplace_back("Content-Length", QByteArray::number(request.body.size()));
    const QVariantMap headerEntries = headers.toMap();
    for (auto it = headerEntries.cbegin(); it != headerEntries.cend(); ++it) {
        if (it.key().compare(QLatin1String("cookie"), Qt::CaseInsensitive) == 0)
            continue;
        request.headers.emplace_back(it.key().toUtf8(), it.value().toByteArray());
    }
    putCookies(headerEntries, url, true);
    attachCookies(request);
    forms.push_back(std::make_unique<Form>());
    Form *form = forms.back().get();
    HttpTransfer::Handlers handlers;
    request.maxBodyBytes = HttpLimits::MaxAnswerBytes;
    handlers.received = [form](const QByteArray &chunk) { form->body += chunk; };
    handlers.finished = [this, form] {
        --formsPending;
        const auto it = std::find_if(
            forms.begin(), forms.end(), [form](const std::unique_ptr<Form> &entry) { return entry.get() == form; });
        // Goes once this handler has returned.
        const std::unique_ptr<Form> done = std::move(*it);
        forms.erase(it);
        keepCookies(*done->transfer);
        const HttpHeaders answer = done->transfer->headers();
        const int code = done->transfer->error();
        const QByteArray content = answerContent(done->body, *done->transfer, done->transfer->errorString());
        auto *args = new HttpEventArgs(this);
        args->setEngine(engine());
        args->set_ErrorCode(code);
        args->set_Content(content);
        args->set_ResponseHeader(headerMap(answer));
        {
            const UserInput::Unattended ended;
            emit OnProcFinished(args->scriptValue(), content);
        }
        args->deleteLater();
        endWhenIdle();
    };
    ++formsPending;
    form->transfer.reset(threadHttpClient()->send(request, handlers));
}

void Http::getFile(const QString &url, const QString &savePath)
{
    if (savePath.isEmpty())
        return;
    watchEngine();
    if (fetch) {
        // One fetch at a time: the next one starts when this one has ended.
        fetches.append({ url, savePath });
        return;
    }
    const QFileInfo targetFile(QDir::current().absoluteFilePath(savePath));
    auto *task = new HttpTask(QUrl(url), targetFile.absoluteDir(), this);
    task->setTargetFile(targetFile.absoluteFilePath());
    task->setStatisticsInterval(0);
    task->setTransferTimeout(HttpTimeouts::silenceMs());
    fetch = task;
    connect(task, &HttpTask::done, this, [this] { fetchEnded(false, 0, QString()); });
    connect(task, &HttpTask::myerror, this,
        [this](int code, const QString &description, qint64, qint64, qint64) { fetchEnded(true, code, description); });
    task->start(QThread::InheritPriority);
}

void Http::fetchEnded(bool error, int code, const QString &text)
{
    if (fetch) {
        fetch->disconnect(this);
        fetch->deleteLater();
        fetch = nullptr;
    }
    if (error) {
        auto *args = new HttpEventArgs(this);
        args->setEngine(engine());
        // An answer that ended the fetch gives its status, whatever its
        // class; a fetch that got none, -1.
        args->set_ErrorCode(code >= 100 ? code : -1);
        args->set_Content(toEightBit(text));
        const UserInput::Unattended answer;
        emit OnErrorHappend(args->scriptValue());
        args->deleteLater();
    }
    if (!fetches.isEmpty() && !fetch) {
        const QPair<QString, QString> next = fetches.takeFirst();
        getFile(next.first, next.second);
    }
    wantsEnd = true;
    endWhenIdle();
}
