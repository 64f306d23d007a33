#pragma once

#include <QList>
#include <QPoint>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class Form;
class IUITestHost;
class QScriptEngine;
class QWidget;
class RemoteObjectClass;
struct RemoteValue;

// Runs a UI test script beside the application: the script waits for forms
// and popups, types and clicks, answers message boxes and evaluates code in
// the application, as the global `UI` of an engine of its own on this
// thread. Every look-up and action runs on the GUI thread (GuiCall); the
// application's objects reach the test script as stand-ins.
class UITestThread : public QThread, protected QScriptable
{
    Q_OBJECT
public:
    // Made on the GUI thread; owns the host, which must be made there too.
    UITestThread(const QString &testScriptPath, IUITestHost *host, QScriptEngine *applicationEngine);
    ~UITestThread() override;

    // GUI thread: sets the test engine up and publishes `UI`; the thread may
    // start only when this is true.
    bool prepare();
    QScriptEngine *testEngine() const;
    // True once the test script has run and its result is reported; the
    // test engine may then be read from another thread.
    bool isDone() const;
    QString testScriptPath() const { return m_testScriptPath; }

    // GUI thread, once the application's event loop has ended: the UI test
    // still running gets up to timeoutMs to end and write its result line;
    // where it does not, the line is written for it. False when a test
    // thread is still running: the process must then end without its
    // destructors, which that thread could still reach.
    static bool finishBeforeExit(int timeoutMs);

    // The first visible standard message box or message window of the
    // engine, or null. GUI thread.
    static QWidget *findMessageBox();
    // Test thread: false after about 2 s with a message box still open.
    bool waitMessageBoxClosed();
    // Test thread: clicks a widget at (5, 5) on the GUI thread, without waiting.
    void clickLater(const std::function<QWidget *()> &target);
    RemoteObjectClass *standIns() const { return m_standIns; }

public slots:
    QScriptValue waitForm(const QString &title, bool isThrow);
    QScriptValue waitForm(const QString &title);
    QScriptValue waitPopup(const QString &name, const QScriptValue &control);
    QScriptValue waitPopup(const QString &name);
    QScriptValue waitPopup();
    void closeAllPopup();
    void input(const QScriptValue &control, const QString &text);
    void click(const QScriptValue &control);
    QScriptValue clickEditButton(const QScriptValue &edit);
    QScriptValue inputDropDownPanelEdit(const QScriptValue &edit, const QString &text);
    void inputTreeNode(const QScriptValue &node, const QString &text);
    void clickTreeNodeButton(const QScriptValue &node, int buttonIndex);
    void inputDataGrid(const QScriptValue &dataGrid, int rowIndex, const QScriptValue &column, const QString &text);
    void clickDataGrid(const QScriptValue &dataGrid, int rowIndex, int colIndex);
    void clickDataGrid(const QScriptValue &dataGrid, int rowIndex);
    QScriptValue clickDataGridButton(const QScriptValue &dataGrid, int rowIndex, int colIndex, int buttonIndex);
    QScriptValue clickDataGridButton(const QScriptValue &dataGrid, int rowIndex, int colIndex);
    QScriptValue inputDropDownPanelColumn(
        const QScriptValue &dataGrid, int rowIndex, const QScriptValue &column, const QString &text);
    void focusNext(const QScriptValue &control);
    QScriptValue waitMessageBox();
    QScriptValue waitHintBox();
    void closeForm(const QScriptValue &form);
    void quit();
    void clearTestResult();
    QScriptValue waitTestResult();
    void sleep(int milliseconds);
    QScriptValue evaluate(const QScriptValue &control, const QString &js);

private slots:
    // The actions, on the GUI thread.
    void doClick(QWidget *w);
    void doClick(QWidget *w, QPoint p);
    void doQuit();
    void doCloseForm(Form *form);
    void doInput(QWidget *w, QString text);
    void doFocusNext(QWidget *w);
    void doFocus(QWidget *w);
    void doClearFocus(QWidget *w);

protected:
    void run() override;

private:
    // Hand-over: the action runs on the GUI thread and clears the busy mark
    // it was given; the test thread waits for that at most about 2 s.
    quint64 beginAction();
    void endAction(quint64 ticket);
    bool waitForEventDone(quint64 ticket);
    // Runs the job on the GUI thread as an action and waits for it.
    bool runAction(std::function<void()> job);
    // Types text into the field found on the GUI thread, in steps that each
    // are an action of their own; false when a step was not done in time.
    bool typeText(std::function<QWidget *()> field, const QString &text);
    // GUI thread: focuses the field and clears it; answers where keys go.
    QWidget *startInput(QWidget *w);
    // GUI thread: types on from the character at from; answers where it stopped.
    int typeStep(QWidget *target, const QString &text, int from);

    QScriptValue toScript(const RemoteValue &value);
    bool isMissing(quint64 reference, const char *name);
    QScriptValue popupContent(const QString &name, quint64 root, bool *found);
    // GUI thread only: the threads made, which the process waits for at its end.
    static QList<UITestThread *> &allThreads();
    QString resultReport(bool scriptRan, bool *passed);
    // Once for a run, by whichever thread comes first.
    void writeResult(const QString &report, bool passed);

    QString m_testScriptPath;
    std::unique_ptr<IUITestHost> m_host;
    QScriptEngine *m_applicationEngine;
    RemoteObjectClass *m_standIns = nullptr;
    std::mutex m_busyLock;
    std::condition_variable m_actionDone;
    quint64 m_busy = 0;
    quint64 m_lastTicket = 0;
    mutable std::mutex m_doneLock;
    bool m_done = false;
    bool m_resultWritten = false;
};
