#include "platform/filelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name that keeps changing under us belongs to another writer at work.
const int MaxAttempts = 8;

bool sameFile(int fd, const QByteArray &path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

FileLock::FileLock(const QString &path)
    : m_path(path)
{
}

FileLock::~FileLock()
{
    unlock();
}

FileLock::Result FileLock::tryLock()
{
    if (m_fd >= 0)
        return Locked;
    const QByteArray path = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        // Read access is enough for the lock, and never refused where a writer could write.
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            m_error = systemText(errno);
            return Failed;
        }
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int error = locked ? 0 : errno;
        if (!locked && (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL)) {
            m_fd = fd;
            return Unsupported;
        }
        if (!locked) {
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Busy;
            m_error = systemText(error);
            return Failed;
        }
        // The holder before us may have renamed or removed it before letting go.
        if (sameFile(fd, path)) {
            m_fd = fd;
            return Locked;
        }
        ::close(fd);
    }
    return Busy;
}

void FileLock::removeIfEmpty()
{
    if (m_fd < 0)
        return;
    struct stat held;
    const QByteArray path = QFile::encodeName(m_path);
    if (::fstat(m_fd, &held) == 0 && held.st_size == 0 && sameFile(m_fd, path))
        ::unlink(path.constData());
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Closing the last descriptor of the open file lets the lock go.
    ::close(m_fd);
    m_fd = -1;
}
