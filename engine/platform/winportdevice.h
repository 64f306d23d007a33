#pragma once

#include <QByteArray>
#include <QString>

// One way bytes reach a point-of-sale peripheral: a serial line (WinCom), a
// printer's device file (WinLpt) or a raw job of the print spooler (WinUsb).
// The names are those the device layer has always used for its ports. A port
// is opened, used for a few reads or writes and closed by the operation that
// made it; nothing is reported beyond the results and errorString().
class WinPortDevice
{
public:
    virtual ~WinPortDevice() = default;

    virtual bool open() = 0;
    // False when what was written will not reach the device after all (a
    // spooler job that the server refused or that was given up).
    virtual bool close() = 0;
    // What the device has sent, at most 1023 bytes. With a timeout, waits up
    // to that many milliseconds for the first byte and then for the rest of
    // the frame (until the line goes quiet); 0 takes what is waiting now.
    virtual QByteArray read(int timeoutMs = 0) = 0;
    // True when every byte was handed to the system. No write waits without
    // bound: a device that stops taking data fails it within seconds.
    virtual bool write(const QByteArray &bytes) = 0;

    // Why the last open, read or write failed, for the log.
    QString errorString() const { return m_error; }

protected:
    void setErrorString(const QString &text) { m_error = text; }

private:
    QString m_error;
};
