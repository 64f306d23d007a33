#include "net/replacingfile.h"

#include "platform/scratchfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ".<name>.<13 base-36 digits>.vesk-dl": no other program names its files
// so, and only such files are ever taken for leftovers.
const char ScratchSuffix[] = ".vesk-dl";
const int RandomDigits = 13;

QString scratchName(const QString &name)
{
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
    return QLatin1Char('.') + name + QLatin1Char('.') + random.rightJustified(RandomDigits, QLatin1Char('0'))
        + QLatin1String(ScratchSuffix);
}

// Whether the name still stands for the open file itself.
bool namesFile(const QByteArray &path, int fd)
{
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

} // namespace

// The hidden files of downloads in this folder that no process writes any
// more: their writer held the lock until it ended, and a kill ended it
// before it could remove them. A file someone still writes is locked and
// stays; so does any file this user does not own, and anything whose lock
// cannot be tried (a share without locks).
void ReplacingFile::removeLeftovers(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(
        { QLatin1Char('*') + QLatin1String(ScratchSuffix) }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!ReplacingFile::isScratchName(name))
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        // Removed while locked, and only while its name still stands for
        // the file found unlocked: a writer that made it in the meantime
        // sees its name gone once it has the lock, and makes another.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesFile(path, fd))
            ::unlink(path.constData());
        ::close(fd);
    }
}

ReplacingFile::ReplacingFile(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
{
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::isScratchName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-z]{%1}%2$")
                                                .arg(RandomDigits)
                                                .arg(QRegularExpression::escape(QLatin1String(ScratchSuffix))));
    return pattern.match(name).hasMatch();
}

void ReplacingFile::discard()
{
    if (m_temporary.isEmpty()) {
        m_file.close();
        return;
    }
    // Removed while still locked: no other download takes it meanwhile.
    const QByteArray temporary = QFile::encodeName(m_temporary);
    ::unlink(temporary.constData());
    m_file.close();
    ScratchFiles::remove(temporary);
    m_temporary.clear();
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
    removeLeftovers(final.absolutePath());
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        m_temporary = final.absolutePath() + QLatin1Char('/') + scratchName(final.fileName());
        const QByteArray temporary = QFile::encodeName(m_temporary);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int cause = errno;
            if (cause == EEXIST)
                continue;
            m_temporary.clear();
            return failWith(cause);
        }
        // Should the process end before this, the file is a leftover like
        // any other, unlocked.
        ScratchFiles::add(temporary);
        // Held as long as the file is written: the lock goes with the
        // process however it ends, and tells a leftover from a live file.
        // Where the file system keeps no locks the file is written all the
        // same, and is never taken for a leftover.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (locked ? namesFile(temporary, fd) : errno != EWOULDBLOCK)
            break;
        // Taken for a leftover the moment it was made: it goes, or is gone.
        ::close(fd);
        fd = -1;
        ScratchFiles::remove(temporary);
    }
    if (fd < 0) {
        m_temporary.clear();
        return failWith(EEXIST);
    }
    // A file replaced keeps the permissions it had; a link's target is not
    // the file replaced.
    struct stat existing;
    if (::lstat(QFile::encodeName(m_path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        discard();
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
    // Renamed while still locked: until it has its name it is a file being
    // written, not a leftover.
    const QByteArray temporary = QFile::encodeName(m_temporary);
    if (::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
        return failWith(errno);
    ScratchFiles::remove(temporary);
    m_temporary.clear();
    m_file.close();
    return true;
}
