// vesk-test: xvfb
// The print button's drop-down chosen from the real keyboard, with no window
// manager (a kiosk till) and under openbox: Alt+Down or F4 opens it from the
// button, Down from its arrow; once open it takes Up, Down, Enter and
// Escape, the grid beneath keeps its row, and the keyboard is back in the
// form when the drop-down closes. Opened from 打印, Enter or Space with
// nothing chosen closes it and prints nothing. Chosen with the real pointer,
// on a modal form as on a modeless one, it reaches the report library too,
// and closing the form with the drop-down open takes the drop-down with it.
// On a kiosk the preview and design windows say inside them what they are
// and that Escape closes them, and the keyboard comes back to 打印.
#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "report/printbutton.h"
#include "report/reportaction.h"
#include "ui/qdropdownpanel.h"

#include "reporttrace.h"
#include "shownform.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

void closeDialog(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
}

QPushButton *entryOf(QDropDownPanel *panel, const char *property)
{
    for (QPushButton *button : panel->findChildren<QPushButton *>()) {
        if (button->property(property).toBool())
            return button;
    }
    return nullptr;
}

QStringList commandsOf(const QVector<TraceEntry> &entries)
{
    QStringList list;
    for (const TraceEntry &entry : entries)
        list.append(entry.first);
    return list;
}

} // namespace

class TestPrintButtonKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropDownChosenFromTheKeyboard_data();
    void dropDownChosenFromTheKeyboard();
    void previewChosenWithThePointer_data();
    void previewChosenWithThePointer();
    void dropDownOpensFromTheKeyboard_data();
    void dropDownOpensFromTheKeyboard();
    void reportWindowSaysHowToClose_data();
    void reportWindowSaysHowToClose();

private:
    PrintButton *showGridAndButton(QPointer<Form> &form);

    QTemporaryDir m_dir;
    QString m_trace;
    ScriptFixture m_fx;
};

void TestPrintButtonKeys::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    QVERIFY(placeReportLibrary());
    m_trace = m_dir.filePath(QStringLiteral("trace.txt"));
    qputenv("KPRINT_TRACE", QFile::encodeName(m_trace));
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(ReportAction::loadPrintLibrary());
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<PrintButton>(&m_fx.engine, "PrintButton");
}

// A form with a grid "g" of three rows above a print button for 日报, shown
// as the active window; null when it did not show.
PrintButton *TestPrintButtonKeys::showGridAndButton(QPointer<Form> &form)
{
    form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 500; form.Height = 400;"
                             "var g = new DataGrid(); g.Name = 'g';"
                             "var c = new TextColumn(); c.DataField = 'name'; c.Caption = '品名'; g.addColumn(c);"
                             "var pb = new PrintButton(); pb.ReportName = '日报';"
                             "form.addControl(g); form.addControl(pb);"
                             "g.DataSource = [{ name: '苹果' }, { name: '梨' }, { name: '桃' }];"));
    auto *button = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    return button && ScriptFixture::showActive(form) ? button : nullptr;
}

void TestPrintButtonKeys::dropDownChosenFromTheKeyboard_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QStringList>("keys");
    // The library's command that the choice sends; empty for none.
    QTest::addColumn<QString>("command");
    const struct
    {
        const char *name;
        QStringList keys;
        const char *command;
    } cases[] = {
        // The entries in their order: 设计, 预览, 导出Excel.
        { "Down goes to the first entry, design", { "Down", "Return" }, "Design" },
        { "Down, Down and Enter preview", { "Down", "Down", "KP_Enter" }, "Preview" },
        { "Tab, Tab, Up and Enter design", { "Tab", "Tab", "Up", "Return" }, "Design" },
        { "Up goes round from none past 导出Excel to preview", { "Up", "Up", "Return" }, "Preview" },
        // Nothing is chosen on opening: Enter is the arrow's, which closes.
        { "Enter closes and sends nothing", { "Return" }, "" },
        { "keypad Enter closes and sends nothing", { "KP_Enter" }, "" },
        { "Escape closes and sends nothing", { "Down", "Escape" }, "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.keys << QString::fromLatin1(c.command);
        }
    }
}

