// vesk-test: xvfb
// Messages and forms as X shows them with no window manager, as a kiosk till
// runs: each one that opens lies above the window that opened it and gets the
// real keyboard; when it closes, the keyboard goes back to that window and
// to the control that had it. The message window is made once and mapped
// again for every message, so a window opened between two messages is the
// case that matters. Qt's own dialogs (the report library's preview, file
// and folder dialogs) take the same path, with a window manager too.
#include "controls/button.h"
#include "report/printbutton.h"
#include "report/reportaction.h"
#include "script/scriptclasses.h"
#include "ui/form.h"
#include "ui/qtmessagebox.h"
#include "ui/widget.h"
#include "utils/fileutils.h"

#include "reporttrace.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScriptEngine>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

#include <X11/Xatom.h>

namespace {

const int kPatience = 15000;

// A window of the program with two fields; the second has the focus.
struct OpenerWindow
{
    QWidget window;
    QLineEdit *first = new QLineEdit(&window);
    QLineEdit *second = new QLineEdit(&window);

    explicit OpenerWindow(const QRect &geometry)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.setGeometry(geometry);
        second->setFocus();
    }

    // Shown and given the keyboard by the test, as a user's click would.
    bool open()
    {
        window.show();
        window.raise();
        window.activateWindow();
        return QTest::qWaitFor([&] { return hasKeyboard(); }, kPatience);
    }

    bool hasKeyboard() const
    {
        return window.isActiveWindow() && QApplication::focusWidget() == second && XWindows::hasKeyboard(&window);
    }
};

QWidget *shownMessageWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->property("MessageWidget").toBool() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// What Qt reports of X's errors about the program's own requests.
QStringList &xcbErrors()
{
    static QStringList errors;
    return errors;
}

QtMessageHandler s_printing = nullptr;

void watchXcbErrors(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("XCB error")))
        xcbErrors() << text;
    s_printing(type, context, text);
}

// A text typed on the real keyboard reaches the field.
bool typedInto(QLineEdit *field, const QString &text)
{
    const QString before = field->text();
    return XWindows::type(text) && QTest::qWaitFor([&] { return field->text() == before + text; }, kPatience);
}

} // namespace

class TestWindowFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageComesAboveAWindowOpenedSinceTheLastOne();
    void dialogFormTakesTheKeyboardAndGivesItBack();
    void windowForm_data();
    void windowForm();
    void activateHandlersChooseTheFocus_data();
    void activateHandlersChooseTheFocus();
    void engineMessageHandsTheKeyboardBack_data();
    void engineMessageHandsTheKeyboardBack();
    void windowShownAgainGivesTheKeyboardToItsLatestOpener();
    void modalWindowStillOpenKeepsTheKeyboard();
    void qtDialogsHandTheKeyboardBack_data();
    void qtDialogsHandTheKeyboardBack();
    void questionOfAQtDialogHandsTheKeyboardBack_data();
    void questionOfAQtDialogHandsTheKeyboardBack();
    void printButtonDropDownHandsTheKeyboardBack_data();
    void printButtonDropDownHandsTheKeyboardBack();
    void fullWindowForm_data();
    void fullWindowForm();
    void cleanup();

private:
    Form *newForm(QLineEdit **field, Widget **control = nullptr);
    QScriptEngine m_engine;
    QTemporaryDir m_home;
};

void TestWindowFocus::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerConversions(&m_engine);
    qRegisterMetaType<QScriptValue>("QScriptValue");
    s_printing = qInstallMessageHandler(watchXcbErrors);
    XWindows::movePointer(0, 0);
    QVERIFY(placeReportLibrary());
    // Dialogs for files start in a home of the test's own.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

