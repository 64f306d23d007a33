#include "controls/label.h"
#include "grid/qtable.h"
#include "grid/schedule.h"
#include "grid/scheduleitem.h"
#include "script/scriptclasses.h"
#include "ui/form.h"

#include "shownform.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QtTest>

namespace {

using Cell = QPair<int, int>;

// The item that stands in a cell, or null.
ScheduleItem *itemAt(Schedule *schedule, int row, int col)
{
    QWidget *cell = schedule->innerTable()->cellWidget(row, col);
    return cell ? cell->findChild<ScheduleItem *>() : nullptr;
}

Cell cellOf(Schedule *schedule, ScheduleItem *item)
{
    for (int row = 0; row < schedule->get_RowCount(); ++row) {
        for (int col = 0; col < schedule->get_ColumnCount(); ++col) {
            if (itemAt(schedule, row, col) == item)
                return { row, col };
        }
    }
    return { -1, -1 };
}

QStringList headers(Schedule *schedule)
{
    QStringList texts;
    for (int col = 0; col < schedule->get_ColumnCount(); ++col)
        texts.append(schedule->innerTable()->horizontalHeaderItem(col)->text());
    return texts;
}

QList<QPointer<ScheduleItem>> addItems(Schedule *schedule, int count)
{
    QList<QPointer<ScheduleItem>> items;
    for (int i = 0; i < count; ++i) {
        auto *item = new ScheduleItem;
        schedule->addScheduleItem(item);
        items.append(item);
    }
    return items;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// February 2024 as a month of days, each with one label line: the first
// day's reads firstLine, every other "9:00". The script names them lines[i].
QString monthOfLines(const QString &firstLine)
{
    return QStringLiteral("form.Width = 560; form.Height = 500;"
                          "var s = new Schedule(); s.HorizontalHeaderStretch = true;"
                          "s.Date = new Date(2024, 1, 10); var lines = [];"
                          "for (var i = 0; i < s.ItemCount; ++i) {"
                          "  var it = new ScheduleItem(); it.Margin = 4; var col = new VPanel();"
                          "  var line = new Label(); line.Text = i == 0 ? '%1' : '9:00';"
                          "  col.addControl(line); it.addControl(col); s.addScheduleItem(it);"
                          "  lines.push(line); }"
                          "form.addControl(s); s.refresh();")
        .arg(firstLine);
}

// The label the schedule shows for lines[index].
QLabel *shownLine(ScriptFixture &fixture, int index)
{
    auto *label = qobject_cast<Label *>(fixture.eval(QStringLiteral("lines[%1]").arg(index)).toQObject());
    return label ? label->label() : nullptr;
}

} // namespace

class TestSchedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void monthLayout_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("mondayFirst");
        QTest::addColumn<int>("itemCount");
        QTest::addColumn<int>("rows");
        QTest::addColumn<Cell>("first");
        QTest::addColumn<Cell>("second");
        QTest::addColumn<Cell>("last");
        // 1 February 2024 is a Thursday, 1 February 2015 a Sunday, 1 June 2024 a Saturday.
        QTest::newRow("leap February") << QDate(2024, 2, 17) << false << 29 << 5 << Cell(0, 4) << Cell(0, 5)
                                       << Cell(4, 4);
        QTest::newRow("leap February, Monday first")
            << QDate(2024, 2, 17) << true << 29 << 5 << Cell(0, 3) << Cell(0, 4) << Cell(4, 3);
        QTest::newRow("February on a Sunday")
            << QDate(2015, 2, 1) << false << 28 << 4 << Cell(0, 0) << Cell(0, 1) << Cell(3, 6);
        QTest::newRow("February on a Sunday, Monday first")
            << QDate(2015, 2, 1) << true << 28 << 5 << Cell(0, 6) << Cell(1, 0) << Cell(4, 5);
        QTest::newRow("month on a Saturday")
            << QDate(2024, 6, 30) << false << 30 << 6 << Cell(0, 6) << Cell(1, 0) << Cell(5, 0);
    }
    void monthLayout()
    {
        QFETCH(QDate, date);
        QFETCH(bool, mondayFirst);
        Schedule &schedule = *new Schedule; // deleted with its inner table
        schedule.set_IsMondayFirst(mondayFirst);
        schedule.set_Date(date);
        QTEST(schedule.get_ItemCount(), "itemCount");
        const QList<QPointer<ScheduleItem>> items = addItems(&schedule, schedule.get_ItemCount());
        schedule.refresh();
        QTEST(schedule.get_RowCount(), "rows");
        QCOMPARE(schedule.get_ColumnCount(), 7);
        QTEST(cellOf(&schedule, items.first()), "first");
        QTEST(cellOf(&schedule, items.at(1)), "second");
        QTEST(cellOf(&schedule, items.last()), "last");
        delete schedule.innerTable();
    }

    void weekView()
    {
        Schedule &schedule = *new Schedule; // deleted with its inner table
        schedule.set_ScheduleType(2);
        schedule.set_Date(QDate(2024, 2, 29));
        QCOMPARE(schedule.get_ItemCount(), 7);
        const QList<QPointer<ScheduleItem>> items = addItems(&schedule, 7);
        schedule.refresh();
        QCOMPARE(schedule.get_RowCount(), 1);
        QCOMPARE(headers(&schedule),
            QStringList({ "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" }));
        for (int i = 0; i < 7; ++i)
            QCOMPARE(cellOf(&schedule, items.at(i)), Cell(0, i));

        schedule.set_IsMondayFirst(true);
        schedule.refresh();
        QCOMPARE(headers(&schedule),
            QStringList({ "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" }));
        delete schedule.innerTable();
    }

    // Refreshing again (the same month, or another view of it) keeps the items
    // placed: the clear between must not delete the widgets it places again.
    void refreshAgain()
    {
        Schedule &schedule = *new Schedule; // deleted with its inner table
        schedule.set_Date(QDate(2024, 2, 1));
        const QList<QPointer<ScheduleItem>> items = addItems(&schedule, 29);
        for (int round = 0; round < 3; ++round) {
            schedule.refresh();
            flushDeletes();
            for (const QPointer<ScheduleItem> &item : items)
                QVERIFY(item);
            QCOMPARE(cellOf(&schedule, items.first()), Cell(0, 4));
            QCOMPARE(cellOf(&schedule, items.last()), Cell(4, 4));
        }

        // The week view shows seven of them; the others go with the cleared cells.
        schedule.set_ScheduleType(2);
        schedule.refresh();
        flushDeletes();
        QCOMPARE(cellOf(&schedule, items.at(6)), Cell(0, 6));
        QVERIFY(items.at(7).isNull());
        QVERIFY(items.last().isNull());
        delete schedule.innerTable();
        for (int i = 0; i < 7; ++i)
            QVERIFY(items.at(i).isNull());
    }

    void fewerOrFreedItems()
    {
        Schedule &schedule = *new Schedule; // deleted with its inner table
        schedule.set_Date(QDate(2024, 3, 1)); // 31 days, from a Friday
        QList<QPointer<ScheduleItem>> items = addItems(&schedule, 30);
        delete items.at(2)->widget();
        schedule.refresh();
        QCOMPARE(schedule.get_RowCount(), 6);
        QCOMPARE(cellOf(&schedule, items.at(1)), Cell(0, 6));
        QCOMPARE(itemAt(&schedule, 1, 0), nullptr);
        QCOMPARE(cellOf(&schedule, items.at(3)), Cell(1, 1));
        QCOMPARE(cellOf(&schedule, items.last()), Cell(4, 6));
        QCOMPARE(itemAt(&schedule, 5, 0), nullptr);
        delete schedule.innerTable();
    }

    // From a script: a new month empties the items, and refreshing with the
    // new set deletes the old one with its cells.
    void scriptMonthChange()
    {
        ScriptFixture fixture;
        ScriptClasses::registerClasses(&fixture.engine);
        fixture.eval(QStringLiteral("var s = new Schedule(); s.Date = new Date(2024, 1, 10);"
                                    "function fill() { var made = [];"
                                    "  for (var i = 0; i < s.ItemCount; ++i) {"
                                    "    var it = new ScheduleItem(); s.addScheduleItem(it); made.push(it); }"
                                    "  s.refresh(); return made; }"
                                    "var feb = fill();"));
        auto *schedule = qobject_cast<Schedule *>(fixture.eval(QStringLiteral("s")).toQObject());
        QVERIFY(schedule);
        QPointer<QObject> february = fixture.eval(QStringLiteral("feb[0]")).toQObject();
        QVERIFY(february);
        QCOMPARE(schedule->get_RowCount(), 5);
        fixture.eval(QStringLiteral("s.Date = new Date(2024, 3, 10); s.refresh();"));
        QCOMPARE(fixture.eval(QStringLiteral("s.ItemCount")).toInt32(), 30);
        QCOMPARE(schedule->get_RowCount(), 5);
        QCOMPARE(itemAt(schedule, 0, 4), nullptr);
        fixture.eval(QStringLiteral("var apr = fill();"));
        flushDeletes();
        QVERIFY(february.isNull());
        QCOMPARE(cellOf(schedule, qobject_cast<ScheduleItem *>(fixture.eval(QStringLiteral("apr[0]")).toQObject())),
            Cell(0, 1));
        delete schedule->innerTable();
    }

    // A day's line wider than its cell ends in "…" at the cell's edge and
    // shows more as the cell grows; the script still reads the whole line,
    // and the hint shows it. A line that fits is left alone.
    void longLinesEndAtTheCellsEdge()
    {
        ScriptFixture fixture;
        ScriptClasses::registerClasses(&fixture.engine);
        QPointer<Form> form = fixture.newForm();
        const QString whole = QString::fromUtf8("10:00 王丽 自提 大米两袋、食用油一桶、鸡蛋三盒");
        fixture.eval(monthOfLines(whole));
        QVERIFY(ScriptFixture::showActive(form));
        auto *schedule = qobject_cast<Schedule *>(fixture.eval(QStringLiteral("s")).toQObject());
        QVERIFY(schedule);
        QTable *table = schedule->innerTable();
        QLabel *longLine = shownLine(fixture, 0);
        QLabel *shortLine = shownLine(fixture, 1);
        QVERIFY(longLine && shortLine);
        // February 2024 begins on a Thursday: the first day stands in column 4.
        const auto fits = [&] {
            return longLine->text().endsWith(QChar(0x2026))
                && longLine->fontMetrics().horizontalAdvance(longLine->text()) <= table->columnWidth(4);
        };
        QVERIFY2(QTest::qWaitFor(fits), qPrintable(longLine->text()));
        const QString narrow = longLine->text();
        QVERIFY(whole.startsWith(narrow.chopped(1)));
        QCOMPARE(fixture.eval(QStringLiteral("lines[0].Text")).toString(), whole);
        QCOMPARE(longLine->toolTip(), whole);
        QCOMPARE(shortLine->text(), QStringLiteral("9:00"));

        fixture.eval(QStringLiteral("form.Width = 1400;"));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return longLine->text() == whole || (longLine->text().size() > narrow.size() && fits()); }),
            qPrintable(longLine->text()));
        // A text the script sets afterwards is the new whole line.
        fixture.eval(QStringLiteral("lines[0].Text = '8:00'; s.refresh();"));
        QVERIFY(QTest::qWaitFor([&] { return longLine->text() == QStringLiteral("8:00"); }));
        delete form;
    }

    // A line the script changes after refresh() is fitted to its cell before
    // it is drawn, with no resize in between; a script's own hint stays.
    void linesSetAfterRefreshEndAtTheCellsEdge()
    {
        ScriptFixture fixture;
        ScriptClasses::registerClasses(&fixture.engine);
        QPointer<Form> form = fixture.newForm();
        fixture.eval(monthOfLines(QStringLiteral("9:00")));
        QVERIFY(ScriptFixture::showActive(form));
        auto *schedule = qobject_cast<Schedule *>(fixture.eval(QStringLiteral("s")).toQObject());
        QVERIFY(schedule);
        QTable *table = schedule->innerTable();
        QLabel *first = shownLine(fixture, 0);
        QLabel *second = shownLine(fixture, 1);
        QVERIFY(first && second);
        // Let the refresh settle: the next change comes with no resize after it.
        QTRY_COMPARE(first->property("scheduleShownText").toString(), QStringLiteral("9:00"));
        QCoreApplication::processEvents();
        const QSize firstSize = first->size();

        const QString whole = QString::fromUtf8("10:00 王丽 自提 大米两袋、食用油一桶、鸡蛋三盒");
        second->setToolTip(QStringLiteral("own hint"));
        fixture.eval(QStringLiteral("lines[0].Text = '%1'; lines[1].Text = '%1';").arg(whole));
        // February 2024 begins on a Thursday: the first days stand in columns 4 and 5.
        for (const auto &day : { qMakePair(first, 4), qMakePair(second, 5) }) {
            QLabel *label = day.first;
            QVERIFY2(QTest::qWaitFor([&] {
                return label->text().endsWith(QChar(0x2026))
                    && label->fontMetrics().horizontalAdvance(label->text()) <= table->columnWidth(day.second);
            }),
                qPrintable(label->text()));
            QCOMPARE(fixture.eval(QStringLiteral("lines[%1].Text").arg(day.second - 4)).toString(), whole);
        }
        QCOMPARE(first->toolTip(), whole);
        QCOMPARE(second->toolTip(), QStringLiteral("own hint"));
        QCOMPARE(first->size(), firstSize);

        // Back to a line that fits: shown whole, and the hint it no longer needs goes.
        fixture.eval(QStringLiteral("lines[0].Text = '8:00';"));
        QTRY_COMPARE(first->toolTip(), QString());
        QCOMPARE(first->text(), QStringLiteral("8:00"));
        delete form;
    }

    // A chosen day is tinted lightly, and its texts stay dark.
    void chosenDayKeepsItsTextsReadable()
    {
        Schedule &schedule = *new Schedule; // deleted with its inner table
        const QPalette palette = schedule.innerTable()->palette();
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            QVERIFY(palette.color(group, QPalette::Highlight).lightness() > 200);
            QVERIFY(palette.color(group, QPalette::HighlightedText).lightness() < 60);
        }
        delete schedule.innerTable();
    }
};

QTEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
