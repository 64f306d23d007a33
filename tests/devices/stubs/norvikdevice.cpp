// A stand-in for the device library: exports named like DeviceUtils' methods,
// Qt value types by value.
#include "stubrecord.h"

#include <QVariantList>

// The window handle is recorded only as "set" or "0", so records do not depend on a real handle's
// value, and data is written as compact JSON. The result is 1 only when printType is 3 and 0
// otherwise, so a test chooses success or failure through the print type.
STUB_EXPORT int posBillPrint(quintptr window, QString moduleFileName, QVariantList data, int printType, int isDesign)
{
    stubRecord(QStringLiteral("posBillPrint window=%1 %2 %3 %4 %5")
                   .arg(window ? "set" : "0", moduleFileName, stubJson(data))
                   .arg(printType)
                   .arg(isDesign));
    return printType == 3;
}

STUB_EXPORT QString pos_preview(QString moduleFileName, QVariantList data, int printType)
{
    stubRecord(QStringLiteral("pos_preview %1 %2 %3").arg(moduleFileName, stubJson(data)).arg(printType));
    // For a moduleFileName of "a.rpt" this returns "预览:a.rpt", so a test can check the returned
    // string.
    return QStringLiteral("预览:") + moduleFileName;
}

STUB_EXPORT int st_TISum(double d1, int nCount, int nFlag)
{
    stubRecord(QStringLiteral("st_TISum %1 %2 %3").arg(d1).arg(nCount).arg(nFlag));
    // Any positive nCount gives 7, and zero or a negative count gives 0.
    return nCount > 0 ? 7 : 0;
}

STUB_EXPORT int st_Gsize(int p)
{
    stubRecord(QStringLiteral("st_Gsize %1").arg(p));
    // Every p gives 1.
    return 1;
}

STUB_EXPORT void barConfig(quintptr window, QVariantMap data)
{
    stubRecord(QStringLiteral("barConfig window=%1 %2").arg(window ? "set" : "0", stubJson(data)));
}
