#include "uitest/uitestthread.h"

#include "containers/dropdownpaneledit.h"
#include "containers/hintbox.h"
#include "containers/popup.h"
#include "containers/qdropdownpaneledit.h"
#include "containers/vpanel.h"
#include "controls/button.h"
#include "controls/dateedit.h"
#include "controls/linkbutton.h"
#include "controls/qbuttonedit.h"
#include "core/guithread.h"
#include "core/logutils.h"
#include "core/resourceloader.h"
#include "grid/column.h"
#include "grid/datagrid.h"
#include "grid/dropdownpanelcolumn.h"
#include "grid/linkcolumn.h"
#include "grid/qdatagrid.h"
#include "grid/rowoperationcolumn.h"
#include "grid/treenode.h"
#include "platform/processterminator.h"
#include "platform/sharedlibrary.h"
#include "platform/testinputplugin.h"
#include "ui/form.h"
#include "ui/messagewidget.h"
#include "ui/pagemanager.h"
#include "ui/widget.h"
#include "uitest/guicall.h"
#include "uitest/messageboxtest.h"
#include "uitest/remoteobjectclass.h"
#include "uitest/remotevalue.h"
#include "uitest/uitesthost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTextEdit>

#include <algorithm>
#include <chrono>

namespace {

// Waiting look-ups: how often and how far apart they look.
const int LookupTries = 20;
const int LookupPauseMs = 100;
// Ten passes half a second apart, plus a pause for each candidate tried, bound how long a popup is
// looked for.
const int PopupPasses = 10;
const int PopupPauseMs = 500;
const int HintPasses = 8;
const int HintPauseMs = 300;
// Typing: at most this many keys, or this long, before the application runs again.
const int TypingStepKeys = 200;
// A step ends at 200 keys or once 50 ms have passed, whichever comes first.
const int TypingStepMs = 50;
// How long a process that ends waits for a UI test still running.
const int ExitWaitMs = 5000;

// The UI test library's input, or null (once warned) when it cannot be opened.
const TestInputFunctions *testInput()
{
    // A function-local static, so the library is opened, and any failure warned about, only on the
    // first call.
    static const TestInputFunctions *const functions = [] {
        // Static, so the library stays loaded for as long as the bound functions may be called.
        static SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("testinput"));
        TestInputFunction get = nullptr;
        if (!library.bind(get, "vesk_test_input")) {
            qWarning("vesk: no UI test input: %s", qPrintable(library.errorString()));
            return static_cast<const TestInputFunctions *>(nullptr);
        }
        return get();
    }();
    return functions;
}

QString withArgument(const char *text, const QString &argument)
{
    // QString::replace swaps every %0 in the text, not only the first.
    return QString::fromUtf8(text).replace(QLatin1String("%0"), argument);
}

// GUI thread: the objects behind the test script's stand-ins.
template <typename T>
T *heldAs(quint64 reference)
{
    return qobject_cast<T *>(RemoteValue::heldObject(reference));
}

QWidget *heldWidget(quint64 reference)
{
    QObject *object = RemoteValue::heldObject(reference);
    // A control wrapper answers with its widget, so a reference to either a control or a plain
    // widget resolves to a widget.
    if (auto *control = qobject_cast<Widget *>(object))
        return control->widget();
    return qobject_cast<QWidget *>(object);
}

// Keys go where the widget sends its focus (a composite editor's line edit).
QWidget *keyTarget(QWidget *widget)
{
    // Follows proxies until one has none, so a proxy's own proxy is reached as well.
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

// Whether the editor holds text that typing must replace. Clearing an empty
// field would send the application a Delete key that no user pressed (a till
// takes it for "remove the selected line").
bool holdsText(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return !line->text().isEmpty();
    if (auto *text = qobject_cast<QTextEdit *>(editor))
        return !text->document()->isEmpty();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        return !plain->document()->isEmpty();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        return !spin->text().isEmpty();
    // An editor of a kind not listed here counts as holding text, so it is always cleared before
    // typing.
    return true;
}

// An editor open inside the widget (a grid's cell editor) keeps the focus and
// takes the keys: focusing the widget itself would close it.
QWidget *openEditorIn(QWidget *widget)
{
    QWidget *focused = widget->window()->focusWidget();
    // No editor counts when the focus is on the widget's own key target, outside the widget, or on
    // a hidden child.
    if (!focused || focused == keyTarget(widget) || !widget->isAncestorOf(focused) || !focused->isVisible())
        return nullptr;
    return focused;
}

bool isShownPopup(const Popup *popup)
{
    return popup->widget() && popup->widget()->isVisible();
}

// The grid's leaf-column index of a column, or -1.
int columnIndexOf(DataGrid *grid, quint64 column)
{
    auto *leaf = heldAs<Column>(column);
    // A null grid, or a reference that is not a Column, gives -1 without asking the grid.
    return grid && leaf ? grid->leafIndexOf(leaf) : -1;
}

// Popups are looked for below the control, else below the active window;
// where the platform activates no window, below every window shown.
QWidgetList searchRoots(QWidget *control)
{
    if (control)
        return { control };
    if (QWidget *active = QApplication::activeWindow())
        return { active };
    QWidgetList shown;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            shown.append(window);
    }
    return shown;
}

} // namespace

