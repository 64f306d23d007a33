#include "data/lunartable.h"
#include "utils/dateutils.h"

#include <QtTest>

// The SQL reminder functions read the lunar years through LunarTable::years;
// they must see the same calendar as the script conversions.
class TestLunarTable : public QObject
{
    Q_OBJECT

private slots:
    void yearsAgreeWithConversions()
    {
        const QDate epoch(1900, 1, 31);
        const auto solar = [](int year, int month, int day, bool leap) {
            const QVariantMap m = DateUtils::dateFromLunar(year, month, day, leap).toMap();
            return QDate(m.value("year").toInt(), m.value("month").toInt(), m.value("day").toInt());
        };
        for (int year = LunarTable::firstYear; year <= LunarTable::lastYear; ++year) {
            // Entries are indexed by year minus firstYear; bit month - 1 of bigMonths is set when
            // that month has 30 days.
            const LunarTable::Year entry = LunarTable::years[year - LunarTable::firstYear];
            QCOMPARE(epoch.addDays(entry.newYearOffset), solar(year, 1, 1, false));
            for (int month = 1; month <= 12; ++month) {
                // dateFromLunar returns a map only for a day that exists, so asking for day 30
                // shows whether the month is long.
                const bool big = DateUtils::dateFromLunar(year, month, 30, false).type() == QVariant::Map;
                QCOMPARE(bool(entry.bigMonths & (1 << (month - 1))), big);
            }
            if (entry.leapMonth == 0)
                continue;
            // The leap month must begin the day after the ordinary month of the same number ends.
            // The last day of that ordinary month is day 30 or 29, according to its bigMonths bit.
            const QDate leapStart = solar(year, entry.leapMonth, 1, true);
            QCOMPARE(leapStart.addDays(-1),
                solar(year, entry.leapMonth, (entry.bigMonths >> (entry.leapMonth - 1)) & 1 ? 30 : 29, false));
            // It must also end the day before the next month begins, with its own length taken
            // from leapMonthBig.
            QCOMPARE(solar(year, entry.leapMonth + 1, 1, false).addDays(-1),
                solar(year, entry.leapMonth, entry.leapMonthBig ? 30 : 29, true));
        }
        // Spot rows of the published calendar.
        QCOMPARE(epoch.addDays(LunarTable::years[2025 - LunarTable::firstYear].newYearOffset), QDate(2025, 1, 29));
        QCOMPARE(int(LunarTable::years[2025 - LunarTable::firstYear].leapMonth), 6);
        QCOMPARE(int(LunarTable::years[2033 - LunarTable::firstYear].leapMonth), 11);
        QCOMPARE(int(LunarTable::years[2017 - LunarTable::firstYear].leapMonthBig), 1);
    }
};

QTEST_GUILESS_MAIN(TestLunarTable)
#include "tst_lunartable.moc"
