#pragma once

#include <QObject>
#include <QVariant>

// The bridge to the device library a deployment supplies ("norvikDevice.dll",
// here libnorvikDevice.so beside the program): each method calls the export
// of its own name with Qt value types by value (the library is built against
// the same Qt), int and bool as 32-bit ints, double as double and the main
// window as its native handle (0 while there is none). The library is loaded
// at the first call, once per process; when that fails every method returns
// its empty result and the failure is shown once (logged only, when no user
// can see a message).
class DeviceUtils : public QObject
{
    Q_OBJECT
public:
    explicit DeviceUtils(QObject *parent = nullptr);

    static bool loadDeviceLibrary();

public slots:
    static bool posBillPrint(const QString &moduleFileName, const QVariantList &data, int printType, bool isDesign);
    static bool posBillPrintBs(
        const QString &moduleFileName, const QString &dataFileName, int printType, bool isDesign);
    static void pos_disgn(const QString &moduleFileName);
    static void closePrintHandle();
    static QString pos_preview(const QString &moduleFileName, const QVariantList &data, int printType);
    static void barConfig(const QVariantMap &data);
    static int barConfigCds(const QVariantList &data);
    static bool printBar_Out(const QVariantMap &data, int copies);
    static bool printBarOutEx(int copies);
    static bool printDatasetStyle(const QVariantList &data, int copies, const QString &styleName);
    static int printBarDataSet(const QVariantList &data, int copies);
    static int setBarConfig();
    static void hidePage(int aPageNum);
    static void showAllPages();
    static void posOpenCashBox();
    static int posScreenOut(int aType, const QString &aMoney);
    static int showPosCfg();
    static bool st_TISum(double d1, int nCount, int nFlag);
    // A text passes the code of its first character, a number itself.
    static bool st_Gsize(const QVariant &p);
    static bool close_prn();
};
