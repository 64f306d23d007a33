#include "devices/device.h"

#include "core/logutils.h"
#include "devices/portnames.h"
#include "platform/wincom.h"
#include "platform/winlpt.h"
#include "platform/winusb.h"
#include "utils/iniconfig.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>

namespace {

const char configFile[] = "device//posini.ini";
const char printerParameters[] = "9600,0,8,1";
const char displayParameters[] = "2400,0,8,1";
const char drawerParameters[] = "9600,n,8,1";
const char drawerCode[] = "27,112,0,50,50";
const int defaultScaleTimeoutMs = 1000;
// The till waits for the scale on its GUI thread: a typo in the setting must
// not freeze it for hours.
const int maxScaleTimeoutMs = 10000;
// More copies than a shop ever wants of one receipt are a typo, and each one
// is paper and printer time.
const int maxCopies = 9;

// The rows of the last type-1, type-2 and printing call, shared by every
// Device of the process (a worker's included), so that one object's calls
// can supply another's print.
struct SharedRows
{
    QMutex mutex;
    ReceiptTemplate::Rows rows;
};

SharedRows &sharedRows()
{
    static SharedRows shared;
    return shared;
}

// Receipt printers and customer displays sold here print GBK.
QByteArray toPrinterBytes(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

QString esc(char c)
{
    return QString(QChar(0x1B)) + QLatin1Char(c);
}

} // namespace

Device::Device()
{
    openSettings();
}

Device::~Device() = default;

void Device::openSettings()
{
    m_settings = std::make_unique<IniConfig>();
    m_settings->createSetting(QLatin1String(configFile));
}

// A value with unquoted commas is split into a list by the INI reader: it reads
// as empty, so the key's default applies.
QString Device::text(const QString &key)
{
    const QVariant value = m_settings->getValue(key);
    return value.type() == QVariant::StringList ? QString() : value.toString();
}

int Device::number(const QString &key)
{
    return text(key).trimmed().toInt();
}

WinPortDevice *Device::createPort(const QString &portName, const QString &parameters)
{
    m_port.reset();
    QMap<QString, QString> configured;
    const QString mapped = text(QStringLiteral("PORTS/") + portName);
    if (!portName.isEmpty() && !mapped.isEmpty())
        configured.insert(portName, mapped);
    const PortNames::Target target = PortNames::resolve(portName, configured);
    switch (target.kind) {
    case PortNames::Refused:
        LogUtils::error(
            QStringLiteral("端口 %1 未打开：[PORTS] 中的相对路径 %2 超出了程序目录").arg(portName, target.path));
        return nullptr;
    case PortNames::Serial:
        m_port = std::make_unique<WinCom>(target.path, parameters);
        break;
    case PortNames::DeviceFile:
        m_port = std::make_unique<WinLpt>(target.path);
        break;
    case PortNames::Spooler:
        m_port = std::make_unique<WinUsb>(target.path);
        break;
    }
    if (m_port->open())
        return m_port.get();
    LogUtils::error(QStringLiteral("端口 %1 打开失败：%2").arg(portName, m_port->errorString()));
    return nullptr;
}

bool Device::closePort(const QString &what, const QString &portName)
{
    if (!m_port || m_port->close())
        return true;
    LogUtils::error(QStringLiteral("%1未送到端口 %2：%3").arg(what, portName, m_port->errorString()));
    return false;
}

bool Device::sendText(const QString &what, const QString &portName, const QByteArray &bytes)
{
    if (!m_port || !m_port->write(bytes)) {
        LogUtils::error(
            QStringLiteral("%1发送到端口 %2 失败：%3").arg(what, portName, m_port ? m_port->errorString() : QString()));
        return false;
    }
    return true;
}

bool Device::keepRows(const QVariantList &data, int printType)
{
    SharedRows &shared = sharedRows();
    QMutexLocker lock(&shared.mutex);
    if (printType == 1) {
        m_receipt.clear();
        m_sections = ReceiptTemplate::Sections();
        shared.rows.master = data;
        return false;
    }
    if (printType == 2) {
        shared.rows.detail = data;
        return false;
    }
    shared.rows.extra = data;
    return true;
}

bool Device::printPosTemplate(const QString &moduleFileName)
{
    openSettings();
    const bool loaded = ReceiptTemplate::load(moduleFileName, m_sections, m_templateText);
    const int digits = number(QStringLiteral("POS_PRINT/nDigits"));
    ReceiptTemplate::Rows rows;
    {
        SharedRows &shared = sharedRows();
        QMutexLocker lock(&shared.mutex);
        rows = shared.rows;
    }
    ReceiptTemplate::expand(m_receipt, m_templateText, m_sections, rows, digits, QDateTime::currentDateTime());
    return loaded;
}

bool Device::posBillPrint(const QString &moduleFileName, const QVariantList &data, int printType, bool isDesign)
{
    Q_UNUSED(isDesign);
    if (!keepRows(data, printType))
        return true;
    openSettings();
    const int titleLines = number(QStringLiteral("POS_PRINT/Titleline"));
    // Without its template a receipt is blank paper: the cashier would be
    // told it printed while the customer holds nothing.
    if (!printPosTemplate(moduleFileName)) {
        LogUtils::error(QStringLiteral("小票未打印：小票模板 %1 不存在或无法读取").arg(moduleFileName));
        return false;
    }

    const QString portName = text(QStringLiteral("POS_PRINT/pos_port"));
    if (!createPort(portName, QLatin1String(printerParameters))) {
        LogUtils::error(QStringLiteral("小票未打印：打印机端口 %1 无法打开").arg(portName));
        return false;
    }

    QString copy = esc('@') + QChar(0x1C) + QLatin1Char('&') + QLatin1Char('\n');
    if (titleLines != 0 && number(QStringLiteral("POS_PRINT/twiceheight")) == 1)
        copy += esc('!') + QChar(0x10) + QLatin1Char('\n');
    if (titleLines != 0 && number(QStringLiteral("POS_PRINT/twicewidth")) == 1)
        copy += esc('!') + QChar(0x20) + QLatin1Char('\n');
    if (titleLines > 0 && m_receipt.count(QLatin1Char('\n')) >= titleLines) {
        // Back to normal print after the title lines.
        int at = -1;
        for (int i = 0; i < titleLines; ++i)
            at = m_receipt.indexOf(QLatin1Char('\n'), at + 1);
        m_receipt.insert(at + 1, esc('@') + QChar(0x1C) + QLatin1Char('&') + QLatin1Char('\n'));
    }
    copy += m_receipt;
    copy += esc('d') + QChar(qBound(0, number(QStringLiteral("POS_PRINT/Feedlines")), 127)) + QLatin1Char('\n');
    const QByteArray bytes = toPrinterBytes(copy);

    int copies = number(QStringLiteral("POS_PRINT/nCopys"));
    if (copies > maxCopies) {
        LogUtils::error(QStringLiteral("POS_PRINT/nCopys 为 %1，超过上限 %2：只打印 %2 份").arg(copies).arg(maxCopies));
        copies = maxCopies;
    }
    // Counted as sent, so that the count is what the printer received.
    bool allSent = true;
    int sent = 0;
    for (int i = 0; i < copies; ++i) {
        if (!sendText(QStringLiteral("小票"), portName, bytes)) {
            allSent = false;
            break;
        }
        ++sent;
    }
    // A port that loses what it took (a spooler job the server refused)
    // printed none of it.
    if (!closePort(QStringLiteral("小票"), portName)) {
        allSent = false;
        sent = 0;
    }
    if (sent > 0) {
        m_settings->setValue(QStringLiteral("POS_PRINT/nPrints"), number(QStringLiteral("POS_PRINT/nPrints")) + sent);
    }
    return allSent;
}

QString Device::pos_preview(const QString &moduleFileName, const QVariantList &data, int printType)
{
    if (!keepRows(data, printType))
        return QString();
    printPosTemplate(moduleFileName);
    return m_receipt;
}

// The opening code is up to five numbers; a shorter code sends the numbers it
// has (a drawer command is as long as its printer needs), never more.
void Device::posOpenCashBox()
{
    QString parameters = text(QStringLiteral("POS_DRAWER/CashBoxInitParam"));
    if (parameters.isEmpty())
        parameters = QLatin1String(drawerParameters);
    const QString portName = text(QStringLiteral("POS_DRAWER/port"));
    const bool opened = createPort(portName, parameters) != nullptr;
    QString code = text(QStringLiteral("POS_DRAWER/OpenCashCode")).trimmed();
    if (code.isEmpty())
        code = QLatin1String(drawerCode);
    const QStringList items = code.split(QLatin1Char(','));
    QByteArray bytes;
    for (int i = 0; i < qMin(5, items.size()); ++i) {
        bool ok = false;
        const uint value = items.at(i).toUInt(&ok);
        const uint character = ok && value <= 0xFFFF ? value : 0;
        // Command bytes go out as they are; a code above one byte is a character.
        bytes += character <= 0xFF ? QByteArray(1, char(character)) : toPrinterBytes(QString(QChar(character)));
    }
    if (opened)
        sendText(QStringLiteral("钱箱指令"), portName, bytes);
    closePort(QStringLiteral("钱箱指令"), portName);
}

int Device::posScreenOut(int aType, const QString &aMoney)
{
    const QString portName = text(QStringLiteral("POS_SCREEN/Port")).trimmed();
    if (createPort(portName, QLatin1String(displayParameters))) {
        QString shown = esc('@') + esc('Q') + QLatin1Char('A') + aMoney + QLatin1Char('\r');
        if (aType >= 1 && aType <= 4)
            shown += esc('s') + QChar('0' + aType);
        sendText(QStringLiteral("客显"), portName, toPrinterBytes(shown));
    }
    closePort(QStringLiteral("客显"), portName);
    return 0;
}

QString Device::getWeightData()
{
    const QString portName = text(QStringLiteral("POS_BALANCE/Port")).trimmed();
    const QString timeoutText = text(QStringLiteral("POS_BALANCE/ReadTimeout")).trimmed();
    bool ok = false;
    int timeoutMs = timeoutText.toInt(&ok);
    if (!ok || timeoutMs < 0)
        timeoutMs = defaultScaleTimeoutMs;
    if (timeoutMs > maxScaleTimeoutMs) {
        LogUtils::error(QStringLiteral("POS_BALANCE/ReadTimeout 为 %1 毫秒，超过上限：只等待 %2 毫秒")
                            .arg(timeoutMs)
                            .arg(maxScaleTimeoutMs));
        timeoutMs = maxScaleTimeoutMs;
    }
    QString frame;
    if (createPort(portName, QLatin1String(printerParameters))) {
        const QByteArray bytes = m_port->read(timeoutMs);
        const int zero = bytes.indexOf('\0');
        frame = QString::fromLatin1(zero >= 0 ? bytes.left(zero) : bytes);
    }
    closePort(QStringLiteral("电子秤"), portName);
    return frame.mid(frame.lastIndexOf(QLatin1Char('\\')) + 1);
}

// The barcode printer has no entry in the configuration, so there is no port
// to open, and nothing would be sent to one.
void Device::printBarcode(const QString &text)
{
    Q_UNUSED(text);
}