// No request of the program fails in X (a window it no longer has). Under
// openbox the server now and then refuses Qt's own position query of a
// window (TranslateCoords, made as the window is restacked) while the
// manager destroys the frame of a dialog that just closed, about one run in
// four: there the check would only make the suite flaky.
void TestWindowFocus::cleanup()
{
    const QStringList errors = xcbErrors();
    xcbErrors().clear();
    if (!UnderOpenbox::inside())
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

Form *TestWindowFocus::newForm(QLineEdit **field, Widget **fieldControl)
{
    auto *form = new Form;
    form->setEngine(&m_engine);
    form->set_Width(300);
    form->set_Height(120);
    auto *control = new Widget;
    *field = new QLineEdit;
    control->setWidget(*field);
    control->set_Name(QStringLiteral("field"));
    form->addControl(control);
    control->focus();
    if (fieldControl)
        *fieldControl = control;
    return form;
}

void TestWindowFocus::messageComesAboveAWindowOpenedSinceTheLastOne()
{
    OpenerWindow first(QRect(40, 40, 400, 300));
    QVERIFY(first.open());
    // The first message makes the window; Return presses its "确定".
    bool firstSeen = false;
    QTimer::singleShot(0, this, [&] {
        QWidget *message = nullptr;
        firstSeen = QTest::qWaitFor(
            [&] { return (message = shownMessageWindow()) && XWindows::hasKeyboard(message); }, kPatience);
        XWindows::keys({ QStringLiteral("Return") });
    });
    QtMessageBox::show(QStringLiteral("first"));
    QVERIFY(firstSeen);
    QVERIFY(QTest::qWaitFor([&] { return first.hasKeyboard(); }, kPatience));

    // A window opens over everything; then a question comes from it.
    OpenerWindow second(QRect(60, 60, 700, 500));
    QVERIFY(second.open());
    QVERIFY(XWindows::isAbove(&second.window, &first.window));
    bool onTop = false;
    bool keyboard = false;
    QTimer::singleShot(0, this, [&] {
        QWidget *message = nullptr;
        onTop = QTest::qWaitFor(
            [&] { return (message = shownMessageWindow()) && XWindows::isOnTop(message); }, kPatience);
        keyboard = QTest::qWaitFor([&] { return message && XWindows::hasKeyboard(message); }, kPatience);
        // Escape answers nothing: not a yes.
        XWindows::keys({ QStringLiteral("Escape") });
        if (shownMessageWindow() && !QTest::qWaitFor([] { return !shownMessageWindow(); }, kPatience))
            shownMessageWindow()->close();
    });
    QVERIFY(!QtMessageBox::confirm(QStringLiteral("second")));
    QVERIFY(onTop);
    QVERIFY(keyboard);
    // The keyboard is back where it was, and a key typed lands there.
    QVERIFY(QTest::qWaitFor([&] { return second.hasKeyboard(); }, kPatience));
    QVERIFY(typedInto(second.second, QStringLiteral("k")));
}

void TestWindowFocus::dialogFormTakesTheKeyboardAndGivesItBack()
{
    OpenerWindow opener(QRect(40, 40, 600, 400));
    QVERIFY(opener.open());
    QLineEdit *field = nullptr;
    QPointer<Form> form(newForm(&field));
    bool onTop = false;
    bool typed = false;
    QTimer::singleShot(0, this, [&] {
        // On top, and X sends it the keys: only then does a key typed land there.
        onTop = QTest::qWaitFor(
            [&] {
                return form && form->dialog() && XWindows::isOnTop(form->dialog())
                    && XWindows::hasKeyboard(form->dialog()) && QApplication::focusWidget() == field;
            },
            kPatience);
        typed = onTop && typedInto(field, QStringLiteral("abc"));
        XWindows::keys({ QStringLiteral("Escape") });
        if (form && form->dialog() && !QTest::qWaitFor([&] { return !form; }, kPatience))
            form->dialog()->reject();
    });
    form->showModal();
    QVERIFY(onTop);
    QVERIFY(typed);
    QVERIFY(QTest::qWaitFor([&] { return opener.hasKeyboard(); }, kPatience));
    QVERIFY(typedInto(opener.second, QStringLiteral("z")));
    QTRY_VERIFY(!form);
}

void TestWindowFocus::windowForm_data()
{
    QTest::addColumn<bool>("flowUp");
    QTest::addColumn<bool>("takesKeyboard");
    QTest::newRow("shown as a window") << false << true;
    // Slides up in a corner to tell something: the typing goes on below.
    QTest::newRow("sliding up") << true << false;
}

void TestWindowFocus::windowForm()
{
    QFETCH(bool, flowUp);
    QFETCH(bool, takesKeyboard);
    OpenerWindow opener(QRect(40, 40, 600, 400));
    QVERIFY(opener.open());
    QLineEdit *field = nullptr;
    QPointer<Form> form(newForm(&field));
    // OnActivate comes as the window shows, before the call returns.
    int activations = 0;
    bool returned = false;
    bool beforeReturn = false;
    connect(form.data(), &Form::OnActivate, this, [&] {
        ++activations;
        beforeReturn = !returned;
    });
    if (flowUp)
        form->flowUp(300, 120, 10);
    else
        form->showModaless();
    returned = true;
    QMainWindow *window = form->mainWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitFor([&] { return XWindows::isOnTop(window); }, kPatience));
    if (takesKeyboard) {
        QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience));
        QVERIFY(typedInto(field, QStringLiteral("abc")));
        QVERIFY(form->close());
        QVERIFY(QTest::qWaitFor([&] { return opener.hasKeyboard(); }, kPatience));
    } else {
        QVERIFY(opener.hasKeyboard());
    }
    QVERIFY(typedInto(opener.second, QStringLiteral("z")));
    QCOMPARE(activations, 1);
    QVERIFY(beforeReturn);
    if (form)
        form->close();
    QTRY_VERIFY(!form);
}

