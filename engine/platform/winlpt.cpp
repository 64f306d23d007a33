#include "platform/winlpt.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const int maxRead = 1023;

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

} // namespace

WinLpt::WinLpt(const QString &path)
    : m_path(path)
{
}

WinLpt::~WinLpt()
{
    close();
}

bool WinLpt::open()
{
    close();
    const QByteArray path = QFile::encodeName(m_path);
    if (path.isEmpty()) {
        setErrorString(QStringLiteral("没有设备文件"));
        return false;
    }
    // Never create files under /dev: a missing printer is an error, not a new
    // regular file that swallows every receipt.
    if (m_path.startsWith(QLatin1String("/dev/"))) {
        m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        m_readable = m_fd >= 0;
        if (m_fd < 0 && (errno == EACCES || errno == EINVAL || errno == EPERM))
            m_fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
        m_readable = false;
    }
    if (m_fd < 0) {
        setErrorString(QStringLiteral("%1 打开失败：%2").arg(m_path, systemError()));
        return false;
    }
    return true;
}

bool WinLpt::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_readable = false;
    return true;
}

QByteArray WinLpt::read(int timeoutMs)
{
    if (m_fd < 0 || !m_readable)
        return QByteArray();
    pollfd waiting { m_fd, POLLIN, 0 };
    if (::poll(&waiting, 1, timeoutMs > 0 ? timeoutMs : 0) <= 0 || !(waiting.revents & POLLIN))
        return QByteArray();
    char buffer[maxRead];
    const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    return got > 0 ? QByteArray(buffer, int(got)) : QByteArray();
}

bool WinLpt::write(const QByteArray &bytes)
{
    if (m_fd < 0) {
        setErrorString(QStringLiteral("%1 未打开").arg(m_path));
        return false;
    }
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            setErrorString(QStringLiteral("%1 写入失败：%2").arg(m_path, systemError()));
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
