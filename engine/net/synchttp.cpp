#include "net/synchttp.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>

#include "net/httpanswer.h"
#include "net/httptimeouts.h"
#include "net/replacingfile.h"
#include "net/threadnetwork.h"
#include "platform/httpplugin.h"
#include "platform/urlpasswords.h"

namespace {

// The URL's path without its leading "/", as the local name of a download.
QString localPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded).mid(1);
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A name taken from a server's URL may only name something below the folder
// it is stored in.
bool staysInside(const QString &relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    return !parts.contains(QLatin1String("..")) && !parts.contains(QLatin1String("."));
}

QString noFileNameText(const QString &url)
{
    return QString::fromUtf8("下载地址中没有可保存的文件名：%0").arg(UrlPasswords::shown(url));
}

// Qt's QNetworkReply::UnknownContentError, as for any other status that is no file.
const int NotWholeError = 299;

} // namespace

struct SyncHttp::Download
{
    // Goes before the thread's client that made it.
    std::unique_ptr<HttpTransfer> reply;
    QByteArray buffer;
    // Written beside its final name and renamed into place only once the
    // whole body has arrived, so a failed download never replaces or leaves
    // a usable-looking file, and a link at the name is never written through.
    std::unique_ptr<ReplacingFile> target;
    // The loop of the call that waits for it, if any.
    QEventLoop *waiting = nullptr;
    bool failed = false;
    QString why;
    int status = 0;
};

SyncHttp::SyncHttp(QObject *parent)
    : QObject(parent)
{
}

SyncHttp::~SyncHttp()
{
    for (const std::unique_ptr<Download> &download : downloads) {
        if (download->reply)
            download->reply->detach();
        if (download->waiting)
            download->waiting->quit();
    }
}

bool SyncHttp::get_HasError() const
{
    return HasError;
}

int SyncHttp::lastStatus() const
{
    return status;
}

QString SyncHttp::lastError() const
{
    return error;
}

int SyncHttp::configuredTimeout()
{
    return HttpTimeouts::silenceMs();
}

QByteArray SyncHttp::downloadFile(const QString &urlstr, bool toCurrentPath)
{
    HasError = false;
    status = 0;
    error.clear();
    const QString path = localPath(QUrl(urlstr));
    const QString fileName = fileNameOf(path);
    if (fileName.isEmpty() || !staysInside(path)) {
        // Refused before anything was sent, but a failure all the same.
        HasError = true;
        error = noFileNameText(urlstr);
        return QByteArray();
    }

    QString localName = fileName;
    if (!toCurrentPath) {
        localName = path;
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !QFileInfo::exists(path.left(slash)))
            QDir().mkpath(path.left(slash));
    }
    Download *download = start(urlstr, localName);
    if (!download)
        return QByteArray();
    wait(*download);
    return returnFrom(download);
}

QByteArray SyncHttp::downloadFile(const QString &urlstr, const QString &downloadPath, bool isSynchronous)
{
    HasError = false;
    status = 0;
    error.clear();
    const QString fileName = fileNameOf(localPath(QUrl(urlstr)));
    if (fileName.isEmpty() || !staysInside(fileName)) {
        HasError = true;
        error = noFileNameText(urlstr);
        return QByteArray();
    }

    const QString current = QDir::currentPath();
    const QString localName = downloadPath.isEmpty()
        ? current + QLatin1Char('/') + fileName
        : current + QLatin1Char('/') + downloadPath + QLatin1Char('/') + fileName;
    if (!downloadPath.isEmpty())
        QDir().mkpath(current + QLatin1Char('/') + downloadPath);
    Download *download = start(urlstr, localName);
    if (!download)
        return QByteArray();
    // Left to finish on its own: its file appears once the whole body came.
    if (isSynchronous)
        return QByteArray();
    wait(*download);
    return returnFrom(download);
}