void TestPrintButtonKeys::dropDownChosenFromTheKeyboard()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(QString, command);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QFile::remove(m_trace);

    QPointer<Form> form;
    PrintButton *button = showGridAndButton(form);
    QVERIFY(button);
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(grid);
    QWidget *window = form->window();
    QDataGrid *table = grid->tableWidget();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience));

    // The user was in the grid's first row, then clicked the arrow.
    QVERIFY(XWindows::click(table->viewport(), table->visualRect(table->model()->index(0, 0)).center()));
    QTRY_VERIFY(table->hasFocus());
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(XWindows::click(button->dropButton(), button->dropButton()->rect().center()));
    QTRY_VERIFY(button->panel() && button->panel()->isVisible());
    QWidget *focusWhenOpen = QApplication::focusWidget();

    ModalAnswerer closer(closeDialog);
    QVERIFY(XWindows::keys(keys));
    QTRY_VERIFY(!button->panel());
    if (!command.isEmpty())
        QTRY_VERIFY(closer.answered());
    const QStringList sent = commandsOf(readTrace(m_trace));
    for (const char *other : { "Print", "Design", "Preview", "ExportDataByName" }) {
        const QString name = QString::fromLatin1(other);
        QVERIFY2(sent.contains(name) == (name == command), qPrintable(sent.join(QLatin1Char(','))));
    }
    // Nothing reached the grid beneath.
    QCOMPARE(table->currentRow(), 0);

    // The keyboard is back in the form: with the grid after a report window,
    // on the arrow after Escape; the next Down moves the grid.
    QWidget *expected = command.isEmpty() ? focusWhenOpen : static_cast<QWidget *>(table);
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && QApplication::focusWidget() == expected; }, kPatience));
    if (expected == table) {
        QVERIFY(XWindows::keys({ QStringLiteral("Down") }));
        QTRY_COMPARE(table->currentRow(), 1);
    }
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPrintButtonKeys::previewChosenWithThePointer_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("modal");
    for (bool windowManager : { false, true }) {
        for (bool modal : { true, false }) {
            QTest::addRow("%s, %s form", windowManager ? "openbox" : "no window manager", modal ? "modal" : "modeless")
                << windowManager << modal;
        }
    }
}

void TestPrintButtonKeys::previewChosenWithThePointer()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, modal);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QFile::remove(m_trace);

    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 300;"
                             "var pb = new PrintButton(); pb.ReportName = '日报'; form.addControl(pb);"));
    auto *button = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    QVERIFY(button);

    bool windowReady = false;
    bool dropDownOpened = false;
    bool previewShown = false;
    bool dropDownClosed = false;
    bool reopened = false;
    QPointer<QDropDownPanel> leftOpen;
    const auto openDropDown = [&] {
        return XWindows::click(button->dropButton(), button->dropButton()->rect().center())
            && QTest::qWaitFor([&] { return button->panel() && button->panel()->isVisible(); }, kPatience);
    };
    const auto useTheForm = [&] {
        QWidget *window = form->window();
        windowReady = QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience);
        dropDownOpened = windowReady && openDropDown();
        if (!dropDownOpened)
            return;
        QPushButton *preview = entryOf(button->panel(), "previewBtn");
        ModalAnswerer closer(closeDialog, window);
        previewShown = preview && XWindows::click(preview, preview->rect().center())
            && QTest::qWaitFor([&] { return closer.answered(); }, kPatience);
        dropDownClosed = QTest::qWaitFor([&] { return !button->panel(); }, kPatience);
        reopened = openDropDown();
        leftOpen = button->panel();
    };
    if (modal) {
        QTimer::singleShot(0, this, [&] {
            useTheForm();
            form->close();
        });
        form->showModal();
    } else {
        QVERIFY(ScriptFixture::showActive(form));
        useTheForm();
        form->close();
    }
    QVERIFY(windowReady);
    QVERIFY(dropDownOpened);
    QVERIFY(previewShown);
    QVERIFY(dropDownClosed);
    QVERIFY(commandsOf(readTrace(m_trace)).contains(QStringLiteral("Preview")));

    QVERIFY(reopened);
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!leftOpen);
}

void TestPrintButtonKeys::dropDownOpensFromTheKeyboard_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("closer");
    const struct
    {
        const char *name;
        QStringList keys;
        const char *closer;
    } cases[] = {
        { "Alt+Down on the button", { "alt+Down" }, "Escape" },
        { "F4 on the button", { "F4" }, "Escape" },
        { "Down on the arrow", { "Tab", "Down" }, "Escape" },
        { "Alt+Down on the arrow", { "Tab", "alt+Down" }, "Escape" },
        // Nothing chosen: the key is no print of the button beneath.
        { "Alt+Down on the button, then Enter", { "alt+Down" }, "Return" },
        { "F4 on the button, then keypad Enter", { "F4" }, "KP_Enter" },
        { "Alt+Down on the button, then Space", { "alt+Down" }, "space" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.keys << QString::fromLatin1(c.closer);
        }
    }
}

