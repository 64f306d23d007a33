// vesk-test: xvfb
// Forms on a 1024x768 till screen, with no window manager and under
// openbox: a full window keeps the screen's available area whatever its
// controls ask (a label 3,000 pixels long among them), and no form opens or
// grows larger than its screen. With a desktop panel at the bottom, each mode
// gives its own size whatever the form holds: a form its Width and Height, a
// full window the area the panel leaves, full screen the whole screen.
#include "containers/vpanel.h"
#include "controls/label.h"
#include "controls/textedit.h"
#include "ui/form.h"
#include "ui/qtmessagebox.h"
#include "ui/uiutils.h"

#include "shownform.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "desktoppanel.h"
#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;
const QString kScreen = QStringLiteral("1024x768x24");

// A status line far longer than the screen is wide.
const char *const kLongText = "var long = new Array(300).join('已收现金 58.00 '); ";

// A desktop panel's strip at the bottom of the screen.
const int kPanelHeight = 40;

// A form that holds nothing taller than one line: a column with one field.
const char *const kOneFieldForm = "var column = new VPanel(); var field = new TextEdit(); field.Name = 'field';"
                                  " column.addControl(field); form.addControl(column);";

// A form of its own size, 400x250, with one field.
const char *const kSmallForm = "form.Width = 400; form.Height = 250;";
const QSize kSmallSize(400, 250);

// The size a form's window takes in its mode.
enum class Expected {
    // Width x Height as the script set them.
    OwnSize,
    // The available area, frame included.
    WorkArea,
    // As much of the available area as the frame leaves, for a form that
    // asks for more.
    AsMuchAsTheWorkArea,
    // The screen's whole geometry, with no frame.
    WholeScreen,
};

QWidget *shownMessageWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->property("MessageWidget").toBool() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// How the window's size differs from what its mode gives; empty when it does not.
QString sizeFault(const QWidget *window, Expected expected, const QRect &workArea)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = XWindows::outerGeometry(window);
    bool right = false;
    switch (expected) {
    case Expected::OwnSize:
        right = window->size() == QSize(500, 300) && workArea.contains(outer);
        break;
    case Expected::WorkArea:
        right = outer == workArea;
        break;
    case Expected::AsMuchAsTheWorkArea:
        right = outer.size() == workArea.size() && workArea.contains(outer);
        break;
    case Expected::WholeScreen:
        right = outer == screen && window->geometry() == screen
            && window->windowFlags().testFlag(Qt::FramelessWindowHint);
        break;
    }
    if (right)
        return QString();
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    return QStringLiteral("window %1, shown by X as %2%3; the available area is %4")
        .arg(text(window->geometry()), text(outer),
            window->windowFlags().testFlag(Qt::FramelessWindowHint) ? QStringLiteral(", frameless") : QString(),
            text(workArea));
}

// How the window differs from a form of the given size back from a full
// mode: its own size, its frame on the available area and, with a window
// manager, a title bar again; centred on the area as forms are when they
// show and, when it had been shown normally, where it was then. Empty when
// it does not.
QString placeFault(const QWidget *window, const QSize &size, const QRect &workArea, const QRect &outerBefore)
{
    const QRect outer = XWindows::outerGeometry(window);
    const QMargins frame = XWindows::frameExtents(window);
    QStringList faults;
    if (window->size() != size)
        faults << QStringLiteral("not %1x%2").arg(size.width()).arg(size.height());
    if (!workArea.contains(outer))
        faults << QStringLiteral("the frame lies off the available area");
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        faults << QStringLiteral("frameless");
    if (UnderOpenbox::inside() && frame.top() <= 0)
        faults << QStringLiteral("no title bar");
    // The window centred, its frame around it, or the frame's corner where
    // the window's would be.
    const auto centred = [](int at, int start, int length, int innerLength, int frameBefore) {
        const int inner = start + (length - innerLength) / 2;
        return at >= inner - frameBefore - 2 && at <= inner + 2;
    };
    if (!centred(outer.x(), workArea.x(), workArea.width(), window->width(), frame.left())
        || !centred(outer.y(), workArea.y(), workArea.height(), window->height(), frame.top()))
        faults << QStringLiteral("not centred");
    if (!outerBefore.isNull() && outer != outerBefore)
        faults << QStringLiteral("not where it was before");
    if (faults.isEmpty())
        return QString();
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    return faults.join(QStringLiteral(", "))
        + QStringLiteral(": window %1, shown by X as %2, frame %3,%4,%5,%6; the available area is %7")
              .arg(text(window->geometry()), text(outer))
              .arg(frame.left())
              .arg(frame.top())
              .arg(frame.right())
              .arg(frame.bottom())
              .arg(text(workArea));
}