void TestWindowFocus::activateHandlersChooseTheFocus_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A script shows its main screen and goes on: the handlers of OnActivate
// have run by the line after showModaless(). The field they focus has the
// keyboard once X gives it to the window, with no click.
void TestWindowFocus::activateHandlersChooseTheFocus()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> form(new Form);
    form->setEngine(&m_engine);
    form->set_Width(300);
    form->set_Height(120);
    QList<Widget *> controls;
    QList<QLineEdit *> fields;
    for (int i = 0; i < 2; ++i) {
        controls.append(new Widget);
        fields.append(new QLineEdit);
        controls.last()->setWidget(fields.last());
        form->addControl(controls.last());
    }
    QStringList steps;
    connect(form.data(), &Form::OnActivate, this, [&] {
        steps << QStringLiteral("OnActivate");
        controls.at(1)->focus();
    });
    form->showModaless();
    steps << QStringLiteral("next line");
    QCOMPARE(steps, QStringList({ "OnActivate", "next line" }));
    QMainWindow *window = form->mainWindow();
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && window->isActiveWindow() && fields.at(1)->hasFocus(); },
        kPatience));
    QVERIFY(typedInto(fields.at(1), QStringLiteral("abc")));
    QVERIFY(fields.at(0)->text().isEmpty());
    form->close();
    QTRY_VERIFY(!form);
}

void TestWindowFocus::engineMessageHandsTheKeyboardBack_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("fromReport");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, message window", manager) << windowManager << false;
        QTest::addRow("%s, 打印 with no printer", manager) << windowManager << true;
    }
}