void TestPrintButtonKeys::dropDownOpensFromTheKeyboard()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(QString, closer);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QFile::remove(m_trace);
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 500; form.Height = 400;"
                             "var pb = new PrintButton(); pb.ReportName = '日报';"
                             "var g = new DataGrid(); g.Name = 'g';"
                             "var c = new TextColumn(); c.DataField = 'name'; c.Caption = '品名'; g.addColumn(c);"
                             "form.addControl(pb); form.addControl(g);"
                             "g.DataSource = [{ name: '苹果' }, { name: '梨' }];"));
    auto *button = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    QVERIFY(button);
    QVERIFY(ScriptFixture::showActive(form));
    button->printButton()->setFocus();
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(form->window()) && button->printButton()->hasFocus(); }, kPatience));
    QVERIFY(XWindows::keys(keys));
    QTRY_VERIFY(button->panel() && button->panel()->isVisible());
    // Opening prints nothing; the panel takes the next keys.
    QVERIFY(!commandsOf(readTrace(m_trace)).contains(QStringLiteral("Print")));
    QWidget *opener = QApplication::focusWidget();
    QVERIFY(XWindows::keys({ closer }));
    QTRY_VERIFY(!button->panel());
    // Whatever a print would have sent has had its turn.
    QTest::qWait(300);
    const QStringList sent = commandsOf(readTrace(m_trace));
    QVERIFY2(sent.isEmpty(), qPrintable(sent.join(QLatin1Char(','))));
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(form->window()) && QApplication::focusWidget() == opener; }, kPatience));
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPrintButtonKeys::reportWindowSaysHowToClose_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("title");
    for (bool windowManager : { false, true }) {
        const char *where = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, 预览", where) << windowManager << QStringList({ "Down", "Down", "Return" })
                                         << QString::fromUtf8("日报 - 预览");
        QTest::addRow("%s, 设计", where) << windowManager << QStringList({ "Down", "Return" })
                                         << QString::fromUtf8("日报 - 预览（不能编辑版式）");
    }
}

// From 打印 as the keys bring it there: the drop-down's entry opens the
// library's window. With no window manager to draw a title bar, the window
// shows its title and "Esc" inside it, on the screen; under openbox the title
// bar has them and nothing is added. Escape closes it and 打印 has the
// keyboard again, though the user was in the grid before.
void TestPrintButtonKeys::reportWindowSaysHowToClose()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(QString, title);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QFile::remove(m_trace);
    QPointer<Form> form;
    PrintButton *button = showGridAndButton(form);
    QVERIFY(button);
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(grid);
    QWidget *window = form->window();
    grid->tableWidget()->setFocus();
    QTRY_VERIFY(grid->tableWidget()->hasFocus());
    button->printButton()->setFocus();
    QVERIFY(
        QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && button->printButton()->hasFocus(); }, kPatience));
    QVERIFY(XWindows::keys({ QStringLiteral("alt+Down") }));
    QTRY_VERIFY(button->panel() && button->panel()->isVisible());

    QString shownTitle;
    QString caption;
    bool captionOnScreen = false;
    bool closedByEscape = false;
    ModalAnswerer closer([&](QWidget *modal) {
        shownTitle = modal->windowTitle();
        if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(modal); }, kPatience))
            qWarning("the report window never had the keyboard");
        if (auto *label = modal->findChild<QLabel *>(QStringLiteral("windowCaption"))) {
            caption = label->text();
            const QRect screen = modal->screen()->geometry();
            captionOnScreen = label->isVisible() && label->width() > 0
                && screen.contains(QRect(label->mapToGlobal(QPoint()), label->size()));
        }
        XWindows::keys({ QStringLiteral("Escape") });
        closedByEscape = QTest::qWaitFor([&] { return !modal->isVisible(); }, kPatience);
        if (!closedByEscape)
            closeDialog(modal);
    });
    QVERIFY(XWindows::keys(keys));
    QTRY_VERIFY(closer.answered());
    QVERIFY(closedByEscape);
    QCOMPARE(shownTitle, title);
    if (windowManager) {
        QVERIFY2(caption.isEmpty(), qPrintable(caption));
    } else {
        QVERIFY2(caption.startsWith(title) && caption.contains(QStringLiteral("Esc")), qPrintable(caption));
        QVERIFY(captionOnScreen);
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && QApplication::focusWidget() == button->printButton(); },
        kPatience));
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPrintButtonKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printbuttonkeys.moc"
