// vesk-test: xvfb
// A NumberEdit typed in from the real keyboard, with no window manager (a
// kiosk till) and under openbox: what it cannot take is refused at the key
// with its reason beside the field, never dropped or cut without a word. A
// whole number refuses a point or a comma, a decimal number a comma and a
// decimal more than it keeps; a number above the field's maximum or longer
// than its precision is refused. The field shows what it holds: the text as
// typed, refused as a whole, so Tab and the form's save take nothing of it
// and its Value stays what it was; Backspace takes the refused keys back.
#include "containers/hintbox.h"
#include "controls/numberedit.h"
#include "controls/textedit.h"
#include "shownform.h"
#include "ui/uiutils.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

QString hintText()
{
    Widget *hint = UIUtils::currentHint();
    return hint ? hint->property("Text").toString() : QString();
}

} // namespace

class TestNumberTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedAtTheKey_data();
    void refusedAtTheKey();

private:
    ScriptFixture m_fx;
};

void TestNumberTyping::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<NumberEdit>(&m_fx.engine, "NumberEdit");
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
    UIUtils::setHintBoxFactory(createHintBox);
}

void TestNumberTyping::refusedAtTheKey_data()
{
    QTest::addColumn<bool>("windowManager");
    // Script lines that set the edit "n" up.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("typed");
    // Pasted with Ctrl+V instead of typed.
    QTest::addColumn<bool>("pasted");
    // What is left once Backspace took back the refused keys (all of a
    // paste: empty, which leaves the field as 0); the hint's text, empty
    // when none.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("reason");
    const char *whole = "n.NumberType = 2;";
    const char *paid = "n.NumberType = 1; n.DecimalDigits = 2; n.MaxValue = 99999;";
    static const QByteArray nines(10000, '9');
    const struct
    {
        const char *name;
        const char *setup;
        const char *typed;
        bool pasted;
        const char *kept;
        const char *reason;
    } cases[] = {
        { "a point in a whole number", whole, "1.5", false, "1", "只能输入整数" },
        { "a comma in a whole number", whole, "2,75", false, "2", "只能输入整数" },
        { "a point in a positive whole number", "n.NumberType = 3;", "8.5", false, "8", "只能输入整数" },
        { "a whole number pasted with a point", whole, "1.5", true, "", "只能输入整数" },
        { "above the maximum", paid, "123456", false, "12345", "不能大于 99999" },
        { "longer than the precision", "n.DecimalPrecision = 5;", "1234567", false, "12345", "最多只能输入 5 位" },
        { "10,000 nines pasted", paid, nines.constData(), true, "", "最多只能输入 10 位" },
        // A comma is no decimal point, nor a group separator: read as one,
        // the number was stored as 0.
        { "a group separator", "", "-1,234.5", false, "-1", "数字里不能有“,”，小数点请用“.”" },
        { "a decimal comma pasted", "", "1,5", true, "", "数字里不能有“,”，小数点请用“.”" },
        { "a third decimal", "", "7.125", false, "7.12", "最多只能输入 2 位小数" },
        { "a third decimal pasted", paid, "12.345", true, "", "最多只能输入 2 位小数" },
        { "a whole number", whole, "275", false, "275", "" },
        { "a fraction where fractions are taken", paid, "1.5", false, "1.5", "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QString::fromLatin1(c.setup) << QString::fromLatin1(c.typed) << c.pasted
                << QString::fromLatin1(c.kept) << QString::fromUtf8(c.reason);
        }
    }
}

void TestNumberTyping::refusedAtTheKey()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, setup);
    QFETCH(QString, typed);
    QFETCH(bool, pasted);
    QFETCH(QString, kept);
    QFETCH(QString, reason);
    RUN_UNDER_OPENBOX_IF(windowManager);
    UIUtils::hideHint();
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 320; form.Height = 160;"
                             "var n = new NumberEdit(); n.Name = 'n'; n.DataField = 'n'; %1"
                             "var after = new TextEdit(); after.Name = 'after';"
                             "form.addControl(n); form.addControl(after);")
                  .arg(setup));
    auto *edit = qobject_cast<NumberEdit *>(m_fx.eval(QStringLiteral("n")).toQObject());
    auto *after = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("after")).toQObject());
    QVERIFY(edit && after);
    QVERIFY(ScriptFixture::showActive(form));
    QWidget *window = form->window();
    edit->lineEdit()->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && edit->lineEdit()->hasFocus(); }, kPatience));

    if (pasted) {
        QApplication::clipboard()->setText(typed);
        QVERIFY(XWindows::keys({ QStringLiteral("ctrl+v") }));
    } else {
        QVERIFY(XWindows::type(typed));
    }
    // Tab asks the field to let the number go.
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    if (reason.isEmpty()) {
        QTRY_VERIFY(after->widget()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(edit->lineEdit()->text().toDouble(), kept.toDouble());
        QVERIFY(!UIUtils::currentHint());
        delete form;
        return;
    }
    QTRY_COMPARE(hintText(), reason);
    // The field shows what it holds: the number as typed, refused, never
    // the part before the refused key, which looked taken.
    QCOMPARE(edit->lineEdit()->text(), typed);
    // Tab let nothing of it go, nor does the form's save, nor its Value.
    QTest::qWait(200);
    QVERIFY(edit->lineEdit()->hasFocus());
    QVERIFY(m_fx.eval(QStringLiteral("n.Value === null && n.Text == '%1'").arg(typed)).toBool());
    UIUtils::hideHint();
    QVERIFY(m_fx.eval(QStringLiteral("JSON.stringify(form.saveData()) == '{}'")).toBool());
    QCOMPARE(hintText(), reason);
    // Backspace takes back the refused keys, not a digit before them; Tab
    // then leaves with what is left.
    const int refusedKeys = pasted ? 1 : typed.length() - kept.length();
    if (pasted)
        QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    for (int i = 0; i < refusedKeys; ++i)
        QVERIFY(XWindows::keys({ QStringLiteral("BackSpace") }));
    QTRY_COMPARE(edit->lineEdit()->text(), kept);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(after->widget()->isAncestorOf(QApplication::focusWidget()));
    // Left empty, the field shows 0.00 as it always did.
    QCOMPARE(m_fx.eval(QStringLiteral("n.Value")).toNumber(), kept.toDouble());
    UIUtils::hideHint();
    delete form;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestNumberTyping test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numbertyping.moc"
