// vesk-test: xvfb
// A date typed into a DateEdit on the real keyboard, with no window manager
// (a kiosk till) and under openbox: typed as shown, with any of the usual
// separators or none, after Tab, after Ctrl+A and into an emptied edit, it
// is the date typed; a text that is no date gives no date, and a hint
// next to the field says so.
#include "containers/hintbox.h"
#include "controls/dateedit.h"
#include "controls/textedit.h"
#include "ui/uiutils.h"

#include "hintsseen.h"
#include "shownform.h"
#include "zonescope.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

enum Start { TabbedIn, ClickedInYear, AllSelected, Emptied };

} // namespace

class TestDateEditTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedDate_data();
    void typedDate();
    void correctedAfterEnter_data();
    void correctedAfterEnter();
    void refusedDateStopsTheSave_data();
    void refusedDateStopsTheSave();
    void dayKeptWhereMidnightIsSkipped();

private:
    DateEdit *shownDateEdit(const QString &script);

    ScriptFixture m_fx;
    QScopedPointer<Form> m_form;
};

void TestDateEditTyping::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<DateEdit>(&m_fx.engine, "DateEdit");
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
    UIUtils::setHintBoxFactory(createHintBox);
    QVERIFY(XWindows::mapCharacters(QString::fromUtf8("０１２３４５６７８９－")));
}

void TestDateEditTyping::typedDate_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    // The date the edit gives afterwards: for a text it refused, the date it
    // held before (null for a blank edit).
    QTest::addColumn<QDate>("expected");
    // What the hint next to the field quotes; empty when no hint may show.
    QTest::addColumn<QString>("hinted");
    // The text a refused typing leaves in the field, for the user to
    // correct; empty when the field shows its date.
    QTest::addColumn<QString>("kept");
    const QString iso = QStringLiteral("yyyy-MM-dd");
    const QString dmy = QStringLiteral("dd/MM/yyyy");
    // Not a leap year: a day typed before its month is not clamped to it.
    const QDate old(2021, 6, 15);
    const QDate leapDay(2024, 2, 29);
    const QDate may6(2024, 5, 6);
    const QDate typed(1985, 3, 22);
    // Into an emptied edit the typing starts on today's date.
    const QByteArray yearAloneShown = QDate::currentDate().toString(QStringLiteral("1985-MM-dd")).toLatin1();
    const struct
    {
        const char *name;
        QString format;
        Start start;
        const char *keys;
        QDate expected;
        const char *hinted;
        const char *kept = "";
    } cases[] = {
        { "dashes after Tab", iso, TabbedIn, "1985-03-22", typed, "" },
        { "slashes after Tab", iso, TabbedIn, "1985/03/22", typed, "" },
        { "dots after Tab", iso, TabbedIn, "1985.03.22", typed, "" },
        { "eight digits after Tab", iso, TabbedIn, "19850322", typed, "" },
        { "one-digit parts", iso, TabbedIn, "1985-3-2", QDate(1985, 3, 2), "" },
        { "dashes after a click in the year", iso, ClickedInYear, "1985-03-22", typed, "" },
        { "dashes after Ctrl+A", iso, AllSelected, "1985-03-22", typed, "" },
        { "eight digits after Ctrl+A", iso, AllSelected, "19850322", typed, "" },
        { "dashes into an emptied edit", iso, Emptied, "1985-03-22", typed, "" },
        { "eight digits into an emptied edit", iso, Emptied, "19850322", typed, "" },
        // Part of a date: the parts not typed are those the field shows, and
        // the date shown is the one taken.
        { "a year alone into an emptied edit", iso, Emptied, "1985",
            QDate::fromString(QString::fromLatin1(yearAloneShown), iso), "" },
        { "a year and a month over a date", iso, TabbedIn, "1985-03", QDate(1985, 3, 15), "" },
        { "day first with slashes", dmy, TabbedIn, "22/03/1985", typed, "" },
        { "day first with dashes after Ctrl+A", dmy, AllSelected, "22-03-1985", typed, "" },
        { "no thirtieth of February", iso, TabbedIn, "1985-02-30", old, "1985-02-30", "1985-02-30" },
        { "no thirteenth month", iso, AllSelected, "1985-13-01", old, "1985-13-01", "1985-13-01" },
        { "one digit too many", iso, TabbedIn, "1985-03-222", old, "1985-03-222", "1985-03-222" },
        // A letter is refused as it is typed; the rest of the typing stands.
        { "letters", iso, AllSelected, "abc", old, "“c”" },
        { "one stray letter", iso, TabbedIn, "2023-07-1x5", QDate(2023, 7, 15), "“x”" },
        { "year, month and day in Chinese", QStringLiteral("yyyy年MM月dd日"), TabbedIn, "2024年05月06日", may6, "" },
        { "full-width digits and dashes", iso, AllSelected, "２０２４－０５－０６", may6, "" },
        { "full-width dashes", iso, TabbedIn, "2024－05－06", may6, "" },
        { "spaces between the parts", QStringLiteral("yyyy MM dd"), TabbedIn, "2024 05 06", may6, "" },
        { "leap day, day first", QStringLiteral("dd.MM.yyyy"), TabbedIn, "29.02.2024", leapDay, "" },
        { "leap day, month first", QStringLiteral("MM/dd/yyyy"), TabbedIn, "02/29/2024", leapDay, "" },
        { "leap day, no separators", QStringLiteral("dd.MM.yyyy"), AllSelected, "29022024", leapDay, "" },
        { "no leap day in 2023", QStringLiteral("dd.MM.yyyy"), TabbedIn, "29.02.2023", old, "29.02.2023",
            "29.02.2023" },
        { "no date into an emptied edit", iso, Emptied, "1985-02-30", QDate(), "1985-02-30", "1985-02-30" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.format << int(c.start) << QString::fromUtf8(c.keys) << c.expected
                << QString::fromUtf8(c.hinted) << QString::fromUtf8(c.kept);
        }
    }
}