// As at the till: a button clicked with the real pointer tells something in
// a message (the engine's message window, or the report library's notice
// that there is no printer); Return closes it. Then the main screen takes
// the keys at once, with no click: Alt+1 presses its button, which puts the
// focus in the field, and what is typed lands there.
void TestWindowFocus::engineMessageHandsTheKeyboardBack()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, fromReport);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QLineEdit *field = nullptr;
    Widget *fieldControl = nullptr;
    QPointer<Form> form(newForm(&field, &fieldControl));
    form->set_Width(400);
    form->set_Height(200);
    auto *screen = new Button;
    screen->setEngine(&m_engine);
    screen->set_Text(QString::fromUtf8("收银 Alt+&1"));
    form->addControl(screen);
    int screenClicks = 0;
    connect(screen, &Widget::OnClick, this, [&] {
        ++screenClicks;
        fieldControl->focus();
    });
    QPushButton *pressed = nullptr;
    if (fromReport) {
        auto *print = new PrintButton;
        print->setEngine(&m_engine);
        print->set_ReportName(QString::fromUtf8("日报"));
        form->addControl(print);
        pressed = qobject_cast<QPushButton *>(print->widget());
    } else {
        auto *tell = new Button;
        tell->setEngine(&m_engine);
        tell->set_Text(QString::fromUtf8("提示"));
        form->addControl(tell);
        connect(tell, &Widget::OnClick, this, [] { QtMessageBox::show(QString::fromUtf8("没有默认打印机")); });
        pressed = tell->pushButton();
    }
    form->showModaless();
    QMainWindow *window = form->mainWindow();
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && window->isActiveWindow() && field->hasFocus(); }, kPatience));

    // The message's own loop, or none: it is answered from a timer.
    bool shown = false;
    bool answered = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *message = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible()
                && (top->property("MessageWidget").toBool() || top->objectName() == QLatin1String("kprintMessage")))
                message = top;
        }
        if (!message || answered)
            return;
        answered = true;
        poll.stop();
        shown
            = QTest::qWaitFor([&] { return XWindows::isOnTop(message) && XWindows::hasKeyboard(message); }, kPatience);
        XWindows::keys({ QStringLiteral("Return") });
    });
    poll.start(50);
    QVERIFY(XWindows::click(pressed, QPoint(10, pressed->height() / 2)));
    QVERIFY(QTest::qWaitFor([&] { return answered; }, kPatience));
    QVERIFY(shown);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top != window)
                    return false;
            }
            return true;
        },
        kPatience));
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && window->isActiveWindow(); }, kPatience));
    QVERIFY(XWindows::keys({ QStringLiteral("alt+1") }));
    QVERIFY(QTest::qWaitFor([&] { return screenClicks == 1 && field->hasFocus(); }, kPatience));
    QVERIFY(typedInto(field, QStringLiteral("ab")));
    form->close();
    QTRY_VERIFY(!form);
}

// A form's window hidden and shown again later hands the keyboard, when it
// hides again, to the window that had it the second time, not the first.
void TestWindowFocus::windowShownAgainGivesTheKeyboardToItsLatestOpener()
{
    OpenerWindow first(QRect(40, 40, 500, 300));
    QVERIFY(first.open());
    QLineEdit *field = nullptr;
    QPointer<Form> form(newForm(&field));
    form->showModaless();
    QMainWindow *window = form->mainWindow();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && window->isActiveWindow(); }, kPatience));
    window->hide();
    QVERIFY(QTest::qWaitFor([&] { return first.hasKeyboard(); }, kPatience));

    OpenerWindow second(QRect(80, 80, 500, 300));
    QVERIFY(second.open());
    window->show();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && window->isActiveWindow(); }, kPatience));
    window->hide();
    QVERIFY(QTest::qWaitFor([&] { return second.hasKeyboard(); }, kPatience));
    QVERIFY(typedInto(second.second, QStringLiteral("z")));
    QVERIFY(first.second->text().isEmpty());
    form->close();
    QTRY_VERIFY(!form);
}

// A window that hides while a modal dialog is open hands its keyboard to
// no window below that dialog: the dialog keeps it.
void TestWindowFocus::modalWindowStillOpenKeepsTheKeyboard()
{
    OpenerWindow opener(QRect(40, 40, 600, 400));
    QVERIFY(opener.open());
    QLineEdit *field = nullptr;
    QPointer<Form> form(newForm(&field));
    form->showModaless();
    QMainWindow *window = form->mainWindow();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && window->isActiveWindow(); }, kPatience));

    QDialog modal;
    modal.setGeometry(200, 200, 300, 150);
    auto *answer = new QLineEdit(&modal);
    answer->setFocus();
    bool kept = false;
    bool typed = false;
    QTimer::singleShot(0, this, [&] {
        if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(&modal) && modal.isActiveWindow(); }, kPatience))
            return modal.reject();
        // A timer of the program closes the window the dialog came from.
        window->hide();
        kept = !QTest::qWaitFor([&] { return !XWindows::hasKeyboard(&modal) || !modal.isActiveWindow(); }, 800);
        typed = kept && typedInto(answer, QStringLiteral("y"));
        modal.reject();
    });
    modal.exec();
    QVERIFY(kept);
    QVERIFY(typed);
    form->close();
    QTRY_VERIFY(!form);
}

