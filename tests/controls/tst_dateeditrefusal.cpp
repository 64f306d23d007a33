// vesk-test: xvfb
// What a DateEdit does and does not take, on the real keyboard, pointer and
// clipboard, with no window manager and under openbox, in a zone with summer
// time and one without: a display format with a time of day, a pasted day
// that does not exist, a refused text the user leaves and comes back to, part
// of a date, Tab after a part the typing filled, a date given with a time of day.
// Nothing refused reaches the database, and the day put right does.
#include "controls/dateedit.h"
#include "controls/textedit.h"
#include "ui/uiutils.h"

#include "applogtail.h"
#include "hintsseen.h"
#include "shownform.h"
#include "zonescope.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

// A birthday field of a form that saves to a database file of its own (an
// empty file is an empty database): `stored()`
// reads back what the last save wrote, `save()` writes the form's data and
// says "nothing" when the form gave none.
const char *const kSavedBirthday
    = "d.DataField = 'birthday'; d.Value = new Date(1990, 4, 1);"
      "var db = new ClientDb(); db.DbName = '%1';"
      "db.executeNonQuerySQL('create table person (birthday text)', []);"
      "function save() { var s = form.saveData(); if (!('birthday' in s)) return 'nothing';"
      " db.executeNonQuerySQL('delete from person', []); db.insert('person', ['birthday'], s); return stored(); }"
      "function stored() { var rows = db.select('select birthday from person', []);"
      " return rows.length ? String(rows[0].birthday) : 'no row'; }"
      // A script date as its wall clock reads.
      "function stamp(v) { function two(n) { return (n < 10 ? '0' : '') + n; }"
      " return v.getFullYear() + '-' + two(v.getMonth() + 1) + '-' + two(v.getDate()) + ' ' + two(v.getHours())"
      " + ':' + two(v.getMinutes()) + ':' + two(v.getSeconds()); }"
      // 保存 under the field, where the reason beside it lies; Ctrl+S saves too.
      "var ok = new Button(); ok.Text = '保存'; ok.Top = 28; ok.Width = 160; ok.Height = 26; ok.ShortCut = 'Ctrl+S';"
      "var saves = []; function saveAndSay() { saves.push(save()); }"
      "ok.add_Click(this, saveAndSay); ok.add_ShortCut(this, saveAndSay); form.addControl(ok);";

// The zones of the shop's users, one whose summer time moves the clock.
const char *const kZones[] = { "Asia/Shanghai", "Europe/Berlin" };
} // namespace

class TestDateEditRefusal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timeInDisplayFormatShowsTheDay_data();
    void timeInDisplayFormatShowsTheDay();
    void tabAfterAFilledPart_data();
    void tabAfterAFilledPart();
    void partOfADateIsTheDateShown_data();
    void partOfADateIsTheDateShown();
    void givenTimeOfDayIsNotKept();
    void refusedShowsWhatWasTyped_data();
    void refusedShowsWhatWasTyped();
    void pastedDayJudgedAsTyped_data();
    void pastedDayJudgedAsTyped();
    void refusedTextStaysThroughFocus_data();
    void refusedTextStaysThroughFocus();
    void keysOfTheField_data();
    void keysOfTheField();

private:
    // A DateEdit between two text edits on a shown form that has the
    // keyboard, in the text edit before it, the birthday of kSavedBirthday.
    DateEdit *shownBirthday(const QString &more = QString());

    ScriptFixture m_fx;
    QScopedPointer<Form> m_form;
    QTemporaryDir m_dir;
    int m_databases = 0;
};

void TestDateEditRefusal::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerClasses(&m_fx.engine);
    QVERIFY(m_dir.isValid());
}

