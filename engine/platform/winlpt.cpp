#include "platform/winlpt.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const int maxRead = 1023;
// A printer that takes no byte for this long (out of paper, a reader that
// stopped) has stopped taking data: the write gives up, as a serial line's does.
const int writeStallMs = 5000;
// Some printer drivers have no readiness of their own to wait on and report
// ready at once; their retries are spaced by this much.
const int retryMs = 20;

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// A FIFO whose reader went away answers a write with SIGPIPE, which would end
// the whole program: while a job writes, the signal is held back on this
// thread, and one that the job itself raised is taken out again, so the
// write just fails with EPIPE.
class PipeSignalGuard
{
public:
    PipeSignalGuard()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &m_previous);
    }
    ~PipeSignalGuard()
    {
        if (m_raised && !m_wasPending) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none { 0, 0 };
            while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) { }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    void noteBrokenPipe() { m_raised = true; }

private:
    sigset_t m_previous;
    bool m_wasPending = false;
    bool m_raised = false;
};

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
    // regular file that swallows every receipt. Nothing here may wait on the
    // device (a FIFO without its reader waits in open() itself): writes wait
    // with a bound of their own.
    const int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    if (m_path.startsWith(QLatin1String("/dev/"))) {
        m_fd = ::open(path.constData(), O_RDWR | flags);
        m_readable = m_fd >= 0;
        if (m_fd < 0 && (errno == EACCES || errno == EINVAL || errno == EPERM))
            m_fd = ::open(path.constData(), O_WRONLY | flags);
    } else {
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | flags, 0644);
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
    PipeSignalGuard pipeSignal;
    QDeadlineTimer stall(writeStallMs);
    bool waitedReady = false;
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
            stall.setRemainingTime(writeStallMs);
            waitedReady = false;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EPIPE)
            pipeSignal.noteBrokenPipe();
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            setErrorString(QStringLiteral("%1 写入失败：%2").arg(m_path, systemError()));
            return false;
        }
        if (stall.hasExpired()) {
            setErrorString(QStringLiteral("%1 写入停滞：%2 秒内没有收下任何数据，还有 %3 字节未发送")
                               .arg(m_path)
                               .arg(writeStallMs / 1000)
                               .arg(left));
            return false;
        }
        if (waitedReady) {
            ::usleep(retryMs * 1000);
            waitedReady = false;
            continue;
        }
        pollfd waiting { m_fd, POLLOUT, 0 };
        const int ready = ::poll(&waiting, 1, int(qMin<qint64>(stall.remainingTime(), 1000)));
        if (ready < 0 && errno != EINTR) {
            setErrorString(QStringLiteral("%1 写入失败：%2").arg(m_path, systemError()));
            return false;
        }
        if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            setErrorString(QStringLiteral("%1 写入失败：设备已断开").arg(m_path));
            return false;
        }
        waitedReady = ready > 0;
    }
    return true;
}
