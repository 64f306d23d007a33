// vesk-test: xvfb
// Every window that takes the X keyboard hands it back as it closes, to the
// window and field that had it, whatever closed it: a key, a click, a timer,
// or its form closing. Played with the real keyboard and pointer, with no
// window manager (a kiosk till, where nothing else would hand it back) and
// under openbox. Each case ends by typing: the key must land in the field
// that had the keyboard, not in another window's field, nor nowhere.
#include "containers/popup.h"
#include "containers/vpanel.h"
#include "controls/button.h"
#include "controls/calculator.h"
#include "controls/qcalculator.h"
#include "controls/textedit.h"
#include "report/printbutton.h"
#include "report/reportaction.h"
#include "ui/pagemanager.h"
#include "ui/qdropdownpanel.h"
#include "ui/qtmessagebox.h"
#include "utils/fileutils.h"

#include "reporttrace.h"
#include "shownform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 15000;

QWidget *shownMessageWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->property("MessageWidget").toBool() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The file dialog that waits with its name field focused and the keyboard.
QWidget *fileDialogReady()
{
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    return name && name->hasFocus() ? dialog : nullptr;
}

QWidget *questionShown()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

// Windows that run loops of their own, answered from the keyboard in order:
// each step waits for its window to be shown with the keyboard, then types.
class KeyAnswers : public QObject
{
public:
    struct Step
    {
        std::function<QWidget *()> window;
        std::function<void()> keys;
    };

    explicit KeyAnswers(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(50);
        // A step that never comes leaves no window waiting for a person.
        connect(&m_giveUp, &QTimer::timeout, this, [this] {
            m_failures += QStringLiteral("gave up waiting\n");
            m_giveUp.start(500);
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (!window->isVisible())
                    continue;
                if (auto *dialog = qobject_cast<QDialog *>(window))
                    dialog->reject();
                else if (window->property("MessageWidget").toBool())
                    window->close();
            }
        });
        m_giveUp.setSingleShot(true);
        m_giveUp.start(40000);
    }

    bool allAnswered() const { return m_steps.isEmpty() && m_failures.isEmpty(); }
    QString failures() const
    {
        return m_failures.isEmpty() ? QStringLiteral("%1 step(s) never came").arg(m_steps.size()) : m_failures;
    }

private:
    void poll()
    {
        if (m_steps.isEmpty() || m_busy)
            return;
        QWidget *window = m_steps.first().window();
        if (!window || !window->isVisible())
            return;
        m_busy = true;
        const Step step = m_steps.takeFirst();
        if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && window->isActiveWindow(); }, kPatience))
            m_failures += QStringLiteral("%1 never had the keyboard\n").arg(window->metaObject()->className());
        m_busy = false;
        // The keys may open the next window, whose loop runs inside them: they
        // are played from a timer of their own, as Qt fires no timer again
        // while its last firing still runs.
        QTimer::singleShot(0, this, step.keys);
    }

    QList<Step> m_steps;
    QString m_failures;
    QTimer m_timer;
    QTimer m_giveUp;
    bool m_busy = false;
};

std::function<void()> pressing(const QStringList &keys)
{
    return [keys] { XWindows::keys(keys); };
}

std::function<void()> naming(const QString &path)
{
    return [path] {
        XWindows::keys({ QStringLiteral("ctrl+a") });
        XWindows::type(path);
        XWindows::keys({ QStringLiteral("Return") });
    };
}

} // namespace

class TestKeyboardBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondFormAfterDialogAndMessage_data();
    void secondFormAfterDialogAndMessage();
    void printDropDownOfAModalForm_data();
    void printDropDownOfAModalForm();
    void popupClosed_data();
    void popupClosed();
    void calculatorPadKeys_data();
    void calculatorPadKeys();
    void calculatorPadEscapeThenDigit_data();
    void calculatorPadEscapeThenDigit();
    void exportFromAPopup_data();
    void exportFromAPopup();
    void cleanup();