void TestDateEditTyping::typedDate()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, format);
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    QFETCH(QString, hinted);
    QFETCH(QString, kept);
    RUN_UNDER_OPENBOX_IF(windowManager);

    QScopedPointer<Form> form(m_fx.newForm());
    m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 200;"
                             "var before = new TextEdit(); var d = new DateEdit(); var after = new TextEdit();"
                             "form.addControl(before); form.addControl(d); form.addControl(after);"
                             "d.DisplayFormat = '%1'; d.Value = new Date(2021, 5, 15);")
                  .arg(format));
    if (start == Emptied)
        m_fx.eval(QStringLiteral("d.Text = '';"));
    auto *before = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("before")).toQObject());
    auto *date = qobject_cast<DateEdit *>(m_fx.eval(QStringLiteral("d")).toQObject());
    auto *after = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("after")).toQObject());
    QVERIFY(before && date && after);
    QVERIFY(ScriptFixture::showActive(form.data()));
    QWidget *window = form->window();
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience));
    UIUtils::hideHint();

    // Into the field as a user comes: a click on the field before, then Tab;
    // or a click between the digits of the year.
    if (start == ClickedInYear) {
        QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
        QVERIFY(line);
        const QPoint inYear(line->fontMetrics().horizontalAdvance(QStringLiteral("20")) + 3, line->height() / 2);
        QVERIFY(XWindows::click(line, inYear));
        QTRY_VERIFY(date->dateEdit()->hasFocus());
        QTRY_VERIFY(!line->hasSelectedText() && line->cursorPosition() > 0 && line->cursorPosition() < 4);
    } else {
        QVERIFY(XWindows::click(before->lineEdit(), before->lineEdit()->rect().center()));
        QTRY_VERIFY(before->lineEdit()->hasFocus());
        QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
        QTRY_VERIFY(date->dateEdit()->hasFocus());
    }
    if (start == AllSelected)
        QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    HintsSeen hints;
    QVERIFY(XWindows::type(typed));
    // The pointer takes the focus elsewhere, wherever the typing left the
    // cursor (past a hint shown while typing, which might cover the field).
    hints.texts();
    UIUtils::hideHint();
    QVERIFY(XWindows::click(after->lineEdit(), after->lineEdit()->rect().center()));
    // A refused typing keeps the keyboard: the click goes nowhere.
    if (kept.isEmpty()) {
        QTRY_VERIFY(after->lineEdit()->hasFocus());
    } else {
        QTest::qWait(200);
        QTRY_VERIFY(date->dateEdit()->hasFocus());
    }

    // A refused typing stays, as typed, and gives no date.
    const QString expectedText = !kept.isEmpty() ? kept : expected.isValid() ? expected.toString(format) : QString();
    QCOMPARE(date->get_Text(), expectedText);
    QCOMPARE(date->dateEdit()->findChild<QLineEdit *>()->text(), kept.isEmpty() ? date->get_Text() : kept);
    QCOMPARE(date->get_Value().toDate(), expected);
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), expectedText);
    const QString seen = hints.texts();
    QVERIFY2(hinted.isEmpty() ? seen.isEmpty() : seen.contains(hinted), qPrintable(seen));
    UIUtils::hideHint();
}

