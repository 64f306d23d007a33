#include "platform/databaselock.h"

#include "platform/firebirdembedded.h"
#include "platform/folderaccess.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A restore checks and copies a whole database meanwhile; an attach ends
// within moments.
const int sharedWaitMs = 300000;
const int exclusiveWaitMs = 10000;

// The file itself, however it is reached: a second path, a bind mount or a
// hard link names the same device and inode. A file not made yet is named
// by its folder's identity and its name, which every path to it shares.
QString identityOf(const QString &databasePath)
{
    struct stat file;
    const QFileInfo info(databasePath);
    QByteArray key;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &file) == 0)
        key = QByteArray::number(qulonglong(file.st_dev)) + ':' + QByteArray::number(qulonglong(file.st_ino));
    else if (::stat(QFile::encodeName(info.absolutePath()).constData(), &file) == 0)
        key = QByteArray::number(qulonglong(file.st_dev)) + ':' + QByteArray::number(qulonglong(file.st_ino)) + '/'
            + QFile::encodeName(info.fileName());
    else
        key = QFile::encodeName(QDir::cleanPath(info.absoluteFilePath()));
    return QStringLiteral("vesk-db-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

QString lockPathOf(const QString &identity)
{
    FirebirdEmbedded::prepareEnvironment();
    return FirebirdEmbedded::lockFolder() + QLatin1Char('/') + identity;
}

} // namespace

DatabaseLock::DatabaseLock(const QString &databasePath, Mode mode)
{
    const int operation = (mode == Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    QElapsedTimer waited;
    waited.start();
    const int limit = mode == Shared ? sharedWaitMs : exclusiveWaitMs;
    int fd = -1;
    for (;;) {
        const QString identity = identityOf(databasePath);
        const QString lockPath = lockPathOf(identity);
        const QByteArray path = QFile::encodeName(lockPath);
        // Shared with the accounts of the group as the embedded engine's
        // own lock files are, whatever the umask: another account that
        // opens the same database needs to take this lock too.
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fd < 0) {
            const int cause = errno;
            m_error = QString::fromUtf8("不能打开锁文件 %1（锁文件夹 %2，%3）")
                          .arg(lockPath, FirebirdEmbedded::lockFolder(), FolderAccess::cause(cause));
            return;
        }
        struct stat made;
        if (::fstat(fd, &made) == 0 && made.st_uid == ::geteuid() && (made.st_mode & 0777) != 0660)
            ::fchmod(fd, 0660);
        bool locked = false;
        for (;;) {
            if (::flock(fd, operation) == 0) {
                locked = true;
                break;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() > limit)
                break;
            QThread::msleep(5);
        }
        if (!locked)
            break;
        // A restore that replaced the file meanwhile gave it a new
        // identity: the lock of the old one no longer keeps anyone away.
        if (identityOf(databasePath) == identity) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    if (errno != EWOULDBLOCK)
        m_error = QString::fromUtf8("不能锁住锁文件（锁文件夹 %1，%2）")
                      .arg(FirebirdEmbedded::lockFolder(), FolderAccess::cause(errno));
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
