// vesk-test: xvfb
// A popup button's drop-down driven from the real keyboard, with no window
// manager (a kiosk till) and under openbox: opened by a click, it takes Up,
// Down, Enter and Escape while open; the field beneath gets none of them,
// and the keyboard is where it was once the drop-down closes.
#include "containers/popupbutton.h"
#include "containers/vpanel.h"
#include "controls/button.h"
#include "controls/textedit.h"
#include "ui/qdropdownpanel.h"

#include "shownform.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

} // namespace

class TestPopupDropDownKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropDownDrivenByKeys_data();
    void dropDownDrivenByKeys();

private:
    ScriptFixture m_fx;
};

void TestPopupDropDownKeys::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<PopupButton>(&m_fx.engine, "PopupButton");
    ScriptClasses::registerScriptClass<VPanel>(&m_fx.engine, "VPanel");
    ScriptClasses::registerScriptClass<Button>(&m_fx.engine, "Button");
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
}

void TestPopupDropDownKeys::dropDownDrivenByKeys_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QStringList>("keys");
    // What the script saw after the click that opened the drop-down.
    QTest::addColumn<QStringList>("pressed");
    const struct
    {
        const char *name;
        QStringList keys;
        QStringList pressed;
    } cases[] = {
        { "Down and Enter press the second entry", { "Down", "Return" }, { "二" } },
        { "Enter presses the first entry", { "KP_Enter" }, { "一" } },
        { "Up goes round to the last entry", { "Up", "Return" }, { "三" } },
        { "Down twice and Up", { "Down", "Down", "Up", "Return" }, { "二" } },
        { "Escape closes without a press", { "Down", "Escape" }, {} },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.keys << c.pressed;
        }
    }
}

void TestPopupDropDownKeys::dropDownDrivenByKeys()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, pressed);
    RUN_UNDER_OPENBOX_IF(windowManager);
    m_fx.clearLog();

    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QString::fromUtf8("form.Width = 420; form.Height = 300;"
                                "var field = new TextEdit(); form.addControl(field);"
                                "var pb = new PopupButton(); pb.Name = 'pb'; pb.Text = '更多';"
                                "pb.add_Click(pb, function () { log.push('open'); });"
                                "var menu = new VPanel();"
                                "['一', '二', '三'].forEach(function (t) {"
                                "  var b = new Button(); b.Text = t;"
                                "  b.add_Click(b, function () { log.push(t); pb.hidePopup(); });"
                                "  menu.addControl(b);"
                                "});"
                                "pb.PopupContent = menu; form.addControl(pb);"));
    auto *button = qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    auto *field = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("field")).toQObject());
    QVERIFY(button && field);
    QVERIFY(ScriptFixture::showActive(form));
    QWidget *window = form->window();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience));

    QPushButton *push = button->pushButton();
    QVERIFY(XWindows::click(push, push->rect().center()));
    QTRY_VERIFY(button->get_IsPopupVisible());
    // The click left the keyboard on the button (a window manager may hand
    // it to the drop-down meanwhile).
    QWidget *focusWhenOpen = push;

    QVERIFY(XWindows::keys(keys));
    QTRY_VERIFY(!button->get_IsPopupVisible());
    // A press coming late would show here.
    QTest::qWait(200);
    QCOMPARE(m_fx.log(), QStringList { QStringLiteral("open") } + pressed);

    // The keyboard is back where it was; none of the keys reached the form.
    const bool back = QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && QApplication::focusWidget() == focusWhenOpen; }, kPatience);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(back,
        qPrintable(QStringLiteral("X keyboard on the form: %1; focus on %2 %3 in %4")
                       .arg(XWindows::hasKeyboard(window))
                       .arg(QString::fromLatin1(focus ? focus->metaObject()->className() : "nothing"))
                       .arg(focus ? focus->objectName() : QString())
                       .arg(focus ? focus->window()->objectName() : QString())));
    QVERIFY(field->get_Text().isEmpty());
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPopupDropDownKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_popupdropdownkeys.moc"