private:
    // A form with a field 'name' focused; the script sees it as `name`.
    Form *fieldForm(const QString &name, int width = 400, int height = 200);
    TextEdit *edit(const QString &name);
    // The window has the keyboard, and the field the focus.
    bool keyboardOn(Form *form, const QString &field);
    // A text typed on the real keyboard lands in the field, and only there.
    bool typedInto(const QString &field, const QString &text, const QStringList &untouched = {});

    ScriptFixture m_fx;
    QTemporaryDir m_home;
};

void TestKeyboardBack::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QVERIFY(placeReportLibrary());
    QVERIFY(ReportAction::loadPrintLibrary());
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
    ScriptClasses::registerScriptClass<Button>(&m_fx.engine, "Button");
    ScriptClasses::registerScriptClass<Popup>(&m_fx.engine, "Popup");
    ScriptClasses::registerScriptClass<VPanel>(&m_fx.engine, "VPanel");
    ScriptClasses::registerScriptClass<PrintButton>(&m_fx.engine, "PrintButton");
    ScriptClasses::registerScriptClass<Calculator>(&m_fx.engine, "Calculator");
    XWindows::movePointer(1000, 760);
}

void TestKeyboardBack::cleanup()
{
    PageManager::setMainForm(nullptr);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->property("MessageWidget").toBool())
            window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    XWindows::movePointer(1000, 760);
}

Form *TestKeyboardBack::fieldForm(const QString &name, int width, int height)
{
    Form *form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = %2; form.Height = %3;"
                             "var %1 = new TextEdit(); %1.Name = '%1'; form.addControl(%1); %1.focus();"
                             "var %1Form = form;")
                  .arg(name)
                  .arg(width)
                  .arg(height));
    return form;
}

TextEdit *TestKeyboardBack::edit(const QString &name)
{
    return qobject_cast<TextEdit *>(m_fx.eval(name).toQObject());
}

bool TestKeyboardBack::keyboardOn(Form *form, const QString &field)
{
    TextEdit *control = edit(field);
    return form && control
        && QTest::qWaitFor(
            [&] {
                QWidget *window = form->window();
                return window && XWindows::hasKeyboard(window) && window->isActiveWindow()
                    && control->lineEdit()->hasFocus();
            },
            kPatience);
}

bool TestKeyboardBack::typedInto(const QString &field, const QString &text, const QStringList &untouched)
{
    TextEdit *control = edit(field);
    if (!control)
        return false;
    QStringList before;
    for (const QString &other : untouched)
        before << edit(other)->get_Text();
    const QString was = control->get_Text();
    if (!XWindows::type(text) || !QTest::qWaitFor([&] { return control->get_Text() == was + text; }, 3000))
        return false;
    for (int i = 0; i < untouched.size(); ++i) {
        if (edit(untouched.at(i))->get_Text() != before.at(i))
            return false;
    }
    return true;
}

void TestKeyboardBack::secondFormAfterDialogAndMessage_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("exporting");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, save file over one that exists, then a message", manager) << windowManager << false;
        QTest::addRow("%s, export from the print button, then its notice", manager) << windowManager << true;
    }
}

