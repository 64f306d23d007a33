// vesk-test: xvfb
// A modal form filled in from the real keyboard and pointer as X delivers
// them, with no window manager (a kiosk till) and under openbox: the
// keyboard starts in the field the script focused, or else in the first
// one; Return and Enter in a field move on to the next control in the tab
// order and press no button; Return, keypad Enter and Space press the button
// that has the focus; the mnemonic, the ShortCut and the mouse press theirs;
// Escape closes; and every press raises Click exactly once. A push button
// inside a control (a date picker's arrows) is no default of the form.
#include "controls/button.h"
#include "controls/datepicker.h"
#include "controls/enterpresseventargs.h"
#include "controls/textedit.h"
#include "script/scriptclasses.h"
#include "ui/form.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScriptEngine>
#include <QTimer>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 15000;
// Longer than a double click's 300 ms: a second Click would have come by then.
const int kSecondClickMargin = 600;

enum Control { Name, Phone, Cancel, Ok, Closed = -1 };

// A customer's name and phone, then 取消 (Alt+C) and 确定 (F5).
struct CustomerForm
{
    QPointer<Form> form;
    QList<TextEdit *> fields;
    QList<Button *> buttons;
    QList<int> clicks = { 0, 0 };
    int closings = 0;
    // What the phone field saw of Return, in order, and where the focus was.
    QStringList phoneEvents;

    CustomerForm(QScriptEngine *engine, bool nameKeepsEnter)
    {
        form = new Form;
        form->setEngine(engine);
        form->set_Width(360);
        form->set_Height(160);
        form->set_Title(QString::fromUtf8("客户"));
        for (int i = 0; i < 2; ++i) {
            auto *field = new TextEdit;
            field->setEngine(engine);
            form->addControl(field);
            fields.append(field);
        }
        // The name field has no handler of Return unless the case gives it
        // one; the phone field's handler notes what it sees.
        if (nameKeepsEnter) {
            QObject::connect(fields.at(Name), &EditBase::OnEnterPress, [](QScriptValue, QScriptValue e) {
                qobject_cast<EnterPressEventArgs *>(e.toQObject())->set_FocusNext(false);
            });
        }
        TextEdit *phone = fields.at(Phone);
        QObject::connect(phone, &EditBase::OnEnterPress,
            [this](QScriptValue, QScriptValue) { phoneEvents << QStringLiteral("enter in ") + focusName(); });
        // The key down that follows Return (the digits typed before it are no part of it).
        QObject::connect(phone, &Widget::OnKeyDown, [this] {
            if (!phoneEvents.isEmpty() && phoneEvents.last().startsWith(QLatin1String("enter")))
                phoneEvents << QStringLiteral("keydown in ") + focusName();
        });
        const char *texts[] = { "取消(&C)", "确定" };
        for (int i = 0; i < 2; ++i) {
            auto *button = new Button;
            button->setEngine(engine);
            button->set_Text(QString::fromUtf8(texts[i]));
            QObject::connect(button, &Widget::OnClick, [this, i] { ++clicks[i]; });
            form->addControl(button);
            buttons.append(button);
        }
        buttons.at(1)->set_ShortCut(QStringLiteral("F5"));
        // As a script starts a form: in its first field.
        fields.at(Name)->focus();
        QObject::connect(form.data(), &Form::OnClosing, [this] { ++closings; });
    }

    QDialog *dialog() const { return form ? form->dialog() : nullptr; }
    int totalClicks() const { return clicks[0] + clicks[1]; }
    QWidget *widget(int control) const
    {
        return control < Cancel ? static_cast<QWidget *>(fields.at(control)->lineEdit())
                                : buttons.at(control - Cancel)->pushButton();
    }
    QString focusName() const
    {
        for (int i = Name; i <= Ok; ++i) {
            if (QApplication::focusWidget() == widget(i))
                return QStringList { "name", "phone", "取消", "确定" }.at(i);
        }
        return QStringLiteral("none");
    }
};

bool keyboardOn(QDialog *dialog, QWidget *control)
{
    return dialog && dialog->isActiveWindow() && XWindows::hasKeyboard(dialog)
        && QApplication::focusWidget() == control;
}

} // namespace

class TestButtonKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void customerForm_data();
    void customerForm();
    void formWithoutButtonsFocusesItsFirstField_data();
    void formWithoutButtonsFocusesItsFirstField();
    void fieldBeforeADatePickerPressesNothing_data();
    void fieldBeforeADatePickerPressesNothing();

private:
    QScriptEngine m_engine;
};

void TestButtonKeys::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerConversions(&m_engine);
    qRegisterMetaType<QScriptValue>("QScriptValue");
    XWindows::movePointer(0, 0);
}

