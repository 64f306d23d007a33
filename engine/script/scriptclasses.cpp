/*
 * Builds what each QScriptEngine sees of the native system. publishGlobals puts shared utility
 * objects on the global object, and publishFunctions adds the timer, sleep, require, alert and
 * quit functions. registerClasses installs each constructible class behind a script wrapper
 * function that inherits the class object. registerConversions teaches the engine to pass
 * QScriptValue and object pointers through slots unchanged. Controls keep one script wrapper each:
 * publishGlobal, the constructors and pointerToScript all hand back that same wrapper, so a
 * control stays one identical object to scripts. Every global is written with KeepExistingFlags,
 * so repeating a name keeps the attributes of the property already there.
 */
#include "script/scriptclasses.h"

#include "containers/dropdownpaneledit.h"
#include "containers/flowitem.h"
#include "containers/flowpanel.h"
#include "containers/gridpanel.h"
#include "containers/hintbox.h"
#include "containers/hinttooltip.h"
#include "containers/hpanel.h"
#include "containers/mdipanel.h"
#include "containers/metropanel.h"
#include "containers/metropanelitem.h"
#include "containers/navgroup.h"
#include "containers/navitem.h"
#include "containers/pagerstyle.h"
#include "containers/popup.h"
#include "containers/popupbutton.h"
#include "containers/popupmenu.h"
#include "containers/popupmode.h"
#include "containers/scrollviewer.h"
#include "containers/toolbar.h"
#include "containers/vpanel.h"
#include "controls/action.h"
#include "controls/button.h"
#include "controls/buttonedit.h"
#include "controls/calculator.h"
#include "controls/canvas.h"
#include "controls/checkbox.h"
#include "controls/dateedit.h"
#include "controls/datepicker.h"
#include "controls/dropdownedit.h"
#include "controls/enterpresseventargs.h"
#include "controls/fontdropdownedit.h"
#include "controls/gifplayer.h"
#include "controls/image.h"
#include "controls/label.h"
#include "controls/linkbutton.h"
#include "controls/listbox.h"
#include "controls/memoedit.h"
#include "controls/numberedit.h"
#include "controls/numbertype.h"
#include "controls/photoview.h"
#include "controls/progressbar.h"
#include "controls/radiobutton.h"
#include "controls/spinbox.h"
#include "controls/textedit.h"
#include "controls/trayicon.h"
#include "controls/webbrowser.h"
#include "core/control.h"
#include "core/cryptutils.h"
#include "core/customconfig.h"
#include "core/logutils.h"
#include "core/scriptconversion.h"
#include "core/sysconfig.h"
#include "core/userconfig.h"
#include "data/chartmode.h"
#include "data/clientdb.h"
#include "data/datatable.h"
#include "devices/billprint.h"
#include "devices/calldll.h"
#include "devices/device.h"
#include "devices/deviceutils.h"
#include "grid/celleditmode.h"
#include "grid/checkboxcolumn.h"
#include "grid/column.h"
#include "grid/columnresizemode.h"
#include "grid/datagrid.h"
#include "grid/datecolumn.h"
#include "grid/datetimecolumn.h"
#include "grid/dropdownpanelcolumn.h"
#include "grid/dbtreedatasource.h"
#include "grid/linkcolumn.h"
#include "grid/numbercolumn.h"
#include "grid/rowoperationcolumn.h"
#include "grid/rowselectionmode.h"
#include "grid/schedule.h"
#include "grid/scheduleitem.h"
#include "grid/summarykind.h"
#include "grid/table.h"
#include "grid/tableitem.h"
#include "grid/textcolumn.h"
#include "grid/treeview.h"
#include "grid/treewidget.h"
#include "grid/treewidgetitem.h"
#include "net/http.h"
#include "net/synchttp.h"
#include "net/webclient.h"
#include "platform/processterminator.h"
#include "report/chart.h"
#include "report/chartdatasource.h"
#include "report/printbutton.h"
#include "script/host.h"
#include "script/timer.h"
#include "ui/cursortype.h"
#include "ui/form.h"
#include "ui/halign.h"
#include "ui/pagemanager.h"
#include "ui/qtmessagebox.h"
#include "ui/uiutils.h"
#include "ui/valign.h"
#include "ui/widget.h"
#include "update/fileoperate.h"
#include "update/updateclient.h"
#include "utils/cache.h"
#include "utils/datamanageutils.h"
#include "utils/dateutils.h"
#include "utils/excelutils.h"
#include "utils/filesearch.h"
#include "utils/fileutils.h"
#include "utils/globalshortcut.h"
#include "utils/iniconfig.h"
#include "utils/jpghead.h"
#include "utils/json.h"
#include "utils/numberutils.h"
#include "utils/stringutils.h"
#include "utils/xmlutils.h"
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