// Shows the form, modal or as an active main window, and runs the check while
// it is on the screen; a modal form's dialog closes after it. False when the
// main window did not become active.
bool showWhileChecking(const QPointer<Form> &form, bool modal, const std::function<void()> &check)
{
    if (!modal) {
        if (!ScriptFixture::showActive(form))
            return false;
        check();
        return true;
    }
    QTimer::singleShot(0, form, [&] {
        check();
        if (form && form->dialog())
            form->dialog()->reject();
    });
    form->showModal();
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Expected)

class TestFormScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formStaysOnItsScreen_data();
    void formStaysOnItsScreen();
    void formTakesTheSizeOfItsMode_data();
    void formTakesTheSizeOfItsMode();
    void formLeavesFullModeAtItsOwnSize_data();
    void formLeavesFullModeAtItsOwnSize();
    void formLaysOutFromTheTop_data();
    void formLaysOutFromTheTop();
    void questionComesAboveAFullScreenForm_data();
    void questionComesAboveAFullScreenForm();

private:
    ScriptFixture m_fx;
};

void TestFormScreen::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<Label>(&m_fx.engine, "Label");
    ScriptClasses::registerScriptClass<VPanel>(&m_fx.engine, "VPanel");
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
}

void TestFormScreen::formStaysOnItsScreen_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("lengthenOnceShown");
    QTest::addColumn<bool>("fullWindow");
    const struct
    {
        const char *name;
        const char *setup;
        bool modal;
        bool lengthenOnceShown;
        bool fullWindow;
    } cases[] = {
        { "full window with a long label", "form.FullWindow = true; status.Text = long;", false, false, true },
        { "full window whose label grows once shown", "form.FullWindow = true; status.Text = 'ok';", false, true,
            true },
        { "modal full window with a long label", "form.FullWindow = true; status.Text = long;", true, false, true },
        { "a form asking for more than the screen", "form.Width = 2000; form.Height = 1200;", false, false, false },
        { "a form with a long label", "form.Width = 600; form.Height = 300; status.Text = long;", false, false, false },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QString::fromUtf8(c.setup) << c.modal << c.lengthenOnceShown << c.fullWindow;
        }
    }
}

void TestFormScreen::formStaysOnItsScreen()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, setup);
    QFETCH(bool, modal);
    QFETCH(bool, lengthenOnceShown);
    QFETCH(bool, fullWindow);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, kScreen);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(area.width(), 1024);

    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QString::fromUtf8(kLongText)
        + QStringLiteral("var status = new Label(); status.Name = 'status'; form.addControl(status);") + setup);
    auto *status = qobject_cast<Label *>(m_fx.eval(QStringLiteral("status")).toQObject());
    QVERIFY(status);

    QString failure;
    const auto check = [&] {
        QWidget *window = form->window();
        // The window manager has framed and placed the window, X shows it.
        if (!QTest::qWaitFor([&] { return window->isVisible() && XWindows::isOnTop(window); }, kPatience)) {
            failure = QStringLiteral("the form did not show");
            return;
        }
        if (lengthenOnceShown)
            m_fx.eval(QStringLiteral("status.Text = long;"));
        auto *label = qobject_cast<QLabel *>(status->widget());
        const bool longLabel = lengthenOnceShown || setup.contains(QLatin1String("= long"));
        if (!label || (longLabel && label->minimumSizeHint().width() < 3000)) {
            failure = QStringLiteral("the label asks for less than 3000 pixels");
            return;
        }
        // Long enough for Qt to lay the window out again and for a window
        // manager to answer.
        QTest::qWait(500);
        const auto fits = [&] {
            const QRect frame = window->frameGeometry();
            if (fullWindow)
                return frame.width() == area.width() && frame.height() <= area.height();
            return frame.width() <= area.width() && frame.height() <= area.height();
        };
        if (!QTest::qWaitFor(fits, kPatience)) {
            failure = QStringLiteral("window %1x%2, frame %3x%4 on an area of %5x%6")
                          .arg(window->width())
                          .arg(window->height())
                          .arg(window->frameGeometry().width())
                          .arg(window->frameGeometry().height())
                          .arg(area.width())
                          .arg(area.height());
        }
        if (fullWindow && !area.contains(window->frameGeometry()))
            failure = QStringLiteral("the full window lies off its area");
    };
    QVERIFY(showWhileChecking(form, modal, check));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    delete form;
}