void TestWindowFocus::qtDialogsHandTheKeyboardBack_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("dialog");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, print preview", manager) << windowManager << QStringLiteral("preview");
        QTest::addRow("%s, export cancelled", manager) << windowManager << QStringLiteral("export");
        QTest::addRow("%s, file picker", manager) << windowManager << QStringLiteral("selectFile");
        QTest::addRow("%s, folder picker", manager) << windowManager << QStringLiteral("selectFolder");
    }
}

// Each of Qt's own dialogs comes above the window that opened it, belongs to
// it and has the keyboard; Escape closes it, and the keys go back to that
// window's field at once.
void TestWindowFocus::qtDialogsHandTheKeyboardBack()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, dialog);
    RUN_UNDER_OPENBOX_IF(windowManager);
    OpenerWindow opener(QRect(40, 40, 600, 400));
    QVERIFY(opener.open());
    bool shown = false;
    bool belongs = false;
    QTimer::singleShot(0, this, [&] {
        QWidget *modal = nullptr;
        shown = QTest::qWaitFor(
            [&] {
                modal = QApplication::activeModalWidget();
                return modal && modal != &opener.window && XWindows::isOnTop(modal) && XWindows::hasKeyboard(modal)
                    && modal->isActiveWindow();
            },
            kPatience);
        if (!modal)
            return;
        belongs = modal->parentWidget() == &opener.window
            || (modal->windowHandle() && modal->windowHandle()->transientParent() == opener.window.windowHandle());
        XWindows::keys({ QStringLiteral("Escape") });
        if (!QTest::qWaitFor([&] { return QApplication::activeModalWidget() != modal; }, kPatience))
            qobject_cast<QDialog *>(modal)->reject();
    });
    ReportAction action(nullptr);
    action.setTemplateName(QString::fromUtf8("日报"));
    action.addDetailField(QString::fromUtf8("品名"), QStringLiteral("name"), 100);
    if (dialog == QLatin1String("preview"))
        action.preview();
    else if (dialog == QLatin1String("export"))
        action.exportToExcel();
    else if (dialog == QLatin1String("selectFile"))
        QVERIFY(FileUtils::selectFile().isEmpty());
    else
        QVERIFY(FileUtils::selectFolder().isEmpty());
    QVERIFY(shown);
    QVERIFY(belongs);
    QVERIFY(QTest::qWaitFor([&] { return opener.hasKeyboard(); }, kPatience));
    QVERIFY(typedInto(opener.second, QStringLiteral("z")));
}

void TestWindowFocus::questionOfAQtDialogHandsTheKeyboardBack_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("exporting");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, export over a file that exists", manager) << windowManager << true;
        QTest::addRow("%s, file picker with a name not found", manager) << windowManager << false;
    }
}