// A second, modeless form asks for a file with one of Qt's dialogs, and the
// dialog asks in turn whether to replace a file; then a message tells
// something (the script's own, or the export's "已导出到…"). The keys go back
// to the second form, not to the main one.
void TestKeyboardBack::secondFormAfterDialogAndMessage()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, exporting);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> main = fieldForm(QStringLiteral("first"), 500, 300);
    PageManager::setMainForm(main);
    main->showModaless();
    QVERIFY(keyboardOn(main, QStringLiteral("first")));
    QPointer<Form> second = fieldForm(QStringLiteral("other"), 400, 200);
    m_fx.eval(QStringLiteral("var pb = new PrintButton(); pb.ReportName = '日报'; form.addControl(pb);"));
    second->showModaless();
    // The shop's main screen stays the main form.
    PageManager::setMainForm(main);
    QVERIFY(keyboardOn(second, QStringLiteral("other")));

    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("old.xlsx"));
    {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // The question is answered yes with the pointer.
    const auto clickYes = [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (QAbstractButton *yes = box ? box->button(QMessageBox::Yes) : nullptr)
            XWindows::click(yes, yes->rect().center());
    };
    KeyAnswers answers({ { fileDialogReady, naming(existing) }, { questionShown, clickYes },
        { shownMessageWindow, pressing({ "Return" }) } });
    if (exporting) {
        auto *print = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
        QVERIFY(XWindows::click(print->dropButton(), print->dropButton()->rect().center()));
        QVERIFY(QTest::qWaitFor([&] { return print->panel() && print->panel()->isVisible(); }, kPatience));
        QPushButton *entry = nullptr;
        for (QPushButton *button : print->panel()->findChildren<QPushButton *>()) {
            if (button->property("exportXlsBtn").toBool())
                entry = button;
        }
        QVERIFY(entry);
        QVERIFY(XWindows::click(entry, entry->rect().center()));
    } else {
        const QString chosen = FileUtils::selectSaveFile(QString(), QString());
        QVERIFY2(chosen == existing, qPrintable(answers.failures()));
        QtMessageBox::show(QStringLiteral("saved"));
    }
    QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, kPatience));
    QVERIFY2(answers.allAnswered(), qPrintable(answers.failures()));
    QVERIFY(keyboardOn(second, QStringLiteral("other")));
    QVERIFY(typedInto(QStringLiteral("other"), QStringLiteral("z"), { QStringLiteral("first") }));
}

void TestKeyboardBack::printDropDownOfAModalForm_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("clickInside");
    QTest::addColumn<bool>("formClosed");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, form closed by a timer", manager) << windowManager << false << true;
        QTest::addRow("%s, click in the margin, form closed by a timer", manager) << windowManager << true << true;
        QTest::addRow("%s, click in the margin, Escape", manager) << windowManager << true << false;
    }
}

// A modal form's print button opened from the keyboard (Alt+Down), maybe a
// click inside the drop-down's margin, which gives the drop-down the
// keyboard; then a timer closes the form, or Escape the drop-down. The keys
// go back to the window below the form, or to the form's own field.
void TestKeyboardBack::printDropDownOfAModalForm()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, clickInside);
    QFETCH(bool, formClosed);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> main = fieldForm(QStringLiteral("first"), 500, 300);
    PageManager::setMainForm(main);
    main->showModaless();
    QVERIFY(keyboardOn(main, QStringLiteral("first")));

    QPointer<Form> modal = fieldForm(QStringLiteral("inModal"), 400, 200);
    m_fx.eval(QStringLiteral("var pb = new PrintButton(); pb.ReportName = '日报'; form.addControl(pb);"));
    auto *print = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    bool opened = false;
    bool backInForm = false;
    bool typedInForm = false;
    QTimer::singleShot(0, this, [&] {
        if (!keyboardOn(modal, QStringLiteral("inModal"))) {
            modal->close();
            return;
        }
        print->printButton()->setFocus();
        opened = XWindows::keys({ QStringLiteral("alt+Down") })
            && QTest::qWaitFor([&] { return print->panel() && print->panel()->isVisible(); }, kPatience);
        if (opened && clickInside) {
            QDropDownPanel *panel = print->panel();
            opened = XWindows::click(panel, QPoint(3, 3))
                && QTest::qWaitFor([&] { return XWindows::hasKeyboard(panel); }, kPatience);
        }
        if (!formClosed) {
            XWindows::keys({ QStringLiteral("Escape") });
            backInForm
                = QTest::qWaitFor([&] { return !print->panel() && XWindows::hasKeyboard(modal->window()); }, kPatience);
            edit(QStringLiteral("inModal"))->focus();
            typedInForm = backInForm && typedInto(QStringLiteral("inModal"), QStringLiteral("m"));
        }
        QTimer::singleShot(100, modal, [&] { modal->close(); });
    });
    modal->showModal();
    QVERIFY(opened);
    if (!formClosed) {
        QVERIFY(backInForm);
        QVERIFY(typedInForm);
    }
    QVERIFY(keyboardOn(main, QStringLiteral("first")));
    QVERIFY(typedInto(QStringLiteral("first"), QStringLiteral("z")));
}

