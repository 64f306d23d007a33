#include "grid/qtable.h"
#include "grid/schedule.h"
#include "grid/scheduleitem.h"
#include "shownform.h"

#include <QCoreApplication>
#include <QHeaderView>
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
};

QTEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
