#include "net/replacingfile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReplacingFile::ReplacingFile(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
{
}

ReplacingFile::~ReplacingFile()
{
    m_file.close();
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
}

bool ReplacingFile::failWith(int error)
{
    m_failed = true;
    m_error = error != 0 ? QString::fromLocal8Bit(strerror(error)) : m_file.errorString();
    return false;
}

bool ReplacingFile::open()
{
    // Made new and hidden beside the name, on the same file system, so that
    // the rename is one step; readable as the file it stands for would be.
    const QFileInfo final(m_path);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        m_temporary = final.absolutePath() + QLatin1String("/.") + final.fileName() + QLatin1Char('.')
            + QString::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(
            QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int cause = errno;
        m_temporary.clear();
        return failWith(cause);
    }
    // A file replaced keeps the permissions it had; a link's target is not
    // the file replaced.
    struct stat existing;
    if (::lstat(QFile::encodeName(m_path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return failWith(0);
    }
    return true;
}

qint64 ReplacingFile::write(const QByteArray &bytes)
{
    if (m_failed || !m_file.isOpen())
        return -1;
    errno = 0;
    const qint64 written = m_file.write(bytes);
    if (written != bytes.size())
        failWith(errno);
    return written;
}

bool ReplacingFile::commit()
{
    if (m_failed || !m_file.isOpen())
        return false;
    errno = 0;
    if (!m_file.flush())
        return failWith(errno);
    if (::fsync(m_file.handle()) != 0)
        return failWith(errno);
    m_file.close();
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        return failWith(errno);
    m_temporary.clear();
    return true;
}