void TestFormScreen::formTakesTheSizeOfItsMode_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("onceShown");
    QTest::addColumn<Expected>("expected");
    const struct
    {
        const char *name;
        const char *setup;
        const char *onceShown;
        Expected expected;
    } cases[] = {
        { "of its own size", "", "", Expected::OwnSize },
        { "asking for more than the screen", "form.Width = 2000; form.Height = 1200;", "",
            Expected::AsMuchAsTheWorkArea },
        { "full window", "form.FullWindow = true;", "", Expected::WorkArea },
        { "full screen", "form.FullScreen = true;", "", Expected::WholeScreen },
        // changeState enters full-window mode whatever the form's FullScreen says.
        { "full window entered by changeState", "form.FullScreen = false;", "form.changeState();",
            Expected::WorkArea },
    };
    for (bool windowManager : { false, true }) {
        for (bool modal : { true, false }) {
            for (const auto &c : cases) {
                QTest::addRow(
                    "%s, %s, %s", windowManager ? "openbox" : "no window manager", modal ? "modal" : "modeless", c.name)
                    << windowManager << modal << QString::fromUtf8(c.setup) << QString::fromUtf8(c.onceShown)
                    << c.expected;
            }
        }
        QTest::addRow("%s, modeless, full screen left by changeState", windowManager ? "openbox" : "no window manager")
            << windowManager << false << QStringLiteral("form.FullScreen = true;")
            << QStringLiteral("form.changeState();") << Expected::OwnSize;
    }
}

// The size comes from the form's mode alone: the form holds one field, a
// column whose controls are all of fixed height, and a panel keeps the
// bottom of the screen.
void TestFormScreen::formTakesTheSizeOfItsMode()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, modal);
    QFETCH(QString, setup);
    QFETCH(QString, onceShown);
    QFETCH(Expected, expected);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, kScreen);
    DesktopPanel panel(kPanelHeight);
    QVERIFY(panel.isReady());
    const QRect area = panel.workArea();

    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QString::fromUtf8(kOneFieldForm) + setup);
    QString failure;
    const auto check = [&] {
        QWidget *window = form->window();
        if (!QTest::qWaitForWindowExposed(window, kPatience)) {
            failure = QStringLiteral("the form did not show");
            return;
        }
        if (!onceShown.isEmpty())
            m_fx.eval(onceShown);
        // A window manager answers in its own time, and Qt lays the window
        // out again: the size has to come and stay.
        if (!QTest::qWaitFor([&] { return sizeFault(window, expected, area).isEmpty(); }, kPatience)) {
            failure = sizeFault(window, expected, area);
            return;
        }
        QTest::qWait(500);
        failure = sizeFault(window, expected, area);
    };
    QVERIFY(showWhileChecking(form, modal, check));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    delete form;
}

void TestFormScreen::formLeavesFullModeAtItsOwnSize_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<Expected>("fullMode");
    const struct
    {
        const char *name;
        const char *setup;
        Expected fullMode;
    } cases[] = {
        { "shown in full window", "form.FullWindow = true;", Expected::WorkArea },
        { "shown in full screen", "form.FullScreen = true;", Expected::WholeScreen },
        // Shown normally: the first changeState enters full window.
        { "shown normally", "", Expected::WorkArea },
    };
    for (bool windowManager : { false, true }) {
        for (bool modal : { true, false }) {
            for (const auto &c : cases) {
                QTest::addRow(
                    "%s, %s, %s", windowManager ? "openbox" : "no window manager", modal ? "modal" : "modeless", c.name)
                    << windowManager << modal << QString::fromUtf8(c.setup) << c.fullMode;
            }
        }
    }
}

// changeState leaves a full mode, however the form entered it, for the size
// and place the form had before, with its frame; a desktop panel keeps the
// bottom of the screen.
void TestFormScreen::formLeavesFullModeAtItsOwnSize()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, modal);
    QFETCH(QString, setup);
    QFETCH(Expected, fullMode);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, kScreen);
    DesktopPanel panel(kPanelHeight);
    QVERIFY(panel.isReady());
    const QRect area = panel.workArea();

    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QString::fromUtf8(kOneFieldForm) + QString::fromUtf8(kSmallForm) + setup);
    const bool shownNormally = setup.isEmpty();
    QString failure;
    const auto check = [&] {
        QWidget *window = form->window();
        if (!QTest::qWaitForWindowExposed(window, kPatience)) {
            failure = QStringLiteral("the form did not show");
            return;
        }
        QRect before;
        if (shownNormally) {
            if (!QTest::qWaitFor([&] { return placeFault(window, kSmallSize, area, QRect()).isEmpty(); }, kPatience)) {
                failure = QStringLiteral("shown: ") + placeFault(window, kSmallSize, area, QRect());
                return;
            }
            before = XWindows::outerGeometry(window);
            m_fx.eval(QStringLiteral("form.changeState();"));
        }
        if (!QTest::qWaitFor([&] { return sizeFault(window, fullMode, area).isEmpty(); }, kPatience)) {
            failure = QStringLiteral("in full mode: ") + sizeFault(window, fullMode, area);
            return;
        }
        QTest::qWait(300);
        m_fx.eval(QStringLiteral("form.changeState();"));
        if (!QTest::qWaitFor([&] { return placeFault(window, kSmallSize, area, before).isEmpty(); }, kPatience)) {
            failure = QStringLiteral("left: ") + placeFault(window, kSmallSize, area, before);
            return;
        }
        // A window manager answers in its own time: the place has to stay.
        QTest::qWait(500);
        failure = placeFault(window, kSmallSize, area, before);
        if (!failure.isEmpty())
            failure = QStringLiteral("left, then: ") + failure;
        else if (form->get_FullWindow())
            failure = QStringLiteral("FullWindow still reads true");
    };
    QVERIFY(showWhileChecking(form, modal, check));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    delete form;
}

