#pragma once

#include "platform/winportdevice.h"

// A printer of the print spooler: one raw CUPS job ("MyPrintJob") on the named
// queue, from open() to close(). libcups is opened at the first job, not
// linked; the server is the one CUPS_SERVER or the client configuration names.
class WinUsb : public WinPortDevice
{
public:
    explicit WinUsb(const QString &printerName);
    ~WinUsb() override;

    bool open() override;
    bool close() override;
    // A spooler queue sends nothing back.
    QByteArray read(int timeoutMs = 0) override;
    bool write(const QByteArray &bytes) override;

private:
    QString m_printer;
    int m_job = 0;
    bool m_documentOpen = false;
};
