// vesk-test: xvfb
// Forms on a 1024x768 till screen, with no window manager and under
// openbox: a full window keeps the screen's available area whatever its
// controls ask (a label 3,000 pixels long among them), and no form opens or
// grows larger than its screen.
#include "controls/label.h"
#include "ui/form.h"
#include "ui/uiutils.h"

#include "shownform.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;
const QString kScreen = QStringLiteral("1024x768x24");

// A status line far longer than the screen is wide.
const char *const kLongText = "var long = new Array(300).join('已收现金 58.00 '); ";

} // namespace

class TestFormScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formStaysOnItsScreen_data();
    void formStaysOnItsScreen();

private:
    ScriptFixture m_fx;
};

void TestFormScreen::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<Label>(&m_fx.engine, "Label");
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
    if (windowManager && !UnderOpenbox::inside()) {
        if (!Openbox::available())
            QSKIP("needs openbox");
        const QString failure = UnderOpenbox::runThisCase(120000, kScreen);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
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
    if (modal) {
        QTimer::singleShot(0, this, [&] {
            check();
            if (form && form->dialog())
                form->dialog()->reject();
        });
        form->showModal();
    } else {
        QVERIFY(ScriptFixture::showActive(form));
        check();
    }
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