DateEdit *TestDateEditRefusal::shownBirthday(const QString &more)
{
    // A new file each time: the last one may still be open.
    const QString path = m_dir.filePath(QStringLiteral("people%1.db").arg(++m_databases));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.close();
    m_form.reset(m_fx.newForm());
    m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 200;"
                             "var before = new TextEdit(); var d = new DateEdit(); var after = new TextEdit();"
                             "form.addControl(before); form.addControl(d); form.addControl(after);")
        + QString::fromLatin1(kSavedBirthday).arg(path) + more);
    auto *before = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("before")).toQObject());
    auto *date = qobject_cast<DateEdit *>(m_fx.eval(QStringLiteral("d")).toQObject());
    if (!before || !date || !ScriptFixture::showActive(m_form.data()))
        return nullptr;
    QWidget *window = m_form->window();
    if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience))
        return nullptr;
    UIUtils::hideHint();
    // The keyboard in the field before, as the user comes from there.
    if (!XWindows::click(before->lineEdit(), before->lineEdit()->rect().center())
        || !QTest::qWaitFor([&] { return before->lineEdit()->hasFocus(); }, kPatience))
        return nullptr;
    return date;
}

void TestDateEditRefusal::timeInDisplayFormatShowsTheDay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A DateEdit holds a day: a format with a time of day raises no script error
// (a start script that sets it used to stop there, and its window never
// opened); the field shows the format's date, and the log says why, once.
// Typed and saved, the field takes a day as it shows it.
void TestDateEditRefusal::timeInDisplayFormatShowsTheDay()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    const QString own = QStringLiteral("dd/MM/yyyy");
    m_fx.eval(QStringLiteral("d.DisplayFormat = '%1'; d.Value = new Date(2025, 0, 15, 10, 30);").arg(own));
    // Each format and the one the field shows with it.
    const struct
    {
        const char *format;
        const char *shown;
    } formats[] = {
        { "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" },
        { "yyyy-MM-dd hh:mm AP", "yyyy-MM-dd" },
        { "HH:mm dd/MM/yyyy", "dd/MM/yyyy" },
        { "dd/MM/yyyy mm", "dd/MM/yyyy" },
        { "HH:mm", "dd/MM/yyyy" },
        { "yyyy年MM月dd日", "yyyy年MM月dd日" },
        { "yyyy-MM-dd 'hh:mm'", "yyyy-MM-dd 'hh:mm'" },
    };
    const QDate day(2025, 1, 15);
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    for (const auto &f : formats) {
        const QString format = QString::fromUtf8(f.format);
        const QString shown = QString::fromUtf8(f.shown);
        m_fx.eval(QStringLiteral("d.DisplayFormat = '%1';").arg(own));
        AppLogTail log;
        // Set twice, told once.
        const QString error = m_fx.eval(QStringLiteral("(function () { try { d.DisplayFormat = \"%1\";"
                                                       " d.DisplayFormat = \"%1\"; return ''; }"
                                                       " catch (e) { return String(e.message); } })()")
                                            .arg(format))
                                  .toString();
        QCOMPARE(error, QString());
        QCOMPARE(m_fx.eval(QStringLiteral("d.DisplayFormat")).toString(), format);
        QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), day.toString(shown));
        QCOMPARE(line->text(), day.toString(shown));
        const QString told = log.newText();
        const bool withTime = shown != format;
        QCOMPARE(told.count(QString::fromUtf8("DisplayFormat“%1”里的时、分、秒不显示").arg(format)), withTime ? 1 : 0);
        if (withTime)
            QVERIFY2(told.contains(QString::fromUtf8("按“%1”显示").arg(shown)), qPrintable(told));
    }

    m_fx.eval(QStringLiteral("d.DisplayFormat = 'yyyy-MM-dd HH:mm';"));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("2026-12-20")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    QCOMPARE(line->text(), QStringLiteral("2026-12-20"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("2026-12-20"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("2026-12-20 00:00:00"));
    UIUtils::hideHint();
    m_form.reset();
}

void TestDateEditRefusal::tabAfterAFilledPart_data()
{
    QTest::addColumn<bool>("windowManager");
    // Typed after Tab into the field: text, or "Tab" for the key.
    QTest::addColumn<QStringList>("keys");
    const QStringList walked { QStringLiteral("1981"), QStringLiteral("Tab"), QStringLiteral("03"),
        QStringLiteral("Tab"), QStringLiteral("15"), QStringLiteral("Tab") };
    const QStringList whole { QStringLiteral("19810315"), QStringLiteral("Tab") };
    const QStringList oneDigitMonth { QStringLiteral("1981"), QStringLiteral("Tab"), QStringLiteral("3"),
        QStringLiteral("Tab"), QStringLiteral("15"), QStringLiteral("Tab") };
    for (bool windowManager : { false, true }) {
        const char *mode = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, Tab after each part", mode) << windowManager << walked;
        QTest::addRow("%s, eight digits", mode) << windowManager << whole;
        QTest::addRow("%s, a month of one digit", mode) << windowManager << oneDigitMonth;
    }
}

// The fourth digit of the year moves the field on to the month by itself:
// the Tab typed after it means that move, so that 1981 Tab 03 Tab 15 Tab
// gives 1981-03-15 and leaves the field once (it gave 1981-02-03, and put 15
// into the next field).
void TestDateEditRefusal::tabAfterAFilledPart()
{
    QFETCH(bool, windowManager);
    QFETCH(QStringList, keys);
    RUN_UNDER_OPENBOX_IF(windowManager);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    m_fx.eval(QStringLiteral("d.Value = new Date(1990, 1, 12);"));
    auto *after = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("after")).toQObject());
    QVERIFY(after);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    for (const QString &key : keys) {
        if (key == QLatin1String("Tab"))
            QVERIFY(XWindows::keys({ key }));
        else
            QVERIFY(XWindows::type(key));
    }
    // Out once, into the next field, and nothing typed there.
    QTRY_VERIFY(after->lineEdit()->hasFocus());
    QTest::qWait(100);
    QVERIFY(after->lineEdit()->hasFocus());
    QCOMPARE(after->lineEdit()->text(), QString());
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("1981-03-15"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("1981-03-15 00:00:00"));
    UIUtils::hideHint();
    m_form.reset();
}