void SyncHttp::open(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

SyncHttp::Download *SyncHttp::start(const QString &urlstr, const QString &localName)
{
    auto target = std::make_unique<ReplacingFile>(localName);
    if (!target->open()) {
        HasError = true;
        error = QString::fromUtf8("无法写入文件：%0（%1）").arg(localName, target->errorString());
        return nullptr;
    }
    Download *download = nullptr;
    {
        const QMutexLocker lock(&downloadsLock);
        downloads.push_back(std::make_unique<Download>());
        download = downloads.back().get();
    }
    download->target = std::move(target);

    HttpTransfer::Handlers handlers;
    handlers.received = [this, download](const QByteArray &chunk) { received(*download, chunk); };
    // Refused on its header: none of its body is worth receiving.
    handlers.answered = [download](int status, const HttpHeaders &) {
        if (HttpAnswer::isWholeFile(status) || status < 200 || status >= 300 || !download->reply)
            return;
        download->failed = true;
        download->why = HttpAnswer::notWholeText(status);
        download->reply->fail(NotWholeError, download->why);
    };
    handlers.failed = [download](int, const QString &why) {
        download->failed = true;
        if (download->why.isEmpty())
            download->why = why;
    };
    handlers.finished = [this, download] { ended(download); };
    HttpRequest request;
    request.url = QUrl(urlstr);
    request.clientCookies = true;
    request.maxBodyBytes = HttpLimits::MaxAnswerBytes;
    // A redirect's or an error's page is no file.
    request.successOnly = true;
    // Counts silence, not the whole transfer: a large body that keeps coming
    // is not cut off by it. A server that takes the connection and never
    // answers would otherwise hold the waiting script, or the start-up, for
    // ever; one that keeps sending, however slowly, is given up in the end.
    request.transferTimeoutMs = timeoutMs < 0 ? configuredTimeout() : timeoutMs;
    request.overallTimeoutMs = HttpTimeouts::requestMs();
    // The client of the calling thread: its answers come to this thread's
    // event loop, a worker's included.
    download->reply.reset(threadHttpClient()->send(request, handlers));
    return download;
}

void SyncHttp::wait(Download &download)
{
    if (!download.reply || !download.reply->isRunning())
        return;
    QEventLoop loop;
    download.waiting = &loop;
    loop.exec();
    download.waiting = nullptr;
}

void SyncHttp::finish(Download &download)
{
    if (!download.target)
        return;
    // A call that stopped waiting before the end gets no answer.
    if (download.reply && download.reply->isRunning()) {
        download.failed = true;
        download.why = QString::fromUtf8("下载没有完成");
    }
    bool answered = false;
    if (download.reply) {
        const QVariant code = download.reply->statusCode();
        download.status = code.toInt();
        // Other schemes carry no status.
        answered = !code.isValid() || HttpAnswer::isWholeFile(download.status);
    }
    if (!download.failed && !answered) {
        download.failed = true;
        download.why = HttpAnswer::notWholeText(download.status);
    }
    if (!download.failed && emptyIsFailure && download.buffer.isEmpty()) {
        download.failed = true;
        download.why = QString::fromUtf8("服务端返回的内容为空");
    }
    if (!download.failed && !download.target->commit()) {
        download.failed = true;
        download.why = download.target->errorString();
    }
    download.target.reset(); // discards the partial file when not committed
    // It belongs to the client of the thread it ran on, which may end first.
    download.reply.reset();
    // A caller gets whole answers only.
    if (download.failed)
        download.buffer.clear();
}

QByteArray SyncHttp::returnFrom(Download *download)
{
    finish(*download);
    HasError = download->failed;
    status = download->status;
    error = download->failed ? download->why : QString();
    const QByteArray answer = download->buffer;
    forget(download);
    return answer;
}

void SyncHttp::forget(Download *download)
{
    // Deleted once the lock is let go.
    std::unique_ptr<Download> gone;
    const QMutexLocker lock(&downloadsLock);
    const auto it = std::find_if(downloads.begin(), downloads.end(),
        [download](const std::unique_ptr<Download> &one) { return one.get() == download; });
    if (it != downloads.end()) {
        gone = std::move(*it);
        downloads.erase(it);
    }
}

void SyncHttp::received(Download &download, const QByteArray &chunk)
{
    if (!download.target || !download.reply)
        return;
    download.buffer.append(chunk);
    if (download.target->write(chunk) != chunk.size()) {
        download.failed = true;
        download.reply->fail(HttpLimits::TooLargeError, download.target->errorString());
    }
}

void SyncHttp::ended(Download *download)
{
    if (download->waiting) {
        download->waiting->quit();
        download->waiting = nullptr;
        return;
    }
    // A download that nobody waits for: its transfer is done with, and goes
    // with it as this, its last handler, returns. A failure is told as the
    // waiting form tells it, whenever it comes: the script finds it in
    // HasError until its next download.
    finish(*download);
    if (download->failed) {
        HasError = true;
        status = download->status;
        error = download->why;
    }
    forget(download);
}
