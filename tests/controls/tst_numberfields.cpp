// vesk-test: xvfb
// A form's number fields save what they were given or what was typed, read
// back from an SQLite database the way an application stores them, with the
// real keyboard and pointer on the kiosk and under openbox. Untouched, a
// field gives back exactly the number it was given, whatever it shows; a
// number refused as typed is saved by no way out of the field (Tab, a click
// elsewhere, the form's save); the calculator's pad counts every digit typed.
#include "containers/hintbox.h"
#include "controls/calculator.h"
#include "controls/numberedit.h"
#include "controls/qcalculator.h"
#include "ui/qdropdownpanel.h"
#include "ui/uiutils.h"

#include "hintsseen.h"
#include "shownform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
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

// A table t of one record, id 1, whose n holds `stored`; the form shows
// it in the field "n" (set up by `setup`, which may put a control of its own
// in `extra`, next) before a text field "other".
const char *const kForm = "var db = new ClientDb(); db.DbName = path; db.DatabaseKind = 'QSQLITE';"
                          "db.executeNonQuerySQL('create table t (id integer primary key, n numeric)');"
                          "db.insert('t', ['id', 'n'], { id: 1, n: %1 });"
                          "form.Width = 360; form.Height = 160; var extra = null;"
                          "var n = new %2(); n.Name = 'n'; n.DataField = 'n'; %3"
                          "var other = new TextEdit(); other.Name = 'other'; other.Top = 60;"
                          "form.addControl(n); if (extra) form.addControl(extra); form.addControl(other);"
                          "n.Value = db.selectFirstRow('select n from t where id = 1', []).n;"
                          // What an application's save does: the form's data, if it gave any.
                          "function save() { var d = form.saveData(); if (d.n === undefined) return false;"
                          " db.update('t', 'id', ['n'], { id: 1, n: d.n }); return true; }"
                          "function stored() { return db.selectFirstRow('select n from t where id = 1', []).n; }";

// A save button right under the field, where a hint about the field lies.
const char *const kSaveButton = "var ok = new Button(); ok.Text = '保存'; ok.Top = 28; ok.Width = 160; ok.Height = 26;"
                                "var clicks = 0; ok.add_Click(this, function () { ++clicks; save(); }); extra = ok;";

// The balloon's text as X shows it on the screen: its colours where the
// label lies, as many as it has.
QSet<QRgb> coloursOnScreen(QWidget *window, const QRect &label)
{
    const QRect onScreen(window->mapToGlobal(label.topLeft()), label.size());
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                            .toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            colours.insert(shot.pixel(x, y) & 0xffffff);
    }
    return colours;
}

// How far apart two colours are in lightness, 0 to 255.
int lightnessApart(QRgb a, QRgb b)
{
    return qAbs(QColor(a).lightness() - QColor(b).lightness());
}

} // namespace

class TestNumberFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void refusedIsNeverSaved_data();
    void refusedIsNeverSaved();
    void untouchedGivesBackWhatItWasGiven_data();
    void untouchedGivesBackWhatItWasGiven();
    void padCountsEveryDigit_data();
    void padCountsEveryDigit();
    void refusalReadsAndTakesItsClick_data();
    void refusalReadsAndTakesItsClick();
    void timerSaveTellsOnce_data();
    void timerSaveTellsOnce();

private:
    // The form shown with the keyboard in the field, which is a `kind`.
    NumberEdit *showField(const QString &kind, const QString &stored, const QString &setup);

    ScriptFixture m_fx;
    QTemporaryDir m_dir;
    QPointer<Form> m_form;
    int m_files = 0;
};

void TestNumberFields::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    QVERIFY(m_dir.isValid());
    ScriptClasses::registerClasses(&m_fx.engine);
    // The application's timers.
    ScriptClasses::publishFunctions(&m_fx.engine);
    UIUtils::setHintBoxFactory(createHintBox);
}

void TestNumberFields::cleanup()
{
    m_fx.eval(QStringLiteral("try { db.free(); } catch (e) {}"));
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UIUtils::hideHint();
}

