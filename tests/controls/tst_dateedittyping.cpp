// vesk-test: xvfb
// A date typed into a DateEdit on the real keyboard, with no window manager
// (a kiosk till) and under openbox: typed as shown, with any of the usual
// separators or none, after Tab, after Ctrl+A and into an emptied edit, it
// is the date typed; a text that is no date leaves the old date and a hint
// next to the field says so.
#include "containers/hintbox.h"
#include "controls/dateedit.h"
#include "controls/textedit.h"
#include "ui/uiutils.h"

#include "shownform.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

enum Start { TabbedIn, ClickedInYear, AllSelected, Emptied };

// The date a typed year gives an emptied edit: today's, in that year.
QDate todayIn(int year)
{
    const QDate today = QDate::currentDate();
    return QDate(year, today.month(), today.day());
}

} // namespace

class TestDateEditTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedDate_data();
    void typedDate();

private:
    ScriptFixture m_fx;
};

void TestDateEditTyping::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<DateEdit>(&m_fx.engine, "DateEdit");
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
    UIUtils::setHintBoxFactory(createHintBox);
}

void TestDateEditTyping::typedDate_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    // The date the edit holds afterwards; null for a blank edit.
    QTest::addColumn<QDate>("expected");
    // Whether the text typed was no date, and a hint must say so.
    QTest::addColumn<bool>("refused");
    const QString iso = QStringLiteral("yyyy-MM-dd");
    const QString dmy = QStringLiteral("dd/MM/yyyy");
    const QDate old(2020, 6, 15);
    const QDate typed(1985, 3, 22);
    const struct
    {
        const char *name;
        QString format;
        Start start;
        const char *keys;
        QDate expected;
        bool refused;
    } cases[] = {
        { "dashes after Tab", iso, TabbedIn, "1985-03-22", typed, false },
        { "slashes after Tab", iso, TabbedIn, "1985/03/22", typed, false },
        { "dots after Tab", iso, TabbedIn, "1985.03.22", typed, false },
        { "eight digits after Tab", iso, TabbedIn, "19850322", typed, false },
        { "one-digit parts", iso, TabbedIn, "1985-3-2", QDate(1985, 3, 2), false },
        { "dashes after a click in the year", iso, ClickedInYear, "1985-03-22", typed, false },
        { "dashes after Ctrl+A", iso, AllSelected, "1985-03-22", typed, false },
        { "eight digits after Ctrl+A", iso, AllSelected, "19850322", typed, false },
        { "dashes into an emptied edit", iso, Emptied, "1985-03-22", typed, false },
        { "eight digits into an emptied edit", iso, Emptied, "19850322", typed, false },
        { "a year alone into an emptied edit", iso, Emptied, "1985", todayIn(1985), false },
        { "day first with slashes", dmy, TabbedIn, "22/03/1985", typed, false },
        { "day first with dashes after Ctrl+A", dmy, AllSelected, "22-03-1985", typed, false },
        { "no thirtieth of February", iso, TabbedIn, "1985-02-30", old, true },
        { "no thirteenth month", iso, AllSelected, "1985-13-01", old, true },
        { "one digit too many", iso, TabbedIn, "1985-03-222", old, true },
        { "letters", iso, AllSelected, "abc", old, true },
        { "no date into an emptied edit", iso, Emptied, "1985-02-30", QDate(), true },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.format << int(c.start) << QString::fromLatin1(c.keys) << c.expected << c.refused;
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
    QFETCH(bool, refused);
    RUN_UNDER_OPENBOX_IF(windowManager);

    QScopedPointer<Form> form(m_fx.newForm());
    m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 200;"
                             "var before = new TextEdit(); var d = new DateEdit(); var after = new TextEdit();"
                             "form.addControl(before); form.addControl(d); form.addControl(after);"
                             "d.DisplayFormat = '%1'; d.Value = new Date(2020, 5, 15);")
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
    QVERIFY(XWindows::type(typed));
    // The pointer takes the focus elsewhere, wherever the typing left the cursor.
    QVERIFY(XWindows::click(after->lineEdit(), after->lineEdit()->rect().center()));
    QTRY_VERIFY(after->lineEdit()->hasFocus());

    const QString expectedText = expected.isValid() ? expected.toString(format) : QString();
    QCOMPARE(date->get_Text(), expectedText);
    QCOMPARE(date->get_Value().toDate(), expected);
    QCOMPARE(m_fx.eval(QStringLiteral("d.Text")).toString(), expectedText);
    Widget *hint = UIUtils::currentHint();
    QCOMPARE(bool(hint), refused);
    if (refused)
        QVERIFY2(hint->property("Text").toString().contains(typed), qPrintable(hint->property("Text").toString()));
    UIUtils::hideHint();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDateEditTyping test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dateedittyping.moc"
