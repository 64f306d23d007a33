#pragma once

#include "platform/winportdevice.h"

// A printer reached through its device file (/dev/lp0, /dev/usb/lp0), or a
// plain file that collects the bytes instead: a path outside /dev is created
// when missing and every job is appended to it. A write that the device takes
// no byte of for five seconds fails, with the path in errorString().
class WinLpt : public WinPortDevice
{
public:
    explicit WinLpt(const QString &path);
    ~WinLpt() override;

    bool open() override;
    bool close() override;
    QByteArray read(int timeoutMs = 0) override;
    bool write(const QByteArray &bytes) override;

private:
    QString m_path;
    int m_fd = -1;
    bool m_readable = false;
};
