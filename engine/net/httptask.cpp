#include "net/httptask.h"

#include "net/httpthread.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const int DefaultStatisticsMs = 5000;
const char StatisticsFileName[] = "downloadrecord.txt";
const char PartialSuffix[] = ".lrdl";

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

HttpTask::HttpTask(const QUrl &url, const QDir &dir, short threadCount, QObject *parent)
    : QThread(parent)
    , m_url(url)
    , m_dir(dir.absolutePath())
    , m_fileName(localFileName(url))
{
    // One range thread serves a file; the count is kept for callers only.
    Q_UNUSED(threadCount)
    connect(&m_statTimer, &QTimer::timeout, this, &HttpTask::mytimerevent);
    m_statTimer.start(DefaultStatisticsMs);
}

HttpTask::~HttpTask()
{
    requestInterruption();
    quit();
    wait();
}

QString HttpTask::localFileName(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Only a plain name stays in the save folder, whatever the server sent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return QString();
    return name;
}

QString HttpTask::filePath() const
{
    return m_fileName.isEmpty() ? QString() : m_dir.absoluteFilePath(m_fileName);
}

QString HttpTask::partialFilePath() const
{
    return m_fileName.isEmpty() ? QString() : filePath() + QLatin1String(PartialSuffix);
}

void HttpTask::setStatisticsInterval(int milliseconds)
{
    m_statTimer.start(qMax(1, milliseconds));
}

bool HttpTask::pauseTask()
{
    requestInterruption();
    quit();
    return true;
}

void HttpTask::run()
{
    if (isInterruptionRequested())
        return;
    QNetworkAccessManager manager;
    if (m_fileName.isEmpty()) {
        fail(TransferFailed, fromUtf8("下载地址中没有可保存的文件名：%0").arg(m_url.toString()));
    } else if (!m_dir.exists() && !QDir().mkpath(m_dir.absolutePath())) {
        fail(TransferFailed, fromUtf8("无法创建保存目录：%0").arg(m_dir.absolutePath()));
    } else {
        askSize(&manager);
        exec();
    }
    delete m_rangeThread;
    m_rangeThread = nullptr;
    if (m_partFile) {
        m_partFile->close();
        delete m_partFile;
        m_partFile = nullptr;
    }
}

namespace {

QNetworkRequest plainRequest(const QUrl &url, int timeoutMs)
{
    QUrl target = url;
    target.setQuery(QString());
    target.setFragment(QString());
    QNetworkRequest request(target);
    request.setRawHeader("User-Agent", "qvn/0.1");
    // Sizes and positions are those of the file itself, never of a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    return request;
}

} // namespace

void HttpTask::askSize(QNetworkAccessManager *manager)
{
    QNetworkReply *reply = manager->head(plainRequest(m_url, m_timeoutMs));
    connect(reply, &QNetworkReply::finished, manager, [this, manager, reply] { sizeAnswered(manager, reply); });
}

void HttpTask::sizeAnswered(QNetworkAccessManager *manager, QNetworkReply *reply)
{
    reply->deleteLater();
    if (isInterruptionRequested())
        return;
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
        fail(ConnectionFailed, reply->errorString());
        return;
    }
    const int status = statusValue.toInt();
    if (status == 404) {
        fail(FileNotFound, fromUtf8("未能找到服务端下载文件"));
        return;
    }
    if (status < 200 || status > 299) {
        fail(status, fromUtf8("其他错误"));
        return;
    }
    m_partFile = new QFile(partialFilePath());
    if (!m_partFile->open(QIODevice::ReadWrite)) {
        fail(TransferFailed, fromUtf8("无法写入文件：%0").arg(partialFilePath()));
        return;
    }
    bool known = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
    if (!known || length < 0) {
        // Without a size there are no ranges to ask for: one plain GET.
        fetchWhole(manager);
        return;
    }
    m_fileSize = length;
    emit getSize(m_fileSize);
    startRanges(manager);
}

void HttpTask::startRanges(QNetworkAccessManager *manager)
{
    qint64 have = m_partFile->size();
    if (have > m_fileSize) {
        // Longer than the file: left by another version of it, so no prefix of this one.
        m_partFile->resize(0);
        have = 0;
    }
    if (have == m_fileSize) {
        finishFile();
        return;
    }
    m_rangeThread = new HttpThread(manager, 0, have, m_fileSize, m_url, m_partFile);
    if (m_inFlight > 0)
        m_rangeThread->setRequestsInFlight(m_inFlight);
    m_rangeThread->setTransferTimeout(m_timeoutMs);
    connect(m_rangeThread, &HttpThread::progressChanged, m_rangeThread,
        [this](qint64 progress, qint64, short) { addProgress(progress); });
    connect(m_rangeThread, &HttpThread::finish, m_rangeThread, [this](bool error) { rangesFinished(error); });
    m_rangeThread->start();
}