UITestThread::UITestThread(const QString &testScriptPath, IUITestHost *host, QScriptEngine *applicationEngine)
    : m_testScriptPath(testScriptPath)
    , m_host(host)
    , m_applicationEngine(applicationEngine)
{
    GuiCall::install();
    // Registered here and removed in the destructor, so finishBeforeExit sees each thread that
    // still exists.
    allThreads().append(this);
    // quit() ends the process at once: the run's result line comes first.
    ProcessTerminator::setLastWords([] {
        const QCoreApplication *app = QCoreApplication::instance();
        // Only the application's own thread waits; called from any other thread, the last words do
        // nothing.
        if (app && QThread::currentThread() == app->thread())
            finishBeforeExit(ExitWaitMs);
    });
}

UITestThread::~UITestThread()
{
    allThreads().removeOne(this);
    // Waits for run() to return before the host goes, since run() uses the host until its last
    // line.
    wait();
    // Everything the test thread did happened before its host goes.
    isDone();
    m_host.reset();
    delete m_standIns;
}

bool UITestThread::prepare()
{
    if (!m_host->initEngine())
        return false;
    QScriptEngine *engine = m_host->engine();
    m_standIns = new RemoteObjectClass(engine);
    engine->globalObject().setProperty(
        QStringLiteral("UI"), engine->newQObject(this, QScriptEngine::QtOwnership), QScriptValue::KeepExistingFlags);
    return m_host->runJsUnit();
}

QScriptEngine *UITestThread::testEngine() const
{
    return m_host->engine();
}

void UITestThread::run()
{
    GuiThread::setThreadEngine(m_host->engine());
    msleep(1);
    const bool ran = m_host->evaluateFile(m_testScriptPath, QString());
    bool passed = false;
    // The report is built and written before m_done is set, so a thread that reads as done has
    // already logged its result.
    const QString report = resultReport(ran, &passed);
    writeResult(report, passed);
    IUITestHost *host = m_host.get();
    // Posted, because the result window is made on the GUI thread.
    GuiCall::post([host] { host->showJSUnitResult(); });
    // m_done is set last, under the lock that isDone() reads it with.
    std::lock_guard<std::mutex> guard(m_doneLock);
    m_done = true;
}

bool UITestThread::isDone() const
{
    std::lock_guard<std::mutex> guard(m_doneLock);
    return m_done;
}

bool UITestThread::finishBeforeExit(int timeoutMs)
{
    // Nothing answers the test's look-ups and actions any more: they fail
    // at once instead of waiting for a loop that has ended.
    GuiCall::close();
    // One deadline is shared by all threads. For example, with 5000 ms and two threads, the second
    // gets only what the first left over.
    QDeadlineTimer deadline(timeoutMs);
    bool allEnded = true;
    for (UITestThread *thread : qAsConst(allThreads())) {
        if (thread->wait(deadline))
            continue;
        allEnded = false;
        // A thread still running at the deadline gets a failing line here, and writeResult then
        // keeps its own later report out of the log.
        thread->writeResult(QString::fromUtf8("UI 测试结果：%0 未完成：程序在测试结束前退出")
                                .replace(QLatin1String("%0"), thread->m_testScriptPath),
            false);
    }
    return allEnded;
}

QList<UITestThread *> &UITestThread::allThreads()
{
    static QList<UITestThread *> threads;
    return threads;
}

// The unit-test result also goes to the log, where a build machine reads
// whether the run passed while the application goes on.
QString UITestThread::resultReport(bool scriptRan, bool *passed)
{
    QScriptEngine *engine = m_host->engine();
    // Falls back to an empty list when the script never loaded JsUnit, so both counts are 0 and
    // passing depends only on whether the script ran.
    const QScriptValue results = engine->evaluate(QStringLiteral("typeof JsUnit == 'object' ? JsUnit.results : []"));
    // Clears whatever the evaluation left behind, so it does not surface later in the test engine.
    engine->clearExceptions();
    int passedCount = 0;
    QStringList failures;
    const quint32 count = results.property(QStringLiteral("length")).toUInt32();
    for (quint32 i = 0; i < count; ++i) {
        const QScriptValue result = results.property(i);
        if (result.property(QStringLiteral("passed")).toBool()) {
            ++passedCount;
            continue;
        }
        failures.append(QString::fromUtf8("  失败：%0：%1")
                            .replace(QLatin1String("%0"), result.property(QStringLiteral("name")).toString())
                            .replace(QLatin1String("%1"), result.property(QStringLiteral("message")).toString()));
    }
    QString report = QString::fromUtf8("UI 测试结果：%0 通过 %1，失败 %2")
                         .replace(QLatin1String("%0"), m_testScriptPath)
                         .replace(QLatin1String("%1"), QString::number(passedCount))
                         .replace(QLatin1String("%2"), QString::number(failures.size()));
    *passed = scriptRan && failures.isEmpty();
    if (*passed)
        return report;
    // Asks the resource loader, so the report can tell a missing script apart from one that threw.
    if (!scriptRan)
        report += ResourceLoader::resourceExists(m_testScriptPath) ? QString::fromUtf8("，测试脚本出错")
                                                                   : QString::fromUtf8("，测试脚本不存在");
    for (const QString &failure : qAsConst(failures))
        report += QLatin1Char('\n') + failure;
    return report;
}