NumberEdit *TestNumberFields::showField(const QString &kind, const QString &stored, const QString &setup)
{
    m_form = m_fx.newForm();
    // A ClientDb opens a database file that exists; an empty one is empty SQLite.
    const QString path = m_dir.filePath(QStringLiteral("numbers%1.db").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.close();
    m_fx.engine.globalObject().setProperty(QStringLiteral("path"), path);
    m_fx.eval(QString::fromLatin1(kForm).arg(stored, kind, setup));
    auto *field = qobject_cast<NumberEdit *>(m_fx.eval(QStringLiteral("n")).toQObject());
    if (!field || !ScriptFixture::showActive(m_form))
        return nullptr;
    field->lineEdit()->setFocus();
    const bool ready = QTest::qWaitFor(
        [&] { return XWindows::hasKeyboard(m_form->window()) && field->lineEdit()->hasFocus(); }, kPatience);
    return ready ? field : nullptr;
}

void TestNumberFields::refusedIsNeverSaved_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("typed");
    // The hint's text; empty where the number is taken.
    QTest::addColumn<QString>("reason");
    const char *cents = "n.DecimalDigits = 2;";
    const struct
    {
        const char *name;
        const char *setup;
        const char *typed;
        const char *reason;
    } cases[] = {
        { "a third decimal", cents, "7.125", "最多只能输入 2 位小数" },
        { "a decimal comma", cents, "1,5", "数字里不能有“,”，小数点请用“.”" },
        { "longer than the precision", cents, "99999999999", "最多只能输入 10 位" },
        { "a point in a whole number", "n.NumberType = 2;", "1.5", "只能输入整数" },
        { "above the maximum", "n.NumberType = 1; n.MaxValue = 99999;", "100000", "不能大于 99999" },
        { "a minus alone", cents, "-", "“-”不是数字，请输入数字" },
        { "a number taken", cents, "12.5", "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QString::fromLatin1(c.setup) << QString::fromLatin1(c.typed)
                << QString::fromUtf8(c.reason);
        }
    }
}

// The record holds 5. What is typed over it either is saved as typed or
// leaves 5 in the database through Tab, a click on another field and the
// form's save, with the reason shown each time.
void TestNumberFields::refusedIsNeverSaved()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, setup);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    RUN_UNDER_OPENBOX_IF(windowManager);
    NumberEdit *field = showField(QStringLiteral("NumberEdit"), QStringLiteral("5"), setup);
    QVERIFY(field);
    QWidget *other = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("other")).toQObject())->widget();
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(typed));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    if (reason.isEmpty()) {
        QTRY_VERIFY(other->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(m_fx.eval(QStringLiteral("save()")).toBool());
        QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), typed.toDouble());
        return;
    }
    QTRY_COMPARE(hintText(), reason);
    QTest::qWait(200);
    QVERIFY(field->lineEdit()->hasFocus());
    // What the field shows is what it holds, and it holds no number yet.
    QCOMPARE(field->lineEdit()->text(), typed);
    QCOMPARE(m_fx.eval(QStringLiteral("n.Value")).toNumber(), 5.0);

    // A click elsewhere goes nowhere: the keyboard stays with the refused text.
    UIUtils::hideHint();
    QVERIFY(XWindows::click(other, QPoint(5, other->height() / 2)));
    QTRY_COMPARE(hintText(), reason);
    QTest::qWait(200);
    QVERIFY(field->lineEdit()->hasFocus());
    QCOMPARE(field->lineEdit()->text(), typed);
    QCOMPARE(m_fx.eval(QStringLiteral("n.Value")).toNumber(), 5.0);
    UIUtils::hideHint();
    QVERIFY(!m_fx.eval(QStringLiteral("save()")).toBool());
    QCOMPARE(hintText(), reason);
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), 5.0);

    // Back in the field, the text is still the one typed; mended, it saves.
    QVERIFY(
        XWindows::click(field->lineEdit(), QPoint(field->lineEdit()->width() - 8, field->lineEdit()->height() / 2)));
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    QCOMPARE(field->lineEdit()->text(), typed);
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("8")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(other->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(m_fx.eval(QStringLiteral("save()")).toBool());
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), 8.0);
}

