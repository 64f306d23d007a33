#include "net/httptask.h"
#include "net/decodingclient.h"

#include "core/logutils.h"
#include "net/httpanswer.h"
#include "net/httptimeouts.h"
#include "net/replacingfile.h"
#include "net/threadnetwork.h"
#include "platform/filelock.h"
#include "platform/foldermaker.h"
#include "platform/httpplugin.h"
#include "platform/streaminflater.h"
#include "platform/urlpasswords.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One download, as a state machine. The partial file "<name>.lrdl" holds
// the first bytes of one version of the file; "<name>.lrdv" beside it names
// that version (a strong ETag, or a Last-Modified the server can no longer
// change unseen). A prefix is resumed only when the server proves it is of
// the same version, and is kept after a failure only while such a name
// stands beside it: anything else could end as two versions stitched.
// From the size request to the end the task holds a lock on the partial
// file that other programs respect too, so the prefix it measured stays
// its own; it is emptied, never removed and made anew, while held. Both
// files are the task's own regular files: a link at either name, symbolic
// or a second hard link, is never followed (it is replaced), and the partial
// file takes the file's name only while its name still stands for the very
// file written, and for it alone.
//
// State     What happens                                  .lrdl                      .lrdv
// --------  --------------------------------------------  -------------------------  --------------------
// start     another download, of this program or of       untouched                  untouched
//           another, writes the file: fails at once
// Sizing    HEAD: no server reached, or a silent one      untouched                  untouched
//           2xx, or any other status (a redirect, a
//           refused HEAD, an error), or an answer
//           broken off (cut, closed, reset): the
//           file's own answer then gives length and
//           validator:
//           - the prefix is the whole file and the size   renamed to the file        removed
//             answer names its version
//           - a shorter prefix of the named version       resumed (Fetching)         kept
//             (without a size answer, or one naming no
//             version where a strong tag is kept: of the
//             version the 206 must then name; a size of
//             0 is no size, the 206's range tells it)
//           - anything else                               emptied                    removed
// Fetching  GET, "Range" and "If-Range" when resuming:
//           - 206 at the prefix's end, of the known       appended to                kept
//             total, naming no other version
//           - resuming: a 206 of the prefix's version,     kept; one GET of the       kept
//             in another coding, of another range, or      whole file, read over
//             whose length is not its range's              the prefix
//           - resuming: a 206 of another total or          emptied; one fresh GET     removed
//             version; a 416; a 200 of another length
//             than announced
//           - not resuming: a 206                         removed, error             removed
//           - resuming: a 200 as it is, of the prefix's    its first bytes read over, kept
//             version: of the length announced               the rest appended
//             compressed, cut (past the prefix or not)     cut back to the prefix     kept
//             of another length                            untouched, error           kept
//             its first bytes not the prefix's             cut back to where they     removed
//                                                          part, the rest written
//           - 200 as it is                                emptied, then written      its validator, or
//                                                                                    removed when none
//           - 200 in gzip or deflate, of another or no     emptied, then written      removed (no resume)
//             version: decoded
//             Nothing resumed, the 200's own framing (its length, the end of
//             its chunks or of its coded stream) decides the file's length,
//             whatever the size answer said.
//           - 200 of a coding not handled, any other      untouched, error           untouched
//             status; a 200 or 206 that stacks more
//             codings than the decoder's bound
//           - its end is not where this task wrote to     removed                    removed
//             (another program, taking no lock, wrote)
//           - more bytes than its range or length, or a    removed                    removed
//             chunked 206 whose last chunk comes short of
//             its range: the bytes may not lie where it
//             said, nor would the same rest asked again
//           - a resumed 206 without a length, cut short    cut back to the prefix     kept
//             (chunked, or ending with its connection,     it resumed
//             its last chunk missing): its bytes have only
//             its word for their place
//           - a resumed 206 that broke having added        as above; then one GET     kept
//             nothing to the prefix: asking the same rest  of the whole file, read
//             again would break the same way               over up to the prefix's end
//           - that whole file disproves itself (short of   cut back to the prefix     kept
//             the prefix, more bytes than announced)
//           - complete, but the name no longer stands     left                       removed when the
//             for the file written (replaced, a link)                                bytes went
//           - cut, silent, timed out, disk error, stop    kept when it holds bytes   kept with it
//                                                         and .lrdv names them;
//                                                         else removed
//           - complete                                    renamed to the file        removed
//           - renamed, but a link to it was made at that   name removed, error        removed
//             moment: the name must stand for it alone
// A download that wrote nothing leaves no file behind, an empty .lrdl neither.