void TestButtonKeys::customerForm_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("clickedOn");
    QTest::addColumn<int>("focusAfter");
    QTest::addColumn<bool>("nameKeepsEnter");
    QTest::addColumn<bool>("withPointer");
    QTest::addColumn<QString>("phoneSaw");
    const struct
    {
        const char *name;
        QStringList keys;
        int clickedOn;
        int focusAfter;
        bool nameKeepsEnter;
        bool withPointer;
        const char *phoneSaw;
    } cases[] = {
        { "Return in the name moves to the phone", { "a", "b", "Return" }, -1, Phone, false, false, "" },
        { "keypad Enter in the name moves on too", { "KP_Enter" }, -1, Phone, false, false, "" },
        // OnEnterPress sees the focus still in the phone; OnKeyDown follows once it has moved.
        { "Return in the phone moves to 取消 and presses nothing", { "Return", "1", "Return" }, -1, Cancel, false,
            false, "enter in phone,keydown in 取消" },
        { "a handler that keeps Enter in the name", { "Return" }, -1, Name, true, false, "" },
        { "Return on 确定 presses it", { "Tab", "Tab", "Tab", "Return" }, Ok - Cancel, Ok, false, false, "" },
        { "keypad Enter on 取消 presses it", { "Tab", "Tab", "KP_Enter" }, Cancel - Cancel, Cancel, false, false, "" },
        { "Space on 确定 presses it", { "Tab", "Tab", "Tab", "space" }, Ok - Cancel, Ok, false, false, "" },
        { "the mnemonic of 取消", { "alt+c" }, Cancel - Cancel, Name, false, false, "" },
        { "the ShortCut of 确定", { "F5" }, Ok - Cancel, Name, false, false, "" },
        { "Escape closes without a click", { "Escape" }, -1, Closed, false, false, "" },
        { "a click of the mouse on 确定", {}, Ok - Cancel, Ok, false, true, "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.keys << c.clickedOn << c.focusAfter << c.nameKeepsEnter << c.withPointer
                << QString::fromUtf8(c.phoneSaw);
        }
    }
}

void TestButtonKeys::customerForm()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(int, clickedOn);
    QFETCH(int, focusAfter);
    QFETCH(bool, nameKeepsEnter);
    QFETCH(bool, withPointer);
    QFETCH(QString, phoneSaw);
    RUN_UNDER_OPENBOX_IF(windowManager);

    CustomerForm customer(&m_engine, nameKeepsEnter);
    bool startsInName = false;
    bool answered = false;
    bool onlyOnce = false;
    bool typedThere = false;
    QString focusSeen;
    QTimer::singleShot(0, this, [&] {
        QDialog *dialog = customer.dialog();
        startsInName = QTest::qWaitFor([&] { return keyboardOn(dialog, customer.widget(Name)); }, kPatience);
        if (!startsInName)
            return dialog->reject();
        if (withPointer) {
            QPushButton *target = customer.buttons.at(clickedOn)->pushButton();
            XWindows::click(target, target->rect().center());
        } else if (!XWindows::keys(keys)) {
            return dialog->reject();
        }
        if (focusAfter == Closed) {
            answered = QTest::qWaitFor([&] { return !customer.form; }, kPatience);
        } else if (clickedOn >= 0) {
            answered = QTest::qWaitFor([&] { return customer.clicks[clickedOn] > 0; }, kPatience);
        } else {
            answered = QTest::qWaitFor(
                [&] { return QApplication::focusWidget() == customer.widget(focusAfter); }, kPatience);
        }
        // The same press must not come back as a second Click, nor Enter
        // reach a button of the form.
        const int expected = clickedOn >= 0 ? 1 : 0;
        onlyOnce = !QTest::qWaitFor([&] { return customer.totalClicks() > expected; }, kSecondClickMargin)
            && customer.totalClicks() == expected;
        if (customer.form) {
            focusSeen = customer.focusName();
            // The keys go on to the control the focus is on.
            if (focusAfter < Cancel) {
                QLineEdit *field = customer.fields.at(focusAfter)->lineEdit();
                const QString before = field->text();
                typedThere = XWindows::type(QStringLiteral("12"))
                    && QTest::qWaitFor([&] { return field->text() == before + QStringLiteral("12"); }, kPatience);
            }
            customer.form->close();
        }
    });
    customer.form->showModal();
    QVERIFY(startsInName);
    QVERIFY(answered);
    QVERIFY2(onlyOnce, qPrintable(QStringLiteral("clicks %1 %2").arg(customer.clicks[0]).arg(customer.clicks[1])));
    if (clickedOn >= 0)
        QCOMPARE(customer.clicks[clickedOn], 1);
    if (focusAfter != Closed)
        QCOMPARE(focusSeen, QStringList({ "name", "phone", "取消", "确定" }).at(focusAfter));
    if (focusAfter == Name || focusAfter == Phone)
        QVERIFY(typedThere);
    if (keys.startsWith(QStringLiteral("a")))
        QCOMPARE(customer.fields.at(Name)->lineEdit()->text(), QStringLiteral("ab"));
    QCOMPARE(customer.phoneEvents.join(QLatin1Char(',')), phoneSaw);
    QCOMPARE(customer.closings, 1);
    QTRY_VERIFY(!customer.form);
}

