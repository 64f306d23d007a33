#include "net/synchttp.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "net/httptimeouts.h"
#include "net/threadnetwork.h"
#include "platform/httpplugin.h"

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

} // namespace

SyncHttp::SyncHttp(QObject *parent)
    : QObject(parent)
{
}

SyncHttp::~SyncHttp()
{
    dropReply();
    delete target;
}

bool SyncHttp::get_HasError() const
{
    return HasError;
}

int SyncHttp::lastStatus() const
{
    return status;
}

int SyncHttp::configuredTimeout()
{
    return HttpTimeouts::silenceMs();
}

QByteArray SyncHttp::downloadFile(const QString &urlstr, bool toCurrentPath)
{
    HasError = false;
    status = 0;
    const QString path = localPath(QUrl(urlstr));
    const QString fileName = fileNameOf(path);
    if (fileName.isEmpty() || !staysInside(path)) {
        // Refused before anything was sent, but a failure all the same.
        HasError = true;
        return QByteArray();
    }

    QString localName = fileName;
    if (!toCurrentPath) {
        localName = path;
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !QFileInfo::exists(path.left(slash)))
            QDir().mkpath(path.left(slash));
    }
    if (!prepareTarget(localName)) {
        HasError = true;
        return QByteArray();
    }
    startRequest(urlstr);
    wait();
    finishTarget();
    return buffer;
}

QByteArray SyncHttp::downloadFile(const QString &urlstr, const QString &downloadPath, bool isSynchronous)
{
    HasError = false;
    status = 0;
    const QString fileName = fileNameOf(localPath(QUrl(urlstr)));
    if (fileName.isEmpty() || !staysInside(fileName)) {
        HasError = true;
        return QByteArray();
    }

    const QString current = QDir::currentPath();
    const QString localName = downloadPath.isEmpty()
        ? current + QLatin1Char('/') + fileName
        : current + QLatin1Char('/') + downloadPath + QLatin1Char('/') + fileName;
    if (!downloadPath.isEmpty())
        QDir().mkpath(current + QLatin1Char('/') + downloadPath);
    if (!prepareTarget(localName)) {
        HasError = true;
        return QByteArray();
    }
    startRequest(urlstr);
    if (!isSynchronous) {
        wait();
        finishTarget();
    }
    return buffer;
}

void SyncHttp::open(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

bool SyncHttp::prepareTarget(const QString &localName)
{
    // A download still running from an earlier call must not feed the new file.
    dropReply();
    delete target;
    buffer.clear();
    // The file is written beside its final name and only renamed into place
    // once the whole body has arrived, so a failed download never replaces
    // or leaves a usable-looking file.
    target = new QSaveFile(localName);
    if (!target->open(QIODevice::WriteOnly)) {
        delete target;
        target = nullptr;
        return false;
    }
    return true;
}

void SyncHttp::dropReply()
{
    // Detached first: a running request is aborted as it goes, and that end
    // must not reach a download that has moved on.
    if (reply)
        reply->detach();
    reply.reset();
    // A call still waiting for it (this one was made from its loop) ends
    // with an error.
    if (waiting) {
        HasError = true;
        waiting->quit();
        waiting = nullptr;
    }
}

void SyncHttp::startRequest(const QString &urlstr)
{
    HttpTransfer::Handlers handlers;
    handlers.received = [this](const QByteArray &chunk) { httpReadyRead(chunk); };
    handlers.failed = [this](int, const QString &) { checkError(); };
    handlers.finished = [this] { OnDownloadFinished(); };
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
    reply.reset(threadHttpClient()->send(request, handlers));
}

void SyncHttp::wait()
{
    if (!reply || !reply->isRunning())
        return;
    QEventLoop loop;
    waiting = &loop;
    loop.exec();
    if (waiting == &loop)
        waiting = nullptr;
}

void SyncHttp::finishTarget()
{
    if (!target || (!HasError && reply && reply->isRunning()))
        return;
    bool answered = false;
    if (reply) {
        const QVariant code = reply->statusCode();
        status = code.toInt();
        // Other schemes carry no status.
        answered = !code.isValid() || (status >= 200 && status < 300);
    }
    if (!HasError && !answered)
        HasError = true;
    if (!HasError && !target->commit())
        HasError = true;
    delete target; // discards the partial file when not committed
    target = nullptr;
    // It belongs to the client of the thread it ran on, which may end first.
    reply.reset();
    // A caller gets whole answers only.
    if (HasError)
        buffer.clear();
}

void SyncHttp::httpReadyRead(const QByteArray &chunk)
{
    if (!target || !reply)
        return;
    buffer.append(chunk);
    if (target->write(chunk) != chunk.size()) {
        HasError = true;
        reply->fail(HttpLimits::TooLargeError, target->errorString());
    }
}

void SyncHttp::checkError()
{
    HasError = true;
}

void SyncHttp::OnDownloadFinished()
{
    if (waiting) {
        waiting->quit();
        waiting = nullptr;
    } else {
        finishTarget(); // a download that nobody waited for
    }
}
