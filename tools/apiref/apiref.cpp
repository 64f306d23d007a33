// Writes the script API reference (docs/api.md) from what a real script
// engine holds once the host has published its globals, functions and classes,
// so that the reference cannot drift from the engine.
//
//   mkapiref --write <file>   writes the reference
//   mkapiref --check <file>   exits 1 when the file differs from the reference
#include "controls/enterpresseventargs.h"
#include "controls/keypresseventargs.h"
#include "controls/webbrowsereventargs.h"
#include "core/control.h"
#include "grid/grideventargs.h"
#include "grid/treenodeeventargs.h"
#include "net/httpeventargs.h"
#include "script/host.h"
#include "script/scriptclasses.h"
#include "script/timer.h"
#include "update/downloadinfoeventargs.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QFontComboBox>
#include <QFontInfo>
#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace {

const char RegenerateCommand[] = "cmake --build build --target apiref";

struct Published
{
    QString name;
    QScriptValue value;
    QScriptValue constructor = QScriptValue();
};

struct Publication
{
    QList<Published> functions;
    QList<Published> objects;
    QList<Published> classes;
};

// Publishes into a plain global object, which lists its properties in the
// order they were set; the engine's built-in globals would otherwise keep the
// place of a published object of the same name (JSON).
Publication publish(Host &host)
{
    QScriptEngine *engine = host.engine();
    engine->setGlobalObject(engine->newObject());
    ScriptClasses::publishGlobals(&host, engine);
    ScriptClasses::publishFunctions(engine);
    ScriptClasses::registerClasses(engine);

    Publication publication;
    QScriptValueIterator it(engine->globalObject());
    while (it.hasNext()) {
        it.next();
        const Published item { it.name(), it.value() };
        const QScriptValue classObject = ScriptClasses::classObjectOf(item.value);
        if (classObject.isValid())
            publication.classes.append(Published { item.name, classObject, item.value });
        else if (item.value.isQObject())
            publication.objects.append(item);
        else if (item.value.isFunction())
            publication.functions.append(item);
    }
    return publication;
}

// Qt's own classes end an inheritance chain: their members (deleteLater,
// objectName, ...) are not part of the platform's interface.
bool isQtBase(const QMetaObject *meta)
{
    return meta == &QObject::staticMetaObject || meta == &QWidget::staticMetaObject
        || meta == &QThread::staticMetaObject;
}

// The chain from the class itself up to, not including, the first Qt class.
QList<const QMetaObject *> chainOf(const QMetaObject *meta)
{
    QList<const QMetaObject *> chain;
    for (; meta && !isQtBase(meta); meta = meta->superClass())
        chain.append(meta);
    return chain;
}

// Native functions carry no signature of their own.
struct FunctionSynopsis
{
    const char *name;
    const char *call;
    const char *description;
};

const FunctionSynopsis functionSynopses[] = {
    { "setInterval", "setInterval(receiver, function, ms)",
        "Calls `function` with `this` bound to `receiver` every `ms` milliseconds until the returned `Timer`'s "
        "`clearInterval()`; null when not given exactly three arguments or when `ms` is below 1." },
    { "sleep", "sleep(ms)",
        "Blocks the calling thread for `ms` milliseconds; no events are handled meanwhile. Returns null." },
    { "setTimeout", "setTimeout(receiver, function, ms)",
        "Calls `function` once, with `this` bound to `receiver`, after `ms` milliseconds; returns the `Timer`, "
        "or null as `setInterval` does." },
    { "require", "require(name)",
        "Runs the script file `name` once per engine, at global scope; returns null. A missing or failing file "
        "raises a script error." },
    { "alert", "alert(text)", "Shows `text` in the message window and returns null once it is closed." },
    { "quit", "quit()", "Ends the process at once with exit code 0; nothing after it runs." },
};

// Objects that the engine makes and hands to scripts, which never create them
// with `new`: the arguments of events, and the timers of setTimeout and
// setInterval. Signals carry them as plain script values, so nothing in the
// publication table names them.
struct HandedObject
{
    const QMetaObject *meta;
    const char *handedTo;
};