// At the till, from the keyboard alone. The export's file dialog, the name
// of a file that exists, Return: the dialog asks whether to replace it, and
// Return answers its default, 否. Or the file picker, a name that is not
// there: the dialog says so, Return closes that. The keys then go to the
// dialog's name field again: another name and Return end the dialog; the
// export saves there, and the old file stays as it was.
void TestWindowFocus::questionOfAQtDialogHandsTheKeyboardBack()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, exporting);
    RUN_UNDER_OPENBOX_IF(windowManager);
    // The shop's main window, where the export was asked for.
    QLineEdit *field = nullptr;
    QPointer<Form> form(newForm(&field));
    form->set_Width(400);
    form->set_Height(200);
    form->showModaless();
    QMainWindow *window = form->mainWindow();
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && window->isActiveWindow() && field->hasFocus(); }, kPatience));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("old.xlsx"));
    const QString chosen = folder.filePath(QStringLiteral("new.xlsx"));
    const QString first = exporting ? existing : folder.filePath(QStringLiteral("missing.xlsx"));
    const QString second = exporting ? chosen : existing;
    {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }

    // Each window runs a loop of its own, inside the keys that opened it:
    // the question is answered from its loop.
    bool asked = false;
    QTimer question;
    connect(&question, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        question.stop();
        asked = QTest::qWaitFor([&] { return XWindows::hasKeyboard(box) && box->isActiveWindow(); }, kPatience);
        XWindows::keys({ QStringLiteral("Return") });
        if (!QTest::qWaitFor([&] { return !box->isVisible(); }, kPatience))
            box->reject();
    });
    bool backInDialog = false;
    bool accepted = false;
    bool toldSeen = false;
    QTimer told;
    connect(&told, &QTimer::timeout, this, [&] {
        QWidget *message = shownMessageWindow();
        if (!message)
            return;
        told.stop();
        toldSeen = QTest::qWaitFor([&] { return XWindows::hasKeyboard(message); }, kPatience);
        XWindows::keys({ QStringLiteral("Return") });
    });
    QTimer::singleShot(0, this, [&] {
        QFileDialog *dialog = nullptr;
        QLineEdit *name = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
                    return name && name->hasFocus() && XWindows::hasKeyboard(dialog);
                },
                kPatience)) {
            if (dialog)
                dialog->reject();
            return;
        }
        question.start(50);
        XWindows::keys({ QStringLiteral("ctrl+a") });
        XWindows::type(first);
        XWindows::keys({ QStringLiteral("Return") });
        // The keys go to the dialog's name field again, with no click.
        backInDialog = QTest::qWaitFor(
            [&] {
                return !question.isActive() && !QApplication::activeModalWidget()->inherits("QMessageBox")
                    && XWindows::hasKeyboard(dialog) && dialog->isActiveWindow() && name->hasFocus();
            },
            kPatience);
        XWindows::keys({ QStringLiteral("ctrl+a") });
        XWindows::type(second);
        XWindows::keys({ QStringLiteral("Return") });
        accepted = QTest::qWaitFor([&] { return !dialog->isVisible(); }, kPatience);
        if (!accepted)
            return dialog->reject();
        // The export tells where the file went; Return closes the message.
        if (exporting)
            told.start(50);
    });
    ReportAction action(nullptr);
    action.setTemplateName(QString::fromUtf8("日报"));
    action.addDetailField(QString::fromUtf8("品名"), QStringLiteral("name"), 100);
    QString picked;
    if (exporting)
        action.exportToExcel();
    else
        picked = FileUtils::selectFile();
    QVERIFY(asked);
    QVERIFY(backInDialog);
    QVERIFY(accepted);
    if (exporting) {
        QVERIFY(QFileInfo(chosen).isFile());
        QFile old(existing);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("kept"));
        QVERIFY(toldSeen);
    } else {
        QCOMPARE(picked, existing);
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && window->isActiveWindow() && field->hasFocus(); }, kPatience));
    QVERIFY(typedInto(field, QStringLiteral("z")));
    form->close();
    QTRY_VERIFY(!form);
}

void TestWindowFocus::printButtonDropDownHandsTheKeyboardBack_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("entry");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, 预览", manager) << windowManager << QStringLiteral("previewBtn");
        QTest::addRow("%s, 导出Excel cancelled", manager) << windowManager << QStringLiteral("exportXlsBtn");
    }
}

// As at the till: the report's drop-down, an entry clicked with the real
// pointer, Escape in the window that opens; the main window's field then
// takes the keys at once, with no click. The drop-down has closed by then:
// the keyboard goes to the main window, not to it.
void TestWindowFocus::printButtonDropDownHandsTheKeyboardBack()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, entry);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QLineEdit *field = nullptr;
    QPointer<Form> form(newForm(&field));
    form->set_Width(400);
    form->set_Height(200);
    auto *print = new PrintButton;
    print->setEngine(&m_engine);
    print->set_ReportName(QString::fromUtf8("日报"));
    form->addControl(print);
    form->showModaless();
    QMainWindow *window = form->mainWindow();
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && window->isActiveWindow() && field->hasFocus(); }, kPatience));
    QVERIFY(XWindows::click(print->dropButton(), print->dropButton()->rect().center()));
    QVERIFY(QTest::qWaitFor([&] { return print->panel() && print->panel()->isVisible(); }, kPatience));
    QPushButton *button = nullptr;
    for (QPushButton *candidate : print->panel()->findChildren<QPushButton *>()) {
        if (candidate->property(entry.toLatin1().constData()).toBool())
            button = candidate;
    }
    QVERIFY(button);

    // The window opens inside the click; this answers it from its own loop.
    bool shown = false;
    bool answered = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || answered)
            return;
        answered = true;
        poll.stop();
        shown = QTest::qWaitFor([&] { return XWindows::isOnTop(modal) && XWindows::hasKeyboard(modal); }, kPatience);
        XWindows::keys({ QStringLiteral("Escape") });
        if (!QTest::qWaitFor([&] { return QApplication::activeModalWidget() != modal; }, kPatience))
            qobject_cast<QDialog *>(modal)->reject();
    });
    poll.start(50);
    QVERIFY(XWindows::click(button, button->rect().center()));
    QVERIFY(QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget(); }, kPatience));
    QVERIFY(shown);
    QVERIFY(QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && window->isActiveWindow() && field->hasFocus(); }, kPatience));
    QVERIFY(typedInto(field, QStringLiteral("z")));
    form->close();
    QTRY_VERIFY(!form);
}