// QtOwnership means the engine's garbage collector never deletes the object. The wrapper only
// gives scripts access to it.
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
    // Allocated without a parent.
    T *object = new T();
    publishObject(engine, name, object);
    // For a control, the wrapper just published becomes its own script value and the engine is
    // recorded. pointerToScript then returns this same wrapper instead of making a second one.
    if constexpr (std::is_base_of_v<Control, T>) {
        object->setScriptValue(engine->globalObject().property(QLatin1String(name)));
        object->setEngine(engine);
    }
}

void publishFunction(QScriptEngine *engine, const char *name, QScriptEngine::FunctionSignature function)
{
    // A declared length of 0 does not limit the call: the native function reads as many arguments
    // from its context as it needs.
    engine->globalObject().setProperty(
        QLatin1String(name), engine->newFunction(function, 0), QScriptValue::KeepExistingFlags);
}

// Identity conversions: a QScriptValue held in a QVariant reaches slots, signals and properties as
// the same script value.
QScriptValue scriptValueToVariantFunction(QScriptEngine *, const QScriptValue &value)
{
    return value;
}

void scriptValueFromVariantFunction(const QScriptValue &value, QScriptValue &target)
{
    target = value;
}

// A native object reaches scripts as its usual wrapper: a control as the one
// it keeps, so that it stays the same object as its events' sender.
template <typename T>
QScriptValue pointerToScript(QScriptEngine *engine, T *const &object)
{
    // A null pointer reaches the script as null, not as an empty wrapper.
    if (!object)
        return engine->nullValue();
    if constexpr (std::is_base_of_v<Control, T>) {
        // The kept wrapper is used only when the control belongs to this engine. A control of
        // another engine falls through to a wrapper made by this engine.
        if (object->engine() == engine)
            return object->scriptValue();
    }
    // PreferExistingWrapperObject reuses a wrapper this engine already made for the object, so
    // repeated returns of one object compare as the same script value.
    return engine->newQObject(object, QScriptEngine::QtOwnership, QScriptEngine::PreferExistingWrapperObject);
}

// null, undefined and any value that is not an object of the class arrive as
// a null pointer, which the slots ignore, instead of failing the call.
template <typename T>
void pointerFromScript(const QScriptValue &value, T *&object)
{
    // toQObject gives null for non-object values, and qobject_cast gives null for null or for an
    // object of another class. Every such case ends as a null pointer.
    object = qobject_cast<T *>(value.toQObject());
}

template <typename T>
void registerPointerType(QScriptEngine *engine)
{
    // Conversions are keyed by the exact pointer type, so each T* a slot takes needs its own call.
    // The invalid QScriptValue sets no default prototype for the type.
    qScriptRegisterMetaType<T *>(engine, pointerToScript<T>, pointerFromScript<T>, QScriptValue());
}

// The delay of setTimeout/setInterval in whole milliseconds, or 0 when the
// call must not make a timer.
int timerDelay(QScriptContext *context)
{
    // Exactly three arguments are required, with the delay in the third. For example,
    // setTimeout(f, x) with only two arguments yields 0 and makes no timer.
    if (context->argumentCount() != 3)
        return 0;
    // Truncation drops fractions: 2.9 becomes 2. A non-numeric delay converts to NaN and stays
    // NaN.
    const qsreal ms = std::trunc(context->argument(2).toNumber());
    // The negated comparison also catches NaN, which fails every comparison. It rejects negatives
    // and fractions below one as well, since 0.5 truncates to 0.
    if (!(ms >= 1))
        return 0;
    // Large delays are clamped rather than overflowing: 1e12 gives INT_MAX. The result is
    // therefore always in 1..INT_MAX.
    return ms >= INT_MAX ? INT_MAX : int(ms);
}

} // namespace