void UITestThread::writeResult(const QString &report, bool passed)
{
    std::lock_guard<std::mutex> guard(m_doneLock);
    // Only the first report counts. run() and the exit path may both try, and whichever locks
    // first is logged.
    if (m_resultWritten)
        return;
    m_resultWritten = true;
    if (passed)
        LogUtils::info(report);
    else
        LogUtils::error(report);
}

QScriptValue UITestThread::toScript(const RemoteValue &value)
{
    return value.toTest(m_host->engine(), m_standIns);
}

// A control the method needs that the script did not give (or gave as
// something other than an object of the application).
bool UITestThread::isMissing(quint64 reference, const char *name)
{
    // Any non-zero reference passes here; whether it is the right kind of object is checked later
    // on the GUI thread.
    if (reference)
        return false;
    if (context())
        context()->throwError(withArgument("参数 %0 不能为空", QLatin1String(name)));
    return true;
}

// --- hand-over -------------------------------------------------------------

quint64 UITestThread::beginAction()
{
    std::lock_guard<std::mutex> guard(m_busyLock);
    // Each action gets a new ticket and marks itself busy; a later action replaces the mark even
    // while an earlier one is still running.
    m_busy = ++m_lastTicket;
    return m_busy;
}

void UITestThread::endAction(quint64 ticket)
{
    std::lock_guard<std::mutex> guard(m_busyLock);
    // An action that finishes after its wait gave up leaves a later one's mark alone.
    if (m_busy == ticket) {
        m_busy = 0;
        m_actionDone.notify_all();
    }
}

bool UITestThread::waitForEventDone(quint64 ticket)
{
    // Twenty looks 100 ms apart; told at once when the action is done.
    std::unique_lock<std::mutex> guard(m_busyLock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LookupTries * LookupPauseMs);
    // The wait ends as soon as m_busy no longer holds this ticket, including when a later action
    // has taken over the mark.
    if (m_actionDone.wait_until(guard, deadline, [&] { return m_busy != ticket; }))
        return true;
    guard.unlock();
    if (context())
        context()->throwError(QString::fromUtf8("等待事件处理完成失败"));
    return false;
}

bool UITestThread::runAction(std::function<void()> job)
{
    const quint64 ticket = beginAction();
    // Ends the action once the job has run, or when it is dropped unrun at
    // the application's end: the wait then goes on at once.
    std::shared_ptr<void> finished(nullptr, [this, ticket](void *) { endAction(ticket); });
    // The queued job holds the only other copy of the guard, so endAction runs whenever that job
    // object is destroyed, whether it ran or not.
    GuiCall::post([finished, job = std::move(job)] { job(); });
    // Dropping the local copy leaves the job as sole owner, so the end is signalled from the job's
    // side and never by this thread.
    finished.reset();
    return waitForEventDone(ticket);
}

bool UITestThread::typeText(std::function<QWidget *()> field, const QString &text)
{
    // GUI thread only: where the keys go once the first step has found it.
    struct Typing
    {
        QPointer<QWidget> target;
    };
    auto typing = std::make_shared<Typing>();
    int typed = 0;
    bool done = true;
    do {
        // Made fresh for each step, so a step whose wait timed out can still write its own counter
        // later without touching the next step's.
        auto stepTyped = std::make_shared<std::atomic<int>>(0);
        const int from = typed;
        done = runAction([this, field, text, typing, from, stepTyped] {
            // Only the step starting at 0 finds and clears the field; later steps type into the
            // target found then.
            if (from == 0) {
                QWidget *widget = field();
                typing->target = widget ? startInput(widget) : nullptr;
            }
            // A field that has gone takes no more keys.
            *stepTyped = typing->target ? typeStep(typing->target, text, from) - from : text.size() - from;
        });
        // Each step makes progress: typeStep types at least one key or answers the full length. A
        // timed-out step leaves done false, which ends the loop.
        typed += stepTyped->load();
    } while (done && typed < text.size());
    // Let the pointer go where the widget lives, after the last step.
    GuiCall::post([typing] { typing->target = nullptr; });
    return done;
}

void UITestThread::clickLater(const std::function<QWidget *()> &target)
{
    // Posted and not waited for, since the click may open a message box that holds the GUI thread;
    // the target is looked up only when the job runs.
    GuiCall::post([this, target] {
        if (QWidget *widget = target())
            doClick(widget);
    });
}

// --- waiting look-ups ------------------------------------------------------