void TestDateEditRefusal::partOfADateIsTheDateShown_data()
{
    QTest::addColumn<bool>("windowManager");
    // Typed after Tab into the field, over 2025-03-04; then the keys or the
    // click that end or save ("the button", "a click elsewhere").
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("doors");
    // The date shown and saved; empty for a typing refused, with `reason`.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("reason");
    const QString ctrlS = QStringLiteral("ctrl+s");
    const QString button = QStringLiteral("the button");
    const QString elsewhere = QStringLiteral("a click elsewhere");
    const struct
    {
        const char *name;
        const char *typed;
        QStringList doors;
        const char *shown;
        const char *saved;
        const char *reason;
    } cases[] = {
        { "the year, Tab, Ctrl+S", "2023", { QStringLiteral("Tab"), ctrlS }, "2023-03-04", "2023-03-04", "" },
        { "the year, the button", "2023", { button }, "2023-03-04", "2023-03-04", "" },
        { "year and month, Enter, Ctrl+S", "202302", { QStringLiteral("Return"), ctrlS }, "2023-02-04", "2023-02-04",
            "" },
        { "year and month, Ctrl+S", "2023-02", { ctrlS }, "2023-02-04", "2023-02-04", "" },
        { "year and month, a click elsewhere", "2023-02", { elsewhere }, "2023-02-04", "2023-02-04", "" },
        { "no month, Ctrl+S", "2023-0", { ctrlS }, "2023-0-04", "", "“2023-0-04”不是日期" },
        { "no month, Enter, the button", "2023-0", { QStringLiteral("Return"), button }, "2023-0-04", "",
            "“2023-0-04”不是日期" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QString::fromLatin1(c.typed) << c.doors << QString::fromLatin1(c.shown)
                << QString::fromLatin1(c.saved) << QString::fromUtf8(c.reason);
        }
    }
}

