#pragma once

#include "platform/winportdevice.h"

struct _http_s;

// A printer of the print spooler: one raw CUPS job ("MyPrintJob") on the named
// queue, from open() to close(). libcups is opened at the first job, not
// linked; the server is the one CUPS_SERVER or the client configuration names.
// Every exchange with the server is bounded to a few seconds, so a server that
// stopped answering fails the job instead of holding the caller. close() is
// false when the server did not accept the finished job, which then never
// prints; a failed write gives the job up.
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
    void cancelJob();
    void disconnect();

    QString m_printer;
    _http_s *m_connection = nullptr;
    int m_job = 0;
    bool m_documentOpen = false;
};
