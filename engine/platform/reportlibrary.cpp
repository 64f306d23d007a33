/*
 * Loads a report library once per process and keeps its two entry points in one shared state. Only
 * the first open call tries to load; later calls, even with another file name, return the first
 * outcome. invoke and loadData pass UTF-16 strings straight through and do nothing when loading
 * failed.
 */
#include "platform/reportlibrary.h"

#include <QLibrary>

namespace {

using InvokeFunction = const ushort *(*)(const ushort *command, const ushort *parameters);
using LoadDataFunction = void (*)(const ushort *json, int reserved);

struct Library
{
    bool tried = false;
    QString fileName;
    QString error;
    InvokeFunction invoke = nullptr;
    LoadDataFunction loadData = nullptr;
};

Library &library()
{
    static Library state;
    return state;
}

} // namespace

bool ReportLibrary::open(const QString &fileName)
{
    Library &state = library();
    // Returns the first attempt's result; the new fileName is not compared or stored.
    if (state.tried)
        return state.invoke && state.loadData;
    state.tried = true;
    state.fileName = fileName;
    state.error = QString();
    // Never unloaded: the library's windows and the engine share one process to the end.
    auto *handle = new QLibrary(state.fileName);
    if (handle->load()) {
        state.invoke = reinterpret_cast<InvokeFunction>(handle->resolve("TavikInvoke"));
        state.loadData = reinterpret_cast<LoadDataFunction>(handle->resolve("TavikLoadData"));
        if (!state.invoke || !state.loadData)
            state.error = QStringLiteral("the entry point TavikInvoke or TavikLoadData is missing");
    } else {
        state.error = handle->errorString();
    }
    // Both pointers are cleared unless both resolved, so isLoaded can test invoke alone.
    if (state.invoke && state.loadData)
        return true;
    state.invoke = nullptr;
    state.loadData = nullptr;
    return false;
}

bool ReportLibrary::isLoaded()
{
    return library().invoke != nullptr;
}

QString ReportLibrary::errorString()
{
    return library().error;
}

QString ReportLibrary::invoke(const QString &command, const QString &parameters)
{
    if (!isLoaded())
        return QString();
    const ushort *result = library().invoke(command.utf16(), parameters.utf16());
    // A null result from the library becomes an empty string.
    return result ? QString::fromUtf16(result) : QString();
}

void ReportLibrary::loadData(const QString &json)
{
    if (isLoaded())
        library().loadData(json.utf16(), 0);
}