void TestKeyboardBack::popupClosed_data()
{
    QTest::addColumn<bool>("windowManager");
    // How it closes: "Escape" or "timer".
    QTest::addColumn<QString>("closing");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, clicked inside, Escape", manager) << windowManager << "Escape";
        QTest::addRow("%s, clicked inside, hidden by a timer", manager) << windowManager << "timer";
    }
}

// A popup opened by a key (a button's mnemonic), clicked inside, which gives
// it the keyboard, then closed: the keys go back to the field that had them,
// and the button's mnemonic presses the button again rather than typing into
// the field.
void TestKeyboardBack::popupClosed()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, closing);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> main = fieldForm(QStringLiteral("first"), 500, 300);
    PageManager::setMainForm(main);
    m_fx.eval(QString::fromUtf8("var opens = 0; var pop = null;"
                                "var b = new Button(); b.Text = '更多 Alt+&1'; form.addControl(b);"
                                "b.add_Click(b, function () {"
                                "  ++opens;"
                                "  var p = new VPanel(); p.Width = 200; p.Height = 120;"
                                "  var t = new TextEdit(); p.addControl(t);"
                                "  pop = new Popup(); pop.Content = p; pop.popupAt(b);"
                                "});"));
    main->showModaless();
    QVERIFY(keyboardOn(main, QStringLiteral("first")));
    QVERIFY(XWindows::keys({ QStringLiteral("alt+1") }));
    QPointer<Popup> popup;
    QVERIFY(QTest::qWaitFor(
        [&] {
            popup = qobject_cast<Popup *>(m_fx.eval(QStringLiteral("pop")).toQObject());
            return popup && popup->frame() && popup->frame()->isVisible();
        },
        kPatience));
    QPointer<QDropDownPanel> frame = popup->frame();
    // A click before X shows the frame lands in the window below it; on a
    // busy machine openbox may still be placing the frame when the first
    // click comes, and a person clicks again.
    QVERIFY(QTest::qWaitFor([&] { return frame && XWindows::isOnTop(frame); }, kPatience));
    QVERIFY(XWindows::click(frame, QPoint(3, 3)));
    if (!QTest::qWaitFor([&] { return !frame || XWindows::hasKeyboard(frame); }, 3000) && frame)
        QVERIFY(XWindows::click(frame, QPoint(3, 3)));
    QVERIFY(QTest::qWaitFor([&] { return frame && XWindows::hasKeyboard(frame); }, kPatience));
    if (closing == QLatin1String("Escape"))
        QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    else
        QTimer::singleShot(0, popup, &Popup::hide);
    QVERIFY(QTest::qWaitFor([&] { return !frame; }, kPatience));
    QVERIFY(keyboardOn(main, QStringLiteral("first")));
    QVERIFY(typedInto(QStringLiteral("first"), QStringLiteral("z")));
    // The mnemonic presses the button once more.
    QVERIFY(XWindows::keys({ QStringLiteral("alt+1") }));
    QVERIFY(QTest::qWaitFor([&] { return m_fx.eval(QStringLiteral("opens")).toInt32() == 2; }, kPatience));
}