QScriptValue UITestThread::waitForm(const QString &title, bool isThrow)
{
    for (int i = 0; i < LookupTries; ++i) {
        RemoteValue found;
        GuiCall::run([&] {
            // Only a Reference counts as found; a form that crosses as null, for instance when no
            // engine can wrap it, is tried again.
            if (Form *form = PageManager::findFormByTitle(title))
                found = RemoteValue::fromApplicationObject(form, m_applicationEngine);
        });
        if (found.kind == RemoteValue::Reference)
            return toScript(found);
        msleep(LookupPauseMs);
    }
    if (isThrow && context())
        context()->throwError(withArgument("找不到表单“%0”", title));
    // Without isThrow a missing form only gives null; the one-argument overload passes true.
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue UITestThread::waitForm(const QString &title)
{
    return waitForm(title, true);
}

QScriptValue UITestThread::popupContent(const QString &name, quint64 root, bool *found)
{
    *found = false;
    // GUI thread: the popups of that name (any name when empty) below the root.
    auto popupsBelow = [name, root]() {
        QList<Popup *> popups;
        QWidget *control = root ? heldWidget(root) : nullptr;
        // A root that no longer resolves to a widget finds nothing, rather than widening the
        // search to whole windows.
        if (root && !control)
            return popups;
        for (QWidget *widget : searchRoots(control)) {
            const QList<Popup *> all = widget->findChildren<Popup *>();
            for (Popup *popup : all) {
                if (name.isEmpty() || popup->get_Name() == name)
                    popups.append(popup);
            }
        }
        return popups;
    };
    for (int pass = 0; pass < PopupPasses; ++pass) {
        int count = 0;
        // Popups are counted and then fetched by index in separate calls, so the list is rebuilt
        // each time, and a popup that has gone is simply not found.
        GuiCall::run([&] { count = popupsBelow().size(); });
        if (count == 0) {
            msleep(PopupPauseMs);
            continue;
        }
        // Without a name only the first popup counts.
        if (name.isEmpty())
            count = 1;
        for (int i = 0; i < count; ++i) {
            // Each candidate gets half a second to appear before it is read.
            msleep(PopupPauseMs);
            RemoteValue content;
            GuiCall::run([&] {
                const QList<Popup *> popups = popupsBelow();
                // Only a shown popup counts, and what crosses to the test is its inner panel, not
                // the popup itself.
                if (i < popups.size() && isShownPopup(popups.at(i)))
                    content = RemoteValue::fromApplicationObject(popups.at(i)->innerPanel(), m_applicationEngine);
            });
            if (content.kind == RemoteValue::Reference) {
                *found = true;
                return toScript(content);
            }
        }
        // A named search pauses once more per pass. For example, one matching popup that is never
        // shown takes ten passes of 500 plus 500 ms, about 10 seconds.
        if (!name.isEmpty())
            msleep(PopupPauseMs);
    }
    if (context())
        context()->throwError(withArgument("找不到Popup“%0”", name));
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue UITestThread::waitPopup(const QString &name, const QScriptValue &control)
{
    bool found = false;
    return popupContent(name, RemoteObjectClass::referenceOf(control), &found);
}

QScriptValue UITestThread::waitPopup(const QString &name)
{
    return waitPopup(name, QScriptValue());
}

QScriptValue UITestThread::waitPopup()
{
    return waitPopup(QString(), QScriptValue());
}

void UITestThread::closeAllPopup()
{
    // Queued: a popup's handlers run as it hides.
    GuiCall::post([] {
        for (QWidget *window : searchRoots(nullptr)) {
            const QList<Popup *> popups = window->findChildren<Popup *>();
            for (Popup *popup : popups) {
                if (isShownPopup(popup))
                    popup->hide();
            }
        }
    });
    // A fixed two-second wait for the queued hides and their handlers, since nothing reports when
    // they are done.
    msleep(2000);
}

QScriptValue UITestThread::waitHintBox()
{
    for (int pass = 0; pass < HintPasses; ++pass) {
        // The pause comes before each look, so even a box already shown is answered after 300 ms;
        // eight passes give 2.4 seconds.
        msleep(HintPauseMs);
        RemoteValue found;
        GuiCall::run([&] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                Widget *control = ControlUserData::controlOf(window);
                // A hint box that has gone out of sight points at nothing.
                if (control && control->inherits("HintBox") && window->isVisible()) {
                    found = RemoteValue::fromApplicationObject(control, m_applicationEngine);
                    // The first visible hint box in top-level order is the one answered.
                    return;
                }
            }
        });
        if (found.kind == RemoteValue::Reference)
            return toScript(found);
    }
    return QScriptValue(QScriptValue::NullValue);
}

QWidget *UITestThread::findMessageBox()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // A box that is no longer shown waits for nobody.
        if (!window->isVisible())
            continue;
        // A visible standard message box always counts; the engine's own message window counts
        // only while it is waiting for an answer.
        if (qobject_cast<QMessageBox *>(window))
            return window;
        auto *message = qobject_cast<MessageWidget *>(window);
        if (message && message->isWaiting())
            return window;
    }
    return nullptr;
}

QScriptValue UITestThread::waitMessageBox()
{
    for (int i = 0; i < LookupTries; ++i) {
        quint64 box = 0;
        // hold() gives 0 when no box is found, which keeps the loop going.
        GuiCall::run([&] { box = MessageBoxTest::hold(findMessageBox()); });
        if (box) {
            auto *handle = new MessageBoxTest(this, box);
            // With ScriptOwnership the test engine deletes the handle once the script lets go of
            // it, and the handle's destructor drops the held box.
            return m_host->engine()->newQObject(handle, QScriptEngine::ScriptOwnership);
        }
        msleep(LookupPauseMs);
    }
    if (context())
        context()->throwError(QString::fromUtf8("找不到 MessageBox"));
    return QScriptValue(QScriptValue::NullValue);
}

bool UITestThread::waitMessageBoxClosed()
{
    for (int i = 0; i < LookupTries; ++i) {
        bool open = false;
        // The box counts as closed only when no box of either kind is visible, so a new box that
        // opened in the meantime also counts as open.
        GuiCall::run([&] { open = findMessageBox() != nullptr; });
        if (!open)
            return true;
        msleep(LookupPauseMs);
    }
    return false;
}

