// vesk-test: xvfb
// A popup button's drop-down driven from the real keyboard, with no window
// manager (a kiosk till) and under openbox: opened by a click, it takes Up,
// Down, Enter and Escape while open; the field beneath gets none of them,
// and the keyboard is where it was once the drop-down closes. A spin box or
// a list in the drop-down keeps its own keys.
#include "containers/popupbutton.h"
#include "containers/vpanel.h"
#include "controls/button.h"
#include "controls/listbox.h"
#include "controls/spinbox.h"
#include "controls/textedit.h"
#include "ui/qdropdownpanel.h"

#include "shownform.h"

#include <QApplication>
#include <QListWidget>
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
    void controlsInTheDropDownKeepTheirKeys_data();
    void controlsInTheDropDownKeepTheirKeys();

private:
    // A form with a field and a popup button 'pb'; entry(text) makes a
    // button entry that notes its press and closes the drop-down.
    void prepare();
    // Gives the button its content (a script expression) and opens it with a
    // real click.
    PopupButton *openByClick(Form *form, const QString &content);
    bool keyboardBackOn(QWidget *window, QWidget *focus);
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
    ScriptClasses::registerScriptClass<SpinBox>(&m_fx.engine, "SpinBox");
    ScriptClasses::registerScriptClass<ListBox>(&m_fx.engine, "ListBox");
}

void TestPopupDropDownKeys::prepare()
{
    m_fx.eval(QString::fromUtf8("form.Width = 420; form.Height = 300;"
                                "var field = new TextEdit(); form.addControl(field);"
                                "var pb = new PopupButton(); pb.Name = 'pb'; pb.Text = '更多';"
                                "pb.add_Click(pb, function () { log.push('open'); });"
                                "function entry(t) {"
                                "  var b = new Button(); b.Text = t;"
                                "  b.add_Click(b, function () { log.push(t); pb.hidePopup(); });"
                                "  return b;"
                                "}"));
}

PopupButton *TestPopupDropDownKeys::openByClick(Form *form, const QString &content)
{
    m_fx.eval(QStringLiteral("pb.PopupContent = %1; form.addControl(pb);").arg(content));
    auto *button = qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    if (!button || !ScriptFixture::showActive(form))
        return nullptr;
    QWidget *window = form->window();
    if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience))
        return nullptr;
    QPushButton *push = button->pushButton();
    if (!XWindows::click(push, push->rect().center())
        || !QTest::qWaitFor([&] { return button->get_IsPopupVisible(); }, kPatience))
        return nullptr;
    return button;
}

// The keys reach the form's window again, where the focus was.
bool TestPopupDropDownKeys::keyboardBackOn(QWidget *window, QWidget *focus)
{
    return QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(window) && QApplication::focusWidget() == focus; }, kPatience);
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
    prepare();
    m_fx.eval(QString::fromUtf8("var menu = new VPanel();"
                                "['一', '二', '三'].forEach(function (t) { menu.addControl(entry(t)); });"));
    PopupButton *button = openByClick(form, QStringLiteral("menu"));
    auto *field = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("field")).toQObject());
    QVERIFY(button && field);
    QWidget *window = form->window();
    // The click left the keyboard on the button (a window manager may hand
    // it to the drop-down meanwhile).
    QWidget *focusWhenOpen = button->pushButton();

    QVERIFY(XWindows::keys(keys));
    QTRY_VERIFY(!button->get_IsPopupVisible());
    // A press coming late would show here.
    QTest::qWait(200);
    QCOMPARE(m_fx.log(), QStringList { QStringLiteral("open") } + pressed);

    // The keyboard is back where it was; none of the keys reached the form.
    const bool back = keyboardBackOn(window, focusWhenOpen);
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