// A DateEdit between two text edits on a shown form that has the keyboard,
// the keyboard in the text edit before it.
DateEdit *TestDateEditTyping::shownDateEdit(const QString &script)
{
    m_form.reset(m_fx.newForm());
    m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 200; log = [];"
                             "var before = new TextEdit(); var d = new DateEdit(); var after = new TextEdit();"
                             "form.addControl(before); form.addControl(d); form.addControl(after);")
        + script);
    auto *before = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("before")).toQObject());
    auto *date = qobject_cast<DateEdit *>(m_fx.eval(QStringLiteral("d")).toQObject());
    if (!before || !date || !ScriptFixture::showActive(m_form.data()))
        return nullptr;
    QWidget *window = m_form->window();
    if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience))
        return nullptr;
    UIUtils::hideHint();
    if (!XWindows::click(before->lineEdit(), before->lineEdit()->rect().center())
        || !QTest::qWaitFor([&] { return before->lineEdit()->hasFocus(); }, kPatience))
        return nullptr;
    return date;
}

// Enter on a text that is no date says so and leaves the text as typed, to
// be corrected in place; a month typed again after Backspace is the month
// typed; a blank edit says nothing of the date it starts typing on.
void TestDateEditTyping::correctedAfterEnter_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("blank");
    // Keys typed after Tab, then keys pressed (xdotool key names); the text
    // the edit shows after them and the hint it shows, if any.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("pressed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("hinted");
    // Keys that correct it (xdotool key names), then Return: the text then.
    QTest::addColumn<QStringList>("corrections");
    QTest::addColumn<QString>("corrected");
    const struct
    {
        const char *name;
        bool blank;
        const char *typed;
        QStringList pressed;
        const char *shown;
        const char *hinted;
        QStringList corrections;
        const char *corrected;
    } cases[] = {
        { "no thirtieth of February", false, "2023-02-30", { "Return" }, "2023-02-30", "“2023-02-30”",
            { "ctrl+a", "2", "0", "2", "3", "minus", "0", "2", "minus", "2", "8" }, "2023-02-28" },
        // The day typed too: half a date is taken by no key.
        { "a month typed again", false, "2023-0", { "BackSpace", "3", "minus", "1", "5" }, "2023-03-15", "", {},
            "2023-03-15" },
        { "into a blank edit", true, "1985-03-22", {}, "1985-03-22", "", {}, "1985-03-22" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.blank << QString::fromUtf8(c.typed) << c.pressed << QString::fromUtf8(c.shown)
                << QString::fromUtf8(c.hinted) << c.corrections << QString::fromUtf8(c.corrected);
        }
    }
}