void TestKeyboardBack::calculatorPadKeys_data()
{
    QTest::addColumn<bool>("windowManager");
    // Keys typed on the pad after 7 ÷ 2.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("value");
    // The field that has the keyboard afterwards.
    QTest::addColumn<QString>("focused");
    const struct
    {
        const char *name;
        QStringList keys;
        const char *value;
        const char *focused;
    } cases[] = {
        { "Escape keeps the number shown", { "Escape" }, "2.00", "calc" },
        { "Return takes the result", { "Return" }, "3.50", "calc" },
        { "Enter of the keypad takes the result", { "KP_Enter" }, "3.50", "calc" },
        { "Tab leaves for the next field", { "Tab" }, "2.00", "after" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.keys << QString::fromLatin1(c.value) << QString::fromLatin1(c.focused);
        }
    }
}

// The calculator's pad, opened with the real pointer, closes from the
// keyboard as the other drop-downs do; the keys then go to the field.
void TestKeyboardBack::calculatorPadKeys()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(QString, value);
    QFETCH(QString, focused);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> main = fieldForm(QStringLiteral("first"), 500, 300);
    m_fx.eval(QStringLiteral("var calc = new Calculator(); calc.Name = 'calc'; calc.DecimalDigits = 2;"
                             "form.addControl(calc);"
                             "var after = new TextEdit(); after.Name = 'after'; form.addControl(after);"));
    auto *calculator = qobject_cast<Calculator *>(m_fx.eval(QStringLiteral("calc")).toQObject());
    main->showModaless();
    QVERIFY(keyboardOn(main, QStringLiteral("first")));
    QVERIFY(XWindows::click(calculator->calculatorButton(), calculator->calculatorButton()->rect().center()));
    QPointer<QDropDownPanel> panel;
    QVERIFY(QTest::qWaitFor(
        [&] { return (panel = calculator->panel()) && panel->isVisible() && XWindows::hasKeyboard(panel); },
        kPatience));
    auto *pad = panel->findChild<QCalculator *>();
    QVERIFY(pad);
    // 7 typed, ÷ and 2 clicked.
    QVERIFY(XWindows::type(QStringLiteral("7")));
    for (const char *label : { "÷", "2" }) {
        QPushButton *key = nullptr;
        for (QPushButton *button : pad->findChildren<QPushButton *>()) {
            if (button->text() == QString::fromUtf8(label))
                key = button;
        }
        QVERIFY(key);
        QVERIFY(XWindows::click(key, key->rect().center()));
    }
    QTRY_COMPARE(calculator->get_Text(), QStringLiteral("2.00"));

    QVERIFY(XWindows::keys(keys));
    QVERIFY(QTest::qWaitFor([&] { return !panel; }, kPatience));
    QCOMPARE(calculator->get_Text(), value);
    QWidget *expected = focused == QLatin1String("calc") ? calculator->lineEdit() : edit(focused)->lineEdit();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return XWindows::hasKeyboard(main->window()) && main->window()->isActiveWindow() && expected->hasFocus();
        },
        kPatience));
    if (focused == QLatin1String("after"))
        QVERIFY(typedInto(QStringLiteral("after"), QStringLiteral("z"), { QStringLiteral("first") }));
    else
        QVERIFY(XWindows::keys({ QStringLiteral("BackSpace") }));
}

void TestKeyboardBack::calculatorPadEscapeThenDigit_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("start");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, an empty calculator", manager) << windowManager << QString();
        QTest::addRow("%s, a calculator with a number", manager) << windowManager << QStringLiteral("12.5");
    }
}

