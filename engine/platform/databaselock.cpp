#include "platform/databaselock.h"

#include "platform/firebirdembedded.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A restore checks and copies a whole database meanwhile; an attach ends
// within moments.
const int sharedWaitMs = 300000;
const int exclusiveWaitMs = 10000;

// One name for every path of the same file that a process may be given.
QString lockPathOf(const QString &databasePath)
{
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    FirebirdEmbedded::prepareEnvironment();
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(key), QCryptographicHash::Sha1).toHex();
    return FirebirdEmbedded::lockFolder() + QStringLiteral("/vesk-db-") + QString::fromLatin1(digest);
}

} // namespace

DatabaseLock::DatabaseLock(const QString &databasePath, Mode mode)
{
    const QByteArray path = QFile::encodeName(lockPathOf(databasePath));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    const int operation = (mode == Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    QElapsedTimer waited;
    waited.start();
    const int limit = mode == Shared ? sharedWaitMs : exclusiveWaitMs;
    for (;;) {
        if (::flock(fd, operation) == 0) {
            m_fd = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() > limit)
            break;
        QThread::msleep(5);
    }
    if (errno != EWOULDBLOCK)
        m_error = QString::fromLocal8Bit(strerror(errno));
    else if (mode == Shared)
        m_error = QString::fromUtf8("数据库正在恢复，等候多时仍未结束");
    else
        m_error = QString::fromUtf8("另一个连接正在打开数据库");
    ::close(fd);
}

DatabaseLock::~DatabaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