void ScriptClasses::publishGlobals(Host *host, QScriptEngine *engine)
{
    // The host is published first, under a name scripts reach as a plain global.
    publishObject(engine, "__HOST", host);
    // In publication order; a commented name keeps the place of an object still to come.
    publishGlobal<QtMessageBox>(engine, "QtMessageBox");
    publishGlobal<UserConfig>(engine, "UserConfig");
    publishGlobal<SysConfig>(engine, "SysConfig");
    publishGlobal<CustomConfig>(engine, "CustomConfig");
    // JSON publishes itself instead of going through publishGlobal, so it gets none of
    // publishGlobal's control handling.
    JSON::publish(engine);
    publishGlobal<FileUtils>(engine, "FileUtils");
    publishGlobal<StringUtils>(engine, "StringUtils");
    publishGlobal<DateUtils>(engine, "DateUtils");
    publishGlobal<LogUtils>(engine, "LogUtils");
    publishGlobal<UIUtils>(engine, "UIUtils");
    publishGlobal<NumberUtils>(engine, "NumberUtils");
    publishGlobal<XmlUtils>(engine, "XmlUtils");
    publishGlobal<Cache>(engine, "Cache");
    publishGlobal<PageManager>(engine, "PageManager");
    publishGlobal<HAlign>(engine, "HAlign");
    publishGlobal<VAlign>(engine, "VAlign");
    publishGlobal<CursorType>(engine, "CursorType");
    publishGlobal<PopupMode>(engine, "PopupMode");
    publishGlobal<ChartMode>(engine, "ChartMode");
    publishGlobal<NumberType>(engine, "NumberType");
    publishGlobal<SummaryKind>(engine, "SummaryKind");
    publishGlobal<ColumnResizeMode>(engine, "ColumnResizeMode");
    publishGlobal<CellEditMode>(engine, "CellEditMode");
    publishGlobal<RowSelectionMode>(engine, "RowSelectionMode");
    publishGlobal<DataManageUtils>(engine, "DataManageUtils");
    publishGlobal<CryptUtils>(engine, "CryptUtils");
    publishGlobal<ExcelUtils>(engine, "ExcelUtils");
    publishGlobal<DeviceUtils>(engine, "DeviceUtils");
    publishGlobal<FileSearch>(engine, "FileSearch");
    publishGlobal<SyncHttp>(engine, "SyncHttp");
}

void ScriptClasses::publishFunctions(QScriptEngine *engine)
{
    publishFunction(engine, "setInterval", globalSetInterval);
    publishFunction(engine, "sleep", sleep);
    publishFunction(engine, "setTimeout", globalSetTimeout);
    // require reaches the file loader only through the host found for this engine and context.
    publishFunction(engine, "require", globalRequire);
    publishFunction(engine, "alert", alert);
    publishFunction(engine, "quit", quit);
}

