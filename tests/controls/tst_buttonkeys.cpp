// vesk-test: xvfb
// A question asked in a modal form, answered from the real keyboard and
// pointer as X delivers them, with no window manager (a kiosk till) and
// under openbox: the form gives the keyboard to its default button, Enter
// presses that button wherever the focus is (unless the field has a handler
// of its own), Space and Return press the button tabbed to, Escape closes,
// and every press raises Click exactly once.
#include "controls/button.h"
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

// The three-way question of a page left with unsaved changes: a field, then
// 保存 (first, so the dialog's default), 不保存 (Alt+N) and 留在本页 (F5).
struct Question
{
    QPointer<Form> form;
    TextEdit *field = nullptr;
    QList<Button *> buttons;
    QList<int> clicks = { 0, 0, 0 };
    int enterPresses = 0;
    int closings = 0;

    Question(QScriptEngine *engine, bool fieldHandlesEnter)
    {
        form = new Form;
        form->setEngine(engine);
        form->set_Width(360);
        form->set_Height(160);
        form->set_Title(QString::fromUtf8("未保存"));
        field = new TextEdit;
        field->setEngine(engine);
        form->addControl(field);
        if (fieldHandlesEnter)
            QObject::connect(field, &EditBase::OnEnterPress, [this] { ++enterPresses; });
        const char *texts[] = { "保存", "不保存(&N)", "留在本页" };
        for (int i = 0; i < 3; ++i) {
            auto *button = new Button;
            button->setEngine(engine);
            button->set_Text(QString::fromUtf8(texts[i]));
            QObject::connect(button, &Widget::OnClick, [this, i] { ++clicks[i]; });
            if (i == 2)
                button->set_ShortCut(QStringLiteral("F5"));
            form->addControl(button);
            buttons.append(button);
        }
        QObject::connect(form.data(), &Form::OnClosing, [this] { ++closings; });
    }

    QDialog *dialog() const { return form ? form->dialog() : nullptr; }
    int totalClicks() const { return clicks[0] + clicks[1] + clicks[2]; }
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
    void questionAnswered_data();
    void questionAnswered();
    void formWithoutButtonsFocusesItsFirstField_data();
    void formWithoutButtonsFocusesItsFirstField();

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

void TestButtonKeys::questionAnswered_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("clickedOn");
    QTest::addColumn<bool>("fieldHandlesEnter");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("withPointer");
    const struct
    {
        const char *name;
        QStringList keys;
        int clickedOn;
        bool fieldHandlesEnter;
        bool closes;
        bool withPointer;
    } cases[] = {
        { "Enter presses the default button", { "Return" }, 0, false, false, false },
        { "keypad Enter presses it too", { "KP_Enter" }, 0, false, false, false },
        { "Space on a button tabbed to", { "Tab", "space" }, 1, false, false, false },
        { "Return on a button tabbed to", { "Tab", "Tab", "Return" }, 2, false, false, false },
        { "Enter in a field presses the default button", { "shift+Tab", "Return" }, 0, false, false, false },
        { "a field's own Enter handler keeps Enter", { "shift+Tab", "Return" }, -1, true, false, false },
        { "the button's mnemonic", { "alt+n" }, 1, false, false, false },
        { "the button's ShortCut", { "F5" }, 2, false, false, false },
        { "Escape closes without a click", { "Escape" }, -1, false, true, false },
        { "a click of the mouse", {}, 2, false, false, true },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.keys << c.clickedOn << c.fieldHandlesEnter << c.closes << c.withPointer;
        }
    }
}

void TestButtonKeys::questionAnswered()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    QFETCH(int, clickedOn);
    QFETCH(bool, fieldHandlesEnter);
    QFETCH(bool, closes);
    QFETCH(bool, withPointer);
    RUN_UNDER_OPENBOX_IF(windowManager);

    Question question(&m_engine, fieldHandlesEnter);
    bool defaultHasKeyboard = false;
    bool answered = false;
    bool onlyOnce = false;
    QTimer::singleShot(0, this, [&] {
        QDialog *dialog = question.dialog();
        QPushButton *save = question.buttons.at(0)->pushButton();
        defaultHasKeyboard = QTest::qWaitFor([&] { return keyboardOn(question.dialog(), save); }, kPatience);
        if (!defaultHasKeyboard || !save->isDefault())
            return dialog->reject();
        if (withPointer) {
            QPushButton *target = question.buttons.at(clickedOn)->pushButton();
            XWindows::click(target, target->rect().center());
        } else if (!XWindows::keys(keys)) {
            return dialog->reject();
        }
        if (closes) {
            answered = QTest::qWaitFor([&] { return !question.form; }, kPatience);
        } else if (clickedOn >= 0) {
            answered = QTest::qWaitFor([&] { return question.clicks[clickedOn] > 0; }, kPatience);
        } else {
            answered = QTest::qWaitFor([&] { return question.enterPresses > 0; }, kPatience);
        }
        // The same press must not come back as a second Click.
        const int expected = clickedOn >= 0 ? 1 : 0;
        onlyOnce = !QTest::qWaitFor([&] { return question.totalClicks() > expected; }, kSecondClickMargin)
            && question.totalClicks() == expected;
        if (question.form)
            question.form->close();
    });
    question.form->showModal();
    QVERIFY(defaultHasKeyboard);
    QVERIFY(answered);
    QVERIFY2(onlyOnce,
        qPrintable(
            QStringLiteral("clicks %1 %2 %3").arg(question.clicks[0]).arg(question.clicks[1]).arg(question.clicks[2])));
    if (clickedOn >= 0)
        QCOMPARE(question.clicks[clickedOn], 1);
    QCOMPARE(question.enterPresses, fieldHandlesEnter ? 1 : 0);
    QCOMPARE(question.closings, 1);
    QTRY_VERIFY(!question.form);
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

QTEST_MAIN(TestButtonKeys)
#include "tst_buttonkeys.moc"
