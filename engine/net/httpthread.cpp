#include "net/httpthread.h"

#include <QFile>
#include <QTimer>

namespace {

// Progress goes out about ten times a file; a file of unknown size says so
// every this many bytes.
const qint64 UnknownSizeStep = 1024 * 1024;

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray valueOf(const HttpHeaders &headers, const char *name, bool *found = nullptr)
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return field.second.trimmed();
        }
    }
    if (found)
        *found = false;
    return QByteArray();
}

bool isNumber(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "bytes first-last/total"; false for anything else ("*" as the total included).
bool parseContentRange(const QByteArray &text, qint64 *first, qint64 *last, qint64 *total)
{
    if (!text.startsWith("bytes "))
        return false;
    const QByteArray rest = text.mid(6).trimmed();
    const int dash = rest.indexOf('-');
    const int slash = rest.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return false;
    const QByteArray a = rest.left(dash), b = rest.mid(dash + 1, slash - dash - 1), t = rest.mid(slash + 1);
    if (!isNumber(a) || !isNumber(b) || !isNumber(t))
        return false;
    *first = a.toLongLong();
    *last = b.toLongLong();
    *total = t.toLongLong();
    return *first <= *last && *last < *total;
}

// Only what a header line can carry unchanged goes back to the server.
bool isHeaderSafe(const QByteArray &value)
{
    for (const char c : value) {
        if ((c >= 0 && c < ' ') || c == 127)
            return false;
    }
    return !value.isEmpty();
}

} // namespace

HttpThread::HttpThread(
    HttpClient *client, short index, qint64 start, qint64 end, const QUrl &url, QFile *file, QObject *parent)
    : QObject(parent)
    , client(client)
    , url(url)
    , file(file)
    , index(index)
    , start_(start)
    , end(end)
    , from(start)
    , step(end >= 0 ? qMax<qint64>(1, (end - start) / 10) : UnknownSizeStep)
{
    // The query goes to the server (a download link's token lives there);
    // the fragment never does.
    this->url.setFragment(QString());
}

HttpThread::~HttpThread()
{
    dropRequest();
}

QByteArray HttpThread::validatorOf(const HttpHeaders &headers)
{
    // A weak ETag may not stand in "If-Range": the date does then.
    const QByteArray etag = valueOf(headers, "ETag");
    if (etag.startsWith('"') && etag.endsWith('"') && etag.size() >= 2 && isHeaderSafe(etag))
        return etag;
    const QByteArray modified = valueOf(headers, "Last-Modified");
    return isHeaderSafe(modified) ? modified : QByteArray();
}

QString HttpThread::tooLargeText()
{
    return fromUtf8("文件超过 %0 字节").arg(HttpLimits::MaxFileBytes);
}

QString HttpThread::statusText(int status)
{
    return status == 404 ? fromUtf8("未能找到服务端下载文件") : fromUtf8("其他错误");
}

void HttpThread::start()
{
    if (started)
        return;
    started = true;
    stopped = false;
    if (end >= 0 && start_ >= end) {
        // Nothing left to fetch: a request for the bytes past the end could only fail.
        QTimer::singleShot(0, this, [this] {
            if (stopped)
                return;
            reportProgress(true);
            emit finish(false);
        });
        return;
    }

    HttpRequest request;
    request.url = url;
    request.headers = { { "Accept", "*/*" }, { "User-Agent", "qvn/0.1" },
        // A compressed answer would not hold the bytes at their positions.
        { "Accept-Encoding", "identity" } };
    if (start_ > 0) {
        request.headers.push_back({ "Range", "bytes=" + QByteArray::number(start_) + '-' });
        if (isHeaderSafe(validator))
            request.headers.push_back({ "If-Range", validator });
    }
    request.transferTimeoutMs = timeoutMs;
    request.overallTimeoutMs = overallMs;
    // The cookies of the size answer go with the file.
    request.clientCookies = true;
    HttpTransfer::Handlers handlers;
    handlers.answered = [this](int answerStatus, const HttpHeaders &headers) { takeAnswer(answerStatus, headers); };
    handlers.received = [this](const QByteArray &bytes) { readArrived(bytes); };
    handlers.finished = [this] { requestEnded(); };
    reply.reset(client->send(request, handlers));
}

bool HttpThread::expectSize(qint64 size)
{
    if (!answered) {
        end = size;
        step = qMax<qint64>(1, (end - start_) / 10);
        return true;
    }
    // An answer of unknown length is measured against it at the end.
    return end < 0 || end == size;
}

bool HttpThread::stop()
{
    stopped = true;
    dropRequest();
    return true;
}