void ScriptClasses::registerClasses(QScriptEngine *engine)
{
    // The floating windows the widget base and the screen utilities make.
    Widget::setHintToolTipFactory(createHintToolTip);
    // Both factories are process-wide setters, so each engine's registration sets them again to
    // the same functions.
    UIUtils::setHintBoxFactory(createHintBox);
    // In registration order; a commented name keeps the place of a class still to
    // come. Adding one is one line:  registerScriptClass<Form>(engine, "Form");
    // Only the classes marked AnyThread make no widget and may be made by a
    // worker thread's script as well.
    registerScriptClass<Form>(engine, "Form");
    registerScriptClass<MDIPanel>(engine, "MDIPanel");
    // WebClient may also be constructed by a worker thread's script, since no GUI-thread check is
    // compiled into its constructor.
    registerScriptClass<WebClient>(engine, "WebClient", AnyThread);
    registerScriptClass<ClientDb>(engine, "ClientDb", AnyThread);
    registerScriptClass<MetroPanel>(engine, "MetroPanel");
    registerScriptClass<TrayIcon>(engine, "TrayIcon");
    registerScriptClass<Action>(engine, "Action");
    registerScriptClass<PopupMenu>(engine, "PopupMenu");
    registerScriptClass<Button>(engine, "Button");
    registerScriptClass<GridPanel>(engine, "GridPanel");
    registerScriptClass<HPanel>(engine, "HPanel");
    registerScriptClass<VPanel>(engine, "VPanel");
    registerScriptClass<Label>(engine, "Label");
    registerScriptClass<Image>(engine, "Image");
    registerScriptClass<FileOperate>(engine, "FileOperate");
    registerScriptClass<TextEdit>(engine, "TextEdit");
    registerScriptClass<NumberEdit>(engine, "NumberEdit");
    registerScriptClass<ButtonEdit>(engine, "ButtonEdit");
    registerScriptClass<DropDownEdit>(engine, "DropDownEdit");
    registerScriptClass<DropDownPanelEdit>(engine, "DropDownPanelEdit");
    registerScriptClass<ListBox>(engine, "ListBox");
    registerScriptClass<MemoEdit>(engine, "MemoEdit");
    registerScriptClass<DateEdit>(engine, "DateEdit");
    registerScriptClass<RadioButton>(engine, "RadioButton");
    registerScriptClass<CheckBox>(engine, "CheckBox");
    registerScriptClass<DataGrid>(engine, "DataGrid");
    registerScriptClass<Column>(engine, "Column");
    registerScriptClass<TextColumn>(engine, "TextColumn");
    registerScriptClass<LinkColumn>(engine, "LinkColumn");
    registerScriptClass<NumberColumn>(engine, "NumberColumn");
    registerScriptClass<DateColumn>(engine, "DateColumn");
    registerScriptClass<DateTimeColumn>(engine, "DateTimeColumn");
    registerScriptClass<DropDownPanelColumn>(engine, "DropDownPanelColumn");
    registerScriptClass<CheckBoxColumn>(engine, "CheckBoxColumn");
    registerScriptClass<RowOperationColumn>(engine, "RowOperationColumn");
    registerScriptClass<TreeView>(engine, "TreeView");
    registerScriptClass<TreeWidget>(engine, "TreeWidget");
    registerScriptClass<TreeWidgetItem>(engine, "TreeWidgetItem");
    registerScriptClass<DbTreeDataSource>(engine, "DbTreeDataSource");
    registerScriptClass<ToolBar>(engine, "ToolBar");
    registerScriptClass<Popup>(engine, "Popup");
    registerScriptClass<PopupButton>(engine, "PopupButton");
    registerScriptClass<PrintButton>(engine, "PrintButton");
    registerScriptClass<WebBrowser>(engine, "WebBrowser");
    registerScriptClass<GlobalShortcut>(engine, "GlobalShortcut");
    registerScriptClass<LinkButton>(engine, "LinkButton");
    registerScriptClass<FontDropDownEdit>(engine, "FontDropDownEdit");
    registerScriptClass<PagerStyle>(engine, "PagerStyle");
    registerScriptClass<Calculator>(engine, "Calculator");
    registerScriptClass<Chart>(engine, "Chart");
    registerScriptClass<ChartDataSource>(engine, "ChartDataSource");
    registerScriptClass<UpdateClient>(engine, "UpdateClient");
    registerScriptClass<ProgressBar>(engine, "ProgressBar");
    registerScriptClass<MetroPanelItem>(engine, "MetroPanelItem");
    registerScriptClass<SpinBox>(engine, "SpinBox");
    registerScriptClass<NavItem>(engine, "NavItem");
    registerScriptClass<NavGroup>(engine, "NavGroup");
    registerScriptClass<ScrollViewer>(engine, "ScrollViewer");
    registerScriptClass<PhotoView>(engine, "PhotoView");
    registerScriptClass<Schedule>(engine, "Schedule");
    registerScriptClass<ScheduleItem>(engine, "ScheduleItem");
    registerScriptClass<Table>(engine, "Table");
    registerScriptClass<TableItem>(engine, "TableItem");
    registerScriptClass<FlowPanel>(engine, "FlowPanel");
    registerScriptClass<FlowItem>(engine, "FlowItem");
    registerScriptClass<IniConfig>(engine, "IniConfig", AnyThread);
    registerScriptClass<DatePicker>(engine, "DatePicker");
    registerScriptClass<Device>(engine, "Device", AnyThread);
    registerScriptClass<CallDll>(engine, "CallDll");
    registerScriptClass<BillPrint>(engine, "BillPrint");
    registerScriptClass<DataTable>(engine, "DataTable", AnyThread);
    registerScriptClass<Http>(engine, "Http", AnyThread);
    registerScriptClass<Thread>(engine, "Thread", AnyThread);
    registerScriptClass<Process>(engine, "Process", AnyThread);
    registerScriptClass<JpgHead>(engine, "JpgHead", AnyThread);
    registerScriptClass<Canvas>(engine, "Canvas");
    // The canvas factory is set right after Canvas is registered, pointing widgets at Canvas's own
    // create function.
    Widget::setCanvasFactory(&Canvas::create);
    registerScriptClass<GifPlayer>(engine, "GifPlayer");
}