namespace {

const int DefaultStatisticsMs = 5000;
const char StatisticsFileName[] = "downloadrecord.txt";
const char PartialSuffix[] = ".lrdl";
const char ValidatorSuffix[] = ".lrdv";

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

QString statusText(int status)
{
    return status == 404 ? fromUtf8("未能找到服务端下载文件") : fromUtf8("其他错误");
}

// The files this process is downloading to: a second download to one of
// them would write the same partial file.
QMutex writersMutex;
QSet<QString> writers;

bool claimWriter(const QString &path)
{
    QMutexLocker lock(&writersMutex);
    if (writers.contains(path))
        return false;
    writers.insert(path);
    return true;
}

void releaseWriter(const QString &path)
{
    QMutexLocker lock(&writersMutex);
    writers.remove(path);
}

// The size request never reached a server that answers (no name, no
// connection, no handshake, a proxy in the way, silence): the file's own
// request would meet the same, and a silent server would be waited for
// twice. The codes are Qt's QNetworkReply::NetworkError, as the HTTP
// library reports them; any other failure is the server's answer breaking
// off, which says nothing of the file.
bool reachedNoServer(int error)
{
    enum {
        ConnectionRefused = 1,
        HostNotFound = 3,
        Timeout = 4,
        Canceled = 5,
        TlsHandshakeFailed = 6,
        NetworkFailure = 7,
        SessionFailed = 8,
        UnknownNetwork = 99,
        FirstProxyError = 101,
        LastProxyError = 199,
        UnknownScheme = 301,
    };
    switch (error) {
    case ConnectionRefused:
    case HostNotFound:
    case Timeout:
    case Canceled:
    case TlsHandshakeFailed:
    case NetworkFailure:
    case SessionFailed:
    case UnknownNetwork:
    case UnknownScheme:
        return true;
    default:
        return error >= FirstProxyError && error <= LastProxyError;
    }
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Read only from a regular file at the name itself, of no other name: a
// link there may lead anywhere.
QByteArray readValidator(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat info;
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1
        || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
    const QByteArray value = file.read(4096).trimmed();
    return HttpAnswer::isValidator(value) ? value : QByteArray();
}

} // namespace

HttpTask::HttpTask(const QUrl &url, const QDir &dir, QObject *parent)
    : QThread(parent)
    , m_url(url)
    , m_dir(dir.absolutePath())
    , m_fileName(localFileName(url))
    // Read here: the settings belong to the thread that made the task.
    , m_requestMs(HttpTimeouts::requestMs())
    , m_fileMs(HttpTimeouts::fileMs())
{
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
    return m_dir.absoluteFilePath(m_fileName);
}

QString HttpTask::partialFilePath() const
{
    return filePath() + QLatin1String(PartialSuffix);
}

QString HttpTask::validatorFilePath() const
{
    return filePath() + QLatin1String(ValidatorSuffix);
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
    m_partFile = new QFile;
    if (m_fileName.isEmpty()) {
        fail(TransferFailed, fromUtf8("下载地址中没有可保存的文件名：%0").arg(UrlPasswords::shown(m_url.toString())));
    } else if (!(m_claimed = claimWriter(filePath()))) {
        fail(TransferFailed, busyText());
    } else if (QString why; !m_dir.exists() && !FolderMaker::makePath(m_dir.absolutePath(), &why)) {
        fail(TransferFailed, fromUtf8("无法创建保存目录：%0（%1）").arg(m_dir.absolutePath(), why));
    } else if (lockPartial()) {
        // What downloads of a killed program left here goes now.
        ReplacingFile::removeLeftovers(m_dir.absolutePath());
        m_partFile->setFileName(partialFilePath());
        askSize(client.get());
        exec();
    }
    // Stopped from outside: the partial file is left as any failure leaves it.
    if (m_state != State::Ended) {
        m_state = State::Ended;
        if (m_fetch)
            m_fetch->stop();
        leavePartial();
    }
    // The requests go before their client.
    delete m_fetch;
    m_fetch = nullptr;
    m_sizeRequest.reset();
    releaseFile();
    delete m_partFile;
    m_partFile = nullptr;
}

QString HttpTask::busyText() const
{
    return fromUtf8("该文件正由另一个下载写入，本次下载未进行：%0").arg(filePath());
}

bool HttpTask::lockPartial()
{
    m_lock = std::make_unique<FileLock>(partialFilePath());
    switch (m_lock->tryLock()) {
    case FileLock::Locked:
    case FileLock::Unsupported: // a share without locks still takes downloads
        return true;
    case FileLock::Busy:
        // Another program's download: told as one of this program would be.
        m_lock.reset();
        fail(TransferFailed, busyText());
        return false;
    case FileLock::Failed:
        break;
    }
    fail(TransferFailed, fromUtf8("无法写入文件：%0（%1）").arg(partialFilePath(), m_lock->errorString()));
    m_lock.reset();
    return false;
}

void HttpTask::releaseFile()
{
    if (m_partFile)
        m_partFile->close();
    if (m_lock) {
        m_lock->removeIfEmpty();
        m_lock.reset();
    }
    if (m_claimed)
        releaseWriter(filePath());
    m_claimed = false;
}

void HttpTask::askSize(HttpClient *client)
{
    m_state = State::Sizing;
    HttpRequest request;
    request.method = "HEAD";
    request.url = m_url;
    // The query goes with it: a download link's token lives there.
    request.url.setFragment(QString());
    request.headers = { { "User-Agent", "qvn/0.1" },
        // Sizes and positions are those of the file itself, never of a compressed form.
        { "Accept-Encoding", "identity" } };
    request.transferTimeoutMs = m_timeoutMs;
    request.overallTimeoutMs = m_requestMs;
    // Whatever cookie the size answer sets goes with the file.
    request.clientCookies = true;
    HttpTransfer::Handlers handlers;
    handlers.finished = [this, client] { sizeAnswered(client); };
    m_sizeRequest.reset(client->send(request, handlers));
}

void HttpTask::sizeAnswered(HttpClient *client)
{
    if (m_state != State::Sizing || isInterruptionRequested())
        return;
    const HttpTransfer *reply = m_sizeRequest.get();
    const QVariant status = reply->statusCode();
    if (!status.isValid() && reachedNoServer(reply->error())) {
        fail(ConnectionFailed, reply->errorString());
        return;
    }
    // Only a 2xx that came whole speaks of the file. A server may refuse
    // HEAD, redirect it, fail it or break its answer off and still send the
    // file: the file's own answer then decides, as for a HEAD that names no
    // size.
    const int code = status.toInt();
    m_sizeSaid = code >= 200 && code <= 299 && !reply->hasError();
    if (m_sizeSaid) {
        m_announced = HttpAnswer::contentLength(reply->headers());
        m_announcedValidator = HttpAnswer::validator(reply->headers());
        if (m_announced > HttpLimits::MaxFileBytes) {
            fail(TransferFailed, HttpThread::tooLargeText());
            return;
        }
    }

    // The locked file's own size: the name may lead elsewhere by now.
    const qint64 have = m_lock->size();
    m_kept = readValidator(validatorFilePath());
    const bool vouched = m_sizeSaid && !m_kept.isEmpty() && m_announcedValidator == m_kept;
    // A size answer that says nothing of the version (neither tag nor date)
    // says nothing against a kept strong tag: the rest's answer must then
    // name it. A date proves less (the same second may hold two versions)
    // and is resumed only on the size answer's word.
    const bool silentOnVersion = m_sizeSaid && HttpAnswer::field(reply->headers(), "ETag").isEmpty()
        && HttpAnswer::field(reply->headers(), "Last-Modified").isEmpty() && m_kept.startsWith('"');
    const bool sameVersion = !m_kept.isEmpty() && (!m_sizeSaid || silentOnVersion || vouched);
    // Some servers say 0 of every file's size: no length of a version a
    // prefix holds bytes of. The rest's range tells the size instead.
    if (sameVersion && have > 0 && m_announced == 0)
        m_announced = -1;
    if (vouched && have > 0 && have == m_announced) {
        m_fileSize = m_announced;
        finishFile();
        return;
    }
    if (sameVersion && have > 0 && (m_announced < 0 || have < m_announced)) {
        fetch(client, have);
        return;
    }
    struct stat validatorName;
    if (have > 0 || ::lstat(QFile::encodeName(validatorFilePath()).constData(), &validatorName) == 0)
        dropPartial();
    fetch(client, 0, true);
}

void HttpTask::fetch(HttpClient *client, qint64 from, bool deferred)
{
    m_state = State::Fetching;
    m_from = from;
    m_overPrefix = false;
    m_overPrefixCoded = false;
    // A whole file asked for again starts at its first byte, whatever prefix it keeps.
    m_fetch = new HttpThread(client, m_whole ? 0 : from, m_url, m_partFile, partialFilePath(),
        [this, client](int status, const HttpHeaders &headers, HttpThread::Body *body) {
            return takeAnswer(client, status, headers, body);
        });
    if (from > 0 && !m_whole)
        m_fetch->setValidator(m_kept);
    m_fetch->setTransferTimeout(m_timeoutMs);
    m_fetch->setOverallTimeout(m_fileMs);
    connect(m_fetch, &HttpThread::progressChanged, m_fetch, [this](qint64 progress, qint64) { addProgress(progress); });
    connect(m_fetch, &HttpThread::finish, m_fetch, [this, client](bool error) { fetchFinished(client, error); });
    if (deferred)
        QTimer::singleShot(0, m_fetch, &HttpThread::start);
    else
        m_fetch->start();
}

bool HttpTask::takeAnswer(HttpClient *client, int status, const HttpHeaders &headers, HttpThread::Body *body)
{
    if (m_state != State::Fetching)
        return false;
    const QList<QByteArray> codings = HttpAnswer::codings(headers);
    const QByteArray coding = codings.join(", ");
    // Codings named by the hundred are an attack, not a file: refused before
    // the partial file is touched, a resumable prefix included.
    // So are chunks the library would hand over as bytes of the file.
    QString refused = DecodingClient::framingRefusal(headers);
    if (refused.isEmpty() && (status == 200 || status == 206))
        refused = DecodingClient::stackRefusal(codings, HttpAnswer::transferCodings(headers));
    if (!refused.isEmpty()) {
        fail(TransferFailed, refused);
        return false;
    }
    if (status == 206 && m_from > 0 && !m_whole) {
        // Compressed pieces are no bytes of the file, and a proxy that
        // compresses one ranged answer compresses the next: the whole file
        // in one fresh request is the way out. So it is for a 206 whose
        // length is not its range's: its body cannot begin where it says.
        HttpAnswer::Range range;
        const qint64 length = HttpAnswer::contentLength(headers);
        if (!coding.isEmpty() || !HttpAnswer::contentRange(headers, &range) || range.first != m_from
            || range.last != range.total - 1 || (m_announced >= 0 && range.total != m_announced)
            || (length >= 0 && length != range.last - range.first + 1) || !provesSameVersion(headers)) {
            // Of the prefix's version, and of no other length than the
            // one known: the prefix is as good as before, and the whole
            // file asked for once is read over it, so nothing the
            // validator vouched for goes unless the new answer passes it.
            const bool ranged = HttpAnswer::contentRange(headers, &range);
            if (provesSameVersion(headers) && (!ranged || m_announced < 0 || range.total == m_announced)) {
                fetchWholeKeepingPrefix(client,
                    fromUtf8("分段应答与请求不符：%0")
                        .arg(QString::fromLatin1(HttpAnswer::field(headers, "Content-Range"))));
                return false;
            }
            startOver(client);
            return false;
        }
        if (!openPartial(false))
            return false;
        body->from = m_from;
        body->total = m_fileSize = range.total;
        body->lengthStated = length >= 0;
        return true;
    }
    if (status == 206) {
        fail(TransferFailed,
            fromUtf8("服务端返回的分段与请求不符：%0")
                .arg(QString::fromLatin1(HttpAnswer::field(headers, "Content-Range"))));
        return false;
    }
    if (status == 416 && m_from > 0) {
        startOver(client);
        return false;
    }
    if (!HttpAnswer::isWholeFile(status)) {
        fail(status, statusText(status));
        return false;
    }
    for (const QByteArray &one : codings) {
        if (!StreamInflater::handles(one)) {
            fail(TransferFailed, DecodingClient::unknownCodingText(coding));
            return false;
        }
    }
    // The whole file: from a server that ignores ranges, or a newer version
    // than the prefix came from.
    const qint64 length = HttpAnswer::contentLength(headers);
    if (m_from > 0 && provesSameVersion(headers))
        return takeWholeOverPrefix(length, codings, body);
    if (m_from > 0 && m_announced >= 0 && length >= 0 && length != m_announced) {
        // Changed since the size answer: not the file the prefix was measured against.
        startOver(client);
        return false;
    }
    if (length > HttpLimits::MaxFileBytes) {
        fail(TransferFailed, HttpThread::tooLargeText());
        return false;
    }
    // The old prefix goes before the new validator is kept: a kill in
    // between leaves an empty file, never old bytes under a new name. A
    // decoded body is not resumed: its positions are not the server's.
    if (!openPartial(true) || !keepValidator(coding.isEmpty() ? HttpAnswer::validator(headers) : QByteArray()))
        return false;
    body->from = 0;
    // An answer framed by its own length, its chunks or its coded stream
    // tells its end itself, and a size answer (some servers say 0 to every
    // HEAD) has no say. Only a body that just ends with its connection is
    // held to the size announced.
    if (length >= 0)
        body->total = length;
    else if (HttpAnswer::isFramed(headers))
        body->total = -1;
    else
        body->total = m_announced > 0 ? m_announced : -1;
    m_fileSize = body->total;
    body->lengthStated = length >= 0;
    body->codings = codings;
    return true;
}

bool HttpTask::takeWholeOverPrefix(qint64 length, const QList<QByteArray> &codings, HttpThread::Body *body)
{
    // The version the prefix is of, and the length it was measured against:
    // an answer that says another length of it contradicts one or the
    // other, and the proven prefix is not given up for it.
    if (length >= 0 && m_announced >= 0 && length != m_announced) {
        fail(TransferFailed,
            fromUtf8("服务端返回的文件长度（%0 字节）与同一版本先前告知的长度（%1 字节）不符，已下载的部分保留：%2")
                .arg(length)
                .arg(m_announced)
                .arg(UrlPasswords::shown(m_url.toString())));
        return false;
    }
    if (!openPartial(false))
        return false;
    m_overPrefix = true;
    m_overPrefixCoded = !codings.isEmpty();
    // Its first bytes are those the file holds: read over, not written
    // again, once they are seen to be the same. Compressed, they are
    // decoded first: the file's bytes are what the decoder gives.
    body->from = m_from;
    body->skip = m_from;
    body->codings = codings;
    body->prefixMatch = [this](qint64 at, const char *data, qint64 size) { return prefixMatch(at, data, size); };
    body->leavePrefix = [this](qint64 at) { return leavePrefix(at); };
    body->total = m_fileSize = length >= 0 ? length : m_announced;
    body->lengthStated = length >= 0;
    return true;
}

qint64 HttpTask::prefixMatch(qint64 at, const char *data, qint64 size)
{
    QByteArray held(int(size), Qt::Uninitialized);
    const qint64 read = m_lock ? m_lock->readAt(at, held.data(), size) : -1;
    if (read < 0)
        return -1;
    qint64 same = 0;
    while (same < read && held.at(int(same)) == data[same])
        ++same;
    return same;
}

bool HttpTask::leavePrefix(qint64 at)
{
    // The answer names the prefix's version and brings other bytes: the
    // name stands for two versions and proves nothing, now or later. The
    // file becomes the answer's alone, and nothing of it is kept to resume.
    LogUtils::warn(fromUtf8(
        "服务端以同一版本标记（%0）发来了与已下载部分不同的内容（从第 %1 字节起）：%2，改为按这次应答下载整个文件")
                       .arg(QString::fromLatin1(m_kept))
                       .arg(at)
                       .arg(UrlPasswords::shown(m_url.toString())));
    QFile::remove(validatorFilePath());
    m_kept.clear();
    m_overPrefix = false;
    if (!m_partFile->isOpen() || !m_lock || !m_lock->isLockedFile(m_partFile->handle()) || !m_partFile->resize(at)) {
        fail(TransferFailed, fromUtf8("无法写入文件：%0（%1）").arg(partialFilePath(), m_partFile->errorString()));
        return false;
    }
    m_from = at;
    return true;
}

bool HttpTask::provesSameVersion(const HttpHeaders &headers) const
{
    // A validator the answer sends must be the kept one; without one, the
    // size answer must have named it.
    bool sent = false;
    const QByteArray value = HttpAnswer::field(headers, m_kept.startsWith('"') ? "ETag" : "Last-Modified", &sent);
    if (sent)
        return value == m_kept;
    return m_sizeSaid && m_announcedValidator == m_kept;
}

void HttpTask::startOver(HttpClient *client)
{
    // Called while the refused answer is being read: that request ends
    // once its handler has returned, and the fresh one goes after it.
    HttpThread *refused = m_fetch;
    m_fetch = nullptr;
    refused->stop();
    refused->deleteLater();
    dropPartial();
    fetch(client, 0, true);
}

bool HttpTask::openPartial(bool empty)
{
    // Every piece goes to the file at once; a buffer of Qt's own would only
    // hold back what a kill should find there.
    const QString why = openPartialFile();
    if (!why.isEmpty()) {
        fail(TransferFailed, why);
        return false;
    }
    m_partialOwned = true;
    // An empty file is left alone: a truncation makes the file system write
    // the whole file out when it is closed.
    if (empty && m_partFile->size() > 0 && !m_partFile->resize(0)) {
        fail(TransferFailed, fromUtf8("无法写入文件：%0（%1）").arg(partialFilePath(), m_partFile->errorString()));
        return false;
    }
    return true;
}

QString HttpTask::openPartialFile()
{
    if (m_partFile->isOpen())
        return QString();
    // Opened for appending: no write lands past the end the prefix was
    // measured at. Only the locked file itself, never through a link.
    const int fd
        = ::open(QFile::encodeName(partialFilePath()).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fromUtf8("无法写入文件：%0（%1）").arg(partialFilePath(), systemText(errno));
    if (!m_lock || !m_lock->isLockedFile(fd)) {
        ::close(fd);
        return replacedText();
    }
    // Every piece goes to the file at once; a buffer of Qt's own would only
    // hold back what a kill should find there.
    if (!m_partFile->open(fd, QIODevice::Append | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        ::close(fd);
        return fromUtf8("无法写入文件：%0（%1）").arg(partialFilePath(), m_partFile->errorString());
    }
    return QString();
}

QString HttpTask::replacedText() const
{
    return fromUtf8("部分下载的文件已被其他程序替换或移走，下载的文件没有保存：%0").arg(partialFilePath());
}

bool HttpTask::keepValidator(const QByteArray &validator)
{
    m_kept.clear();
    if (validator.isEmpty()) {
        QFile::remove(validatorFilePath());
        return true;
    }
    // Made new beside it and renamed over the name: a link standing there
    // is replaced, never written through.
    QTemporaryFile file(validatorFilePath() + QLatin1String(".XXXXXX"));
    errno = 0;
    // Readable as a file of the program's own would be: another copy may resume it.
    const bool written = file.open()
        && file.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)
        && file.write(validator + '\n') == validator.size() + 1 && file.flush() && ::fsync(file.handle()) == 0
        && ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(validatorFilePath()).constData())
            == 0;
    if (!written) {
        // Without it the bytes could not be resumed: better not fetched at all.
        const int cause = errno;
        fail(TransferFailed,
            fromUtf8("无法写入文件：%0（%1）")
                .arg(validatorFilePath(), cause != 0 ? systemText(cause) : file.errorString()));
        return false;
    }
    file.setAutoRemove(false);
    m_kept = validator;
    return true;
}

void HttpTask::dropPartial()
{
    QFile::remove(validatorFilePath());
    m_kept.clear();
    // Emptied, not removed: the name stays on the file this task has locked.
    // A file that cannot be opened now says why when the answer is written.
    if (m_lock->size() > 0 && openPartialFile().isEmpty())
        m_partFile->resize(0);
}

void HttpTask::fetchFinished(HttpClient *client, bool error)
{
    if (m_state != State::Fetching)
        return;
    if (error) {
        // Bytes another program wrote are no prefix of anything.
        if (m_fetch->fileChanged())
            m_kept.clear();
        if (resumeGotNowhere()) {
            fetchWholeKeepingPrefix(client, m_fetch->errorText());
            return;
        }
        fail(TransferFailed, m_fetch->errorText());
        return;
    }
    m_fileSize = m_fetch->fileSize();
    finishFile();
}

bool HttpTask::resumeGotNowhere()
{
    if (m_whole || m_from <= 0 || m_kept.isEmpty() || !m_fetch->restBroke())
        return false;
    // What it brought has only its word for its place, and goes.
    if (m_fetch->restUnvouched() && !keepResumedPrefix())
        return false;
    return m_lock && m_lock->size() == m_from;
}

void HttpTask::fetchWholeKeepingPrefix(HttpClient *client, const QString &why)
{
    // Asking for the same rest again would break the same way, run after
    // run: the whole file instead, once, the prefix kept until it is passed.
    LogUtils::warn(
        fromUtf8("服务端无法从第 %0 字节续传 %1（%2），改为重新下载整个文件，已下载的部分保留到新的下载超过它")
            .arg(m_from)
            .arg(UrlPasswords::shown(m_url.toString()), why));
    HttpThread *broken = m_fetch;
    m_fetch = nullptr;
    // Its answer or its finish is being told: it goes once that has returned.
    broken->stop();
    broken->deleteLater();
    m_whole = true;
    fetch(client, m_from, true);
}

void HttpTask::finishFile()
{
    m_partFile->close();
    // What was written is the locked file; the name must still stand for it,
    // or the rename would give the file's name to something else.
    const qint64 size = m_lock->size();
    if (!m_lock->nameHoldsFile()) {
        m_kept.clear();
        fail(TransferFailed, replacedText());
        return;
    }
    // A short file is not the file.
    if (size != m_fileSize) {
        fail(TransferFailed, fromUtf8("下载的文件不完整：%0 / %1 字节").arg(size).arg(m_fileSize));
        return;
    }
    // Replaces an older file in one step: the name never stands empty.
    const QString target = filePath();
    if (::rename(QFile::encodeName(partialFilePath()).constData(), QFile::encodeName(target).constData()) != 0) {
        fail(TransferFailed, fromUtf8("无法保存下载的文件：%0（%1）").arg(target, systemText(errno)));
        return;
    }
    // A link made to the file between the check above and the rename would
    // carry it elsewhere, and whatever is written through that name would
    // land in the file named: the name gets the file written, alone, or
    // nothing.
    if (!m_lock->isSoleNameOfFile(target)) {
        if (m_lock->isFileAt(target))
            QFile::remove(target);
        m_kept.clear();
        fail(TransferFailed, fromUtf8("下载的文件在改名时被其他程序另加了名字（链接），没有保存：%0").arg(target));
        return;
    }
    QFile::remove(validatorFilePath());
    m_state = State::Ended;
    // Let go before the word goes out: the next download of the file may start at once.
    releaseFile();
    qint64 minSpeed, maxSpeed, averageSpeed;
    speeds(&minSpeed, &maxSpeed, &averageSpeed);
    emit getSize(size);
    emit downinformation(minSpeed, maxSpeed, averageSpeed);
    emit done(false, m_url.toString());
    quit();
}

void HttpTask::fail(int code, const QString &description)
{
    if (m_state == State::Ended)
        return;
    m_state = State::Ended;
    if (m_fetch)
        m_fetch->stop();
    leavePartial();
    releaseFile();
    qint64 minSpeed, maxSpeed, averageSpeed;
    speeds(&minSpeed, &maxSpeed, &averageSpeed);
    emit myerror(code, description, minSpeed, maxSpeed, averageSpeed);
    quit();
}

void HttpTask::leavePartial()
{
    // A partial file this attempt did not write is as the attempt found it.
    if (!m_partialOwned)
        return;
    // Bytes that may not lie where their answer said are no prefix to
    // resume. Those of a rest cut short go, and the prefix it resumed stays;
    // an answer that showed itself wrong takes the prefix with it, so the
    // next run asks for the whole file instead of the same wrong rest.
    // A whole file read over its prefix that disagrees with it disproves
    // itself alone: the prefix was proven before it.
    // A compressed one cut past the prefix brought bytes whose stream
    // nothing can resume: they go, and the prefix stays as it was.
    if (m_fetch && m_fetch->answerDisproved() && (!m_overPrefix || !keepResumedPrefix()))
        m_kept.clear();
    else if (!m_kept.isEmpty() && m_fetch && m_fetch->restUnvouched() && !keepResumedPrefix())
        m_kept.clear();
    else if (!m_kept.isEmpty() && m_overPrefix && m_overPrefixCoded && !keepResumedPrefix())
        m_kept.clear();
    m_partFile->close();
    const bool own = m_lock && m_lock->nameHoldsFile();
    if (!m_kept.isEmpty() && own && m_lock->size() > 0)
        return;
    // Whatever stands at the name in place of the file written is not this task's to remove.
    if (own)
        QFile::remove(partialFilePath());
    QFile::remove(validatorFilePath());
}

bool HttpTask::keepResumedPrefix()
{
    // Cut back through the locked file's own descriptor, whatever its name
    // stands for by now.
    return m_from > 0 && m_partFile->isOpen() && m_lock && m_lock->isLockedFile(m_partFile->handle())
        && m_partFile->resize(m_from);
}

void HttpTask::addProgress(qint64 amount)
{
    if (amount <= 0)
        return;
    m_downloaded.fetchAndAddOrdered(amount);
    emit proChanged(amount, m_fileSize);
}

void HttpTask::speeds(qint64 *minSpeed, qint64 *maxSpeed, qint64 *averageSpeed)
{
    QMutexLocker lock(&m_mutex);
    *minSpeed = m_minSpeed;
    *maxSpeed = m_maxSpeed;
    *averageSpeed = m_averageSpeed;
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