const HandedObject eventArguments[] = {
    { &EventArgs::staticMetaObject, "The base of every event-argument object." },
    { &CloseEventArgs::staticMetaObject, "`e` of `Form.OnClosing`; setting `Cancel` to true keeps the form open." },
    { &KeyDownEventArgs::staticMetaObject,
        "`e` of `OnKeyDown` of the controls that have the members of `Widget`; `Key` is the Qt key code, and "
        "setting `Handled` to true keeps the key from the control. A `Form` has no `OnKeyDown`: a key for the "
        "whole window is a control's `ShortCut`, which works while its window is active: a `Button`'s clicks it "
        "(`OnClick`), any other control's raises its `OnShortCut` (see `Widget.ShortCut`)." },
    { &KeyPressEventArgs::staticMetaObject,
        "`e` of `OnKeyPress` of the text edits; `Char` is the typed character, and setting `Handled` to true drops "
        "it." },
    { &EnterPressEventArgs::staticMetaObject,
        "`e` of `OnEnterPress` of the edits; with `FocusNext` true (the start value) Enter moves the focus on to the "
        "next control, false keeps it in the edit." },
    { &WebBrowserEventArgs::staticMetaObject,
        "`args` of `WebBrowser.OnBeforeNavigate`, `OnNewWindow` and `OnNavigateComplete`; setting `Cancel` to true "
        "stops the navigation or the new window." },
    { &GlobalShortcutActivateEventArgs::staticMetaObject, "What a `GlobalShortcut` hot-key handler receives." },
    { &DataGridCellEventArgsBase::staticMetaObject,
        "The cell of a grid event: `RowIndex` is the table row (-1 for none), `RowData` its row object and `Column` "
        "the column. Also `e` of `DataGrid.OnDropEventHappend`, with the row under the pointer and the dragged "
        "rows." },
    { &DataGridCellBeginEditEventArgs::staticMetaObject,
        "`e` of `DataGrid.OnCellBeginEdit`; setting `Cancel` to true keeps the cell from being edited." },
    { &DataGridCellEndEditEventArgs::staticMetaObject,
        "`e` of `DataGrid.OnCellEndEdit`; `Value` is the edited text, and setting `Cancel` to true drops the "
        "edit." },
    { &ColumnClickEventArgs::staticMetaObject, "`e` of `OnClick` of a column." },
    { &LinkColumnClickEventArgs::staticMetaObject, "`e` of `LinkColumn.OnClick`; `Button` is the clicked link." },
    { &ColumnChangeEventArgs::staticMetaObject,
        "`e` of `OnChange` of a column: the cell's new `Value` and its `OldValue`." },
    { &RowOperationColumnButtonClickEventArgs::staticMetaObject,
        "`e` of the button click of a `RowOperationColumn`: the clicked `Button` and its `ButtonIndex`." },
    { &HeaderEventArgs::staticMetaObject, "`e` of `DataGrid.OnHeaderClick`: the clicked `Column` and its index." },
    { &TreeNodeEventArgsBase::staticMetaObject, "The node of a tree event." },
    { &TreeNodeButtonClickEventArgs::staticMetaObject,
        "`e` of `TreeView.OnTreeNodeButtonClick`: the node, the clicked `Button` and its `ButtonIndex`." },
    { &TreeNodeChangeEventArgs::staticMetaObject, "`e` of `TreeView.OnTreeNodeChange`: the node and its new text." },
    { &HttpEventArgs::staticMetaObject,
        "`e` of the events of `Http` and of `WebClient.OnCompleted`: the answer's `Content` and `ResponseHeader`; "
        "`ErrorCode` is, for the requests of `Http`, the network error code (0 for none, 203 for a 404, -1 for a "
        "local failure with its text in `Content`, 299 for a `downloadFile` answered with something other than the "
        "whole file, such as a 206 or a 204, or with more than a file may hold, for an answer kept in memory past "
        "64 MB, and for some error statuses; a 299 always has its reason named in `Content`, or the error page); for "
        "`Http.getFile`'s `OnErrorHappend`, the HTTP status that "
        "ended the download (404 for a 404), else -1; for `WebClient`, the HTTP status; `Context` is the value "
        "passed with an `Http` request." },
    { &DownloadInfoEventArgs::staticMetaObject,
        "`e` of `UpdateClient.OnEndUpdate`: \"Noerror\" or the download's error text, the speeds in bytes per "
        "statistics interval, and the customer number." },
};

// Which event hands which of them, as its last argument.
struct EventArgument
{
    const char *className;
    const char *signal;
    const QMetaObject *argument;
};

const EventArgument eventArgumentOf[] = {
    { "Form", "OnClosing", &CloseEventArgs::staticMetaObject },
    { "Widget", "OnKeyDown", &KeyDownEventArgs::staticMetaObject },
    { "TextEditBase", "OnKeyPress", &KeyPressEventArgs::staticMetaObject },
    { "EditBase", "OnEnterPress", &EnterPressEventArgs::staticMetaObject },
    { "WebBrowser", "OnBeforeNavigate", &WebBrowserEventArgs::staticMetaObject },
    { "WebBrowser", "OnNewWindow", &WebBrowserEventArgs::staticMetaObject },
    { "WebBrowser", "OnNavigateComplete", &WebBrowserEventArgs::staticMetaObject },
    { "DataGrid", "OnHeaderClick", &HeaderEventArgs::staticMetaObject },
    { "DataGrid", "OnCellBeginEdit", &DataGridCellBeginEditEventArgs::staticMetaObject },
    { "DataGrid", "OnCellEndEdit", &DataGridCellEndEditEventArgs::staticMetaObject },
    { "DataGrid", "OnDropEventHappend", &DataGridCellEventArgsBase::staticMetaObject },
    { "Column", "OnClick", &ColumnClickEventArgs::staticMetaObject },
    { "Column", "OnChange", &ColumnChangeEventArgs::staticMetaObject },
    { "RowOperationColumn", "onButtonClick", &RowOperationColumnButtonClickEventArgs::staticMetaObject },
    { "TreeView", "OnTreeNodeButtonClick", &TreeNodeButtonClickEventArgs::staticMetaObject },
    { "TreeView", "OnTreeNodeChange", &TreeNodeChangeEventArgs::staticMetaObject },
    { "Http", "OnFinished", &HttpEventArgs::staticMetaObject },
    { "Http", "OnRequestHeadFinished", &HttpEventArgs::staticMetaObject },
    { "Http", "OnErrorHappend", &HttpEventArgs::staticMetaObject },
    { "UpdateClient", "OnEndUpdate", &DownloadInfoEventArgs::staticMetaObject },
};

const QMetaObject *eventArgumentFor(const QMetaObject *meta, const QByteArray &signal)
{
    for (const EventArgument &entry : eventArgumentOf) {
        if (qstrcmp(meta->className(), entry.className) == 0 && signal == entry.signal)
            return entry.argument;
    }
    return nullptr;
}

const HandedObject otherObjects[] = {
    { &Timer::staticMetaObject,
        "Returned by `setTimeout` and `setInterval`; `clearInterval()` stops it for good, `pause()` and `resume()` "
        "hold and restart it. A timer whose receiver has a `Form` (an action) ends when that form goes." },
};

// What members do that their names and types leave open: each note is
// written below the tables of the class that declares the members it names
// (a comma-separated list), or before them when it names none. A note whose
// class or member the engine does not have stops the reference.
struct MemberNote
{
    const char *className;
    const char *members;
    const char *note;
};

