// No device, call or bill-printing library lies beside this suite's program.
#include "applogtail.h"
#include "devices/billprint.h"
#include "devices/calldll.h"
#include "devices/deviceutils.h"
#include "messageboxanswerer.h"
#include "platform/vendorlibrary.h"

#include <QtTest>

#include <thread>

class TestMissingLibraries : public QObject
{
    Q_OBJECT

private slots:
    // Empty results everywhere; the device library's failure is reported
    // once for the whole run, in the log, since no one can see a message on
    // this screen. Each new script host makes a DeviceUtils of its own.
    void emptyResultsAndOneReport()
    {
        AppLogTail log;
        MessageBoxAnswerer answerer(QStringLiteral("确定"));
        DeviceUtils first;
        QCOMPARE(DeviceUtils::posBillPrint(QStringLiteral("a.txt"), {}, 3, false), false);
        DeviceUtils second;
        QCOMPARE(DeviceUtils::barConfigCds({}), 0);
        QCOMPARE(DeviceUtils::pos_preview(QStringLiteral("a.txt"), {}, 3), QString());
        int fromWorker = -1;
        std::thread worker([&fromWorker] { fromWorker = DeviceUtils::posScreenOut(2, QStringLiteral("1.00")); });
        worker.join();
        QCOMPARE(fromWorker, 0);
        QCOMPARE(log.newText().count(QStringLiteral("norvikDevice.dll加载失败")), 1);
        QCOMPARE(answerer.messages(), QStringList());
        // The file looked for, by its own name.
        QVERIFY2(log.newText().contains(VendorLibrary::filePath(QStringLiteral("norvikDevice.dll"))),
            qPrintable(log.newText()));

        CallDll call;
        call.set_dllName(QStringLiteral("scale.dll"));
        QCOMPARE(call.callMethod(QStringLiteral("weigh")), QString());
        QCOMPARE(
            call.callMethod_Binary(QStringLiteral("weigh"), QVariantList { 1 }, QStringLiteral("Long")), QVariant(0));
        BillPrint bill;
        bill.print();
        QVERIFY2(log.newText().contains(QStringLiteral("TavikBase.ocx 不可用")), qPrintable(log.newText()));
        QVERIFY2(log.newText().contains(VendorLibrary::filePath(QStringLiteral("TavikBase.ocx"))),
            qPrintable(log.newText()));
        QVERIFY2(!log.newText().contains(QLatin1String("liblib")), qPrintable(log.newText()));
    }
};

QTEST_MAIN(TestMissingLibraries)
#include "tst_missinglibraries.moc"
