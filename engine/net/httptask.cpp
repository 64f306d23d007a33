#include "net/httptask.h"

#include "net/httpthread.h"
#include "net/httptimeouts.h"
#include "net/threadnetwork.h"
#include "platform/httpplugin.h"
#include "platform/urlpasswords.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const int DefaultStatisticsMs = 5000;
const char StatisticsFileName[] = "downloadrecord.txt";
const char PartialSuffix[] = ".lrdl";
const char ValidatorSuffix[] = ".lrdv";

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray headerValue(const HttpHeaders &headers, const char *name)
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

} // namespace

HttpTask::HttpTask(const QUrl &url, const QDir &dir, short threadCount, QObject *parent)
    : QThread(parent)
    , m_url(url)
    , m_dir(dir.absolutePath())
    , m_fileName(localFileName(url))
    // Read here: the settings belong to the thread that made the task.
    , m_requestMs(HttpTimeouts::requestMs())
    , m_fileMs(HttpTimeouts::fileMs())
{
    // One request brings a file; the count is kept for callers only.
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

QString HttpTask::validatorFilePath() const
{
    return m_fileName.isEmpty() ? QString() : filePath() + QLatin1String(ValidatorSuffix);
}

void HttpTask::setStatisticsInterval(int milliseconds)
{
    if (milliseconds > 0)
        m_statTimer.start(milliseconds);
    else
        m_statTimer.stop();
}

void HttpTask::setTargetFile(const QString &path)
{
    const QFileInfo file(path);
    m_dir = QDir(file.absolutePath());
    m_fileName = file.fileName();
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
    // The task's own client: its thread runs its event loop only for this file.
    const std::unique_ptr<HttpClient> client(newHttpClient());
    if (m_fileName.isEmpty()) {
        fail(TransferFailed, fromUtf8("下载地址中没有可保存的文件名：%0").arg(UrlPasswords::shown(m_url.toString())));
    } else if (!m_dir.exists() && !QDir().mkpath(m_dir.absolutePath())) {
        fail(TransferFailed, fromUtf8("无法创建保存目录：%0").arg(m_dir.absolutePath()));
    } else {
        begin(client.get());
        exec();
    }
    // The requests go before their client.
    delete m_rangeThread;
    m_rangeThread = nullptr;
    m_sizeRequest.reset();
    if (m_partFile) {
        m_partFile->close();
        delete m_partFile;
        m_partFile = nullptr;
    }
}

namespace {

HttpRequest sizeRequest(const QUrl &url, int timeoutMs, int overallMs)
{
    HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    // The query goes with it: a download link's token lives there.
    request.url.setFragment(QString());
    request.headers = { { "User-Agent", "qvn/0.1" },
        // Sizes and positions are those of the file itself, never of a compressed form.
        { "Accept-Encoding", "identity" } };
    request.transferTimeoutMs = timeoutMs;
    request.overallTimeoutMs = overallMs;
    // Whatever cookie the size answer sets goes with the file.
    request.clientCookies = true;
    return request;
}

} // namespace

void HttpTask::begin(HttpClient *client)
{
    m_partFile = new QFile(partialFilePath());
    // Every piece goes to the file at once; a buffer of Qt's own would only
    // hold back what a kill should find there.
    if (!m_partFile->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        fail(TransferFailed, fromUtf8("无法写入文件：%0").arg(partialFilePath()));
        return;
    }
    m_keepPartial = m_partFile->size() > 0;
    HttpTransfer::Handlers handlers;
    handlers.finished = [this, client] { sizeAnswered(client); };
    m_sizeRequest.reset(client->send(sizeRequest(m_url, m_timeoutMs, m_requestMs), handlers));
    // With nothing to resume, the file needs nothing from the size answer to
    // be asked for: both go at once, and the size checks the file's answer
    // when it comes.
    if (!m_keepPartial)
        startFetch(client, 0, QByteArray());
}

void HttpTask::sizeAnswered(HttpClient *client)
{
    if (m_ended || isInterruptionRequested())
        return;
    const HttpTransfer *reply = m_sizeRequest.get();
    const QVariant statusValue = reply->statusCode();
    if (!statusValue.isValid()) {
        fail(ConnectionFailed, reply->errorString());
        return;
    }
    const int status = statusValue.toInt();
    if (status < 200 || status > 299) {
        fail(status, HttpThread::statusText(status));
        return;
    }
    bool known = false;
    const qint64 length = headerValue(reply->headers(), "Content-Length").trimmed().toLongLong(&known);
    m_lengthKnown = known && length >= 0;
    if (m_lengthKnown && length > HttpLimits::MaxFileBytes) {
        fail(TransferFailed, HttpThread::tooLargeText());
        return;
    }
    m_sizeAnswered = true;
    // Only a file of known length can be resumed.
    m_keepPartial = m_lengthKnown;
    if (m_lengthKnown) {
        m_fileSize = length;
        emit getSize(m_fileSize);
    } else {
        m_fileSize = -1;
    }
    if (!m_rangeThread) {
        resume(client, HttpThread::validatorOf(reply->headers()));
        return;
    }
    if (m_lengthKnown && !m_rangeThread->expectSize(m_fileSize)) {
        fail(TransferFailed,
            fromUtf8("服务端返回的文件大小与先前不符：%0 / %1 字节").arg(m_rangeThread->fileSize()).arg(m_fileSize));
        return;
    }
    if (m_fetchDone)
        completeFetch();
}

namespace {

QByteArray readValidator(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096).trimmed();
}

} // namespace