const MemberNote memberNotes[] = {
    { "QtMessageBox", "confirm",
        "Asks with the buttons 是 and 否 and returns true only for 是. The keyboard starts on 否: Enter, Return or "
        "Space answers 否 (false), so a question whose safe answer is yes (\"还有没保存的流水，保存吗？\") is "
        "answered no by a habitual Enter; ask it the other way round, or have the user press Y. Y and N answer 是 "
        "and 否 wherever the keyboard stands; Escape or closing the window returns false." },
    { "QtMessageBox", "show, error",
        "Shows the text with the one button 确定, which Enter, Return, Space and Escape all close." },
    { "Widget", "ShortCut",
        "A key sequence in Qt's text form (\"Ctrl+S\", \"F5\"), working while the control's window is active "
        "and the control is enabled. What it raises depends on the kind of control: a `Button` runs its click, "
        "raising `OnClick` as a mouse click does (not `OnShortCut`); a `PopupButton` raises `OnClick` and opens its "
        "pop-up, or closes it when it is open; every other control raises `OnShortCut`." },
    { "Action", "ShortCut",
        "A key sequence in Qt's text form; it triggers the action as a click on it does, raising `OnClick`." },
    { "ClientDb", "",
        "All `ClientDb` objects of a thread (the application's, or one worker thread's) share one connection to the "
        "database and one transaction. While another program holds the database for writing, a statement that "
        "writes (and `beginTransaction`) waits for it up to 30 s, handling no events meanwhile, then throws "
        "\"database is locked\"; `executeNonQuerySQL(\"pragma busy_timeout = 2000\", [])` shortens the wait until "
        "the connection is opened again." },
    { "ClientDb", "select, selectFirstRow, selectSingleRow, executeSQL, executeNonQuerySQL",
        "`sql` names its parameters `@name`, and `params` is an array of `{ name, value }` objects (the name with or "
        "without `@`) that serves this call only. A `?` is given no value and the call throws \"参数数量不匹配\"; a "
        "`:name` stands for NULL in a statement without `@name`s, and beside one makes the call throw the same. A "
        "parameter in any other form (another name, no `value`, a bare value) is no error: its `@name` stands for "
        "NULL. Rows are objects keyed by column name, integers and reals as numbers, NULL as `\"\"`." },
    { "ClientDb", "select, selectFirstRow",
        "A statement without the word \"select\" is not run: `select` returns `[]` and `selectFirstRow` `null`, "
        "without an error." },
    { "ClientDb", "executeNonQuerySQL",
        "Returns the database's count of changed rows: the rows an `insert`, `update` or `delete` changed; after "
        "any other statement (a `pragma`, a `create`), the count of the last of those before it." },
    { "ClientDb", "update",
        "Writes every field of `fields` from `values` into the row whose `primaryKey` field holds "
        "`values[primaryKey]`: a field that `values` lacks or holds as null is written as NULL. Returns the number of "
        "rows changed." },
    { "ClientDb", "insert",
        "Returns the number of rows written, 1. A field of `fields` that `values` lacks or holds as null is written "
        "as NULL, a `Date` as the text \"yyyy-MM-dd HH:mm:ss\". A failed statement throws the database's reason "
        "followed by the statement." },
    { "ClientDb", "LastInsertedId",
        "The key (row id) of the row that this object's last `insert` wrote; `null` after an `insert` that failed." },
    { "ClientDb", "beginTransaction, commitTransaction, rollbackTransaction",
        "The transaction is the shared connection's: the statements of every `ClientDb` of the thread run inside "
        "it, only the object that began it ends it (on any other, commit and rollback throw \"还没有 "
        "beginTransaction\"), and a rollback undoes every object's writes since the begin." },
    { "JSON", "serialize",
        "Writes an object used as a map as compact JSON text, with the members in ascending order of their names at "
        "every level; an array given as the object comes out as `{\"0\":…,\"length\":…}` (`JSON.stringify` writes "
        "arrays). A number that is not finite gives the empty text." },
    { "ExcelUtils", "write",
        "`dataHead` is an array of column objects `{ name, key }`: the header's text and the field of each row of "
        "`data` that fills the column, with `width`, `type` (a number format) and `align` (2 centre, 3 right) "
        "optional; plain strings give columns without header or values. Returns false, writing nothing, when `data` "
        "has no rows. A name ending in .xlsx is written by the engine itself, any other only through LibreOffice "
        "(`soffice` on the `PATH`), as an .xls workbook; without it such a name throws \"对不起，无法写入 "
        "<name>：只能写入 .xlsx 文件，其他文件名（写成 .xls 工作簿）须先安装 LibreOffice\" and nothing is "
        "written." },
    { "ExcelUtils", "canStartOffice",
        "True when the engine can write workbooks, which it does itself for names ending in .xlsx; see `write` for "
        "other names." },
    { "SyncHttp", "downloadFile",
        "Saves the file below the current directory, the program folder: under the URL's path (`books/new.json` for "
        "`http://host/books/new.json`), or under its last name alone when `toCurrentPath` is true or a "
        "`downloadPath` folder is given; a file of that name is replaced. Returns the bytes once saved, empty when "
        "`HasError` is set. With `isSynchronous` true it returns at once, empty and with `HasError` false; the "
        "file appears once it has arrived, and should the download fail `HasError` becomes true then (until the "
        "next `downloadFile`)." },
    { "Http", "getFile",
        "Fetches one file into `savePath` (resuming a partial `<name>.lrdl` beside it) and raises no event when "
        "the file has arrived; only a failure raises `OnErrorHappend`. A `getFile` called while one still runs "
        "waits for it. Once its last transfer has ended the object deletes itself: a later call on it throws "
        "\"cannot access member `getFile' of deleted QObject\", so each later file needs a `new Http()`." },
    { "Form", "DataSource",
        "Gives each control that has a `DataField` the field's value: an edit control as its `Value`, a `DataGrid` "
        "as its rows; a missing field empties the control. Applied when the form is shown, and on a shown form at "
        "once." },
    { "Form", "saveData",
        "Returns an object with the `Value` of each edit control and the rows of each `DataGrid` under their "
        "`DataField`; `{}` before the form has been shown, when a `Required` editor is empty, and when a grid's "
        "open cell or a number or date field holds typing that Enter would refuse or that is not yet a whole date "
        "(the reason is shown beside it, once for each change of the typing however often a timer saves)." },
    { "DataGrid", "saveData",
        "Returns the rows, each with its table row as `_rowIndex`. Text typed into a cell still open is taken "
        "when Enter would take it, and the editor stays open with its text; otherwise the cell keeps its value "
        "and the reason is shown at the cell." },
    { "DataGrid", "hasOpenEdit",
        "True while a cell editor is open holding a text its row does not have yet (typed and not entered): unsaved "
        "work that `DataSource` does not show. `saveData()` takes it into the rows as Enter would." },
    { "CheckBoxColumn", "",
        "A click on a cell's box ticks or clears it in a grid whose `IsReadOnly` is false, whatever the column's "
        "`IsReadOnly`; Space does not. Only the grid's `IsReadOnly` true keeps the boxes as they are. The column's "
        "`IsReadOnly` (true for a new `CheckBoxColumn`) guards the cell's text editor alone: set false, F2, a double "
        "click or typing opens a text editor on the cell whose text changes neither the box nor the row, so leave "
        "it true." },
    { "DropDownEdit", "DataSource",
        "Fills the list once `DataTextField` and `DataValueField` are set too, and selects entry 0 without "
        "`OnChange`. A `Value` that no entry holds selects none, and `Value` then reads `null`." },
    { "TreeView", "IsExpandAll",
        "False, the default, shows every row expanded when the tree is bound; true shows them collapsed." },
    { "TreeView", "OnTreeNodeClick, OnTreeNodeDoubleClick",
        "The handler receives the tree view; the node is its `SelectedNode`." },
    { "TreeView", "OnSelectionChanged",
        "The handler receives the node that became current: at a click, when the tree is bound (its first row), "
        "and when a script sets `SelectedNode`." },
    { "TreeView", "OnTreeNodeButtonClick", "The handler receives only `e`; the node is `e.Node`." },
    { "TreeView", "OnTreeNodeChange, OnDropEventHappen",
        "The handler receives the tree view first; the node is `e.Node`, or the first entry of the list." },
    { "TreeWidget", "OnSelectChange, OnExpanded",
        "The handler receives the `TreeWidgetItem` concerned, as the `OnClick` handler does." },
    { "TreeWidgetItem", "OnCheckChange", "The handler receives the item." },
    { "Widget", "Label",
        "A caption shown on the control's left; it names the control in `Form.saveData`'s message for a `Required` "
        "editor. Set it before the form is shown: a control that gets its first `Label` on a shown form leaves the "
        "window." },
    { "Widget", "DataField",
        "The field of the form's `DataSource` that gives an edit control its `Value` (a `DataGrid` its rows), and "
        "under which `Form.saveData()` puts it back." },
    { "TreeNode", "IsExpanded", "Reads false; writing it changes nothing." },
    { "TreeNode", "remove", "Leaves the node in its tree." },
    { "TextEditBase", "Required",
        "When true and the editor's value is empty, `Form.saveData()` calls `UIUtils.checkError(true, "
        "\"请输入“<Label>”\", editor)` (with the `ReportField` when there is no `Label`), which puts the focus on "
        "the editor and shows the text beside it, and returns `{}`." },
};