void TestFormScreen::formLaysOutFromTheTop_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("modal");
    for (bool windowManager : { false, true }) {
        for (bool modal : { true, false }) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", modal ? "modal" : "modeless")
                << windowManager << modal;
        }
    }
}

// A form taller than its one panel shows it at its top, with the room left
// below it, and keeps its own size.
void TestFormScreen::formLaysOutFromTheTop()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, modal);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, kScreen);
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QString::fromUtf8(kOneFieldForm) + QStringLiteral("form.Width = 420; form.Height = 360;"));
    auto *field = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("field")).toQObject());
    QVERIFY(field);
    QString failure;
    const auto check = [&] {
        QWidget *window = form->window();
        if (!QTest::qWaitForWindowExposed(window, kPatience)) {
            failure = QStringLiteral("the form did not show");
            return;
        }
        // Below the window's and the column's margins of one pixel each.
        const auto fault = [&]() -> QString {
            const int top = field->widget()->mapTo(window, QPoint(0, 0)).y();
            if (window->size() == QSize(420, 360) && top <= 2)
                return QString();
            return QStringLiteral("window %1x%2, the field's top at %3")
                .arg(window->width())
                .arg(window->height())
                .arg(top);
        };
        if (QTest::qWaitFor([&] { return fault().isEmpty(); }, kPatience))
            QTest::qWait(300);
        failure = fault();
    };
    QVERIFY(showWhileChecking(form, modal, check));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    delete form;
}

void TestFormScreen::questionComesAboveAFullScreenForm_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A question asked from a modal form that covers the whole screen lies above
// it and takes the keyboard; once answered, the keyboard goes back to the
// form's field.
void TestFormScreen::questionComesAboveAFullScreenForm()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, kScreen);
    DesktopPanel panel(kPanelHeight);
    QVERIFY(panel.isReady());
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QString::fromUtf8(kOneFieldForm) + QStringLiteral("form.FullScreen = true;"));
    auto *field = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("field")).toQObject());
    QVERIFY(field);
    QString failure;
    const auto fail = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
    };
    QTimer::singleShot(0, this, [&] {
        QDialog *window = form->dialog();
        if (!QTest::qWaitFor(
                [&] {
                    return sizeFault(window, Expected::WholeScreen, panel.workArea()).isEmpty()
                        && XWindows::hasKeyboard(window) && field->widget()->hasFocus();
                },
                kPatience)) {
            fail(QStringLiteral("the form did not take the whole screen and the keyboard: ")
                + sizeFault(window, Expected::WholeScreen, panel.workArea()));
        }
        bool asked = false;
        QTimer::singleShot(0, this, [&] {
            QWidget *message = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        return (message = shownMessageWindow()) && XWindows::isAbove(message, window)
                            && XWindows::hasKeyboard(message);
                    },
                    kPatience)) {
                fail(QStringLiteral("the question is not above the form with the keyboard"));
            }
            // Escape answers nothing: not a yes.
            XWindows::keys({ QStringLiteral("Escape") });
            if (shownMessageWindow() && !QTest::qWaitFor([] { return !shownMessageWindow(); }, kPatience))
                shownMessageWindow()->close();
            asked = true;
        });
        if (QtMessageBox::confirm(QStringLiteral("替换吗?")) || !asked)
            fail(QStringLiteral("the question was not answered with a no"));
        if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && field->widget()->hasFocus(); }, kPatience))
            fail(QStringLiteral("the keyboard did not go back to the form's field"));
        const QString size = sizeFault(window, Expected::WholeScreen, panel.workArea());
        if (!size.isEmpty())
            fail(QStringLiteral("after the question: ") + size);
        XWindows::type(QStringLiteral("ok"));
        if (!QTest::qWaitFor([&] { return field->get_Text() == QLatin1String("ok"); }, kPatience))
            fail(QStringLiteral("what was typed did not reach the field"));
        if (form && form->dialog())
            form->dialog()->reject();
    });
    form->showModal();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    delete form;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestFormScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formscreen.moc"