void TestWindowFocus::fullWindowForm_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("managerEnded");
    QTest::newRow("no window manager") << false << false;
    QTest::newRow("openbox") << true << false;
    // A manager killed on a kiosk leaves its mark on the root window, naming
    // a window that is gone: the program sees that none runs.
    QTest::newRow("window manager that ended") << false << true;
}

namespace {

// Names a window that no longer exists as the root window's manager, as a
// manager that was killed leaves it; takes the mark away again when it goes.
class EndedManagerMark
{
public:
    EndedManagerMark()
    {
        Display *x = XWindows::display();
        if (!x)
            return;
        m_check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(x, gone);
        XChangeProperty(x, DefaultRootWindow(x), m_check, XA_WINDOW, 32, PropModeReplace,
            reinterpret_cast<const unsigned char *>(&gone), 1);
        XSync(x, False);
        m_set = true;
    }
    ~EndedManagerMark()
    {
        if (!m_set)
            return;
        XDeleteProperty(XWindows::display(), DefaultRootWindow(XWindows::display()), m_check);
        XSync(XWindows::display(), False);
    }
    bool isSet() const { return m_set; }

private:
    Atom m_check = 0;
    bool m_set = false;
};

} // namespace

// A full window fills the screen's available area. A window manager is asked
// to maximise it, so that its frame and title bar stay on the screen; with
// none, the window takes the area itself. Leaving the mode gives back the
// window's own size.
void TestWindowFocus::fullWindowForm()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, managerEnded);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QScopedPointer<EndedManagerMark> mark(managerEnded ? new EndedManagerMark : nullptr);
    QVERIFY(!mark || mark->isSet());
    QLineEdit *field = nullptr;
    QPointer<Form> form(newForm(&field));
    form->set_FullWindow(true);
    form->showModaless();
    QMainWindow *window = form->mainWindow();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && window->isActiveWindow(); }, kPatience));
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    if (windowManager) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList states = XWindows::netWmState(window);
                return window->isMaximized() && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
                    && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
            },
            kPatience));
        // The frame with its title bar lies on the screen.
        QVERIFY(QTest::qWaitFor([&] { return area.contains(window->frameGeometry()); }, kPatience));
    } else {
        QVERIFY(!window->isMaximized());
        QVERIFY(QTest::qWaitFor([&] { return window->geometry() == area; }, kPatience));
    }
    QVERIFY(form->get_FullWindow());
    QVERIFY(typedInto(field, QStringLiteral("a")));

    form->changeState();
    QVERIFY(!form->get_FullWindow());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !window->isMaximized() && window->size() == QSize(300, 120)
                && !XWindows::netWmState(window).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"));
        },
        kPatience));
    form->changeState();
    QVERIFY(form->get_FullWindow());
    QVERIFY(
        QTest::qWaitFor([&] { return windowManager ? window->isMaximized() : window->geometry() == area; }, kPatience));
    form->close();
    QTRY_VERIFY(!form);
}

QTEST_MAIN(TestWindowFocus)
#include "tst_windowfocus.moc"