// How a script sees a native type, in the order the legend lists them.
struct TypeName
{
    const char *cppType;
    const char *name;
};

const TypeName typeNames[] = {
    { "bool", "Boolean" },
    { "int", "Integer" },
    { "uint", "Integer" },
    { "short", "Integer" },
    { "ushort", "Integer" },
    { "long", "Integer" },
    { "ulong", "Integer" },
    { "qlonglong", "Integer" },
    { "qulonglong", "Integer" },
    { "qint64", "Integer" },
    { "quint64", "Integer" },
    { "double", "Number" },
    { "float", "Number" },
    { "qreal", "Number" },
    { "QString", "String" },
    { "QChar", "String" },
    { "QStringList", "String[]" },
    { "QVariantList", "Array" },
    { "QList<QVariant>", "Array" },
    { "ScriptList", "Array" },
    { "QVariantMap", "Object" },
    { "QMap<QString,QVariant>", "Object" },
    { "QVariantHash", "Object" },
    { "QHash<QString,QVariant>", "Object" },
    { "QDateTime", "Date" },
    { "QDate", "Date" },
    { "QTime", "Date" },
    { "QByteArray", "ByteArray" },
    { "QVariant", "any" },
    { "QScriptValue", "any" },
};

struct TypeMeaning
{
    const char *name;
    const char *meaning;
};

const TypeMeaning typeMeanings[] = {
    { "Boolean", "`true` or `false`" },
    { "Integer", "a number; a fraction is cut off" },
    { "Number", "a number" },
    { "String", "a string" },
    { "String[]", "an array of strings" },
    { "Array", "an array" },
    { "Object", "a plain object used as a map from names to values" },
    { "Date", "a `Date`" },
    { "ByteArray", "binary data, held as an object (not a string)" },
    { "any", "any value, passed as it is" },
};

QString anchorOf(const QString &heading)
{
    return QLatin1Char('#') + heading.toLower();
}

QString code(const QString &text)
{
    return QLatin1Char('`') + text + QLatin1Char('`');
}

// A method as scripts see it, with the number of parameters a call must give.
struct Method
{
    QMetaMethod method;
    int required;
};

bool startsWithParameters(const QMetaMethod &longer, const QMetaMethod &shorter)
{
    return longer.parameterTypes().mid(0, shorter.parameterCount()) == shorter.parameterTypes()
        && longer.parameterNames().mid(0, shorter.parameterCount()) == shorter.parameterNames();
}

// Overloads that only leave out trailing parameters (same names, same types,
// same result) read to a script as one method with optional parameters; moc
// lists a method with default arguments that way too, as clones.
bool mergeOverload(QList<Method> &methods, const QMetaMethod &method)
{
    for (Method &entry : methods) {
        if (entry.method.name() != method.name() || entry.method.returnType() != method.returnType()
            || entry.method.methodType() != method.methodType())
            continue;
        if (startsWithParameters(entry.method, method)) {
            entry.required = qMin(entry.required, method.parameterCount());
            return true;
        }
        if (startsWithParameters(method, entry.method)) {
            entry = { method, entry.required };
            return true;
        }
    }
    return false;
}

