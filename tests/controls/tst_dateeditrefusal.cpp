// vesk-test: xvfb
// What a DateEdit does not take, on the real keyboard and the real clipboard,
// with no window manager and under openbox, in a zone with summer time and
// one without: a display format with a time of day, a pasted day that does
// not exist, a refused text the user leaves and comes back to. Nothing of it
// reaches the database, and the day put right does.
#include "controls/dateedit.h"
#include "controls/textedit.h"
#include "ui/uiutils.h"

#include "hintsseen.h"
#include "shownform.h"
#include "zonescope.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>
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
      " return rows.length ? String(rows[0].birthday) : 'no row'; }";

// The zones of the shop's users, one whose summer time moves the clock.
const char *const kZones[] = { "Asia/Shanghai", "Europe/Berlin" };
} // namespace

class TestDateEditRefusal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timeInDisplayFormatRefused_data();
    void timeInDisplayFormatRefused();
    void pastedDayJudgedAsTyped_data();
    void pastedDayJudgedAsTyped();
    void refusedTextStaysThroughFocus_data();
    void refusedTextStaysThroughFocus();

private:
    // A DateEdit between two text edits on a shown form that has the
    // keyboard, in the text edit before it, the birthday of kSavedBirthday.
    DateEdit *shownBirthday();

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

DateEdit *TestDateEditRefusal::shownBirthday()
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
        + QString::fromLatin1(kSavedBirthday).arg(path));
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

void TestDateEditRefusal::timeInDisplayFormatRefused_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A DateEdit holds a day: a format with a time of day is refused with a
// script error that says so and where a time is edited, and the field goes on
// with its own format, shown, read, typed and saved.
void TestDateEditRefusal::timeInDisplayFormatRefused()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    DateEdit *date = shownBirthday();
    QVERIFY(date);
    const QString own = QStringLiteral("dd/MM/yyyy");
    m_fx.eval(QStringLiteral("d.DisplayFormat = '%1'; d.Value = new Date(2025, 0, 15, 10, 30);").arg(own));
    // Each format, and whether the field refuses it.
    const struct
    {
        const char *format;
        bool refused;
    } formats[] = {
        { "yyyy-MM-dd HH:mm:ss", true },
        { "yyyy-MM-dd hh:mm AP", true },
        { "dd/MM/yyyy mm", true },
        { "HH:mm", true },
        { "yyyy年MM月dd日", false },
        { "yyyy-MM-dd 'hh:mm'", false },
    };
    const QDate day(2025, 1, 15);
    QLineEdit *line = date->dateEdit()->findChild<QLineEdit *>();
    for (const auto &f : formats) {
        const QString format = QString::fromUtf8(f.format);
        m_fx.eval(QStringLiteral("d.DisplayFormat = '%1';").arg(own));
        const QString error = m_fx.eval(QStringLiteral("(function () { try { d.DisplayFormat = \"%1\"; return ''; }"
                                                       " catch (e) { return String(e.message); } })()")
                                            .arg(format))
                                  .toString();
        const QString kept = f.refused ? own : format;
        QCOMPARE(error,
            f.refused ? QString::fromUtf8("DateEdit 只能编辑日期，DisplayFormat“%1”里不能有时、分、秒；"
                                          "日期和时间请在表格的日期时间列（DateTimeColumn）里编辑")
                            .arg(format)
                      : QString());
        QCOMPARE(m_fx.eval(QStringLiteral("d.DisplayFormat")).toString(), kept);
        QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), day.toString(kept));
        QCOMPARE(line->text(), day.toString(kept));
    }

    // Typed after the refusal, the field takes a day as its own format shows it.
    m_fx.eval(QStringLiteral("d.DisplayFormat = '%1'; try { d.DisplayFormat = 'yyyy-MM-dd HH:mm:ss'; } catch (e) {}")
                  .arg(own));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(date->dateEdit()->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("20/12/2026")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(!date->dateEdit()->hasFocus());
    QCOMPARE(line->text(), QStringLiteral("20/12/2026"));
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), QStringLiteral("20/12/2026"));
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("2026-12-20 00:00:00"));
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
// by the pointer; its Value is no date, and reading it shows why. The day
// typed over it is the one saved.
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
    // Neither the date held before nor a date at all, and the reason shows.
    QVERIFY(m_fx.eval(QStringLiteral("d.Value === null")).toBool());
    QVERIFY(UIUtils::currentHint());
    QCOMPARE(UIUtils::currentHint()->property("Text").toString(), reason);
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), refused);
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
    QVERIFY(XWindows::click(after->lineEdit(), after->lineEdit()->rect().center()));
    QTRY_VERIFY(after->lineEdit()->hasFocus());
    QTRY_COMPARE(line->text(), refused);
    QCOMPARE(m_fx.eval(QStringLiteral("save()")).toString(), QStringLiteral("nothing"));
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), QStringLiteral("1990-05-01 00:00:00"));
    UIUtils::hideHint();

    if (byClickOnTheDay) {
        const QPoint inDay(line->fontMetrics().horizontalAdvance(QStringLiteral("2026-02-3")) + 3, line->height() / 2);
        QVERIFY(XWindows::click(line, inDay));
    } else {
        QVERIFY(XWindows::keys({ QStringLiteral("shift+Tab") }));
    }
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

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDateEditRefusal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dateeditrefusal.moc"