QScriptValue UITestThread::waitTestResult()
{
    for (int i = 0; i < LookupTries; ++i) {
        // hasTestResult is asked from the test thread; only taking the value happens on the GUI
        // thread.
        if (m_host->hasTestResult()) {
            // The value belongs to the application's engine: it is read there.
            RemoteValue result;
            GuiCall::run([&] { result = RemoteValue::fromApplication(m_host->takeTestResult()); });
            return toScript(result);
        }
        msleep(LookupPauseMs);
    }
    if (context())
        context()->throwError(QString::fromUtf8("waitTestResult 超时"));
    return QScriptValue(QScriptValue::NullValue);
}

void UITestThread::clearTestResult()
{
    m_host->beginTesting();
}

void UITestThread::sleep(int milliseconds)
{
    // Zero or a negative duration returns at once.
    if (milliseconds > 0)
        msleep(static_cast<unsigned long>(milliseconds));
}

// --- input -------------------------------------------------------------------

void UITestThread::input(const QScriptValue &control, const QString &text)
{
    const quint64 reference = RemoteObjectClass::referenceOf(control);
    if (isMissing(reference, "control"))
        return;
    bool isDateEdit = false;
    // Asked on the GUI thread, since the held object may only be read there.
    GuiCall::run([&] { isDateEdit = heldAs<DateEdit>(reference) != nullptr; });
    if (isDateEdit) {
        // A date is given as text, not typed. Queued, not waited for: its
        // handlers may open a message box; what the test does next comes after.
        GuiCall::post([reference, text] {
            if (auto *edit = heldAs<DateEdit>(reference))
                edit->set_Text(text.isEmpty() ? QDate::currentDate().toString(Qt::TextDate) : text);
        });
        return;
    }
    // Any other control is typed into key by key, and its widget is looked up on the GUI thread in
    // the first step.
    typeText([reference] { return heldWidget(reference); }, text);
}

void UITestThread::click(const QScriptValue &control)
{
    const quint64 reference = RemoteObjectClass::referenceOf(control);
    if (isMissing(reference, "control"))
        return;
    clickLater([reference] { return heldWidget(reference); });
}

void UITestThread::focusNext(const QScriptValue &control)
{
    const quint64 reference = RemoteObjectClass::referenceOf(control);
    if (isMissing(reference, "control"))
        return;
    // Waited for, so the focus move and the events it causes are done before the test goes on.
    runAction([this, reference] {
        if (QWidget *widget = heldWidget(reference))
            doFocusNext(widget);
    });
}

void UITestThread::closeForm(const QScriptValue &form)
{
    const quint64 reference = RemoteObjectClass::referenceOf(form);
    if (isMissing(reference, "form"))
        return;
    GuiCall::post([this, reference] {
        // A reference that is not a Form does nothing.
        if (auto *target = heldAs<Form>(reference))
            doCloseForm(target);
    });
}

void UITestThread::quit()
{
    GuiCall::post([this] { doQuit(); });
}

QScriptValue UITestThread::clickEditButton(const QScriptValue &edit)
{
    const quint64 reference = RemoteObjectClass::referenceOf(edit);
    if (isMissing(reference, "edit"))
        return QScriptValue(QScriptValue::NullValue);
    clickLater([reference]() -> QWidget * {
        auto *control = heldAs<DropDownPanelEdit>(reference);
        if (!control || !control->dropDownEdit())
            return nullptr;
        return control->dropDownEdit()->lineEdit()->button();
    });
    // The edit's own drop-down is no popup control: its content is answered
    // once the panel is there; only an edit without one waits for a popup.
    for (int i = 0; i < LookupTries; ++i) {
        RemoteValue content;
        bool isPanelEdit = false;
        GuiCall::run([&] {
            auto *control = heldAs<DropDownPanelEdit>(reference);
            // isPanelEdit is false when the control has no drop-down of its own; the loop then
            // stops and falls back to waiting for a popup below the control.
            isPanelEdit = control && control->dropDownEdit();
            if (isPanelEdit && control->dropDownEdit()->hasPanel() && control->panelContent())
                content = RemoteValue::fromApplicationObject(control->panelContent(), m_applicationEngine);
        });
        if (content.kind == RemoteValue::Reference)
            return toScript(content);
        if (!isPanelEdit)
            break;
        // Up to twenty tries, 100 ms apart, for the panel and its content to appear.
        msleep(LookupPauseMs);
    }
    bool found = false;
    // popupContent throws in the script when no popup turns up; found is not read afterwards.
    return popupContent(QString(), reference, &found);
}

QScriptValue UITestThread::inputDropDownPanelEdit(const QScriptValue &edit, const QString &text)
{
    const quint64 reference = RemoteObjectClass::referenceOf(edit);
    if (isMissing(reference, "edit"))
        return QScriptValue(QScriptValue::NullValue);
    // If typing timed out, the script gets null along with the error waitForEventDone threw.
    if (!typeText(
            [reference]() -> QWidget * {
                auto *control = heldAs<DropDownPanelEdit>(reference);
                return control && control->dropDownEdit() ? control->dropDownEdit()->lineEdit() : nullptr;
            },
            text))
        return QScriptValue(QScriptValue::NullValue);
    RemoteValue content;
    GuiCall::run([&] {
        auto *control = heldAs<DropDownPanelEdit>(reference);
        if (control && control->dropDownEdit() && control->dropDownEdit()->hasPanel())
            content = RemoteValue::fromApplicationObject(control->panelContent(), m_applicationEngine);
    });
    return content.kind == RemoteValue::Reference ? toScript(content) : QScriptValue(QScriptValue::NullValue);
}