// What QtScript shows of a class's own methods: everything but private ones.
// Slots and invokable methods are callable; signals are events.
QList<Method> ownMethods(const QMetaObject *meta, bool signalsWanted)
{
    QList<Method> methods;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.access() == QMetaMethod::Private || method.methodType() == QMetaMethod::Constructor)
            continue;
        if ((method.methodType() == QMetaMethod::Signal) != signalsWanted)
            continue;
        if (!mergeOverload(methods, method))
            methods.append({ method, method.parameterCount() });
    }
    return methods;
}

QString quoted(const QString &text)
{
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            result += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else
            result += c;
    }
    return result + QLatin1Char('"');
}

bool isToday(const QDateTime &when)
{
    return qAbs(when.secsTo(QDateTime::currentDateTime())) < 24 * 3600;
}

QString describeText(const QString &text)
{
    if (text == QDate::currentDate().toString(Qt::ISODate))
        return QStringLiteral("today, as `yyyy-MM-dd`");
    // Which fonts there are depends on the machine.
    static const QStringList systemFamilies = [] {
        QFontComboBox fonts;
        return QStringList { QApplication::font().family(), QFontInfo(QApplication::font()).family(),
            fonts.currentText(), fonts.currentFont().family() };
    }();
    if (systemFamilies.contains(text))
        return QStringLiteral("a font family of the system");
    return text.size() > 40 ? QStringLiteral("a text of %1 characters").arg(text.size()) : code(quoted(text));
}

// A property value as a script reads it, for the Default column; values that
// depend on the day the reference is made name what they stand for instead.
QString describeValue(const QScriptValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("`undefined`");
    if (value.isNull())
        return QStringLiteral("`null`");
    if (value.isBool() || value.isNumber())
        return code(value.toString());
    if (value.isString())
        return describeText(value.toString());
    if (value.isDate()) {
        const QDateTime when = value.toDateTime();
        if (isToday(when))
            return when.time() == QTime(0, 0) ? QStringLiteral("today") : QStringLiteral("the current time");
        return code(when.toString(Qt::ISODate));
    }
    if (value.isArray()) {
        const int length = value.property(QStringLiteral("length")).toInt32();
        return length == 0 ? QStringLiteral("`[]`") : QStringLiteral("an array of %1").arg(length);
    }
    if (value.isFunction())
        return QStringLiteral("a function");
    if (value.isQObject()) {
        QObject *object = value.toQObject();
        return object ? QStringLiteral("a `%1`").arg(QLatin1String(object->metaObject()->className()))
                      : QStringLiteral("`null`");
    }
    if (value.isVariant()) {
        const QVariant variant = value.toVariant();
        if (variant.userType() == QMetaType::QColor)
            return code(variant.value<QColor>().name(QColor::HexArgb));
        if (variant.userType() == QMetaType::QFont)
            return QStringLiteral("the default font");
        if (variant.userType() == QMetaType::QString)
            return describeText(variant.toString());
        if (variant.canConvert<QString>() && !variant.toString().isEmpty())
            return code(variant.toString());
        return QStringLiteral("a `%1`").arg(QLatin1String(variant.typeName()));
    }
    if (value.isObject()) {
        QScriptValueIterator it(value);
        return it.hasNext() ? QStringLiteral("an object") : QStringLiteral("`{}`");
    }
    return QString();
}

class Writer
{
public:
    explicit Writer(const Publication &publication)
        : m_publication(publication)
    {
        for (const Published &item : publication.classes)
            m_published.insert(item.value.toQMetaObject());
        collectBases();
        collectDefaults();
    }

    // Notes whose class or members the engine does not have.
    QStringList noteErrors() const
    {
        QStringList errors = m_noteErrors;
        for (int i = 0; i < int(std::size(memberNotes)); ++i) {
            if (!m_notesWritten.contains(i))
                errors.append(QStringLiteral("no class %1 for the note on \"%2\"")
                                  .arg(QLatin1String(memberNotes[i].className), QLatin1String(memberNotes[i].members)));
        }
        return errors;
    }

    // The legend lists only the types that occur, so the body comes first.
    QString text()
    {
        writeFunctions();
        writeObjects();
        writeClasses();
        writeEventArguments();
        writeOtherObjects();
        writeBases();
        const QString body = m_out;
        m_out.clear();
        writeIntroduction();
        return m_out + body;
    }

private:
    void line(const QString &text = QString())
    {
        m_out += text;
        m_out += QLatin1Char('\n');
    }

    QString scriptType(const QByteArray &cppType)
    {
        if (cppType.isEmpty() || cppType == "void")
            return QString();
        for (const TypeName &type : typeNames) {
            if (cppType == type.cppType) {
                m_usedTypes.insert(QLatin1String(type.name));
                return QLatin1String(type.name);
            }
        }
        if (cppType.endsWith('*')) {
            m_usesClassTypes = true;
            return QString::fromLatin1(cppType.left(cppType.size() - 1));
        }
        m_usesQtValues = true;
        return QString::fromLatin1(cppType);
    }

    QString parameterList(const Method &entry)
    {
        const QList<QByteArray> names = entry.method.parameterNames();
        const QList<QByteArray> types = entry.method.parameterTypes();
        QStringList parameters;
        for (int i = 0; i < types.size(); ++i) {
            QString parameter = scriptType(types.at(i));
            if (!names.value(i).isEmpty())
                parameter = QString::fromLatin1(names.at(i)) + QLatin1String(": ") + parameter;
            if (i >= entry.required)
                parameter = QLatin1Char('[') + parameter + QLatin1Char(']');
            parameters.append(parameter);
        }
        return parameters.join(QLatin1String(", "));
    }

