#include "net/httpthread.h"

#include "net/decodingclient.h"
#include "net/httpanswer.h"

#include "platform/streaminflater.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

// Progress goes out about ten times a file; a file of unknown size says so
// every this many bytes.
const qint64 UnknownSizeStep = 1024 * 1024;

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

HttpThread::HttpThread(HttpClient *client, qint64 start, const QUrl &url, QFile *file, const QString &path,
    const Decider &decide, QObject *parent)
    : QObject(parent)
    , client(client)
    , url(url)
    , file(file)
    , path(path)
    , decide(decide)
    , start_(start)
{
    // The query goes to the server (a download link's token lives there);
    // the fragment never does.
    this->url.setFragment(QString());
}

HttpThread::~HttpThread()
{
    dropRequest();
}

QString HttpThread::tooLargeText()
{
    return fromUtf8("文件超过 %0 字节").arg(HttpLimits::MaxFileBytes);
}

void HttpThread::start()
{
    if (reply || stopped)
        return;
    HttpRequest request;
    request.url = url;
    request.headers = { { "Accept", "*/*" }, { "User-Agent", "qvn/0.1" },
        // Positions and sizes are those of the file itself; a compressed
        // answer is still taken when it comes whole.
        { "Accept-Encoding", "identity" } };
    if (start_ > 0) {
        request.headers.push_back({ "Range", "bytes=" + QByteArray::number(start_) + '-' });
        if (!validator.isEmpty() && isSafeHeaderText(validator))
            request.headers.push_back({ "If-Range", validator });
    }
    request.transferTimeoutMs = timeoutMs;
    request.overallTimeoutMs = overallMs;
    // The cookies of the size answer go with the file.
    request.clientCookies = true;
    HttpTransfer::Handlers handlers;
    handlers.answered = [this](int status, const HttpHeaders &headers) { takeAnswer(status, headers); };
    handlers.received = [this](const QByteArray &bytes) { readArrived(bytes); };
    handlers.finished = [this] { requestEnded(); };
    reply.reset(client->send(request, handlers));
}

bool HttpThread::stop()
{
    stopped = true;
    dropRequest();
    return true;
}

bool HttpThread::takeAnswer(int status, const HttpHeaders &headers)
{
    if (stopped)
        return false;
    if (answered)
        return true;
    answered = true;
    Body given;
    if (!decide(status, headers, &given)) {
        stop();
        return false;
    }
    body = given;
    accepted = true;
    bodyChunked = HttpAnswer::field(headers, "Transfer-Encoding").toLower().contains("chunked");
    inflater.reset();
    if (!body.codings.isEmpty()) {
        // Its owner has looked at the codings already; a stack too deep or a
        // coding not handled is still never started on.
        QString refused = DecodingClient::stackRefusal(body.codings);
        inflater = std::make_unique<StreamInflater>();
        if (refused.isEmpty() && !inflater->start(body.codings))
            refused = DecodingClient::unknownCodingText(body.codings.join(", "));
        if (!refused.isEmpty()) {
            fail(refused);
            return false;
        }
    }
    step = body.total >= 0 ? qMax<qint64>(1, (body.total - body.from) / 10) : UnknownSizeStep;
    if (!file || !file->isOpen()) {
        fail(fromUtf8("无法写入文件：%0（%1）").arg(path, file ? file->errorString() : QString()));
        return false;
    }
    return holdsWhatWasWritten();
}

void HttpThread::readArrived(const QByteArray &bytes)
{
    if (stopped || !reply || bytes.isEmpty())
        return;
    if (!answered) {
        if (!takeAnswer(reply->statusCode().toInt(), reply->headers()))
            return;
    }
    if (!inflater) {
        write(bytes.constData(), bytes.size());
        return;
    }
    codedBytes += bytes.size();
    // Written step by step as it decodes: a small piece may stand for
    // megabytes, and none of them is held whole.
    const bool decoded = inflater->feed(bytes, [this](const char *piece, int length) { return write(piece, length); });
    if (!decoded && !stopped) {
        broke = true;
        fail(DecodingClient::brokenText(inflater->errorString()));
    }
}

bool HttpThread::answerDisproved() const
{
    return overflowed || endedShort;
}

bool HttpThread::restUnvouched() const
{
    return body.from > 0 && body.skip == 0 && written > 0 && !body.lengthStated;
}

