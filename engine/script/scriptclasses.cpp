#include "script/scriptclasses.h"

#include "containers/hpanel.h"
#include "containers/vpanel.h"
#include "controls/action.h"
#include "controls/button.h"
#include "controls/label.h"
#include "controls/linkbutton.h"
#include "controls/textedit.h"
#include "core/cryptutils.h"
#include "core/customconfig.h"
#include "core/iniconfig.h"
#include "core/logutils.h"
#include "core/sysconfig.h"
#include "core/userconfig.h"
#include "data/clientdb.h"
#include "data/datatable.h"
#include "net/synchttp.h"
#include "platform/processterminator.h"
#include "script/host.h"
#include "script/timer.h"
#include "ui/control.h"
#include "ui/cursortype.h"
#include "ui/form.h"
#include "ui/halign.h"
#include "ui/pagemanager.h"
#include "ui/qtmessagebox.h"
#include "ui/uiutils.h"
#include "ui/valign.h"
#include "utils/cache.h"
#include "utils/datamanageutils.h"
#include "utils/fileutils.h"
#include "utils/globalshortcut.h"
#include "utils/jpghead.h"
#include "utils/json.h"
#include "workers/process.h"
#include "workers/thread.h"

#include <QMetaType>
#include <QScriptContext>
#include <QScriptEngine>
#include <QThread>

#include <climits>
#include <cmath>
#include <type_traits>

namespace {

void publishObject(QScriptEngine *engine, const char *name, QObject *object)
{
    engine->globalObject().setProperty(QLatin1String(name), wrapForScript(engine, object, QScriptEngine::QtOwnership),
        QScriptValue::KeepExistingFlags);
}

// One new object per engine, never deleted: the utilities keep their state in
// process-wide statics, so every engine's instance sees the same state.
template <typename T>
void publishGlobal(QScriptEngine *engine, const char *name)
{
    T *object = new T();
    publishObject(engine, name, object);
    if constexpr (std::is_base_of_v<Control, T>) {
        object->setScriptValue(engine->globalObject().property(QLatin1String(name)));
        object->setEngine(engine);
    }
}

void publishFunction(QScriptEngine *engine, const char *name, QScriptEngine::FunctionSignature function)
{
    engine->globalObject().setProperty(
        QLatin1String(name), engine->newFunction(function, 0), QScriptValue::KeepExistingFlags);
}

QScriptValue scriptValueToVariantFunction(QScriptEngine *, const QScriptValue &value)
{
    return value;
}

void scriptValueFromVariantFunction(const QScriptValue &value, QScriptValue &target)
{
    target = value;
}

// The delay of setTimeout/setInterval in whole milliseconds, or 0 when the
// call must not make a timer.
int timerDelay(QScriptContext *context)
{
    if (context->argumentCount() != 3)
        return 0;
    const qsreal ms = std::trunc(context->argument(2).toNumber());
    if (!(ms >= 1))
        return 0;
    return ms >= INT_MAX ? INT_MAX : int(ms);
}

} // namespace

void ScriptClasses::publishGlobals(Host *host, QScriptEngine *engine)
{
    publishObject(engine, "__HOST", host);
    // In publication order; a commented name keeps the place of an object still to come.
    publishGlobal<QtMessageBox>(engine, "QtMessageBox");
    publishGlobal<UserConfig>(engine, "UserConfig");
    publishGlobal<SysConfig>(engine, "SysConfig");
    publishGlobal<CustomConfig>(engine, "CustomConfig");
    publishGlobal<JSON>(engine, "JSON");
    publishGlobal<FileUtils>(engine, "FileUtils");
    // StringUtils
    // DateUtils
    publishGlobal<LogUtils>(engine, "LogUtils");
    publishGlobal<UIUtils>(engine, "UIUtils");
    // NumberUtils
    // XmlUtils
    publishGlobal<Cache>(engine, "Cache");
    publishGlobal<PageManager>(engine, "PageManager");
    publishGlobal<HAlign>(engine, "HAlign");
    publishGlobal<VAlign>(engine, "VAlign");
    publishGlobal<CursorType>(engine, "CursorType");
    // PopupMode
    // ChartMode
    // NumberType
    // SummaryKind
    // ColumnResizeMode
    // CellEditMode
    // RowSelectionMode
    publishGlobal<DataManageUtils>(engine, "DataManageUtils");
    publishGlobal<CryptUtils>(engine, "CryptUtils");
    // ExcelUtils
    // DeviceUtils
    // FileSearch
    publishGlobal<SyncHttp>(engine, "SyncHttp");
}

void ScriptClasses::publishFunctions(QScriptEngine *engine)
{
    publishFunction(engine, "setInterval", globalSetInterval);
    publishFunction(engine, "sleep", sleep);
    publishFunction(engine, "setTimeout", globalSetTimeout);
    publishFunction(engine, "require", globalRequire);
    publishFunction(engine, "alert", alert);
    publishFunction(engine, "quit", quit);
}