    // Ancestors that scripts never create themselves, root first, each
    // described once and linked from the classes that build on it.
    void collectBases()
    {
        auto collect = [this](const QMetaObject *meta) {
            for (const QMetaObject *base : chainOf(meta).mid(1)) {
                if (!m_published.contains(base) && !m_bases.contains(base))
                    m_bases.append(base);
            }
        };
        for (const Published &item : m_publication.objects)
            collect(item.value.toQObject()->metaObject());
        for (const Published &item : m_publication.classes)
            collect(item.value.toQMetaObject());
        std::stable_sort(m_bases.begin(), m_bases.end(),
            [](const QMetaObject *a, const QMetaObject *b) { return chainOf(a).size() < chainOf(b).size(); });
    }

    // Every class is made once, fresh, and each of its properties read; a
    // property that a base class declares has one default per derived class.
    void collectDefaults()
    {
        for (const Published &item : m_publication.classes) {
            QScriptValue constructor = item.constructor;
            QScriptValue object = constructor.construct();
            if (!object.isQObject())
                continue;
            const QMetaObject *meta = item.value.toQMetaObject();
            for (const QMetaObject *declaring : chainOf(meta)) {
                for (int i = declaring->propertyOffset(); i < declaring->propertyCount(); ++i) {
                    const QMetaProperty property = declaring->property(i);
                    if (!property.isScriptable() || !property.isReadable())
                        continue;
                    const QString name = QLatin1String(property.name());
                    m_defaults[declaring][name].append({ item.name, describeValue(object.property(name)) });
                }
            }
        }
    }

    // The Default cell of a property: the value of a fresh object, or, for a
    // base class's property, the value most classes start with and the others.
    QString defaultOf(const QMetaObject *meta, const QString &property) const
    {
        const QList<QPair<QString, QString>> values = m_defaults.value(meta).value(property);
        if (values.isEmpty())
            return QString();
        QHash<QString, int> counts;
        for (const auto &value : values)
            ++counts[value.second];
        QString common = values.first().second;
        for (const auto &value : values) {
            if (counts.value(value.second) > counts.value(common))
                common = value.second;
        }
        QStringList others;
        for (const auto &value : values) {
            if (value.second != common)
                others.append(code(value.first) + QLatin1Char(' ') + value.second);
        }
        if (others.isEmpty())
            return common;
        return common + QLatin1String("; ") + others.join(QLatin1String(", "));
    }

    static QString link(const QString &name)
    {
        return QLatin1Char('[') + code(name) + QLatin1String("](") + anchorOf(name) + QLatin1Char(')');
    }

    static QString links(const QStringList &names)
    {
        QStringList result;
        for (const QString &name : names)
            result.append(link(name));
        return result.join(QLatin1String(", "));
    }

    static QStringList namesOf(const QList<Published> &items)
    {
        QStringList names;
        for (const Published &item : items)
            names.append(item.name);
        return names;
    }

    void writeIntroduction()
    {
        line(QStringLiteral("# Script API reference"));
        line();
        line(QStringLiteral("Generated by `tools/apiref` from a live script engine; do not edit it by hand. "
                            "After a change to the script classes, regenerate it with `%1`.")
                 .arg(QLatin1String(RegenerateCommand)));
        line();
        line(QStringLiteral("Every script engine (the application's, and each worker thread's) holds %1 global "
                            "functions, %2 global objects and %3 classes that scripts create with `new`. "
                            "Each list below is in the order in which the engine publishes them.")
                 .arg(m_publication.functions.size())
                 .arg(m_publication.objects.size())
                 .arg(m_publication.classes.size()));
        line();
        line(QStringLiteral("- [Global functions](#global-functions)"));
        line(QStringLiteral("- [Global objects](#global-objects): ") + links(namesOf(m_publication.objects)));
        line(QStringLiteral("- [Classes](#classes): ") + links(namesOf(m_publication.classes)));
        QStringList handed;
        for (const HandedObject &item : eventArguments)
            handed.append(QLatin1String(item.meta->className()));
        line(QStringLiteral("- [Event arguments](#event-arguments): ") + links(handed));
        handed.clear();
        for (const HandedObject &item : otherObjects)
            handed.append(QLatin1String(item.meta->className()));
        line(QStringLiteral("- [Other objects](#other-objects): ") + links(handed));
        if (!m_bases.isEmpty()) {
            QStringList bases;
            for (const QMetaObject *meta : m_bases)
                bases.append(QLatin1String(meta->className()));
            line(QStringLiteral("- [Base classes](#base-classes): ") + links(bases));
        }
        line();
        line(QStringLiteral("How to read it:"));
        line();
        line(QStringLiteral("- Properties are read and set as fields: `button.Text = \"OK\"`."));
        line(QStringLiteral("- Methods are called as functions. A parameter in brackets may be left out; an "
                            "empty Returns cell means the method returns nothing."));
        line(QStringLiteral("- Events are signals. Attach a handler with `add_<Event>(receiver, function)`, "
                            "where `<Event>` is the signal's name without `On`; the function runs with `this` "
                            "bound to `receiver` and receives the signal's arguments. `remove_<Event>` with the "
                            "same receiver and function detaches it. An event whose Attach, detach cell is empty "
                            "has no `add_` method: connect to the signal itself, `object.OnEvent.connect(receiver, "
                            "function)`, and `object.OnEvent.disconnect(receiver, function)` detaches it."));
        line(QStringLiteral("- A class lists its own members, then the classes whose members it also has. Notes "
                            "below a class's tables tell what a member does that its name and type leave open."));
        line(QStringLiteral("- The global objects that are sets of named numbers (`HAlign`, `ColumnResizeMode`, "
                            "...) show each number in a Value column."));
        line(QStringLiteral("- The Default column shows what a property of a fresh object (`new Button()`) reads "
                            "before a script sets it. A property that several classes share shows the value most "
                            "of them start with, then the classes that start otherwise."));
        line();
        line(QStringLiteral("| Type | In a script |"));
        line(QStringLiteral("|---|---|"));
        for (const TypeMeaning &type : typeMeanings) {
            if (m_usedTypes.contains(QLatin1String(type.name)))
                line(QStringLiteral("| %1 | %2 |").arg(QLatin1String(type.name), QLatin1String(type.meaning)));
        }
        if (m_usesClassTypes)
            line(QStringLiteral("| a class name | an object of that class, or `null` |"));
        if (m_usesQtValues)
            line(QStringLiteral("| another name beginning with Q | a Qt value, held as an object |"));
        line();
    }