void UITestThread::inputTreeNode(const QScriptValue &node, const QString &text)
{
    const quint64 reference = RemoteObjectClass::referenceOf(node);
    if (isMissing(reference, "node"))
        return;
    // The one editor of the node, typed into and then left.
    auto editor = std::make_shared<QPointer<QWidget>>();
    const bool typed = typeText(
        [reference, editor]() -> QWidget * {
            auto *treeNode = heldAs<TreeNode>(reference);
            *editor = treeNode ? treeNode->inPlaceEditor() : nullptr;
            return *editor;
        },
        text);
    if (typed)
        msleep(500);
    // Posted even when typing failed, so the editor pointer is let go on the GUI thread either
    // way.
    GuiCall::post([this, editor] {
        if (*editor)
            doClearFocus(*editor);
        // Let go here: the pointer must not be released on the test thread.
        *editor = nullptr;
    });
}

void UITestThread::clickTreeNodeButton(const QScriptValue &node, int buttonIndex)
{
    const quint64 reference = RemoteObjectClass::referenceOf(node);
    if (isMissing(reference, "node"))
        return;
    clickLater([reference, buttonIndex]() -> QWidget * {
        auto *treeNode = heldAs<TreeNode>(reference);
        Button *button = treeNode ? treeNode->toolbarButton(buttonIndex) : nullptr;
        return button ? button->widget() : nullptr;
    });
    msleep(500);
}

// --- grids -------------------------------------------------------------------

void UITestThread::inputDataGrid(
    const QScriptValue &dataGrid, int rowIndex, const QScriptValue &column, const QString &text)
{
    const quint64 gridReference = RemoteObjectClass::referenceOf(dataGrid);
    if (isMissing(gridReference, "dataGrid"))
        return;
    const quint64 columnReference = RemoteObjectClass::referenceOf(column);
    // Queued: moving the current cell runs the application's handlers.
    GuiCall::post([this, gridReference, columnReference, rowIndex, text] {
        auto *grid = heldAs<DataGrid>(gridReference);
        const int colIndex = columnIndexOf(grid, columnReference);
        // An unknown column or a grid without a table does nothing; grid cannot be null past this
        // test, since columnIndexOf gives -1 for a null grid.
        if (colIndex < 0 || !grid->tableWidget())
            return;
        Column *leaf = grid->leafColumn(colIndex);
        // The display field is used when set, else the data field; the text is written into that
        // field of the row, not typed as keys.
        const QString key = leaf->get_DisplayField().isEmpty() ? leaf->get_DataField() : leaf->get_DisplayField();
        QVariantMap rowData;
        rowData.insert(key, text);
        grid->refreshCell(rowIndex, colIndex, rowData);
        doFocus(grid->tableWidget());
        // The shop's sales grids go on from a name to the quantity and from
        // the quantity to the next entry.
        if (leaf->get_Caption() == QString::fromUtf8("商品名称"))
            grid->setCurrentCell(rowIndex, colIndex + 2);
        else if (leaf->get_Caption() == QString::fromUtf8("数量"))
            grid->setCurrentCell(rowIndex, colIndex + 1);
    });
    // Half a second for the queued job and its handlers before the script goes on.
    msleep(500);
}

void UITestThread::clickDataGrid(const QScriptValue &dataGrid, int rowIndex, int colIndex)
{
    const quint64 reference = RemoteObjectClass::referenceOf(dataGrid);
    if (isMissing(reference, "dataGrid"))
        return;
    GuiCall::post([this, reference, rowIndex, colIndex] {
        auto *grid = heldAs<DataGrid>(reference);
        QTableWidget *table = grid ? grid->tableWidget() : nullptr;
        if (!table)
            return;
        // Clicks 5 pixels into the cell. For example, a column starting at x 180 in the viewport
        // is clicked at x 185; a negative index clicks at 5 on that axis.
        const int x = colIndex >= 0 ? table->columnViewportPosition(colIndex) + 5 : 5;
        const int y = rowIndex >= 0 ? table->rowViewportPosition(rowIndex) + 5 : 5;
        // A negative row clicks the horizontal header instead of the cells.
        QWidget *viewport = rowIndex < 0 ? table->horizontalHeader()->viewport() : table->viewport();
        doClick(viewport, QPoint(x, y));
    });
}

void UITestThread::clickDataGrid(const QScriptValue &dataGrid, int rowIndex)
{
    // With colIndex -1 the click lands 5 pixels from the viewport's left edge, in the given row.
    clickDataGrid(dataGrid, rowIndex, -1);
}

