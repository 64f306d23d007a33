#include "platform/wincom.h"

#include "platform/serialplugin.h"
#include "platform/sharedlibrary.h"

#include <QStringList>

#include <limits>

namespace {

// A serial line has no end of frame; a scale or display that is still
// sending does so within a few character times, even at 1200 baud.
const int frameGapMs = 50;
const int maxRead = 1023;
// A write that makes no progress for this long has lost its device.
const int writeStallMs = 5000;

// A new line of the serial-port library, or null with the reason in *error.
SerialLine *createLine(QString *error)
{
    static SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("serial"));
    static CreateSerialLineFunction create = nullptr;
    static const bool bound = library.bind(create, "vesk_create_serial_line");
    if (!bound) {
        *error = library.errorString();
        return nullptr;
    }
    return create();
}

QString item(const QStringList &items, int index)
{
    return index < items.size() ? items.at(index).trimmed() : QString();
}

} // namespace

WinCom::WinCom(const QString &path, const QString &parameters)
    : m_path(path)
{
    const QStringList items = parameters.split(QLatin1Char(','));
    m_baudRate = item(items, 0).toUInt();
    m_parity = item(items, 1);
    m_dataBits = item(items, 2).toInt();
    m_stopBits = item(items, 3).toInt();
}

WinCom::~WinCom()
{
    close();
}

bool WinCom::open()
{
    close();
    if (m_baudRate == 0 || m_baudRate > quint32(std::numeric_limits<qint32>::max())) {
        setErrorString(QStringLiteral("串口 %1 的波特率 %2 无效").arg(m_path).arg(m_baudRate));
        return false;
    }
    if (m_dataBits < 5 || m_dataBits > 8) {
        setErrorString(QStringLiteral("串口 %1 的数据位 %2 无效").arg(m_path).arg(m_dataBits));
        return false;
    }
    QString libraryError;
    std::unique_ptr<SerialLine> port(createLine(&libraryError));
    if (!port) {
        setErrorString(QStringLiteral("串口 %1 打开失败：%2").arg(m_path, libraryError));
        return false;
    }
    if (!port->open(m_path)) {
        setErrorString(QStringLiteral("串口 %1 打开失败：%2").arg(m_path, port->errorString()));
        return false;
    }
    // Refused settings would leave the line at whatever it ran before, and the
    // peripheral would read garbage: that is a failed open, not a quiet one.
    if (!port->configure(qint32(m_baudRate), m_dataBits)) {
        setErrorString(QStringLiteral("串口 %1 不接受设置 %2 波特、%3 数据位：%4")
                           .arg(m_path)
                           .arg(m_baudRate)
                           .arg(m_dataBits)
                           .arg(port->errorString()));
        port->close();
        return false;
    }
    // What waited to be read belongs to nobody's request. Output is left
    // alone: bytes of the last job may still be on their way to the device
    // (a receipt before its drawer pulse), and discarding them would cut
    // the receipt short.
    port->clearInput();
    m_port = std::move(port);
    return true;
}

bool WinCom::close()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
    return true;
}

QByteArray WinCom::read(int timeoutMs)
{
    if (!m_port)
        return QByteArray();
    if (timeoutMs > 0) {
        if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(timeoutMs))
            return QByteArray();
        while (m_port->bytesAvailable() < maxRead && m_port->waitForReadyRead(frameGapMs)) { }
    }
    return m_port->read(maxRead);
}

bool WinCom::write(const QByteArray &bytes)
{
    if (!m_port) {
        setErrorString(QStringLiteral("串口 %1 未打开").arg(m_path));
        return false;
    }
    if (m_port->write(bytes) != bytes.size()) {
        setErrorString(m_port->errorString());
        return false;
    }
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(writeStallMs)) {
            setErrorString(QStringLiteral("串口 %1 写入失败：%2").arg(m_path, m_port->errorString()));
            return false;
        }
    }
    return true;
}