void TestNumberFields::untouchedGivesBackWhatItWasGiven_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("stored");
    // Tab into the field and out of it before the save.
    QTest::addColumn<bool>("focused");
    const struct
    {
        const char *name;
        const char *kind;
        const char *setup;
        const char *stored;
    } cases[] = {
        { "a third decimal in a number edit", "NumberEdit", "n.DecimalDigits = 2;", "7.125" },
        { "a third decimal in a calculator", "Calculator", "n.DecimalDigits = 2;", "1.005" },
        { "above the maximum", "NumberEdit", "", "12345678901" },
        { "a fraction in a whole number", "NumberEdit", "n.NumberType = 2;", "7.5" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            for (bool focused : { false, true }) {
                QTest::addRow("%s, %s%s", windowManager ? "openbox" : "no window manager", c.name,
                    focused ? ", focused and left" : "")
                    << windowManager << QString::fromLatin1(c.kind) << QString::fromLatin1(c.setup)
                    << QString::fromLatin1(c.stored) << focused;
            }
        }
    }
}

void TestNumberFields::untouchedGivesBackWhatItWasGiven()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, kind);
    QFETCH(QString, setup);
    QFETCH(QString, stored);
    QFETCH(bool, focused);
    RUN_UNDER_OPENBOX_IF(windowManager);
    NumberEdit *field = showField(kind, stored, setup);
    QVERIFY(field);
    QWidget *other = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("other")).toQObject())->widget();
    // Shown, whatever the field would take typed.
    QVERIFY(!field->lineEdit()->text().isEmpty());
    if (focused) {
        QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
        QTRY_VERIFY(other->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(XWindows::keys({ QStringLiteral("shift+Tab") }));
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
        QTRY_VERIFY(other->isAncestorOf(QApplication::focusWidget()));
    }
    QVERIFY(m_fx.eval(QStringLiteral("save()")).toBool());
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), stored.toDouble());
    QCOMPARE(m_fx.eval(QStringLiteral("n.Value")).toNumber(), stored.toDouble());
    QVERIFY(!UIUtils::currentHint());
}

void TestNumberFields::padCountsEveryDigit_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// 12, the pad's + clicked, 3, Enter: the pad adds 3 to 12. The clicked key
// kept the keyboard, so the 3 went nowhere and Enter gave 12 + 12.
void TestNumberFields::padCountsEveryDigit()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    auto *calculator = qobject_cast<Calculator *>(showField(QStringLiteral("Calculator"), QStringLiteral("0"), {}));
    QVERIFY(calculator);
    QPushButton *button = calculator->calculatorButton();
    QVERIFY(XWindows::click(button, button->rect().center()));
    QTRY_VERIFY(calculator->panel() && calculator->panel()->isVisible());
    QCalculator *pad = calculator->panel()->findChild<QCalculator *>();
    QVERIFY(pad);
    QTRY_VERIFY(pad->display()->hasFocus());
    QVERIFY(XWindows::type(QStringLiteral("12")));
    QTRY_COMPARE(pad->display()->text(), QStringLiteral("12"));
    QPushButton *plus = nullptr;
    for (QPushButton *key : pad->findChildren<QPushButton *>()) {
        if (key->text() == QLatin1String("+"))
            plus = key;
    }
    QVERIFY(plus);
    QVERIFY(XWindows::click(plus, plus->rect().center()));
    QTest::qWait(200);
    QVERIFY(XWindows::type(QStringLiteral("3")));
    QTRY_COMPARE(pad->display()->text(), QStringLiteral("3"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!calculator->panel());
    QCOMPARE(calculator->lineEdit()->text(), QStringLiteral("15.00"));
    QVERIFY(m_fx.eval(QStringLiteral("save()")).toBool());
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), 15.0);
}