QScriptValue UITestThread::clickDataGridButton(
    const QScriptValue &dataGrid, int rowIndex, int colIndex, int buttonIndex)
{
    const quint64 reference = RemoteObjectClass::referenceOf(dataGrid);
    if (isMissing(reference, "dataGrid"))
        return QScriptValue(QScriptValue::NullValue);
    // Look-ups wait for their answer; the clicks and moves that run the
    // application's handlers, which may open a message box, are only queued.
    enum Kind { None, Buttons, DropDown } kind = None;
    quint64 targetReference = 0;
    GuiCall::run([&] {
        auto *grid = heldAs<DataGrid>(reference);
        QTableWidget *table = grid ? grid->tableWidget() : nullptr;
        QWidget *cell = table ? table->cellWidget(rowIndex, colIndex) : nullptr;
        if (!cell)
            return;
        Column *column = grid->leafColumn(colIndex);
        QList<Widget *> buttons;
        // The column type decides which buttons count; a column of any other type gives an empty
        // list, and so no click.
        if (qobject_cast<RowOperationColumn *>(column)) {
            for (Button *button : cell->findChildren<Button *>())
                buttons.append(button);
        } else if (qobject_cast<LinkColumn *>(column)) {
            for (LinkButton *button : cell->findChildren<LinkButton *>())
                buttons.append(button);
        } else if (qobject_cast<DropDownPanelColumn *>(column)) {
            kind = DropDown;
            return;
        }
        // A buttonIndex of -1, as the three-argument overload passes, always stops here for button
        // columns, so only a drop-down column does anything then.
        if (buttonIndex < 0 || buttonIndex >= buttons.size() || !buttons.at(buttonIndex)->widget())
            return;
        kind = Buttons;
        targetReference = RemoteValue::fromApplicationObject(buttons.at(buttonIndex), m_applicationEngine).reference;
    });
    if (kind == None)
        return QScriptValue(QScriptValue::NullValue);
    if (kind == Buttons)
        clickLater([targetReference] { return heldWidget(targetReference); });
    if (kind == DropDown) {
        GuiCall::post([this, reference, rowIndex, colIndex] {
            auto *grid = heldAs<DataGrid>(reference);
            if (!grid || !grid->tableWidget())
                return;
            doFocus(grid->tableWidget());
            grid->setCurrentCell(rowIndex, colIndex);
        });
        // 200 ms for the queued focus and cell change to open the cell's editor before it is
        // looked up.
        msleep(200);
        GuiCall::run([&] {
            auto *grid = heldAs<DataGrid>(reference);
            auto *editor = grid ? qobject_cast<QDropDownPanelEdit *>(grid->currentEditor()) : nullptr;
            if (!editor)
                return;
            if (auto *edit = editor->findChild<DropDownPanelEdit *>())
                targetReference = RemoteValue::fromApplicationObject(edit, m_applicationEngine).reference;
        });
        // The button is found again when the click runs, in whatever editor is current at that
        // moment.
        clickLater([reference]() -> QWidget * {
            auto *grid = heldAs<DataGrid>(reference);
            auto *editor = grid ? qobject_cast<QDropDownPanelEdit *>(grid->currentEditor()) : nullptr;
            return editor ? editor->lineEdit()->button() : nullptr;
        });
    }
    msleep(500);
    bool hasPopup = false;
    GuiCall::run([&] {
        QWidget *widget = targetReference ? heldWidget(targetReference) : nullptr;
        // A popup counts only as a child of the clicked widget; when no drop-down edit was found,
        // targetReference stays 0 and nothing counts.
        hasPopup = widget && !widget->findChildren<Popup *>().isEmpty();
    });
    if (!hasPopup) {
        // With reference 0 nothing is held under it, so this release removes nothing.
        GuiCall::post([targetReference] { RemoteValue::release(targetReference); });
        return QScriptValue(QScriptValue::NullValue);
    }
    // The stand-in lets the reference go once the script is done with it.
    const QScriptValue standIn = m_standIns->newStandIn(targetReference);
    // Searches only below the held widget and with no name, so the first shown popup there is
    // answered.
    return waitPopup(QString(), standIn);
}

QScriptValue UITestThread::clickDataGridButton(const QScriptValue &dataGrid, int rowIndex, int colIndex)
{
    return clickDataGridButton(dataGrid, rowIndex, colIndex, -1);
}

QScriptValue UITestThread::inputDropDownPanelColumn(
    const QScriptValue &dataGrid, int rowIndex, const QScriptValue &column, const QString &text)
{
    const quint64 gridReference = RemoteObjectClass::referenceOf(dataGrid);
    if (isMissing(gridReference, "dataGrid"))
        return QScriptValue(QScriptValue::NullValue);
    const quint64 columnReference = RemoteObjectClass::referenceOf(column);
    int colIndex = -1;
    GuiCall::run([&] {
        auto *grid = heldAs<DataGrid>(gridReference);
        if (grid && grid->tableWidget())
            colIndex = columnIndexOf(grid, columnReference);
    });
    // A column that is not in the grid, or a grid without a table, gives null without touching the
    // grid.
    if (colIndex < 0)
        return QScriptValue(QScriptValue::NullValue);
    GuiCall::post([this, gridReference, rowIndex, colIndex] {
        auto *grid = heldAs<DataGrid>(gridReference);
        if (!grid || !grid->tableWidget())
            return;
        doFocus(grid->tableWidget());
        grid->setCurrentCell(rowIndex, colIndex);
    });
    // 200 ms for the queued cell change to open the editor that typing then looks up.
    msleep(200);
    if (!typeText(
            [gridReference]() -> QWidget * {
                auto *grid = heldAs<DataGrid>(gridReference);
                auto *editor = grid ? qobject_cast<QDropDownPanelEdit *>(grid->currentEditor()) : nullptr;
                return editor ? editor->lineEdit() : nullptr;
            },
            text))
        return QScriptValue(QScriptValue::NullValue);
    RemoteValue content;
    GuiCall::run([&] {
        auto *grid = heldAs<DataGrid>(gridReference);
        auto *editor = grid ? qobject_cast<QDropDownPanelEdit *>(grid->currentEditor()) : nullptr;
        if (!editor || !editor->hasPanel())
            return;
        // The content is that of the first DropDownPanelEdit found inside the current editor.
        if (auto *edit = editor->findChild<DropDownPanelEdit *>())
            content = RemoteValue::fromApplicationObject(edit->panelContent(), m_applicationEngine);
    });
    return content.kind == RemoteValue::Reference ? toScript(content) : QScriptValue(QScriptValue::NullValue);
}