void HttpTask::resume(HttpClient *client, const QByteArray &announcedValidator)
{
    qint64 have = m_partFile->size();
    const QByteArray kept = readValidator(validatorFilePath());
    // Without a length nothing says where the file ends: it comes whole.
    // Longer than the file, the partial file is another version of it.
    if (!m_lengthKnown || have > m_fileSize)
        have = 0;
    if (m_lengthKnown && have == m_fileSize) {
        // Complete, unless the size answer names another version than the
        // one its bytes came from; a shorter prefix is checked by the
        // server itself, through "If-Range".
        if (kept.isEmpty() || announcedValidator.isEmpty() || kept == announcedValidator) {
            finishFile();
            return;
        }
        have = 0;
    }
    startFetch(client, have, have > 0 ? kept : QByteArray());
}

void HttpTask::startFetch(HttpClient *client, qint64 from, const QByteArray &validator)
{
    m_validator = readValidator(validatorFilePath());
    m_rangeThread = new HttpThread(client, 0, from, m_lengthKnown ? m_fileSize : -1, m_url, m_partFile);
    m_rangeThread->setValidator(validator);
    m_rangeThread->setTransferTimeout(m_timeoutMs);
    m_rangeThread->setOverallTimeout(m_fileMs);
    connect(m_rangeThread, &HttpThread::accepted, m_rangeThread,
        [this](bool restarted, const QByteArray &value) { fetchAccepted(restarted, value); });
    connect(m_rangeThread, &HttpThread::progressChanged, m_rangeThread,
        [this](qint64 progress, qint64, short) { addProgress(progress); });
    connect(m_rangeThread, &HttpThread::finish, m_rangeThread, [this](bool error) { fetchFinished(error); });
    m_rangeThread->start();
}

void HttpTask::fetchAccepted(bool restarted, const QByteArray &validator)
{
    // Kept before any byte of the answer lands, so the next resume names
    // the version its prefix came from.
    if (validator.isEmpty()) {
        if (restarted)
            QFile::remove(validatorFilePath());
        m_validator.clear();
        return;
    }
    if (validator == m_validator)
        return;
    QSaveFile file(validatorFilePath());
    if (file.open(QIODevice::WriteOnly) && file.write(validator + '\n') == validator.size() + 1 && file.commit())
        m_validator = validator;
    else
        QFile::remove(validatorFilePath());
}

void HttpTask::fetchFinished(bool error)
{
    if (m_ended)
        return;
    if (error) {
        const int status = m_rangeThread->errorStatus();
        fail(status != 0 ? status : int(TransferFailed), m_rangeThread->errorText());
        return;
    }
    m_fetchDone = true;
    // A file that came before its size answer waits for it.
    if (m_sizeAnswered)
        completeFetch();
}

void HttpTask::completeFetch()
{
    if (!m_lengthKnown) {
        m_fileSize = m_rangeThread->fileSize();
        emit getSize(m_fileSize);
    }
    finishFile();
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
    QFile::remove(validatorFilePath());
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
    if (m_partFile && !m_keepPartial) {
        // Nothing could resume it: the next attempt starts from 0 anyway.
        m_partFile->close();
        QFile::remove(partialFilePath());
        QFile::remove(validatorFilePath());
    }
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