void TestNumberFields::refusalReadsAndTakesItsClick_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// An application without a style sheet: the reason beside a refused number
// is read on the screen (dark text on a light balloon, never a black box).
// A click on the balloon, which lies over the save button, closes it and
// does not press the button; the button, bare again, takes the next click.
void TestNumberFields::refusalReadsAndTakesItsClick()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    qApp->setStyleSheet(QString());
    NumberEdit *field = showField(QStringLiteral("NumberEdit"), QStringLiteral("5"),
        QStringLiteral("n.NumberType = 2;") + QString::fromUtf8(kSaveButton));
    QVERIFY(field);
    auto *ok = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("ok")).toQObject());
    QVERIFY(ok);
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("1.5")));
    QTRY_COMPARE(hintText(), QString::fromUtf8("只能输入整数"));
    QCOMPARE(field->lineEdit()->text(), QStringLiteral("1.5"));
    QWidget *balloon = UIUtils::currentHint()->widget();
    QVERIFY(balloon);
    QTRY_VERIFY(balloon->isVisible());
    QLabel *label = balloon->findChild<QLabel *>();
    QVERIFY(label);
    // Painted and shown by X before it is read.
    QTest::qWait(300);
    const QSet<QRgb> colours = coloursOnScreen(balloon, label->geometry());
    QRgb lightest = 0;
    QRgb darkest = 0xffffff;
    for (QRgb colour : colours) {
        if (QColor(colour).lightness() > QColor(lightest).lightness())
            lightest = colour;
        if (QColor(colour).lightness() < QColor(darkest).lightness())
            darkest = colour;
    }
    qDebug() << "colours" << colours.size() << QColor(lightest).name() << QColor(darkest).name();
    QVERIFY2(colours.size() > 2 && QColor(lightest).lightness() > 160 && lightnessApart(lightest, darkest) > 100,
        qPrintable(QStringLiteral("%1 colours, lightest %2, darkest %3")
                       .arg(colours.size())
                       .arg(QColor(lightest).name(), QColor(darkest).name())));

    // The balloon lies over the button; the click is the balloon's.
    QPushButton *button = ok->widget()->findChild<QPushButton *>();
    if (!button)
        button = qobject_cast<QPushButton *>(ok->widget());
    QVERIFY(button);
    const QPoint centre = button->mapToGlobal(button->rect().center());
    QVERIFY2(balloon->geometry().contains(centre) && balloon->mask().contains(balloon->mapFromGlobal(centre)),
        qPrintable(QStringLiteral("the balloon (%1,%2 %3x%4) does not cover the button's centre (%5,%6)")
                       .arg(balloon->x())
                       .arg(balloon->y())
                       .arg(balloon->width())
                       .arg(balloon->height())
                       .arg(centre.x())
                       .arg(centre.y())));
    QPointer<QWidget> shown = balloon;
    QVERIFY(XWindows::click(button, button->rect().center()));
    QTRY_VERIFY(!shown);
    QTest::qWait(200);
    QCOMPARE(m_fx.eval(QStringLiteral("clicks")).toInt32(), 0);
    QCOMPARE(field->lineEdit()->text(), QStringLiteral("1.5"));
    QVERIFY(XWindows::click(button, button->rect().center()));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("clicks")).toInt32(), 1);
    // The save the button asked for refuses the typing and says why.
    QTRY_COMPARE(hintText(), QString::fromUtf8("只能输入整数"));
    QCOMPARE(field->lineEdit()->text(), QStringLiteral("1.5"));
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), 5.0);
}

void TestNumberFields::timerSaveTellsOnce_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A form saved every 150 ms by the application's timer while the field holds
// a refused typing: the ticks take nothing of it and say nothing of it (the
// reason was shown anew at each, 44 times in 7 seconds), the text stays as
// typed and the database keeps the number. Mended and left, it is saved.
void TestNumberFields::timerSaveTellsOnce()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    NumberEdit *field
        = showField(QStringLiteral("NumberEdit"), QStringLiteral("5"), QStringLiteral("n.NumberType = 2;"));
    QVERIFY(field);
    m_fx.eval(QStringLiteral("var ticks = 0; var ticker = setInterval(this, function () { ++ticks; save(); }, 150);"));
    HintsSeen hints;
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("1.5")));
    QTRY_COMPARE(field->lineEdit()->text(), QStringLiteral("1.5"));
    // What the keys said, and nothing more from the ticks.
    QTest::qWait(300);
    const QString told = hints.texts();
    const int ticks = m_fx.eval(QStringLiteral("ticks")).toInt32();
    QTRY_VERIFY(m_fx.eval(QStringLiteral("ticks")).toInt32() >= ticks + 12);
    QCOMPARE(hints.texts(), told);
    QCOMPARE(field->lineEdit()->text(), QStringLiteral("1.5"));
    QVERIFY(field->lineEdit()->hasFocus());
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), 5.0);

    // Mended, it is still the user's until the user leaves it.
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("7")));
    const int more = m_fx.eval(QStringLiteral("ticks")).toInt32();
    QTRY_VERIFY(m_fx.eval(QStringLiteral("ticks")).toInt32() >= more + 3);
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), 5.0);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("stored()")).toNumber(), 7.0);
    m_fx.eval(QStringLiteral("ticker.clearInterval();"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestNumberFields test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numberfields.moc"
