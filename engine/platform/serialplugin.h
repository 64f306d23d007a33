#pragma once

#include <QByteArray>
#include <QString>

// One serial line of the serial-port library (libvesk_serial.so, opened at
// the first serial port): Qt's serial-port module and the device-enumeration
// library it links are mapped only when a device first opens a COM port.
class SerialLine
{
public:
    virtual ~SerialLine() = default;

    // Opens the port for reading and writing.
    virtual bool open(const QString &portName) = 0;
    // The baud rate and data bits, with no parity, one stop bit and no flow
    // control; false as soon as the line refuses one of them.
    virtual bool configure(qint32 baudRate, int dataBits) = 0;
    // Drops what was received and not read yet.
    virtual void clearInput() = 0;
    virtual void close() = 0;

    virtual qint64 bytesAvailable() const = 0;
    virtual bool waitForReadyRead(int timeoutMs) = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual bool waitForBytesWritten(int timeoutMs) = 0;
    // Why the last call failed.
    virtual QString errorString() const = 0;
};

// The library exports "vesk_create_serial_line" of this type; the caller
// owns the line.
using CreateSerialLineFunction = SerialLine *(*)();