void HttpTask::rangesFinished(bool error)
{
    if (error)
        fail(TransferFailed, m_rangeThread->errorText());
    else
        finishFile();
}

void HttpTask::fetchWhole(QNetworkAccessManager *manager)
{
    m_partFile->resize(0);
    QNetworkReply *reply = manager->get(plainRequest(m_url, m_timeoutMs));
    connect(reply, &QIODevice::readyRead, manager, [this, reply] {
        const QByteArray bytes = reply->readAll();
        if (m_ended)
            return;
        if (!m_partFile->seek(m_partFile->size()) || m_partFile->write(bytes) != bytes.size()) {
            reply->abort();
            fail(TransferFailed, fromUtf8("无法写入文件：%0").arg(partialFilePath()));
            return;
        }
        addProgress(bytes.size());
    });
    connect(reply, &QNetworkReply::finished, manager, [this, reply] {
        reply->deleteLater();
        if (m_ended || isInterruptionRequested())
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            fail(TransferFailed, fromUtf8("下载中断：%0").arg(reply->errorString()));
            return;
        }
        if (status.toInt() < 200 || status.toInt() > 299) {
            fail(status.toInt(), fromUtf8("其他错误"));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            fail(TransferFailed, fromUtf8("下载中断：%0").arg(reply->errorString()));
            return;
        }
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && (!m_partFile->seek(m_partFile->size()) || m_partFile->write(rest) != rest.size())) {
            fail(TransferFailed, fromUtf8("无法写入文件：%0").arg(partialFilePath()));
            return;
        }
        addProgress(rest.size());
        bool known = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
        m_partFile->flush();
        m_fileSize = known ? length : m_partFile->size();
        emit getSize(m_fileSize);
        finishFile();
    });
}

void HttpTask::finishFile()
{
    if (m_ended)
        return;
    m_partFile->flush();
    m_partFile->close();
    const qint64 size = QFileInfo(partialFilePath()).size();
    // A short file is not the file: it stays partial, to be resumed.
    if (size != m_fileSize) {
        fail(TransferFailed, fromUtf8("下载的文件不完整：%0 / %1 字节").arg(size).arg(m_fileSize));
        return;
    }
    const QString target = filePath();
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        QFile::remove(target);
    if (!QFile::rename(partialFilePath(), target)) {
        fail(TransferFailed, fromUtf8("无法保存下载的文件：%0").arg(target));
        return;
    }
    m_ended = true;
    qint64 minSpeed, maxSpeed, averageSpeed;
    {
        QMutexLocker lock(&m_mutex);
        minSpeed = m_minSpeed;
        maxSpeed = m_maxSpeed;
        averageSpeed = m_averageSpeed;
    }
    emit downinformation(minSpeed, maxSpeed, averageSpeed);
    emit done(false, m_url.toString());
    quit();
}

void HttpTask::fail(int code, const QString &description)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_rangeThread)
        m_rangeThread->stop();
    if (m_partFile)
        m_partFile->flush();
    qint64 minSpeed, maxSpeed, averageSpeed;
    {
        QMutexLocker lock(&m_mutex);
        minSpeed = m_minSpeed;
        maxSpeed = m_maxSpeed;
        averageSpeed = m_averageSpeed;
    }
    emit myerror(code, description, minSpeed, maxSpeed, averageSpeed);
    quit();
}

void HttpTask::addProgress(qint64 amount)
{
    if (amount <= 0)
        return;
    const qint64 total = m_downloaded.fetchAndAddOrdered(amount) + amount;
    Q_UNUSED(total)
    emit proChanged(amount, m_fileSize);
}

void HttpTask::mytimerevent()
{
    const qint64 downloaded = m_downloaded.loadAcquire();
    QMutexLocker lock(&m_mutex);
    const qint64 speed = downloaded - m_lastDownloaded;
    if (m_minSpeed == 0)
        m_minSpeed = speed;
    if (m_maxSpeed == 0)
        m_maxSpeed = speed;
    if (speed < m_minSpeed && speed != 0 && m_minSpeed != 0)
        m_minSpeed = speed;
    if (speed > m_maxSpeed && speed != 0 && m_maxSpeed != 0)
        m_maxSpeed = speed;
    if (m_maxSpeed != 0 && m_minSpeed != 0) {
        ++m_count;
        m_averageSpeed = downloaded / m_count;
    }
    QFile record(m_dir.absoluteFilePath(QLatin1String(StatisticsFileName)));
    if (record.open(QIODevice::WriteOnly | QIODevice::Append)) {
        record.write("min: " + QByteArray::number(m_minSpeed) + "\n\n");
        record.write("max: " + QByteArray::number(m_maxSpeed) + "\n\n");
        record.write("ave: " + QByteArray::number(m_averageSpeed) + "\n\n");
        record.write("cou: " + QByteArray::number(m_count) + "\n\n");
    }
    m_lastDownloaded = downloaded;
}