// Part of a date typed over 2025-03-04: the parts not typed are those the
// field shows, and the date it shows is its Value and what every door saves
// (the year alone then Tab showed 2023-03-04 while its Value stayed
// 2025-03-04 and the save gave nothing). What shows no date is refused by
// each door with its reason, and stays as typed.
void TestDateEditRefusal::partOfADateIsTheDateShown()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, typed);
    QFETCH(QStringList, doors);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    QFETCH(QString, reason);
    RUN_UNDER_OPENBOX_IF(windowManager);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    m_fx.eval(QStringLiteral("d.Value = new Date(2025, 2, 4);"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("2025-03-04 00:00:00"));
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    auto *after = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("after")).toQObject());
    auto *ok = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("ok")).toQObject());
    QVERIFY(line && after && ok);
    QPushButton *button = qobject_cast<QPushButton *>(ok->widget());
    if (!button)
        button = ok->widget()->findChild<QPushButton *>();
    QVERIFY(button);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    HintsSeen hints;
    QVERIFY(XWindows::type(typed));
    QTRY_COMPARE(line->text(), shown);
    for (const QString &door : doors) {
        if (door == QLatin1String("the button")) {
            UIUtils::hideHint();
            QVERIFY(XWindows::click(button, button->rect().center()));
        } else if (door == QLatin1String("a click elsewhere")) {
            QVERIFY(XWindows::click(after->lineEdit(), after->lineEdit()->rect().center()));
            QTRY_VERIFY(after->lineEdit()->hasFocus());
            m_fx.eval(QStringLiteral("saveAndSay()"));
        } else {
            QVERIFY(XWindows::keys({ door }));
        }
    }
    QTRY_COMPARE(m_fx.eval(QStringLiteral("saves.length")).toInt32(), 1);
    QCOMPARE(line->text(), shown);
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), shown);
    if (saved.isEmpty()) {
        QCOMPARE(m_fx.eval(QStringLiteral("saves[0]")).toString(), QStringLiteral("nothing"));
        QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), QStringLiteral("2025-03-04 00:00:00"));
        QVERIFY2(hints.texts().contains(reason), qPrintable(hints.texts()));
    } else {
        const QString day = saved + QStringLiteral(" 00:00:00");
        QCOMPARE(m_fx.eval(QStringLiteral("saves[0]")).toString(), day);
        QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), day);
        QCOMPARE(m_fx.eval(QStringLiteral("stamp(d.Value)")).toString(), day);
        QCOMPARE(hints.texts(), QString());
    }
    UIUtils::hideHint();
    m_form.reset();
}

// A date given with a time of day (`new Date()`, the usual default for
// today, or a database's text) is a day: saved, it is that day at midnight,
// so that a report finds it by `= @day` with the day typed into another date
// field; it kept its time and was found by nothing.
void TestDateEditRefusal::givenTimeOfDayIsNotKept()
{
    DateEdit *date = shownBirthday(QStringLiteral("var other = new DateEdit(); other.Text = '';"
                                                  "form.addControl(other);"
                                                  "function found() { return db.select('select count(*) as n"
                                                  " from person where birthday = @day',"
                                                  " [{ name: 'day', value: other.Value }])[0].n; }"));
    QVERIFY(date);
    auto *other = qobject_cast<DateEdit *>(m_fx.eval(QStringLiteral("other")).toQObject());
    QVERIFY(other);
    m_fx.eval(QStringLiteral("d.Value = new Date();"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), today + QStringLiteral(" 00:00:00"));
    QLineEdit *otherLine = other->dateEdit()->findChild<QLineEdit *>();
    QVERIFY(otherLine);
    QVERIFY(XWindows::click(otherLine, otherLine->rect().center()));
    QTRY_VERIFY(other->dateEdit()->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(today));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("other.Text")).toString(), today);
    QCOMPARE(m_fx.eval(QStringLiteral("found()")).toInt32(), 1);

    // As a database gives it back, text; and through the keyboard's walk.
    m_fx.eval(QStringLiteral("d.Value = '2024-07-08 09:05:00';"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("2024-07-08"));
    QCOMPARE(m_fx.eval(QStringLiteral("stamp(d.Value)")).toString(), QStringLiteral("2024-07-08 00:00:00"));
    auto *before = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("before")).toQObject());
    QVERIFY(before);
    QVERIFY(XWindows::click(before->lineEdit(), before->lineEdit()->rect().center()));
    QTRY_VERIFY(before->lineEdit()->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab") }));
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("2024-07-08 00:00:00"));
    UIUtils::hideHint();
    m_form.reset();
}

