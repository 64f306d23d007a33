/*
 * Forwards each DeviceUtils call to the export of the same name in a vendor device library. The
 * library is loaded at most once per process and shared by every caller under one mutex.
 * loadDeviceLibrary makes the single load attempt; resolve calls it before looking up a symbol.
 * The VESK_DEVICE_CALL macro casts that symbol to the given signature, calls it and converts the
 * result, or returns the empty value when loading or lookup fails. A load failure is always
 * logged, and shown in a message box only when a GUI thread with a real screen exists.
 */
#include "devices/deviceutils.h"

#include "core/guithread.h"
#include "core/logutils.h"
#include "platform/vendorlibrary.h"
#include "ui/pagemanager.h"
#include "ui/qtmessagebox.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QWidget>

#include <memory>

namespace {

const char libraryName[] = "norvikDevice.dll";

// One load per process, whichever host asks first; later hosts use it too.
struct DeviceLibrary
{
    QMutex mutex;
    // Set before the load is tried, so a failed load is never retried; later calls read isLoaded()
    // on the kept library instead.
    bool attempted = false;
    // Non-null whenever attempted is true, and kept for the process's lifetime so resolved
    // function pointers stay usable.
    std::unique_ptr<QLibrary> library;
};

DeviceLibrary &deviceLibrary()
{
    // A function-local static, so its construction happens once, on first use, and is thread-safe
    // under C++11.
    static DeviceLibrary shared;
    return shared;
}

// Nobody could answer a message box: no screen, or not the GUI thread.
bool headless()
{
    const QString platform = QGuiApplication::platformName();
    // qobject_cast fails in a QCoreApplication-only process, where no widget could ever be shown.
    return !qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !GuiThread::isCurrent()
        || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

template <typename Function>
Function resolve(const char *name)
{
    // Triggers the one-time load; on failure the caller gets nullptr and returns its empty result.
    if (!DeviceUtils::loadDeviceLibrary())
        return nullptr;
    DeviceLibrary &shared = deviceLibrary();
    QMutexLocker lock(&shared.mutex);
    // An unknown export also yields nullptr, which the macro treats like a failed load.
    return reinterpret_cast<Function>(shared.library->resolve(name));
}

quintptr mainWindowHandle()
{
    // winId() may create a native window, which Qt allows only on the GUI thread; other threads
    // pass 0 as the handle.
    if (!GuiThread::isCurrent())
        return 0;
    QWidget *window = PageManager::mainFormWindow();
    return window ? quintptr(window->winId()) : 0;
}

} // namespace

DeviceUtils::DeviceUtils(QObject *parent)
    : QObject(parent)
{
}

bool DeviceUtils::loadDeviceLibrary()
{
    DeviceLibrary &shared = deviceLibrary();
    QString failure;
    {
        QMutexLocker lock(&shared.mutex);
        // Every call after the first, whether that load failed or not, returns here without
        // touching the file again.
        if (shared.attempted)
            return shared.library->isLoaded();
        shared.attempted = true;
        shared.library = std::make_unique<QLibrary>(VendorLibrary::filePath(QLatin1String(libraryName)));
        if (shared.library->load())
            return true;
        // Only the error text is taken under the lock. Logging and the modal message box run after
        // the lock is released, so other threads don't wait on the mutex while the box is open.
        failure = VendorLibrary::loadError(*shared.library);
    }
    const QString message = QStringLiteral("norvikDevice.dll加载失败");
    LogUtils::error(message + QStringLiteral("：") + failure);
    if (!headless())
        QtMessageBox::show(message);
    return false;
}

// Result is applied to the call's value: a type converts it, so bool(int) makes any nonzero true.
// The token "0 !=" turns the value into a comparison. For void, Result(function(...)) is void(...)
// and Empty is void(). Empty is returned when the library or the export is missing.
#define VESK_DEVICE_CALL(Result, Empty, Name, Signature, ...)                                                          \
    using Name##Function = Signature;                                                                                  \
    if (auto function = resolve<Name##Function>(#Name))                                                                \
        return Result(function(__VA_ARGS__));                                                                          \
    return Empty;

bool DeviceUtils::posBillPrint(const QString &moduleFileName, const QVariantList &data, int printType, bool isDesign)
{
    // int(isDesign) passes the bool as 1 or 0, matching the export's int parameter.
    VESK_DEVICE_CALL(bool, false, posBillPrint, int (*)(quintptr, QString, QVariantList, int, int), mainWindowHandle(),
        moduleFileName, data, printType, int(isDesign))
}

bool DeviceUtils::posBillPrintBs(
    const QString &moduleFileName, const QString &dataFileName, int printType, bool isDesign)
{
    VESK_DEVICE_CALL(bool, false, posBillPrintBs, int (*)(QString, QString, int, int), moduleFileName, dataFileName,
        printType, int(isDesign))
}

void DeviceUtils::pos_disgn(const QString &moduleFileName)
{
    VESK_DEVICE_CALL(void, void(), pos_disgn, void (*)(QString), moduleFileName)
}

void DeviceUtils::closePrintHandle() { VESK_DEVICE_CALL(void, void(), closePrintHandle, void (*)()) }

QString DeviceUtils::pos_preview(const QString &moduleFileName, const QVariantList &data, int printType)
{
    VESK_DEVICE_CALL(
        QString, QString(), pos_preview, QString(*)(QString, QVariantList, int), moduleFileName, data, printType)
}

void DeviceUtils::barConfig(const QVariantMap &data)
{
    VESK_DEVICE_CALL(void, void(), barConfig, void (*)(quintptr, QVariantMap), mainWindowHandle(), data)
}

int DeviceUtils::barConfigCds(const QVariantList &data)
{
    VESK_DEVICE_CALL(int, 0, barConfigCds, int (*)(quintptr, QVariantList), mainWindowHandle(), data)
}

bool DeviceUtils::printBar_Out(const QVariantMap &data, int copies)
{
    VESK_DEVICE_CALL(bool, false, printBar_Out, int (*)(QVariantMap, int), data, copies)
}

bool DeviceUtils::printBarOutEx(int copies)
{
    VESK_DEVICE_CALL(bool, false, printBarOutEx, int (*)(int), copies)
}

bool DeviceUtils::printDatasetStyle(const QVariantList &data, int copies, const QString &styleName)
{
    VESK_DEVICE_CALL(bool, false, printDatasetStyle, int (*)(QVariantList, int, QString), data, copies, styleName)
}

int DeviceUtils::printBarDataSet(const QVariantList &data, int copies)
{
    VESK_DEVICE_CALL(int, 0, printBarDataSet, int (*)(QVariantList, int), data, copies)
}

int DeviceUtils::setBarConfig()
{
    VESK_DEVICE_CALL(int, 0, setBarConfig, int (*)())
}

void DeviceUtils::hidePage(int aPageNum)
{
    VESK_DEVICE_CALL(void, void(), hidePage, void (*)(int), aPageNum)
}

void DeviceUtils::showAllPages()
{
    VESK_DEVICE_CALL(void, void(), showAllPages, void (*)())
}

void DeviceUtils::posOpenCashBox()
{
    VESK_DEVICE_CALL(void, void(), posOpenCashBox, void (*)())
}

int DeviceUtils::posScreenOut(int aType, const QString &aMoney)
{
    VESK_DEVICE_CALL(int, 0, posScreenOut, int (*)(int, QString), aType, aMoney)
}

int DeviceUtils::showPosCfg()
{
    VESK_DEVICE_CALL(int, 0, showPosCfg, int (*)())
}

bool DeviceUtils::st_TISum(double d1, int nCount, int nFlag)
{
    // Expands to a return of 0 != the call's result, so a result of 5 gives true and 0 gives
    // false.
    VESK_DEVICE_CALL(0 !=, false, st_TISum, int (*)(double, int, int), d1, nCount, nFlag)
}

bool DeviceUtils::st_Gsize(const QVariant &p)
{
    const QString text = p.type() == QVariant::String ? p.toString() : QString();
    // For example, the string "3" passes 51 (the code of '3'), the number 3 passes 3, and an empty
    // string passes 0.
    const int code = p.type() == QVariant::String ? (text.isEmpty() ? 0 : text.at(0).unicode()) : p.toInt();
    VESK_DEVICE_CALL(0 !=, false, st_Gsize, int (*)(int), code)
}

bool DeviceUtils::close_prn()
{
    VESK_DEVICE_CALL(0 !=, false, close_prn, int (*)())
}