bool HttpThread::takeAnswer(int answerStatus, const HttpHeaders &headers)
{
    if (stopped)
        return false;
    if (answered)
        return true;
    answered = true;
    // Decided before the first byte: an error page, a redirect or a piece
    // from elsewhere in the file never reaches the partial file.
    if (answerStatus == 206) {
        qint64 first = 0, last = 0, total = 0;
        const QByteArray range = valueOf(headers, "Content-Range");
        if (!parseContentRange(range, &first, &last, &total) || first != start_ || last != total - 1
            || (end >= 0 && total != end)) {
            fail(fromUtf8("服务端返回的分段与请求不符：%0").arg(QString::fromLatin1(range)));
            return false;
        }
        end = total;
        from = start_;
    } else if (answerStatus == 200) {
        // The whole file: from a server that ignores ranges, or a newer
        // version of it than the prefix came from.
        bool hasLength = false;
        const QByteArray length = valueOf(headers, "Content-Length", &hasLength);
        const QByteArray coding = valueOf(headers, "Content-Encoding").toLower();
        const bool plain
            = valueOf(headers, "Transfer-Encoding").isEmpty() && (coding.isEmpty() || coding == "identity");
        const qint64 announced = hasLength && plain && isNumber(length) ? length.toLongLong() : -1;
        if (end >= 0 && announced >= 0 && announced != end) {
            // Changed since the size answer: the next attempt sees one version.
            fail(fromUtf8("服务端返回的文件大小与先前不符：%0 / %1 字节").arg(announced).arg(end));
            return false;
        }
        if (end < 0)
            end = announced;
        from = 0;
    } else {
        fail(statusText(answerStatus), answerStatus);
        return false;
    }
    if (end > HttpLimits::MaxFileBytes) {
        fail(tooLargeText());
        return false;
    }
    step = end >= 0 ? qMax<qint64>(1, (end - from) / 10) : UnknownSizeStep;
    // The prefix goes before the new validator is kept: a kill in between
    // leaves an empty file, never old bytes under a new validator. An empty
    // file is left alone: a truncation makes the file system write the whole
    // file out when it is closed.
    if (!file || !file->isOpen() || (from == 0 && file->size() > 0 && !file->resize(0)) || !file->seek(from)) {
        fail(fromUtf8("无法写入文件：%0").arg(file ? file->fileName() : QString()));
        return false;
    }
    emit accepted(from == 0, validatorOf(headers));
    return !stopped;
}

void HttpThread::readArrived(const QByteArray &bytes)
{
    if (stopped || !reply || bytes.isEmpty())
        return;
    if (!answered) {
        const QVariant answerStatus = reply->statusCode();
        if (!takeAnswer(answerStatus.toInt(), reply->headers()))
            return;
    }
    const qint64 limit = end >= 0 ? end : HttpLimits::MaxFileBytes;
    if (from + written + bytes.size() > limit) {
        fail(end >= 0 ? fromUtf8("服务端返回的数据多于文件的大小")
                      : tooLargeText());
        return;
    }
    // Each piece goes to the file as it comes: what a kill leaves is a prefix.
    if (!file || file->write(bytes) != bytes.size()) {
        fail(fromUtf8("无法写入文件：%0").arg(file ? file->fileName() : QString()));
        return;
    }
    written += bytes.size();
    progress += bytes.size();
    reportProgress(false);
}

void HttpThread::requestEnded()
{
    if (stopped || !reply)
        return;
    // Every byte of the answer has been handed over before its end.
    HttpTransfer *ended = reply.get();
    const QVariant answerStatus = ended->statusCode();
    if (!answered && answerStatus.isValid() && !takeAnswer(answerStatus.toInt(), ended->headers()))
        return;
    if (ended->hasError() || !answered) {
        fail(fromUtf8("下载中断：%0").arg(ended->errorString()));
        return;
    }
    if (end >= 0 && from + written != end) {
        fail(fromUtf8("下载中断：服务端返回的数据不完整（%0 / %1 字节）").arg(from + written).arg(end));
        return;
    }
    if (end < 0)
        end = from + written;
    // Goes once this handler has returned.
    ended->detach();
    const std::unique_ptr<HttpTransfer> gone = std::move(reply);
    reportProgress(true);
    emit finish(false);
}

void HttpThread::reportProgress(bool force)
{
    if (progress >= step || (force && progress > 0)) {
        emit progressChanged(progress, written, index);
        progress = 0;
    }
}

void HttpThread::fail(const QString &text, int answerStatus)
{
    if (stopped)
        return;
    stopped = true;
    error = text;
    status = answerStatus;
    dropRequest();
    reportProgress(true);
    emit finish(true);
}

void HttpThread::dropRequest()
{
    if (reply) {
        reply->detach();
        reply->abort();
        reply.reset();
    }
}