    void writeFunctions()
    {
        line(QStringLiteral("## Global functions"));
        line();
        line(QStringLiteral("| Function | Description |"));
        line(QStringLiteral("|---|---|"));
        for (const Published &item : m_publication.functions) {
            QString call = item.name + QLatin1String("()");
            QString description;
            for (const FunctionSynopsis &synopsis : functionSynopses) {
                if (item.name == QLatin1String(synopsis.name)) {
                    call = QLatin1String(synopsis.call);
                    description = QLatin1String(synopsis.description);
                }
            }
            line(QStringLiteral("| %1 | %2 |").arg(code(call), description));
        }
        line();
    }

    void writeObjects()
    {
        line(QStringLiteral("## Global objects"));
        line();
        line(QStringLiteral("One object of each, made by the engine at start."));
        line();
        for (const Published &item : m_publication.objects) {
            const QMetaObject *meta = item.value.toQObject()->metaObject();
            line(QStringLiteral("### ") + item.name);
            line();
            if (item.name != QLatin1String(meta->className())) {
                line(QStringLiteral("An object of the class `%1`.").arg(QLatin1String(meta->className())));
                line();
            }
            // A set of named numbers (HAlign, ColumnResizeMode, ...) shows them.
            if (isConstantSet(meta))
                m_constants = item.value;
            writeMembers(meta);
            m_constants = QScriptValue();
        }
    }