void TestDateEditTyping::correctedAfterEnter()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, blank);
    QFETCH(QString, typed);
    QFETCH(QStringList, pressed);
    QFETCH(QString, shown);
    QFETCH(QString, hinted);
    QFETCH(QStringList, corrections);
    QFETCH(QString, corrected);
    RUN_UNDER_OPENBOX_IF(windowManager);

    DateEdit *date = shownDateEdit(QStringLiteral("d.Value = new Date(2023, 6, 15); %1"
                                                  "d.add_TextChanged(null, function () { log.push(d.Text); });")
                                       .arg(blank ? QStringLiteral("d.Text = '';") : QString()));
    QVERIFY(date);
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    QVERIFY(line);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    HintsSeen hints;
    QVERIFY(XWindows::type(typed));
    if (!pressed.isEmpty())
        QVERIFY(XWindows::keys(pressed));
    QTRY_COMPARE(line->text(), shown);
    const QString seen = hints.texts();
    QVERIFY2(hinted.isEmpty() ? seen.isEmpty() : seen.contains(hinted), qPrintable(seen));
    QVERIFY(date->dateEdit()->hasFocus());
    QVERIFY(XWindows::keys(corrections + QStringList { QStringLiteral("Return") }));
    QTRY_COMPARE(line->text(), corrected);
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), corrected);
    QCOMPARE(hints.texts(), seen);
    // No date but the ones typed was ever the edit's text.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY2(!m_fx.log().contains(today), qPrintable(m_fx.log().join(QLatin1Char(' '))));
    QCOMPARE(m_fx.log().value(m_fx.log().size() - 1), corrected);
    UIUtils::hideHint();
    m_form.reset();
}

void TestDateEditTyping::refusedDateStopsTheSave_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A birthday that is no date, left with Tab, stays as typed with its reason,
// and the form's save gives nothing while it does: the application cannot
// say 已保存 over the old birthday. Put right, the save gives the day typed.
void TestDateEditTyping::refusedDateStopsTheSave()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    DateEdit *date = shownDateEdit(QStringLiteral("d.DataField = 'birthday'; d.Value = new Date(1990, 4, 1);"
                                                  "function saved() { var s = form.saveData(); return s.birthday"
                                                  " ? s.birthday.getFullYear() + '-' + (s.birthday.getMonth() + 1)"
                                                  " + '-' + s.birthday.getDate() : 'nothing'; }"));
    QVERIFY(date);
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    QVERIFY(line);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    HintsSeen hints;
    QVERIFY(XWindows::type(QStringLiteral("1990-02-30")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    QTRY_VERIFY2(hints.texts().contains(QString::fromUtf8("“1990-02-30”不是日期")), qPrintable(hints.texts()));
    QCOMPARE(line->text(), QStringLiteral("1990-02-30"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("1990-02-30"));
    UIUtils::hideHint();
    QCOMPARE(m_fx.eval(QStringLiteral("saved()")).toString(), QStringLiteral("nothing"));
    QVERIFY(UIUtils::currentHint());
    QCOMPARE(line->text(), QStringLiteral("1990-02-30"));

    QVERIFY(XWindows::keys({ QStringLiteral("shift+Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("1990-02-28")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    QCOMPARE(m_fx.eval(QStringLiteral("saved()")).toString(), QStringLiteral("1990-2-28"));
    QCOMPARE(line->text(), QStringLiteral("1990-02-28"));
    UIUtils::hideHint();
    m_form.reset();
}

// São Paulo's clocks went from 00:00 to 01:00 on 4 November 2018: the day
// typed, or set by a script, is that day in the field and in its value.
void TestDateEditTyping::dayKeptWhereMidnightIsSkipped()
{
    const ZoneScope scope("America/Sao_Paulo");
    DateEdit *date = shownDateEdit(QStringLiteral("d.Text = '2018-11-04';"
                                                  "function day() { var v = d.Value; return v.getFullYear() + '-'"
                                                  " + (v.getMonth() + 1) + '-' + v.getDate(); }"));
    QVERIFY(date);
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    QCOMPARE(line->text(), QStringLiteral("2018-11-04"));
    QCOMPARE(m_fx.eval(QStringLiteral("day()")).toString(), QStringLiteral("2018-11-4"));

    m_fx.eval(QStringLiteral("d.Text = '2018-10-01';"));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("2018-11-04")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    QCOMPARE(line->text(), QStringLiteral("2018-11-04"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("2018-11-04"));
    QCOMPARE(m_fx.eval(QStringLiteral("day()")).toString(), QStringLiteral("2018-11-4"));
    m_form.reset();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDateEditTyping test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dateedittyping.moc"
