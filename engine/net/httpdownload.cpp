/*
 * Downloads a set of URLs, each into its own save folder. append() collects the URLs and start()
 * makes one HttpTask per URL still to fetch, wires up its signals and, unless told not to wait,
 * blocks in the local event loop m_loop. Task signals add up sizes and bytes, pass speed reports
 * on through senddownloadinfo, and end the wait when a task finishes or fails. A FileNotFound
 * error restarts all tasks up to MaxRetries times; any other error stops them. A refused append is
 * kept in m_refused and reported by the next start().
 */
#include "net/httpdownload.h"

#include "core/logutils.h"
#include "net/httptask.h"
#include "net/httptimeouts.h"

#include <QDir>
#include <QUrl>

namespace {

const char NoError[] = "Noerror";
const char EmptyUrlText[] = "a empty url was appended!";

} // namespace

HttpDownload::HttpDownload(QObject *parent)
    : QObject(parent)
{
}

HttpDownload::~HttpDownload()
{
    // QPointer is null for tasks already gone, and deleting null does nothing.
    for (const QPointer<HttpTask> &task : qAsConst(m_tasks))
        delete task.data();
}

void HttpDownload::append(const QString &url, const QString &savePath, int threadCount)
{
    // URLs shorter than four characters are refused, and the text is kept in m_refused for the
    // next start().
    if (url.size() < 4) {
        // Said in the log, not in a box: the update copy that downloads has
        // nobody to click it away.
        LogUtils::warn(QLatin1String(EmptyUrlText));
        m_refused = QLatin1String(EmptyUrlText);
        return;
    }
    m_threadCount = threadCount;
    // Appending the same URL again replaces its folder but keeps one place in the order. A
    // relative path is resolved against the current directory at the time of the append.
    m_urls[url] = QDir(savePath).absolutePath();
    if (!m_order.contains(url))
        m_order.append(url);
}

void HttpDownload::start(bool noWait)
{
    // A start() made while the wait runs, from errorDeal's retry or ResumeTasks, keeps the retry
    // count and totals and does not enter the loop a second time.
    const bool waiting = m_loop.isRunning();
    if (!waiting) {
        m_retries = 0;
        m_totalSize = 0;
        m_bytesRead = 0;
    }
    m_pending = 0;
    // An m_timeoutMs of 0 or less falls back to HttpTimeouts::silenceMs().
    const int timeout = m_timeoutMs > 0 ? m_timeoutMs : HttpTimeouts::silenceMs();
    for (const QString &url : qAsConst(m_order)) {
        // One request brings a file, whatever the thread count.
        auto *task = new HttpTask(QUrl(url), QDir(m_urls.value(url)));
        task->setObjectName(url);
        task->setTransferTimeout(timeout);
        if (m_statisticsMs > 0)
            task->setStatisticsInterval(m_statisticsMs);
        m_tasks.append(task);
        connect(task, &HttpTask::proChanged, this, &HttpDownload::updateDataReadProgress);
        // The URL is captured so Done() knows which entry to drop; the task's text is ignored.
        connect(task, &HttpTask::done, this, [this, url](bool error, const QString &) { Done(error, url); });
        connect(task, &HttpTask::downinformation, this, &HttpDownload::collectDownLoadInformation);
        connect(task, &HttpTask::getSize, this, &HttpDownload::getSizeFinish);
        connect(task, &HttpTask::myerror, this, &HttpDownload::errorDeal);
        task->start(QThread::InheritPriority);
        ++m_pending;
    }
    if (m_pending == 0) {
        // Nothing could end the wait: say so instead of waiting for ever.
        m_lastError = m_refused.isEmpty() ? QString::fromUtf8("没有要下载的文件") : m_refused;
        m_refused.clear();
        emit senddownloadinfo(m_lastError, 0, 0, 0);
        return;
    }
    m_refused.clear();
    // With noWait the caller returns at once and learns the outcome only through signals.
    if (!noWait && !waiting)
        m_loop.exec();
}

void HttpDownload::Done(bool error, QString url)
{
    Q_UNUSED(error)
    --m_pending;
    // A finished URL, failed or not, is dropped, so a later start() does not fetch it again.
    m_urls.remove(url);
    m_order.removeAll(url);
    endWait();
}

void HttpDownload::updateDataReadProgress(qint64 bytesRead, qint64 totalbytes)
{
    Q_UNUSED(totalbytes)
    m_bytesRead += bytesRead;
}

void HttpDownload::getSizeFinish(qint64 filesize)
{
    m_totalSize += filesize;
}

void HttpDownload::collectDownLoadInformation(qint64 minspeed, qint64 maxspeed, qint64 averagespeed)
{
    // A speed report counts as success and clears any earlier error text.
    m_lastError.clear();
    emit senddownloadinfo(QLatin1String(NoError), minspeed, maxspeed, averagespeed);
}

void HttpDownload::errorDeal(int error, QString description, qint64 minspeed, qint64 maxspeed, qint64 averagespeed)
{
    // dropTasks() ends every thread before start() reuses the same files, and m_retries grows only
    // after the restart.
    if (error == HttpTask::FileNotFound && m_retries < MaxRetries) {
        dropTasks();
        start(false);
        ++m_retries;
        return;
    }
    stopTasks();
    m_lastError = description;
    emit senddownloadinfo(description, minspeed, maxspeed, averagespeed);
    endWait();
}

void HttpDownload::stopTasks()
{
    for (const QPointer<HttpTask> &task : qAsConst(m_tasks))
        if (task && m_urls.contains(task->objectName()))
            task->pauseTask();
    dropTasks();
}

void HttpDownload::cancelAll()
{
    // m_urls and m_order stay as they are, so ResumeTasks() restarts the same downloads with new
    // tasks.
    stopTasks();
}

void HttpDownload::ResumeTasks()
{
    dropTasks();
    start(false);
}

void HttpDownload::dropTasks()
{
    for (const QPointer<HttpTask> &task : qAsConst(m_tasks)) {
        if (!task)
            continue;
        // Their signals may still be on their way here; the object goes once
        // they have been delivered and its thread has ended.
        task->disconnect(this);
        task->pauseTask();
        // Ended before the next attempt starts: it may write the same file.
        task->wait();
        task->deleteLater();
    }
    // Only the list is cleared here; each object is freed later by its deleteLater().
    m_tasks.clear();
}

void HttpDownload::endWait()
{
    // Without a running wait this does nothing, e.g. after a start(true).
    if (m_loop.isRunning())
        m_loop.quit();
}
