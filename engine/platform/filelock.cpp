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

// The name itself, not what a link there leads to.
bool sameFile(int fd, const QByteArray &path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

// The name itself, and the only name of the file: a second hard link
// would carry every byte written to a file elsewhere, as a symbolic link would.
bool soleName(int fd, const QByteArray &path)
{
    struct stat held;
    return sameFile(fd, path) && ::fstat(fd, &held) == 0 && held.st_nlink == 1;
}

// Clears the name of anything but a regular file of its own; 0, or why it
// cannot be.
int clearName(const QByteArray &path)
{
    struct stat named;
    if (::lstat(path.constData(), &named) != 0 || (S_ISREG(named.st_mode) && named.st_nlink == 1))
        return 0;
    if (S_ISDIR(named.st_mode))
        return EISDIR;
    // Unlinking a link removes the link, never what it leads to.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return errno;
    return 0;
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
        if (const int error = clearName(path)) {
            m_error = systemText(error);
            return Failed;
        }
        // Read access is enough for the lock, and never refused where a
        // writer could write. A link or a special file put there since is
        // neither followed nor waited on, and cleared on the next round.
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == ELOOP)
                continue;
            m_error = systemText(errno);
            return Failed;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
            ::close(fd);
            continue;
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
        // The holder before us may have renamed or removed it before letting
        // go; a link may have been made to it meanwhile.
        if (soleName(fd, path)) {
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

bool FileLock::nameHoldsFile() const
{
    return m_fd >= 0 && soleName(m_fd, QFile::encodeName(m_path));
}

bool FileLock::isSoleNameOfFile(const QString &path) const
{
    return m_fd >= 0 && soleName(m_fd, QFile::encodeName(path));
}

bool FileLock::isFileAt(const QString &path) const
{
    return m_fd >= 0 && sameFile(m_fd, QFile::encodeName(path));
}

bool FileLock::isLockedFile(int fd) const
{
    struct stat held, other;
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 && ::fstat(fd, &other) == 0 && held.st_dev == other.st_dev
        && held.st_ino == other.st_ino && held.st_nlink == 1;
}

qint64 FileLock::size() const
{
    struct stat held;
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 ? qint64(held.st_size) : -1;
}

qint64 FileLock::readAt(qint64 at, char *data, qint64 size) const
{
    if (m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, data + done, size_t(size - done), off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Closing the last descriptor of the open file lets the lock go.
    ::close(m_fd);
    m_fd = -1;
}