// --- evaluation ----------------------------------------------------------------

QScriptValue UITestThread::evaluate(const QScriptValue &control, const QString &js)
{
    const quint64 reference = RemoteObjectClass::referenceOf(control);
    const RemoteValue bound = reference ? RemoteValue() : RemoteValue::fromTest(control);
    struct Outcome
    {
        RemoteValue result;
        RemoteError error;
    };
    auto outcome = std::make_shared<Outcome>();
    QScriptEngine *fallback = m_applicationEngine;
    if (!runAction([reference, bound, js, outcome, fallback] {
            const QScriptValue held = reference ? RemoteValue::held(reference) : QScriptValue();
            // A released reference falls back to the application's engine, and control is then
            // undefined, because bound stays empty for references.
            QScriptEngine *engine = held.engine() ? held.engine() : fallback;
            if (!engine)
                return;
            // A fresh context, so control lives in its activation object and goes with popContext,
            // leaving the global object untouched.
            QScriptContext *context = engine->pushContext();
            if (!context)
                return;
            context->activationObject().setProperty(QStringLiteral("control"),
                held.isValid() ? held : bound.toApplication(engine), QScriptValue::KeepExistingFlags);
            const QScriptValue result = engine->evaluate(js, QString(), 1);
            outcome->error = RemoteError::take(engine);
            if (!outcome->error.thrown)
                outcome->result = RemoteValue::fromApplication(result);
            engine->popContext();
            // Pending events run before the action ends, so what the snippet posted takes effect
            // before the test goes on.
            QCoreApplication::processEvents();
        }))
        return QScriptValue(QScriptValue::NullValue);
    if (outcome->error.thrown) {
        // The error is thrown in the test script, and the method returns null.
        outcome->error.throwIn(m_host->engine(), m_standIns);
        return QScriptValue(QScriptValue::NullValue);
    }
    return toScript(outcome->result);
}

// --- the actions on the GUI thread ----------------------------------------------

void UITestThread::doClick(QWidget *w)
{
    doClick(w, QPoint(5, 5));
}

void UITestThread::doClick(QWidget *w, QPoint p)
{
    if (const TestInputFunctions *input = testInput()) {
        input->mouseMove(w, p);
        // The pointer moves before it clicks; without the input library nothing happens at all.
        input->mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
    }
}

void UITestThread::doQuit()
{
    QEvent quitEvent(QEvent::Quit);
    // sendEvent delivers the quit event at once, on the GUI thread where this job runs.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);
}

void UITestThread::doCloseForm(Form *form)
{
    form->close();
}

void UITestThread::doInput(QWidget *w, QString text)
{
    QWidget *target = startInput(w);
    int typed = 0;
    // Types the whole text in steps without returning to the test in between; stops once the field
    // is gone.
    while (target && typed < text.size())
        typed = typeStep(target, text, typed);
}

QWidget *UITestThread::startInput(QWidget *w)
{
    const TestInputFunctions *input = testInput();
    if (!input)
        return nullptr;
    input->mouseMove(w, w->pos());
    QWidget *target = openEditorIn(w);
    if (!target) {
        // The widget gets focus only when no editor is open inside it, since focusing the widget
        // would close that editor.
        w->setFocus(Qt::OtherFocusReason);
        target = keyTarget(w);
    }
    if (holdsText(target)) {
        // Ctrl+A then Delete empties the field, so the typed text replaces it.
        input->keyPress(target, Qt::Key_A, Qt::ControlModifier);
        input->keyPress(target, Qt::Key_Delete, Qt::NoModifier);
    }
    return target;
}

int UITestThread::typeStep(QWidget *target, const QString &text, int from)
{
    // A long text is typed in steps between which the application runs (its
    // timers, its painting): each key may cost the field time in proportion
    // to the text it already holds.
    const TestInputFunctions *input = testInput();
    if (!input)
        return text.size();
    QPointer<QWidget> guard(target);
    QElapsedTimer clock;
    clock.start();
    int next = from;
    const int end = std::min<int>(text.size(), from + TypingStepKeys);
    // The check next == from lets the first key through even when the step starts late, so each
    // step types at least one key.
    while (next < end && guard && (next == from || clock.elapsed() < TypingStepMs))
        input->typeText(target, QString(text.at(next++)));
    // Events run after each step; this is where the application catches up between steps.
    QCoreApplication::processEvents();
    // If the field was destroyed during the step, the whole text counts as typed, so the caller
    // stops.
    return guard ? next : text.size();
}

void UITestThread::doFocusNext(QWidget *w)
{
    QWidget *editor = openEditorIn(w);
    if (const TestInputFunctions *input = testInput())
        input->keyPress(editor ? editor : keyTarget(w), Qt::Key_Enter, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

void UITestThread::doFocus(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
}

void UITestThread::doClearFocus(QWidget *w)
{
    w->clearFocus();
}
