#pragma once

// The peak resident size of the test process, for tests that show a client
// holds little of what a server sends. Linux lets a process reset its peak
// (clear_refs 5), so each measurement starts from what is resident now.

#include <QByteArray>
#include <QFile>

namespace PeakMemory {

// false where the kernel does not allow the reset.
inline bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A size line of /proc/self/status ("VmHWM:", "VmRSS:") in bytes; 0 when it cannot be read.
inline qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

inline qint64 peakBytes()
{
    return statusBytes("VmHWM:");
}

inline qint64 residentBytes()
{
    return statusBytes("VmRSS:");
}

// Measures how far the peak rose above the resident size at construction.
class Growth
{
public:
    Growth()
        : m_resettable(reset())
        , m_start(residentBytes())
    {
    }
    bool measurable() const { return m_resettable && m_start > 0; }
    qint64 bytes() const { return peakBytes() - m_start; }

private:
    bool m_resettable;
    qint64 m_start;
};

constexpr qint64 MiB = 1024 * 1024;

} // namespace PeakMemory
