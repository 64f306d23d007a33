#pragma once

#include "core/control.h"
#include "devices/receipttemplate.h"

#include <QVariantList>

#include <memory>

class IniConfig;
class WinPortDevice;

// The point-of-sale peripherals on the machine's own ports: receipt printer,
// cash drawer, customer display and scale, each named by a port in
// "device//posini.ini" of the program folder. Every operation opens its port,
// sends or reads raw bytes (text in GBK) and closes it again before it returns.
// A receipt is printed in three calls: print type 1 with the master rows, 2
// with the detail rows, then any other type with the extra rows and the
// template, which prints.
class Device : public Control
{
    Q_OBJECT
public:
    Device();
    ~Device() override;

    // The configured port by its name, opened; the device keeps it as its
    // current port until the next operation. Null when it failed to open,
    // which is logged.
    WinPortDevice *createPort(const QString &portName, const QString &parameters);

public slots:
    // False when the printer's port cannot be opened, a copy cannot be sent
    // or the port does not keep what it took (logged); "POS_PRINT/nPrints"
    // grows by the copies actually sent. At most nine copies go out.
    bool posBillPrint(const QString &moduleFileName, const QVariantList &data, int printType, bool isDesign);
    QString pos_preview(const QString &moduleFileName, const QVariantList &data, int printType);
    void posOpenCashBox();
    int posScreenOut(int aType, const QString &aMoney);
    // Waits up to "POS_BALANCE/ReadTimeout" milliseconds (1000 when unset, ten
    // seconds at most) for the scale's frame; "" when none came.
    QString getWeightData();
    void printBarcode(const QString &text);

private:
    void openSettings();
    QString text(const QString &key);
    int number(const QString &key);
    // Keeps the rows of a type-1 or type-2 call; true when the call prints.
    bool keepRows(const QVariantList &data, int printType);
    bool printPosTemplate(const QString &moduleFileName);
    bool sendText(const QString &what, const QString &portName, const QByteArray &bytes);
    // False (logged) when what the port took will not reach the device.
    bool closePort(const QString &what, const QString &portName);

    QString m_receipt;
    QString m_templateText;
    ReceiptTemplate::Sections m_sections;
    std::unique_ptr<IniConfig> m_settings;
    std::unique_ptr<WinPortDevice> m_port;
};