void ScriptClasses::registerClasses(QScriptEngine *engine)
{
    // In registration order; a commented name keeps the place of a class still to
    // come. Adding one is one line:  registerScriptClass<Form>(engine, "Form");
    registerScriptClass<Form>(engine, "Form");
    // MDIPanel
    // WebClient
    registerScriptClass<ClientDb>(engine, "ClientDb");
    // MetroPanel
    // TrayIcon
    registerScriptClass<Action>(engine, "Action");
    // PopupMenu
    registerScriptClass<Button>(engine, "Button");
    // GridPanel
    registerScriptClass<HPanel>(engine, "HPanel");
    registerScriptClass<VPanel>(engine, "VPanel");
    registerScriptClass<Label>(engine, "Label");
    // Image
    // FileOperate
    registerScriptClass<TextEdit>(engine, "TextEdit");
    // NumberEdit
    // ButtonEdit
    // DropDownEdit
    // DropDownPanelEdit
    // ListBox
    // MemoEdit
    // DateEdit
    // RadioButton
    // CheckBox
    // DataGrid
    // Column
    // TextColumn
    // LinkColumn
    // NumberColumn
    // DateColumn
    // DateTimeColumn
    // DropDownPanelColumn
    // CheckBoxColumn
    // RowOperationColumn
    // TreeView
    // TreeWidget
    // TreeWidgetItem
    // DbTreeDataSource
    // ToolBar
    // Popup
    // PopupButton
    // PrintButton
    // WebBrowser
    registerScriptClass<GlobalShortcut>(engine, "GlobalShortcut");
    registerScriptClass<LinkButton>(engine, "LinkButton");
    // FontDropDownEdit
    // PagerStyle
    // Calculator
    // Chart
    // ChartDataSource
    // UpdateClient
    // ProgressBar
    // MetroPanelItem
    // SpinBox
    // NavItem
    // NavGroup
    // ScrollViewer
    // PhotoView
    // Schedule
    // ScheduleItem
    // Table
    // TableItem
    // FlowPanel
    // FlowItem
    registerScriptClass<IniConfig>(engine, "IniConfig");
    // DatePicker
    // Device
    // CallDll
    // BillPrint
    registerScriptClass<DataTable>(engine, "DataTable");
    // Http
    registerScriptClass<Thread>(engine, "Thread");
    registerScriptClass<Process>(engine, "Process");
    registerScriptClass<JpgHead>(engine, "JpgHead");
    // Canvas
    // GifPlayer
}

void ScriptClasses::registerConversions(QScriptEngine *engine)
{
    static const int registered = qRegisterMetaType<QScriptValue>("QScriptValue");
    Q_UNUSED(registered);
    qScriptRegisterMetaType<QScriptValue>(
        engine, scriptValueToVariantFunction, scriptValueFromVariantFunction, QScriptValue());
}

QScriptValue ScriptClasses::globalSetTimeout(QScriptContext *context, QScriptEngine *engine)
{
    const int ms = timerDelay(context);
    if (ms < 1)
        return engine->nullValue();
    Timer *timer = new Timer;
    timer->setEngine(engine);
    timer->startOnce(context->argument(0), context->argument(1), ms);
    return timer->scriptValue();
}

QScriptValue ScriptClasses::globalSetInterval(QScriptContext *context, QScriptEngine *engine)
{
    const int ms = timerDelay(context);
    if (ms < 1)
        return engine->nullValue();
    Timer *timer = new Timer;
    timer->setEngine(engine);
    return timer->startRepeating(context->argument(0), context->argument(1), ms);
}

QScriptValue ScriptClasses::sleep(QScriptContext *context, QScriptEngine *engine)
{
    // A missing, negative or non-numeric delay would block without end: no wait.
    const qsreal ms = std::trunc(context->argument(0).toNumber());
    if (ms >= 1)
        QThread::msleep(ms >= qsreal(ULONG_MAX) ? ULONG_MAX : static_cast<unsigned long>(ms));
    return engine->nullValue();
}

QScriptValue ScriptClasses::globalRequire(QScriptContext *context, QScriptEngine *engine)
{
    Host *host = Host::hostOf(engine, context);
    if (host)
        host->requireFile(context->argument(0).toString(), context);
    return engine->nullValue();
}

QScriptValue ScriptClasses::alert(QScriptContext *context, QScriptEngine *engine)
{
    QtMessageBox::show(context->argument(0).toString());
    return engine->nullValue();
}

QScriptValue ScriptClasses::quit(QScriptContext *, QScriptEngine *)
{
    ProcessTerminator::terminateNow(0);
}