void TestDateEditRefusal::refusedShowsWhatWasTyped_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// 1990-02-30 typed over 1990-05-12: the field shows what was typed (it
// showed 1990-02-03 while its Text and the reason said 1990-02-30), and a
// click on 保存, under the reason's balloon, reaches the button, whose save
// refuses the typing.
void TestDateEditRefusal::refusedShowsWhatWasTyped()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    m_fx.eval(QStringLiteral("d.Value = new Date(1990, 4, 12);"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("1990-05-12 00:00:00"));
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    auto *ok = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("ok")).toQObject());
    QVERIFY(line && ok);
    QPushButton *button = qobject_cast<QPushButton *>(ok->widget());
    if (!button)
        button = ok->widget()->findChild<QPushButton *>();
    QVERIFY(button);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    HintsSeen hints;
    QVERIFY(XWindows::type(QStringLiteral("1990-02-30")));
    QTRY_VERIFY2(hints.texts().contains(QString::fromUtf8("“1990-02-30”不是日期")), qPrintable(hints.texts()));
    QCOMPARE(line->text(), QStringLiteral("1990-02-30"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("1990-02-30"));
    // The last good date, not null: a script that writes it back keeps the birthday.
    QVERIFY(m_fx.eval(QStringLiteral("d.Value.getTime() === new Date(1990, 4, 12).getTime()")).toBool());

    QVERIFY(UIUtils::currentHint());
    QWidget *balloon = UIUtils::currentHint()->widget();
    const QPoint centre = button->mapToGlobal(button->rect().center());
    QVERIFY(balloon && balloon->geometry().contains(centre));
    QVERIFY(XWindows::click(button, button->rect().center()));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("saves.join()")).toString(), QStringLiteral("nothing"));
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), QStringLiteral("1990-05-12 00:00:00"));
    QTRY_COMPARE(line->text(), QStringLiteral("1990-02-30"));
    UIUtils::hideHint();
    m_form.reset();
}

void TestDateEditRefusal::pastedDayJudgedAsTyped_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("allSelected");
    for (bool windowManager : { false, true }) {
        for (const char *zone : kZones) {
            for (bool allSelected : { false, true }) {
                QTest::addRow("%s, %s, %s", windowManager ? "openbox" : "no window manager", zone,
                    allSelected ? "after Ctrl+A" : "after Tab")
                    << windowManager << QByteArray(zone) << allSelected;
            }
        }
    }
}

// A day copied from elsewhere that does not exist is refused as the same
// text typed is, with its reason, and stays to be corrected: it used to be
// the 28th, saved without a word. A pasted day that exists is saved.
void TestDateEditRefusal::pastedDayJudgedAsTyped()
{
    QFETCH(bool, windowManager);
    QFETCH(QByteArray, zone);
    QFETCH(bool, allSelected);
    RUN_UNDER_OPENBOX_IF(windowManager);
    const ZoneScope scope(zone);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("1990-05-01 00:00:00"));
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    const auto paste = [&](const QString &text) {
        QApplication::clipboard()->setText(text);
        QStringList keys { QStringLiteral("Tab") };
        if (allSelected)
            keys << QStringLiteral("ctrl+a");
        return XWindows::keys(keys) && QTest::qWaitFor([&] { return date->dateEdit()->hasFocus(); }, kPatience)
            && XWindows::keys({ QStringLiteral("ctrl+v"), QStringLiteral("Tab") })
            && QTest::qWaitFor([&] { return !date->dateEdit()->hasFocus(); }, kPatience);
    };
    HintsSeen hints;
    QVERIFY(paste(QStringLiteral("2023-02-29\n")));
    QTRY_VERIFY2(hints.texts().contains(QString::fromUtf8("“2023-02-29”不是日期")), qPrintable(hints.texts()));
    QTRY_COMPARE(line->text(), QStringLiteral("2023-02-29"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("2023-02-29"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("nothing"));
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), QStringLiteral("1990-05-01 00:00:00"));
    UIUtils::hideHint();

    // Back into it, the refused text is typed over by the next paste.
    auto *before = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("before")).toQObject());
    QVERIFY(before);
    QVERIFY(XWindows::click(before->lineEdit(), before->lineEdit()->rect().center()));
    QTRY_VERIFY(before->lineEdit()->hasFocus());
    QVERIFY(paste(QStringLiteral("2023-02-28")));
    QCOMPARE(line->text(), QStringLiteral("2023-02-28"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("2023-02-28 00:00:00"));
    UIUtils::hideHint();
    m_form.reset();
}

