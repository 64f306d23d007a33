#pragma once

#include "platform/winportdevice.h"

#include <memory>

class SerialLine;

// A serial port through the serial-port library (platform/serialplugin.h).
// The parameter text is "baud,parity,data bits,stop bits" ("9600,n,8,1");
// only the baud rate and the data bits reach the line, which always runs
// without parity and with one stop bit.
// Settings the line cannot take (baud 0, data bits outside 5 to 8) make
// open() fail with the reason in errorString().
class WinCom : public WinPortDevice
{
public:
    WinCom(const QString &path, const QString &parameters);
    ~WinCom() override;

    quint32 baudRate() const { return m_baudRate; }
    int dataBits() const { return m_dataBits; }

    bool open() override;
    bool close() override;
    QByteArray read(int timeoutMs = 0) override;
    bool write(const QByteArray &bytes) override;

private:
    QString m_path;
    quint32 m_baudRate = 0;
    QString m_parity;
    int m_dataBits = 0;
    int m_stopBits = 0;
    std::unique_ptr<SerialLine> m_port;
};