void TestButtonKeys::formWithoutButtonsFocusesItsFirstField_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// With no button to press, the keyboard goes to the form's first field, and
// what is typed lands there.
void TestButtonKeys::formWithoutButtonsFocusesItsFirstField()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> form(new Form);
    form->setEngine(&m_engine);
    form->set_Width(300);
    form->set_Height(120);
    QList<TextEdit *> fields;
    for (int i = 0; i < 2; ++i) {
        fields.append(new TextEdit);
        fields.last()->setEngine(&m_engine);
        form->addControl(fields.last());
    }
    bool focused = false;
    bool typed = false;
    QTimer::singleShot(0, this, [&] {
        focused = QTest::qWaitFor([&] { return keyboardOn(form->dialog(), fields.at(0)->lineEdit()); }, kPatience);
        typed = focused && XWindows::type(QStringLiteral("ok"))
            && QTest::qWaitFor([&] { return fields.at(0)->lineEdit()->text() == QStringLiteral("ok"); }, kPatience);
        form->close();
    });
    form->showModal();
    QVERIFY(focused);
    QVERIFY(typed);
    QTRY_VERIFY(!form);
}

void TestButtonKeys::fieldBeforeADatePickerPressesNothing_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QStringList>("keys");
    // Months the picker moved by.
    QTest::addColumn<int>("months");
    const struct
    {
        const char *name;
        QStringList keys;
        int months;
    } cases[] = {
        { "Return in the field moves on to the picker and presses nothing", { "Return" }, 0 },
        { "keypad Enter likewise", { "KP_Enter" }, 0 },
        { "Return on the arrow it moved to turns one month back", { "Return", "Return" }, -1 },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.keys << c.months;
        }
    }
}

// A booking: a name, the day in a date picker, then 取消 and 确定. The
// picker's ← is the first push button of the window's focus chain, and the
// next stop after the field.
void TestButtonKeys::fieldBeforeADatePickerPressesNothing()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(int, months);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QPointer<Form> form(new Form);
    form->setEngine(&m_engine);
    form->set_Width(360);
    form->set_Height(420);
    auto *field = new TextEdit;
    field->setEngine(&m_engine);
    form->addControl(field);
    auto *picker = new DatePicker;
    picker->setEngine(&m_engine);
    form->addControl(picker);
    const QDate day(2026, 5, 15);
    picker->setDate(day);
    int clicks = 0;
    for (const char *text : { "取消", "确定" }) {
        auto *button = new Button;
        button->setEngine(&m_engine);
        button->set_Text(QString::fromUtf8(text));
        connect(button, &Widget::OnClick, this, [&clicks] { ++clicks; });
        form->addControl(button);
    }
    int closings = 0;
    connect(form.data(), &Form::OnClosing, this, [&closings] { ++closings; });
    field->focus();
    QPushButton *back = nullptr;
    for (QPushButton *button : picker->widget()->findChildren<QPushButton *>()) {
        if (button->property("datePickerLeftButton").toBool())
            back = button;
    }
    QVERIFY(back);

    bool started = false;
    bool movedOn = false;
    bool settled = false;
    bool open = false;
    QDate seen;
    QTimer::singleShot(0, this, [&] {
        started = QTest::qWaitFor([&] { return keyboardOn(form->dialog(), field->lineEdit()); }, kPatience);
        if (!started || !XWindows::keys(keys)) {
            form->close();
            return;
        }
        const QDate expected = day.addMonths(months);
        movedOn = QTest::qWaitFor([&] { return QApplication::focusWidget() == back; }, kPatience);
        // A press coming late, or one too many, would show by then.
        settled = QTest::qWaitFor([&] { return picker->getDate().toDate() == expected; }, kPatience)
            && !QTest::qWaitFor([&] { return picker->getDate().toDate() != expected; }, kSecondClickMargin);
        seen = picker->getDate().toDate();
        open = form && form->dialog()->isVisible();
        if (form)
            form->close();
    });
    form->showModal();
    QVERIFY(started);
    QVERIFY(movedOn);
    QVERIFY2(settled, qPrintable(seen.toString(Qt::ISODate)));
    QVERIFY(open);
    QCOMPARE(clicks, 0);
    QCOMPARE(closings, 1);
    QTRY_VERIFY(!form);
}

QTEST_MAIN(TestButtonKeys)
#include "tst_buttonkeys.moc"