void TestPopupDropDownKeys::controlsInTheDropDownKeepTheirKeys_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("clickList");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("spinValue");
    QTest::addColumn<int>("listIndex");
    // What the script saw after the click that opened the drop-down.
    QTest::addColumn<QStringList>("pressed");
    const struct
    {
        const char *name;
        bool clickList;
        QStringList keys;
        int spinValue;
        int listIndex;
        QStringList pressed;
    } cases[] = {
        { "Up twice raises the spin box", false, { "Up", "Up" }, 2, 0, {} },
        { "Tab goes on to the list, whose Down moves it", false, { "Tab", "Down" }, 0, 1, {} },
        { "Backtab goes back to the spin box", false, { "Tab", "Down", "shift+Tab", "Up" }, 1, 1, {} },
        { "Down moves between the button entries", false, { "Tab", "Tab", "Down", "Return" }, 0, 0, { "二" } },
        { "Up goes round the button entries only", false, { "Tab", "Tab", "Up", "Return" }, 0, 0, { "二" } },
        { "Tab from the last entry comes round to the spin box", false, { "Tab", "Tab", "Tab", "Tab", "Up" }, 1, 0,
            {} },
        { "a click on the list gives it the arrows", true, { "Down", "Down" }, 0, 2, {} },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.clickList << c.keys << c.spinValue << c.listIndex << c.pressed;
        }
    }
}

// A drop-down of filters: a spin box, a list and two button entries. The
// spin box is current as the drop-down opens; Tab takes each control once,
// never the spin box's own line edit; the arrows are the control's.
void TestPopupDropDownKeys::controlsInTheDropDownKeepTheirKeys()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, clickList);
    QFETCH(QStringList, keys);
    QFETCH(int, spinValue);
    QFETCH(int, listIndex);
    QFETCH(QStringList, pressed);
    RUN_UNDER_OPENBOX_IF(windowManager);
    m_fx.clearLog();

    QPointer<Form> form = m_fx.newForm();
    prepare();
    m_fx.eval(QString::fromUtf8("var filters = new VPanel();"
                                "var spin = new SpinBox(); filters.addControl(spin);"
                                "var list = new ListBox(); list.DataTextField = 't'; list.DataValueField = 'v';"
                                "list.DataSource = [{ t: '甲', v: 1 }, { t: '乙', v: 2 }, { t: '丙', v: 3 }];"
                                "filters.addControl(list);"
                                "filters.addControl(entry('一')); filters.addControl(entry('二'));"));
    PopupButton *button = openByClick(form, QStringLiteral("filters"));
    QVERIFY(button);
    m_fx.eval(QStringLiteral("list.SelectedIndex = 0;"));
    QCOMPARE(m_fx.eval(QStringLiteral("spin.Value")).toInt32(), 0);
    if (clickList) {
        auto *list = qobject_cast<ListBox *>(m_fx.eval(QStringLiteral("list")).toQObject());
        QVERIFY(list);
        QListWidget *view = list->listWidget();
        QVERIFY(XWindows::click(view->viewport(), view->visualItemRect(view->item(0)).center()));
        QTRY_COMPARE(view->window()->focusWidget(), view);
    }

    QVERIFY(XWindows::keys(keys));
    if (pressed.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] { return m_fx.eval(QStringLiteral("spin.Value")).toInt32() == spinValue; }, 2000));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_fx.eval(QStringLiteral("list.SelectedIndex")).toInt32() == listIndex; }, 2000));
        // Late keys would show here.
        QTest::qWait(200);
        QCOMPARE(m_fx.eval(QStringLiteral("spin.Value")).toInt32(), spinValue);
        QCOMPARE(m_fx.eval(QStringLiteral("list.SelectedIndex")).toInt32(), listIndex);
        QVERIFY(button->get_IsPopupVisible());
        QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    }
    QTRY_VERIFY(!button->get_IsPopupVisible());
    QCOMPARE(m_fx.log(), QStringList { QStringLiteral("open") } + pressed);
    const bool back = keyboardBackOn(form->window(), button->pushButton());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(back,
        qPrintable(QStringLiteral("X keyboard on the form: %1; focus on %2")
                       .arg(XWindows::hasKeyboard(form->window()))
                       .arg(QString::fromLatin1(focus ? focus->metaObject()->className() : "nothing"))));
    QVERIFY(m_fx.eval(QStringLiteral("field.Text")).toString().isEmpty());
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
