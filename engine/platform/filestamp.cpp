#include "platform/filestamp.h"

#include <sys/stat.h>
#include <time.h>

namespace {

const qint64 nanosPerSecond = 1000000000;

qint64 nanosOf(const timespec &time)
{
    return qint64(time.tv_sec) * nanosPerSecond + time.tv_nsec;
}

} // namespace

FileStamp FileStamp::of(const QByteArray &nativePath)
{
    FileStamp stamp;
    struct stat status;
    if (::stat(nativePath.constData(), &status) != 0)
        return stamp;
    stamp.m_exists = true;
    stamp.m_device = quint64(status.st_dev);
    stamp.m_inode = quint64(status.st_ino);
    stamp.m_size = qint64(status.st_size);
    stamp.m_modified[0] = qint64(status.st_mtim.tv_sec);
    stamp.m_modified[1] = qint64(status.st_mtim.tv_nsec);
    stamp.m_changed[0] = qint64(status.st_ctim.tv_sec);
    stamp.m_changed[1] = qint64(status.st_ctim.tv_nsec);

    // The kernel stamps a change with its coarse clock, cut to what the file
    // system keeps: any later change gets a later time once the present
    // coarse time lies a whole unit of the file system's past this one.
    // Whole seconds (no nanoseconds at all) mean a coarse file system; two
    // seconds cover the coarsest (FAT). Otherwise a few milliseconds cover
    // those that keep hundredths or finer.
    timespec now;
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        ::clock_gettime(CLOCK_REALTIME, &now);
    const bool wholeSeconds = status.st_ctim.tv_nsec == 0 && status.st_mtim.tv_nsec == 0;
    const qint64 unit = wholeSeconds ? 2 * nanosPerSecond : 10 * 1000 * 1000;
    stamp.m_settled = nanosOf(status.st_ctim) + unit <= nanosOf(now);
    return stamp;
}

bool FileStamp::operator==(const FileStamp &other) const
{
    if (m_exists != other.m_exists)
        return false;
    if (!m_exists)
        return true;
    return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size
        && m_modified[0] == other.m_modified[0] && m_modified[1] == other.m_modified[1]
        && m_changed[0] == other.m_changed[0] && m_changed[1] == other.m_changed[1];
}
