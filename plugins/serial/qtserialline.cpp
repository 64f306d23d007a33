// Serial lines through Qt's serial-port module, built as a library of its
// own: the module and libudev are mapped only when a device first opens a
// COM port.
#include "platform/serialplugin.h"

#include <QSerialPort>

namespace {

class QtSerialLine : public SerialLine
{
public:
    bool open(const QString &portName) override
    {
        m_port.setPortName(portName);
        return m_port.open(QIODevice::ReadWrite);
    }

    bool configure(qint32 baudRate, int dataBits) override
    {
        return m_port.setBaudRate(baudRate) && m_port.setDataBits(QSerialPort::DataBits(dataBits))
            && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop)
            && m_port.setFlowControl(QSerialPort::NoFlowControl);
    }

    void clearInput() override { m_port.clear(QSerialPort::Input); }
    void close() override { m_port.close(); }
    qint64 bytesAvailable() const override { return m_port.bytesAvailable(); }
    bool waitForReadyRead(int timeoutMs) override { return m_port.waitForReadyRead(timeoutMs); }
    QByteArray read(qint64 maxSize) override { return m_port.read(maxSize); }
    qint64 write(const QByteArray &bytes) override { return m_port.write(bytes); }
    qint64 bytesToWrite() const override { return m_port.bytesToWrite(); }
    bool waitForBytesWritten(int timeoutMs) override { return m_port.waitForBytesWritten(timeoutMs); }
    QString errorString() const override { return m_port.errorString(); }

private:
    QSerialPort m_port;
};

} // namespace

extern "C" Q_DECL_EXPORT SerialLine *vesk_create_serial_line()
{
    return new QtSerialLine;
}