    static bool isConstantSet(const QMetaObject *meta)
    {
        if (meta->propertyOffset() == meta->propertyCount())
            return false;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.isWritable() || property.userType() != QMetaType::Int)
                return false;
        }
        return true;
    }

    void writeClasses()
    {
        line(QStringLiteral("## Classes"));
        line();
        line(QStringLiteral("Created with `new`, for instance `var form = new Form();`. A constructor takes no "
                            "arguments."));
        line();
        for (const Published &item : m_publication.classes) {
            line(QStringLiteral("### ") + item.name);
            line();
            writeMembers(item.value.toQMetaObject());
        }
    }

    void writeBases()
    {
        if (m_bases.isEmpty())
            return;
        line(QStringLiteral("## Base classes"));
        line();
        line(QStringLiteral("Scripts do not create these; the classes that build on them have their members."));
        line();
        for (const QMetaObject *meta : m_bases) {
            line(QStringLiteral("### ") + QLatin1String(meta->className()));
            line();
            writeMembers(meta);
        }
    }

    void writeHanded(
        const QString &title, const QString &introduction, const HandedObject *begin, const HandedObject *end)
    {
        line(QStringLiteral("## ") + title);
        line();
        line(introduction);
        line();
        for (const HandedObject *item = begin; item != end; ++item) {
            line(QStringLiteral("### ") + QLatin1String(item->meta->className()));
            line();
            line(QLatin1String(item->handedTo));
            line();
            writeMembers(item->meta);
        }
    }

    void writeEventArguments()
    {
        writeHanded(QStringLiteral("Event arguments"),
            QStringLiteral("The engine makes these for one event and hands them to the handlers, usually as `e`; "
                           "scripts read their fields (`e.RowIndex`) and set the writable ones to answer "
                           "(`e.Cancel = true`). An object is valid only while its handler runs."),
            std::begin(eventArguments), std::end(eventArguments));
    }

    void writeOtherObjects()
    {
        writeHanded(QStringLiteral("Other objects"),
            QStringLiteral("Made by the engine and returned to scripts, never created with `new`."),
            std::begin(otherObjects), std::end(otherObjects));
    }

    void writeTable(const QString &header, const QStringList &rows)
    {
        line(header);
        line(QString(header).replace(QRegularExpression(QStringLiteral("[^|]+")), QStringLiteral("---")));
        for (const QString &row : rows)
            line(row);
        line();
    }

    static QStringList noteMembers(const MemberNote &note)
    {
        QStringList members = QString::fromLatin1(note.members).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &member : members)
            member = member.trimmed();
        return members;
    }

    static bool declares(const QMetaObject *meta, const QString &member)
    {
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            if (QLatin1String(meta->property(i).name()) == member)
                return true;
        }
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (QString::fromLatin1(meta->method(i).name()) == member)
                return true;
        }
        return false;
    }

    // The notes of the class: on the class itself (no members) or on its members.
    QStringList notesOf(const QMetaObject *meta, bool onClass)
    {
        QStringList lines;
        for (int i = 0; i < int(std::size(memberNotes)); ++i) {
            const MemberNote &note = memberNotes[i];
            const QStringList members = noteMembers(note);
            if (qstrcmp(note.className, meta->className()) != 0 || members.isEmpty() != onClass)
                continue;
            m_notesWritten.insert(i);
            QStringList named;
            for (const QString &member : members) {
                if (!declares(meta, member))
                    m_noteErrors.append(
                        QStringLiteral("%1 has no member %2 for its note").arg(QLatin1String(note.className), member));
                named.append(code(member));
            }
            const QString text = QString::fromUtf8(note.note);
            lines.append(onClass ? text : QStringLiteral("- %1: %2").arg(named.join(QLatin1String(", ")), text));
        }
        return lines;
    }

    void writeMembers(const QMetaObject *meta)
    {
        for (const QString &note : notesOf(meta, true)) {
            line(note);
            line();
        }
        const QStringList properties = propertyRows(meta);
        const QStringList methods = methodRows(meta);
        const QStringList events = eventRows(meta);
        if (!properties.isEmpty()) {
            writeTable(m_defaults.contains(meta) ? QStringLiteral("| Property | Type | Access | Default |")
                    : m_constants.isValid()      ? QStringLiteral("| Property | Type | Access | Value |")
                                                 : QStringLiteral("| Property | Type | Access |"),
                properties);
        }
        if (!methods.isEmpty())
            writeTable(QStringLiteral("| Method | Returns |"), methods);
        if (!events.isEmpty())
            writeTable(QStringLiteral("| Event | Handler arguments | Attach, detach |"), events);
        if (properties.isEmpty() && methods.isEmpty() && events.isEmpty()) {
            line(QStringLiteral("No members of its own."));
            line();
        }
        const QStringList notes = notesOf(meta, false);
        if (!notes.isEmpty()) {
            line(QStringLiteral("Notes:"));
            line();
            for (const QString &note : notes)
                line(note);
            line();
        }
        QStringList ancestors;
        for (const QMetaObject *ancestor : chainOf(meta).mid(1))
            ancestors.append(QLatin1String(ancestor->className()));
        if (!ancestors.isEmpty()) {
            line(QStringLiteral("Also has the members of %1.").arg(links(ancestors)));
            line();
        }
    }

    QStringList propertyRows(const QMetaObject *meta)
    {
        QStringList rows;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.isScriptable())
                continue;
            const QString access = !property.isWritable() ? QStringLiteral("read-only")
                : !property.isReadable()                  ? QStringLiteral("write-only")
                                                          : QStringLiteral("read/write");
            QString row = QStringLiteral("| %1 | %2 | %3 |")
                              .arg(code(QLatin1String(property.name())), scriptType(property.typeName()), access);
            if (m_constants.isValid())
                row += QLatin1Char(' ') + describeValue(m_constants.property(QLatin1String(property.name())))
                    + QLatin1String(" |");
            else if (m_defaults.contains(meta))
                row += QLatin1Char(' ')
                    + defaultOf(meta, QLatin1String(property.name())).replace(QLatin1Char('|'), QLatin1String("\\|"))
                    + QLatin1String(" |");
            rows.append(row);
        }
        return rows;
    }

    // The add_/remove_ pair of an event declared beside its signal is shown
    // with the event rather than among the methods.
    static QSet<QByteArray> eventMethodNames(const QMetaObject *meta)
    {
        QSet<QByteArray> names;
        for (const Method &signal : ownMethods(meta, true)) {
            const QByteArray name = signal.method.name();
            if (name.startsWith("On")) {
                names.insert("add_" + name.mid(2));
                names.insert("remove_" + name.mid(2));
            }
        }
        return names;
    }

    QStringList methodRows(const QMetaObject *meta)
    {
        const QSet<QByteArray> eventMethods = eventMethodNames(meta);
        QStringList rows;
        for (const Method &entry : ownMethods(meta, false)) {
            if (eventMethods.contains(entry.method.name()))
                continue;
            const QString call
                = QString::fromLatin1(entry.method.name()) + QLatin1Char('(') + parameterList(entry) + QLatin1Char(')');
            rows.append(QStringLiteral("| %1 | %2 |").arg(code(call), scriptType(entry.method.typeName())));
        }
        return rows;
    }

    QStringList eventRows(const QMetaObject *meta)
    {
        QSet<QByteArray> methodNames;
        for (const Method &entry : ownMethods(meta, false))
            methodNames.insert(entry.method.name());
        QStringList rows;
        for (const Method &entry : ownMethods(meta, true)) {
            const QByteArray name = entry.method.name();
            QString attach;
            if (name.startsWith("On") && methodNames.contains("add_" + name.mid(2))) {
                const QString event = QString::fromLatin1(name.mid(2));
                attach = code(QLatin1String("add_") + event);
                // Some events can be attached but not detached.
                if (methodNames.contains("remove_" + name.mid(2)))
                    attach += QLatin1String(", ") + code(QLatin1String("remove_") + event);
            }
            QString parameters = parameterList(entry);
            if (const QMetaObject *argument = eventArgumentFor(meta, name)) {
                if (parameters.endsWith(QLatin1String(": any")))
                    parameters.chop(3);
                parameters += link(QLatin1String(argument->className()));
            }
            rows.append(QStringLiteral("| %1 | %2 | %3 |").arg(code(QString::fromLatin1(name)), parameters, attach));
        }
        return rows;
    }

    const Publication &m_publication;
    QSet<const QMetaObject *> m_published;
    QList<const QMetaObject *> m_bases;
    // Per declaring class and property: each published class's default.
    QHash<const QMetaObject *, QHash<QString, QList<QPair<QString, QString>>>> m_defaults;
    QSet<int> m_notesWritten;
    QStringList m_noteErrors;
    QSet<QString> m_usedTypes;
    bool m_usesClassTypes = false;
    bool m_usesQtValues = false;
    QScriptValue m_constants; // the global object being written, when it is a set of named numbers
    QString m_out;
};

int check(const QString &path, const QByteArray &expected)
{
    QFile file(path);
    const bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray actual = readable ? file.readAll() : QByteArray();
    if (readable && actual == expected)
        return 0;
    QTextStream err(stderr);
    if (!readable) {
        err << path << " cannot be read.\n";
    } else {
        const QList<QByteArray> want = expected.split('\n');
        const QList<QByteArray> have = actual.split('\n');
        int row = 0;
        while (row < want.size() && row < have.size() && want.at(row) == have.at(row))
            ++row;
        err << path << " is out of date from line " << row + 1 << ":\n"
            << "  committed: " << QString::fromUtf8(have.value(row)) << "\n"
            << "  generated: " << QString::fromUtf8(want.value(row)) << "\n";
    }
    err << "Regenerate it with: " << RegenerateCommand << "\n";
    return 1;
}

int write(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3
        || (arguments.at(1) != QLatin1String("--write") && arguments.at(1) != QLatin1String("--check"))) {
        QTextStream(stderr) << "usage: mkapiref --write|--check <file>\n";
        return 2;
    }
    Host host;
    const Publication publication = publish(host);
    Writer writer(publication);
    const QByteArray text = writer.text().toUtf8();
    if (const QStringList errors = writer.noteErrors(); !errors.isEmpty()) {
        QTextStream(stderr) << errors.join(QLatin1Char('\n')) << "\n";
        return 1;
    }
    return arguments.at(1) == QLatin1String("--write") ? write(arguments.at(2), text) : check(arguments.at(2), text);
}
