#include "net/httpthread.h"

#include "platform/httpplugin.h"

#include <QFile>
#include <QTimer>

struct HttpThread::Range
{
    qint64 from = 0;
    qint64 to = 0;
    std::unique_ptr<HttpTransfer> reply;
    // The answer's status and Content-Range, once it came.
    bool answered = false;
    int status = 0;
    QByteArray contentRange;
    // Bytes that arrived before the ranges ahead of this one were written.
    QByteArray held;
    qint64 received = 0;
    bool complete = false;
    qint64 length() const { return to - from + 1; }
};

namespace {

// Ranges asked for or held at once, for each request on the wire.
const int HeldRangesPerRequest = 4;

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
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
    , nextFrom(start)
    , step(qMax<qint64>(1, (end - start) / 10))
{
    // The request names the path alone, as the ranged requests always have.
    this->url.setQuery(QString());
    this->url.setFragment(QString());
}

HttpThread::~HttpThread()
{
    dropRequests();
}

void HttpThread::setRequestsInFlight(int count)
{
    inFlight = qBound(1, count, 16);
}

void HttpThread::start()
{
    if (started)
        return;
    started = true;
    stopped = false;
    if (start_ >= end) {
        // Nothing left to fetch: a request for "from-to" with from beyond to
        // could only fail.
        QTimer::singleShot(0, this, [this] {
            if (stopped)
                return;
            reportProgress(true);
            emit finish(false);
        });
        return;
    }
    sendRequests();
}

bool HttpThread::stop()
{
    stopped = true;
    dropRequests();
    return true;
}

void HttpThread::sendRequests()
{
    // Only requests on the wire count against the ones in flight, so ranges
    // that wait for an earlier one to be written leave their place to the
    // next; the window bounds what waits in memory behind a stalled range.
    const int window = inFlight * HeldRangesPerRequest;
    while (!stopped && onWire < inFlight && int(ranges.size()) < window && nextFrom < end) {
        auto range = std::make_unique<Range>();
        range->from = nextFrom;
        range->to = qMin(nextFrom + RangeSize - 1, end - 1);
        nextFrom = range->to + 1;

        HttpRequest request;
        request.url = url;
        request.headers
            = { { "Range", "bytes=" + QByteArray::number(range->from) + '-' + QByteArray::number(range->to) },
                  { "Accept", "*/*" }, { "User-Agent", "qvn/0.1" },
                  // A compressed answer would not hold the bytes at their positions.
                  { "Accept-Encoding", "identity" } };
        request.transferTimeoutMs = timeoutMs;
        request.overallTimeoutMs = overallMs;
        // The cookies of the size answer go with the ranges.
        request.clientCookies = true;
        Range *r = range.get();
        HttpTransfer::Handlers handlers;
        handlers.answered = [this, r](int, const HttpHeaders &) {
            r->answered = false;
            checkAnswer(r);
        };
        handlers.received = [this, r](const QByteArray &bytes) { readArrived(r, bytes); };
        handlers.finished = [this, r] { requestEnded(r); };
        ranges.push_back(std::move(range));
        ++onWire;
        r->reply.reset(client->send(request, handlers));
    }
}

void HttpThread::checkAnswer(Range *range)
{
    if (stopped || !range->reply)
        return;
    if (!range->answered) {
        const QVariant status = range->reply->statusCode();
        if (!status.isValid())
            return;
        range->answered = true;
        range->status = status.toInt();
        for (const auto &field : range->reply->headers()) {
            if (field.first.compare("Content-Range", Qt::CaseInsensitive) == 0)
                range->contentRange = field.second;
        }
    }
    // Anything but the asked part (a whole file from a server that ignores
    // ranges, 416, an error page) would land at the wrong place in the file.
    if (range->status != 206) {
        fail(fromUtf8("服务端没有按分段返回数据，状态码 %0").arg(range->status));
        return;
    }
    const QByteArray &contentRange = range->contentRange;
    if (!contentRange.isEmpty()) {
        const QByteArray expected = "bytes " + QByteArray::number(range->from) + '-' + QByteArray::number(range->to);
        if (!contentRange.trimmed().startsWith(expected + '/'))
            fail(fromUtf8("服务端返回的分段与请求不符：%0").arg(QString::fromLatin1(contentRange)));
    }
}

void HttpThread::readArrived(Range *range, const QByteArray &bytes)
{
    if (stopped || !range->reply)
        return;
    checkAnswer(range);
    if (stopped)
        return;
    if (bytes.isEmpty())
        return;
    if (range->received + bytes.size() > range->length()) {
        fail(fromUtf8("服务端返回的数据多于所请求的分段"));
        return;
    }
    if (range == ranges.front().get()) {
        if (!writeAt(range->from + range->received, bytes.constData(), bytes.size()))
            return;
    } else {
        if (range->held.capacity() < range->length()) {
            if (!spareBuffers.empty()) {
                range->held.swap(spareBuffers.back());
                spareBuffers.pop_back();
            }
            // Reserved, so that emptying it keeps the room for the next range.
            range->held.reserve(int(RangeSize));
        }
        range->held.append(bytes);
    }
    range->received += bytes.size();
}

void HttpThread::requestEnded(Range *range)
{
    if (stopped || !range->reply)
        return;
    // Every byte of the answer has been handed over before its end.
    HttpTransfer *reply = range->reply.get();
    if (reply->hasError() && !reply->statusCode().isValid()) {
        fail(fromUtf8("下载中断：%0").arg(reply->errorString()));
        return;
    }
    checkAnswer(range);
    if (stopped)
        return;
    if (reply->hasError()) {
        fail(fromUtf8("下载中断：%0").arg(reply->errorString()));
        return;
    }
    if (range->received != range->length()) {
        fail(fromUtf8("下载中断：服务端返回的数据不完整（%0 / %1 字节）").arg(range->received).arg(range->length()));
        return;
    }
    range->complete = true;
    --onWire;
    // Goes once this handler has returned.
    reply->detach();
    const std::unique_ptr<HttpTransfer> ended = std::move(range->reply);

    writeHeldRanges();
    if (stopped)
        return;
    if (nextFrom >= end && ranges.empty()) {
        reportProgress(true);
        emit finish(false);
        return;
    }
    sendRequests();
}

void HttpThread::writeHeldRanges()
{
    while (!ranges.empty() && ranges.front()->complete) {
        std::unique_ptr<Range> done = std::move(ranges.front());
        ranges.pop_front();
        if (done->held.capacity() >= int(RangeSize) && int(spareBuffers.size()) < inFlight) {
            done->held.resize(0);
            spareBuffers.push_back(std::move(done->held));
        }
        reportProgress(false);
        if (ranges.empty())
            break;
        Range *head = ranges.front().get();
        if (!head->held.isEmpty()) {
            // What came before it became the head goes first; the rest of
            // its answer follows straight to the file.
            if (!writeAt(head->from, head->held.constData(), head->held.size()))
                return;
            head->held.resize(0);
        }
    }
}

bool HttpThread::writeAt(qint64 position, const char *data, qint64 size)
{
    // Writes mostly follow each other: a seek only where one does not.
    if (!file || !file->isOpen() || (file->pos() != position && !file->seek(position))
        || file->write(data, size) != size || !file->flush()) {
        fail(fromUtf8("无法写入文件：%0").arg(file ? file->fileName() : QString()));
        return false;
    }
    written += size;
    progress += size;
    reportProgress(false);
    return true;
}

void HttpThread::reportProgress(bool force)
{
    if (progress >= step || (force && progress > 0) || (force && written == end - start_)) {
        emit progressChanged(progress, written, index);
        progress = 0;
    }
}

void HttpThread::fail(const QString &text)
{
    if (stopped)
        return;
    stopped = true;
    error = text;
    dropRequests();
    reportProgress(true);
    emit finish(true);
}

void HttpThread::dropRequests()
{
    for (const auto &range : ranges) {
        if (range->reply) {
            range->reply->detach();
            range->reply->abort();
        }
    }
    ranges.clear();
    onWire = 0;
}