QScriptValue ScriptClasses::scriptConstructor(
    QScriptEngine *engine, const QScriptValue &classObject, const QScriptValue &constructor)
{
    // `new` of a native function makes QtScript put a frame at the end of its
    // register file. A script that caught "Maximum call stack size exceeded"
    // leaves that end at the limit until its outermost call returns: the frame
    // then fails and the engine's frame chain is corrupted (a crash in
    // QScriptContext::parentContext, or a hang, at the next error). `new` of a
    // script function and a plain native call from it need no such frame.
    // Compiled once per engine: a start registers some seventy classes.
    static const char makerProperty[] = "_vesk_constructor_maker";
    // The compiled maker is cached as a dynamic property of the engine object. On the first call
    // for an engine the property is absent, the value is not a function, and the maker is
    // compiled.
    QScriptValue maker = engine->property(makerProperty).value<QScriptValue>();
    if (!maker.isFunction()) {
        // The outer function receives the native constructor and returns a closure that ignores
        // its own arguments and calls make() without new. When a script runs `new Button()`, the
        // closure returns an object, so that object replaces the one new created for `this`.
        maker = engine->evaluate(QStringLiteral("(function (make) { return function () { return make(); }; })"));
        engine->setProperty(makerProperty, QVariant::fromValue(maker));
    }
    // An invalid this-object makes the call run with the global object as this. The result is the
    // closure bound to this class's constructor.
    QScriptValue global = maker.call(QScriptValue(), QScriptValueList() << constructor);
    // Enumerations and the class's identity stay reachable through it.
    global.setPrototype(classObject);
    return global;
}

QScriptValue ScriptClasses::classObjectOf(const QScriptValue &global)
{
    // A global that is itself a class object is returned as is. A wrapper function whose prototype
    // is a class object yields that class object, as for any global made by scriptConstructor.
    // Anything else gives an invalid value.
    if (global.isQMetaObject())
        return global;
    const QScriptValue inherited = global.prototype();
    return global.isFunction() && inherited.isQMetaObject() ? inherited : QScriptValue();
}

void ScriptClasses::registerConversions(QScriptEngine *engine)
{
    // The function-local static registers the metatype once per process. The engine-level
    // registration below repeats for every engine.
    static const int registered = qRegisterMetaType<QScriptValue>("QScriptValue");
    Q_UNUSED(registered);
    qScriptRegisterMetaType<QScriptValue>(
        engine, scriptValueToVariantFunction, scriptValueFromVariantFunction, QScriptValue());
    // ScriptConversion adds its own conversions after the QScriptValue identity pair is in place.
    ScriptConversion::registerWith(engine);
    // Every object pointer that a script-visible slot takes.
    registerPointerType<Control>(engine);
    registerPointerType<Widget>(engine);
    registerPointerType<PopupMenu>(engine);
    registerPointerType<Column>(engine);
    registerPointerType<EnterPressEventArgs>(engine);
    registerPointerType<Image>(engine);
    registerPointerType<MetroPanelItem>(engine);
    registerPointerType<PanelBase>(engine);
    registerPointerType<NavItem>(engine);
    registerPointerType<TableItem>(engine);
    registerPointerType<ScheduleItem>(engine);
    registerPointerType<TreeWidgetItem>(engine);
}

QScriptValue ScriptClasses::globalSetTimeout(QScriptContext *context, QScriptEngine *engine)
{
    // A result below 1 means timerDelay refused the call, and the script gets null instead of a
    // timer.
    const int ms = timerDelay(context);
    if (ms < 1)
        return engine->nullValue();
    Timer *timer = new Timer;
    // The timer gets its engine before it is started, because the start calls need an engine to
    // run the callback in.
    timer->setEngine(engine);
    timer->startOnce(context->argument(0), context->argument(1), ms);
    // setTimeout returns the timer's own script wrapper, while setInterval returns whatever
    // startRepeating returns.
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
    // Without a host for this engine and context, require does nothing and returns null. A missing
    // argument converts to the string "undefined".
    Host *host = Host::hostOf(engine, context);
    if (host)
        host->requireFile(context->argument(0).toString(), context);
    return engine->nullValue();
}

QScriptValue ScriptClasses::alert(QScriptContext *context, QScriptEngine *engine)
{
    // The message is the first argument converted to a string, so alert() with no argument shows
    // "undefined".
    QtMessageBox::show(context->argument(0).toString());
    return engine->nullValue();
}

QScriptValue ScriptClasses::quit(QScriptContext *, QScriptEngine *)
{
    // Ends the process at once with exit code 0, without returning to the script.
    ProcessTerminator::terminateNow(0);
}