void TestDateEditRefusal::refusedTextStaysThroughFocus_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QByteArray>("zone");
    // How the user comes back to put it right, and what is typed then.
    QTest::addColumn<bool>("byClickOnTheDay");
    QTest::addColumn<QString>("correction");
    for (bool windowManager : { false, true }) {
        for (const char *zone : kZones) {
            const QString mode = windowManager ? QStringLiteral("openbox") : QStringLiteral("no window manager");
            QTest::addRow("%s, %s, retyped from the year", qPrintable(mode), zone)
                << windowManager << QByteArray(zone) << false << QStringLiteral("2026-02-28");
            QTest::addRow("%s, %s, the day typed again after a click on it", qPrintable(mode), zone)
                << windowManager << QByteArray(zone) << true << QStringLiteral("28");
        }
    }
}

// A refused date stays as typed while the user comes and goes, by keys and
// by the pointer; its Value is the date held before, and the save refuses
// it with the reason. The day typed over it is the one saved.
void TestDateEditRefusal::refusedTextStaysThroughFocus()
{
    QFETCH(bool, windowManager);
    QFETCH(QByteArray, zone);
    QFETCH(bool, byClickOnTheDay);
    QFETCH(QString, correction);
    RUN_UNDER_OPENBOX_IF(windowManager);
    const ZoneScope scope(zone);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("1990-05-01 00:00:00"));
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    auto *after = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("after")).toQObject());
    QVERIFY(line && after);
    const QString refused = QStringLiteral("2026-02-30");
    const QString reason = QString::fromUtf8("“2026-02-30”不是日期，请按 yyyy-MM-dd 输入");

    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QVERIFY(XWindows::type(refused));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(after->lineEdit()->hasFocus());
    QTRY_COMPARE(line->text(), refused);
    UIUtils::hideHint();
    // The date held before, while the text stays as typed; the save says why.
    QVERIFY(m_fx.eval(QStringLiteral("d.Value.getTime() === new Date(1990, 4, 1).getTime()")).toBool());
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), refused);
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("nothing"));
    QVERIFY(UIUtils::currentHint());
    QCOMPARE(UIUtils::currentHint()->property("Text").toString(), reason);
    UIUtils::hideHint();

    // Back by keys, out by keys, in and out by the pointer: still as typed.
    QVERIFY(XWindows::keys({ QStringLiteral("shift+Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QTest::qWait(100);
    QTRY_COMPARE(line->text(), refused);
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(after->lineEdit()->hasFocus());
    QVERIFY(XWindows::click(line, QPoint(line->width() - 4, line->height() / 2)));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QTest::qWait(100);
    QCOMPARE(line->text(), refused);
    // A click on another field goes nowhere: the keyboard stays with the typing.
    QVERIFY(XWindows::click(after->lineEdit(), after->lineEdit()->rect().center()));
    QTest::qWait(200);
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QVERIFY(!after->lineEdit()->hasFocus());
    QTRY_COMPARE(line->text(), refused);
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("nothing"));
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), QStringLiteral("1990-05-01 00:00:00"));
    UIUtils::hideHint();

    if (byClickOnTheDay) {
        const QPoint inDay(line->fontMetrics().horizontalAdvance(QStringLiteral("2026-02-3")) + 3, line->height() / 2);
        QVERIFY(XWindows::click(line, inDay));
    }
    // Otherwise the keyboard is back in the field, its text all selected as
    // Shift+Tab brings it.
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QTest::qWait(100);
    QVERIFY(XWindows::type(correction));
    QTRY_COMPARE(line->text(), QStringLiteral("2026-02-28"));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    QCOMPARE(line->text(), QStringLiteral("2026-02-28"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("2026-02-28"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("2026-02-28 00:00:00"));
    UIUtils::hideHint();
    m_form.reset();
}

void TestDateEditRefusal::keysOfTheField_data()
{
    QTest::addColumn<bool>("windowManager");
    // Script run before the keyboard comes into the field: the data the form shows.
    QTest::addColumn<QString>("data");
    // From the field before the date: "#…" types text, anything else is a key.
    QTest::addColumn<QStringList>("steps");
    // What the date shows once it refused the typing, before the mending; empty for none.
    QTest::addColumn<QString>("refused");
    // The date's Text, the next field's text, and what the save stores ("nothing" for no save).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("saved");
    const QString tab = QStringLiteral("Tab");
    const QString enter = QStringLiteral("Return");
    const QString backSpace = QStringLiteral("BackSpace");
    const QString end = QStringLiteral("End");
    // The birthday absent from the data: the field is empty.
    const QString noBirthday = QStringLiteral("form.DataSource = { name: 'x' };");
    const QString march4 = QStringLiteral("d.Value = new Date(2025, 2, 4);");
    const struct
    {
        const char *name;
        QString data;
        QStringList steps;
        const char *refused;
        const char *text;
        const char *next;
        const char *saved;
    } cases[] = {
        // The cashier skips the birthday: the balance goes where it belongs
        // (Tab never left the empty field, and 100 went into it).
        { "an empty field, Tab", noBirthday, { tab, tab, QStringLiteral("#100") }, "", "", "100", "nothing" },
        { "an empty field, Shift+Tab", noBirthday,
            { tab, tab, QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("#7") }, "", "", "",
            "nothing" },
        // A refused month put right by BackSpace, its separator too (it
        // stopped at "2023-0-" and gave "2023-0-20").
        { "no month mended by BackSpace", march4,
            { tab, QStringLiteral("#2023-0"), enter, end, backSpace, backSpace, backSpace, QStringLiteral("#2-20"),
                enter },
            "2023-0-04", "2023-02-20", "", "2023-02-20 00:00:00" },
        // Mended text goes on as typed: all of it taken out and typed again.
        { "all taken out and typed again", march4,
            { tab, end, backSpace, backSpace, backSpace, backSpace, backSpace, backSpace, backSpace, backSpace,
                backSpace, backSpace, QStringLiteral("#1999-12-31"), tab },
            "", "1999-12-31", "", "1999-12-31 00:00:00" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.data << c.steps << QString::fromLatin1(c.refused) << QString::fromLatin1(c.text)
                << QString::fromLatin1(c.next) << QString::fromLatin1(c.saved);
        }
    }
}

// The keys of the date field: Tab and Shift+Tab leave an empty one, and
// BackSpace takes out any character, separators too, so that a refused
// text is put right by keys alone. What the field then shows is its
// Text and what the save stores.
void TestDateEditRefusal::keysOfTheField()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, data);
    QFETCH(QStringList, steps);
    QFETCH(QString, refused);
    QFETCH(QString, text);
    QFETCH(QString, next);
    QFETCH(QString, saved);
    RUN_UNDER_OPENBOX_IF(windowManager);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    m_fx.eval(data);
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    auto *before = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("before")).toQObject());
    auto *after = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("after")).toQObject());
    QVERIFY(line && before && after);
    bool refusedSeen = refused.isEmpty();
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('#'))) {
            QVERIFY(XWindows::type(step.mid(1)));
        } else {
            QVERIFY(XWindows::keys({ step }));
        }
        if (!refusedSeen && step == QLatin1String("Return")) {
            QTRY_COMPARE(line->text(), refused);
            QVERIFY(date->dateEdit()->hasFocus());
            refusedSeen = true;
        }
    }
    QTRY_COMPARE(after->lineEdit()->text(), next);
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    if (next.isEmpty() && steps.contains(QStringLiteral("shift+Tab")))
        QCOMPARE(before->lineEdit()->text(), QStringLiteral("7"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), text);
    if (!text.isEmpty())
        QCOMPARE(line->text(), text);
    if (saved != QLatin1String("nothing"))
        QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), saved);
    UIUtils::hideHint();
    m_form.reset();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDateEditRefusal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dateeditrefusal.moc"