// The pad opened by a click on the calculator's button and closed at once
// by Escape: the next digit typed goes into the calculator.
void TestKeyboardBack::calculatorPadEscapeThenDigit()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, start);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> main = fieldForm(QStringLiteral("first"), 500, 300);
    m_fx.eval(QStringLiteral("var calc = new Calculator(); calc.Name = 'calc'; calc.DecimalDigits = 2;"
                             "form.addControl(calc); calc.Text = '%1';")
                  .arg(start));
    auto *calculator = qobject_cast<Calculator *>(m_fx.eval(QStringLiteral("calc")).toQObject());
    main->showModaless();
    QVERIFY(keyboardOn(main, QStringLiteral("first")));
    const QString before = calculator->get_Text();
    QVERIFY(XWindows::click(calculator->calculatorButton(), calculator->calculatorButton()->rect().center()));
    QPointer<QDropDownPanel> panel;
    QVERIFY(QTest::qWaitFor(
        [&] { return (panel = calculator->panel()) && panel->isVisible() && XWindows::hasKeyboard(panel); },
        kPatience));
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QVERIFY(QTest::qWaitFor([&] { return !panel; }, kPatience));
    if (!start.isEmpty())
        QCOMPARE(calculator->get_Text(), before);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return XWindows::hasKeyboard(main->window()) && main->window()->isActiveWindow()
                && calculator->lineEdit()->hasFocus();
        },
        kPatience));
    // Typed as into a field just entered: the digits are the new number.
    QVERIFY(XWindows::type(QStringLiteral("75")));
    QVERIFY2(QTest::qWaitFor([&] { return calculator->lineEdit()->text() == QLatin1String("75"); }, 3000),
        qPrintable(calculator->lineEdit()->text()));
    QCOMPARE(edit(QStringLiteral("first"))->get_Text(), QString());
}

void TestKeyboardBack::exportFromAPopup_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A popup holds a field and a print button; the print button exports: the
// file dialog, then the notice of where the file went. The first key typed
// afterwards lands in the field that had it.
void TestKeyboardBack::exportFromAPopup()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> main = fieldForm(QStringLiteral("first"), 500, 300);
    PageManager::setMainForm(main);
    m_fx.eval(QString::fromUtf8("var p = new VPanel(); p.Width = 220; p.Height = 120;"
                                "var inPopup = new TextEdit(); inPopup.Name = 'inPopup'; p.addControl(inPopup);"
                                "var pb = new PrintButton(); pb.ReportName = '日报'; p.addControl(pb);"
                                "var pop = new Popup(); pop.Content = p;"));
    main->showModaless();
    QVERIFY(keyboardOn(main, QStringLiteral("first")));
    auto *popup = qobject_cast<Popup *>(m_fx.eval(QStringLiteral("pop")).toQObject());
    QVERIFY(popup->popupAt(edit(QStringLiteral("first"))));
    QPointer<QDropDownPanel> frame = popup->frame();
    QVERIFY(QTest::qWaitFor([&] { return frame && frame->isVisible(); }, kPatience));
    QLineEdit *inPopup = edit(QStringLiteral("inPopup"))->lineEdit();
    QVERIFY(XWindows::click(inPopup, inPopup->rect().center()));
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(frame) && inPopup->hasFocus(); }, kPatience));
    QVERIFY(typedInto(QStringLiteral("inPopup"), QStringLiteral("a")));

    QTemporaryDir folder;
    KeyAnswers answers({ { fileDialogReady, naming(folder.filePath(QStringLiteral("day.xlsx"))) },
        { shownMessageWindow, pressing({ "Return" }) } });
    auto *print = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    QVERIFY(XWindows::click(print->dropButton(), print->dropButton()->rect().center()));
    QVERIFY(QTest::qWaitFor([&] { return print->panel() && print->panel()->isVisible(); }, kPatience));
    QPushButton *entry = nullptr;
    for (QPushButton *button : print->panel()->findChildren<QPushButton *>()) {
        if (button->property("exportXlsBtn").toBool())
            entry = button;
    }
    QVERIFY(entry);
    QVERIFY(XWindows::click(entry, entry->rect().center()));
    QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, kPatience));
    QVERIFY2(answers.allAnswered(), qPrintable(answers.failures()));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("day.xlsx"))).isFile());
    // The popup is still open, and its field takes the first key.
    QVERIFY(frame && frame->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(frame) && inPopup->hasFocus(); }, kPatience));
    QVERIFY(typedInto(QStringLiteral("inPopup"), QStringLiteral("z"), { QStringLiteral("first") }));
}

QTEST_MAIN(TestKeyboardBack)
#include "tst_keyboardback.moc"