bool HttpThread::restBroke() const
{
    return accepted && broke && body.from > 0 && body.skip == 0 && !changed && !answerDisproved();
}

bool HttpThread::holdsWhatWasWritten()
{
    // The file is opened for appending: a write lands at its end, never
    // beyond it. Its end must be where this answer has got to, or someone
    // else has cut or written the file since it was measured.
    const qint64 size = file ? file->size() : -1;
    if (size == body.from + written)
        return true;
    changed = true;
    fail(fromUtf8("部分下载的文件已被其他程序改动：%0（%1 字节，应为 %2 字节）")
             .arg(path)
             .arg(size)
             .arg(body.from + written));
    return false;
}

bool HttpThread::write(const char *data, qint64 size)
{
    if (skipped < body.skip) {
        const qint64 over = qMin(size, body.skip - skipped);
        const qint64 same = body.prefixMatch ? body.prefixMatch(skipped, data, over) : over;
        if (same < 0) {
            fail(fromUtf8("无法读取已下载的部分：%0").arg(path));
            return false;
        }
        skipped += same;
        data += same;
        size -= same;
        if (same < over) {
            if (!body.leavePrefix || !body.leavePrefix(skipped)) {
                fail(fromUtf8("无法写入文件：%0").arg(path));
                return false;
            }
            // Written from here on as it comes.
            body.from = body.skip = skipped;
            written = 0;
        }
        if (size == 0)
            return true;
    }
    const qint64 limit = body.total >= 0 ? body.total : HttpLimits::MaxFileBytes;
    if (body.from + written + size > limit) {
        overflowed = body.total >= 0;
        fail(body.total >= 0 ? fromUtf8("服务端返回的数据多于文件的大小") : tooLargeText());
        return false;
    }
    if (!holdsWhatWasWritten())
        return false;
    // Each piece goes to the file as it comes: what a kill leaves is a prefix.
    errno = 0;
    if (!file || file->write(data, size) != size) {
        // Qt names a failed unbuffered write "Unknown error"; the system knows the cause.
        const int cause = errno;
        fail(fromUtf8("无法写入文件：%0（%1）")
                 .arg(path,
                     cause != 0 ? QString::fromLocal8Bit(strerror(cause))
                         : file ? file->errorString()
                                : QString()));
        return false;
    }
    written += size;
    progress += size;
    reportProgress(false);
    return true;
}

void HttpThread::requestEnded()
{
    if (stopped || !reply)
        return;
    // Every byte of the answer has been handed over before its end.
    HttpTransfer *ended = reply.get();
    const QVariant status = ended->statusCode();
    if (!answered && status.isValid() && !takeAnswer(status.toInt(), ended->headers()))
        return;
    if (ended->hasError() || !answered) {
        broke = true;
        fail(fromUtf8("下载中断：%0").arg(ended->errorString()));
        return;
    }
    // An empty body is an empty file, in any coding, as every other client
    // and browsers read it; one that began must reach the end of every coding.
    if (codedBytes > 0 && inflater && !inflater->isComplete()) {
        broke = true;
        fail(fromUtf8("下载中断：") + DecodingClient::cutText());
        return;
    }
    // A whole file asked for again must at least reach the prefix it keeps.
    if (skipped < body.skip) {
        endedShort = true;
        fail(fromUtf8("服务端返回的文件（%0 字节）短于已下载的部分（%1 字节）").arg(skipped).arg(body.skip));
        return;
    }
    if (body.total >= 0 && body.from + written != body.total) {
        // Chunks end where the server says all is sent; a body that simply
        // ends with its connection may have been cut.
        endedShort = bodyChunked;
        broke = !bodyChunked;
        fail(fromUtf8("下载中断：服务端返回的数据不完整（%0 / %1 字节）").arg(body.from + written).arg(body.total));
        return;
    }
    body.total = body.from + written;
    // Goes once this handler has returned.
    ended->detach();
    const std::unique_ptr<HttpTransfer> gone = std::move(reply);
    reportProgress(true);
    emit finish(false);
}

void HttpThread::reportProgress(bool force)
{
    if (progress >= step || (force && progress > 0)) {
        emit progressChanged(progress, written);
        progress = 0;
    }
}

void HttpThread::fail(const QString &text)
{
    if (stopped)
        return;
    stopped = true;
    error = text;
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
