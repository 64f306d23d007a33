/*
 * Tests DateUtils, which converts between Gregorian dates and the Chinese lunar calendar and also
 * gives Gregorian month lengths and date-time text. Paired slots use a *_data table whose rows the
 * matching test fetches. dateToLunar must return an eight-key map with Int-typed numeric fields,
 * and dateFromLunar a three-key year/month/day map. Rejected input must come back as the integer
 * 0, while an empty string or an invalid QVariant gives an invalid QVariant. A day-by-day sweep
 * ties both directions together, and a script-engine run repeats the calls from JavaScript.
 */
#include "utils/dateutils.h"

#include <QScriptEngine>
#include <QtTest>

namespace {

// Rebuilds a QDate from the year/month/day map that dateFromLunar returns. A rejected result holds
// no map, so all three values read 0 and the QDate is invalid.
QDate solar(const QVariant &map)
{
    const QVariantMap m = map.toMap();
    return QDate(m.value("year").toInt(), m.value("month").toInt(), m.value("day").toInt());
}

// Matches only the rejection value: a QVariant of type Int holding 0. An invalid QVariant, a
// double 0 or the string "0" does not count, which lets the tests tell the two kinds of failure
// apart.
bool isIntegerZero(const QVariant &v)
{
    return v.type() == QVariant::Int && v.toInt() == 0;
}

} // namespace

class TestDateUtils : public QObject
{
    Q_OBJECT

private slots:
    void dateToLunar_data()
    {
        // The columns follow dateToLunar's map: the numeric year, month, day and leap flag, then
        // their text forms. The "animal" column is compared against the map's lunarSX key.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("leap");
        QTest::addColumn<QString>("lunarYear");
        QTest::addColumn<QString>("lunarMonth");
        QTest::addColumn<QString>("lunarDay");
        QTest::addColumn<QString>("animal");

        // Rows from the edges of the table, then well-known days as the
        // published calendar (python3-lunardate, Debian's lunar) gives them.
        QTest::newRow("before the first new year") << QDate(1900, 1, 30) << 1899 << 12 << 30 << 0 << "己亥"
                                                   << "腊月"
                                                   << "三十"
                                                   << "猪";
        // Rows 1900-01-30 and 1900-01-31 straddle the lunar new year, so the earliest accepted
        // solar days still resolve to lunar year 1899.
        QTest::newRow("first new year") << QDate(1900, 1, 31) << 1900 << 1 << 1 << 0 << "庚子"
                                        << "正月"
                                        << "初一"
                                        << "鼠";
        QTest::newRow("1949-10-01") << QDate(1949, 10, 1) << 1949 << 8 << 10 << 0 << "己丑"
                                    << "八月"
                                    << "初十"
                                    << "牛";
        // A leap row sets leap to 1 and adds the (闰) suffix to the month text. The month number
        // stays the one the month repeats, so the 1955 leap third month still reports month 3.
        QTest::newRow("1955 leap third month") << QDate(1955, 4, 22) << 1955 << 3 << 1 << 1 << "乙未"
                                               << "三月(闰)"
                                               << "初一"
                                               << "羊";
        QTest::newRow("1955-12-31") << QDate(1955, 12, 31) << 1955 << 11 << 18 << 0 << "乙未"
                                    << "十一月"
                                    << "十八"
                                    << "羊";
        // Solar 1956-02-11 still belongs to lunar 1955, so the year text and the animal follow the
        // lunar year, not the solar one.
        QTest::newRow("last day of 1955") << QDate(1956, 2, 11) << 1955 << 12 << 30 << 0 << "乙未"
                                          << "腊月"
                                          << "三十"
                                          << "羊";
        QTest::newRow("1976 leap eighth month") << QDate(1976, 10, 1) << 1976 << 8 << 8 << 1 << "丙辰"
                                                << "八月(闰)"
                                                << "初八"
                                                << "龙";
        QTest::newRow("1984 new year") << QDate(1984, 2, 2) << 1984 << 1 << 1 << 0 << "甲子"
                                       << "正月"
                                       << "初一"
                                       << "鼠";
        QTest::newRow("2000 new year") << QDate(2000, 2, 5) << 2000 << 1 << 1 << 0 << "庚辰"
                                       << "正月"
                                       << "初一"
                                       << "龙";
        QTest::newRow("2008-08-08") << QDate(2008, 8, 8) << 2008 << 7 << 8 << 0 << "戊子"
                                    << "七月"
                                    << "初八"
                                    << "鼠";
        // Rows 2013-06-07 and 2013-06-08 check a month change after a month that ended on day 29
        // instead of day 30.
        QTest::newRow("2013-06-07") << QDate(2013, 6, 7) << 2013 << 4 << 29 << 0 << "癸巳"
                                    << "四月"
                                    << "廿九"
                                    << "蛇";
        QTest::newRow("2013-06-08") << QDate(2013, 6, 8) << 2013 << 5 << 1 << 0 << "癸巳"
                                    << "五月"
                                    << "初一"
                                    << "蛇";
        QTest::newRow("2017 leap sixth month") << QDate(2017, 7, 23) << 2017 << 6 << 1 << 1 << "丁酉"
                                               << "六月(闰)"
                                               << "初一"
                                               << "鸡";
        QTest::newRow("end of 2017 leap month") << QDate(2017, 8, 21) << 2017 << 6 << 30 << 1 << "丁酉"
                                                << "六月(闰)"
                                                << "三十"
                                                << "鸡";
        QTest::newRow("2020 new year") << QDate(2020, 1, 25) << 2020 << 1 << 1 << 0 << "庚子"
                                       << "正月"
                                       << "初一"
                                       << "鼠";
        QTest::newRow("2023 mid-autumn") << QDate(2023, 9, 29) << 2023 << 8 << 15 << 0 << "癸卯"
                                         << "八月"
                                         << "十五"
                                         << "兔";
        QTest::newRow("2023 new year's eve") << QDate(2024, 2, 9) << 2023 << 12 << 30 << 0 << "癸卯"
                                             << "腊月"
                                             << "三十"
                                             << "兔";
        QTest::newRow("2024 new year") << QDate(2024, 2, 10) << 2024 << 1 << 1 << 0 << "甲辰"
                                       << "正月"
                                       << "初一"
                                       << "龙";
        QTest::newRow("2025-04-27") << QDate(2025, 4, 27) << 2025 << 3 << 30 << 0 << "乙巳"
                                    << "三月"
                                    << "三十"
                                    << "蛇";
        QTest::newRow("2025-04-28") << QDate(2025, 4, 28) << 2025 << 4 << 1 << 0 << "乙巳"
                                    << "四月"
                                    << "初一"
                                    << "蛇";
        // The 2033 leap eleventh month crosses the solar new year, so 2034-01-01 still reports
        // lunar year 2033 with leap set.
        QTest::newRow("2033-12-31") << QDate(2033, 12, 31) << 2033 << 11 << 10 << 1 << "癸丑"
                                    << "十一月(闰)"
                                    << "初十"
                                    << "牛";
        QTest::newRow("2034-01-01") << QDate(2034, 1, 1) << 2033 << 11 << 11 << 1 << "癸丑"
                                    << "十一月(闰)"
                                    << "十一"
                                    << "牛";
        // Each of these rows ends a lunar year on day 30 of the twelfth month, falling in the next
        // solar year.
        QTest::newRow("last day of 2065") << QDate(2066, 1, 25) << 2065 << 12 << 30 << 0 << "乙酉"
                                          << "腊月"
                                          << "三十"
                                          << "鸡";
        QTest::newRow("last day of 2068") << QDate(2069, 1, 22) << 2068 << 12 << 30 << 0 << "戊子"
                                          << "腊月"
                                          << "三十"
                                          << "鼠";
        QTest::newRow("last day of 2078") << QDate(2079, 2, 1) << 2078 << 12 << 30 << 0 << "戊戌"
                                          << "腊月"
                                          << "三十"
                                          << "狗";
        // Rows 2099-12-31 and 2100-01-01 cross the solar century boundary inside one lunar month.
        QTest::newRow("2099-12-31") << QDate(2099, 12, 31) << 2099 << 11 << 20 << 0 << "己未"
                                    << "十一月"
                                    << "二十"
                                    << "羊";
        QTest::newRow("2100-01-01") << QDate(2100, 1, 1) << 2099 << 11 << 21 << 0 << "己未"
                                    << "十一月"
                                    << "廿一"
                                    << "羊";
    }

    void dateToLunar()
    {
        QFETCH(QDate, date);
        const QVariantMap lunar = DateUtils::dateToLunar(date).toMap();
        // The result must have exactly eight entries. The loop then requires the four numeric
        // fields to be stored as Int, because toInt() alone would also accept a double or a
        // numeric string.
        QCOMPARE(lunar.size(), 8);
        for (const char *key : { "year", "month", "day", "leap" })
            QCOMPARE(int(lunar.value(key).type()), int(QVariant::Int));
        // Each QTEST compares against the current row's column of the given name.
        QTEST(lunar.value("year").toInt(), "year");
        QTEST(lunar.value("month").toInt(), "month");
        QTEST(lunar.value("day").toInt(), "day");
        QTEST(lunar.value("leap").toInt(), "leap");
        QTEST(lunar.value("lunarYear").toString(), "lunarYear");
        QTEST(lunar.value("lunarMonth").toString(), "lunarMonth");
        QTEST(lunar.value("lunarDay").toString(), "lunarDay");
        QTEST(lunar.value("lunarSX").toString(), "animal");
    }

    void dateToLunarRejects()
    {
        // Solar dates outside the supported range, a null QDate and an unparsable string must all
        // yield the integer 0.
        QVERIFY(isIntegerZero(DateUtils::dateToLunar(QDate(1899, 12, 31))));
        QVERIFY(isIntegerZero(DateUtils::dateToLunar(QDate(2101, 1, 1))));
        QVERIFY(isIntegerZero(DateUtils::dateToLunar(QDate())));
        QVERIFY(isIntegerZero(DateUtils::dateToLunar(QVariant(QStringLiteral("not a date")))));
        // An empty string and an empty QVariant must give an invalid QVariant, not the Int 0
        // returned above.
        QVERIFY(!DateUtils::dateToLunar(QVariant(QString())).isValid());
        QVERIFY(!DateUtils::dateToLunar(QVariant()).isValid());
        // An ISO date string is parsed as a date. A QDateTime late in the day converts by its date
        // and lands in the 2017 leap month.
        QCOMPARE(DateUtils::dateToLunar(QVariant(QStringLiteral("2024-02-10"))).toMap().value("lunarYear"),
            QVariant(QStringLiteral("甲辰")));
        QCOMPARE(DateUtils::dateToLunar(QVariant(QDateTime(QDate(2017, 7, 23), QTime(23, 59)))).toMap().value("leap"),
            QVariant(1));
        // The last day of the table's range is served by the 2100 word.
        QCOMPARE(DateUtils::dateToLunar(QDate(2100, 12, 31)).toMap().value("year"), QVariant(2100));
    }

    void dayNames()
    {
        // The expected day names, indexed by day - 1.
        const QStringList expected
            = QString("初一 初二 初三 初四 初五 初六 初七 初八 初九 初十 十一 十二 十三 十四 十五 "
                      "十六 十七 十八 十九 二十 廿一 廿二 廿三 廿四 廿五 廿六 廿七 廿八 廿九 三十")
                  .split(' ');
        // The leap sixth month of 2017 has 30 days.
        for (int day = 1; day <= 30; ++day) {
            // 2017-07-22 plus day runs from 2017-07-23 to 2017-08-21, days 1 to 30 of that leap
            // month. For example, day = 1 gives 07-23, which must show expected[0].
            const QVariantMap lunar = DateUtils::dateToLunar(QDate(2017, 7, 22).addDays(day)).toMap();
            QCOMPARE(lunar.value("month").toInt(), 6);
            QCOMPARE(lunar.value("lunarDay").toString(), expected.at(day - 1));
        }
        const QStringList months = QString("正月 二月 三月 四月 五月 六月 七月 八月 九月 十月 十一月 腊月").split(' ');
        for (int month = 1; month <= 12; ++month) {
            // Each first day of a 2024 month is found through dateFromLunar and converted back, so
            // the month names are checked for all twelve months.
            const QDate first = solar(DateUtils::dateFromLunar(2024, month, 1, false));
            QCOMPARE(DateUtils::dateToLunar(first).toMap().value("lunarMonth").toString(), months.at(month - 1));
        }
    }

    void dateFromLunar_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("leap");
        QTest::addColumn<QDate>("expected"); // null: rejected

        QTest::newRow("leap month") << 2017 << 6 << 1 << true << QDate(2017, 7, 23);
        QTest::newRow("regular month before it") << 2017 << 6 << 1 << false << QDate(2017, 6, 24);
        // A leap flag on a month with no leap month that year is accepted. Here it gives the
        // regular fifth month's first day.
        QTest::newRow("flag of a month without leap") << 2017 << 5 << 1 << true << QDate(2017, 5, 26);
        // Day 30 is allowed only when the chosen month has 30 days. 2017's leap sixth month does,
        // but its regular sixth month (06-24 to 07-22) has 29, so the same day with leap false is
        // rejected.
        QTest::newRow("day 30 of a 30-day leap month") << 2017 << 6 << 30 << true << QDate(2017, 8, 21);
        // The seventh month starts the day after the leap month's day 30.
        QTest::newRow("month after the leap month") << 2017 << 7 << 1 << false << QDate(2017, 8, 22);
        QTest::newRow("into the next solar year") << 2023 << 12 << 30 << false << QDate(2024, 2, 9);
        QTest::newRow("2033 leap eleventh month") << 2033 << 11 << 11 << true << QDate(2034, 1, 1);
        QTest::newRow("first new year") << 1900 << 1 << 1 << false << QDate(1900, 1, 31);
        // Lunar year 2100 is still accepted, while 1899 and 2101 are rejected.
        QTest::newRow("2100") << 2100 << 1 << 1 << false << QDate(2100, 2, 9);
        QTest::newRow("year 1899") << 1899 << 12 << 1 << false << QDate();
        QTest::newRow("year 2101") << 2101 << 1 << 1 << false << QDate();
        QTest::newRow("month 0") << 2017 << 0 << 1 << false << QDate();
        QTest::newRow("month 13") << 2017 << 13 << 1 << false << QDate();
        QTest::newRow("day 0") << 2017 << 6 << 0 << false << QDate();
        QTest::newRow("day 30 of a 29-day month") << 2017 << 6 << 30 << false << QDate();
        QTest::newRow("day 31") << 2017 << 6 << 31 << true << QDate();
    }

    void dateFromLunar()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(bool, leap);
        QFETCH(QDate, expected);
        const QVariant result = DateUtils::dateFromLunar(year, month, day, leap);
        if (expected.isNull()) {
            QVERIFY(isIntegerZero(result));
            return;
        }
        // An accepted result must be a map of exactly three entries. It is then compared through
        // solar().
        QCOMPARE(result.toMap().size(), 3);
        QCOMPARE(solar(result), expected);
    }

    // Every solar day has a lunar date of its own that converts back to it,
    // and consecutive days have consecutive lunar dates.
    void everyDayRoundTrips()
    {
        // Holds the previous day's map. It is empty on the first pass, so the succession check is
        // skipped then.
        QVariantMap previous;
        // Walks over 73,000 consecutive solar days, from 1900-01-31 to 2100-12-31.
        for (QDate date(1900, 1, 31); date.year() <= 2100; date = date.addDays(1)) {
            const QVariantMap lunar = DateUtils::dateToLunar(date).toMap();
            const int day = lunar.value("day").toInt();
            // The leap field is turned back into dateFromLunar's bool argument by comparing it
            // with 1.
            const QDate back = solar(DateUtils::dateFromLunar(
                lunar.value("year").toInt(), lunar.value("month").toInt(), day, lunar.value("leap").toInt() == 1));
            // QFAIL with a built message, not QCOMPARE, so the failure names the exact solar day.
            if (back != date)
                QFAIL(qPrintable(
                    QStringLiteral("%1 comes back as %2").arg(date.toString(Qt::ISODate), back.toString(Qt::ISODate))));
            if (!previous.isEmpty()) {
                const int previousDay = previous.value("day").toInt();
                // A day follows the one before if its day number rose by one and the month value
                // is unchanged, or if it restarts at 1 after day 29 or 30. For example, 2017-08-21
                // (leap 6/30) to 2017-08-22 (7/1) passes through the second branch. Only the month
                // number is compared, not the leap flag.
                const bool next = day == previousDay + 1 ? lunar.value("month") == previous.value("month")
                                                         : day == 1 && previousDay >= 29;
                if (!next)
                    QFAIL(qPrintable(
                        QStringLiteral("%1 does not follow the day before").arg(date.toString(Qt::ISODate))));
            }
            previous = lunar;
        }
    }

    void monthDaysAndText()
    {
        // Gregorian lengths: 2000 is divisible by 400 so its February has 29 days, while 1900 is
        // divisible by 100 but not 400 so it has 28. The day of the month passed does not matter.
        QCOMPARE(DateUtils::getMonthDays(QDate(2000, 2, 17)), 29);
        QCOMPARE(DateUtils::getMonthDays(QDate(1900, 2, 1)), 28);
        QCOMPARE(DateUtils::getMonthDays(QDate(2024, 4, 30)), 30);
        QCOMPARE(DateUtils::getMonthDays(QDate(2023, 12, 1)), 31);
        // Fields are zero-padded to two digits, as 08:05:09 shows.
        QCOMPARE(DateUtils::dateTimeToStr(QDateTime(QDate(2024, 2, 10), QTime(8, 5, 9))),
            QStringLiteral("2024-02-10 08:05:09"));
        // An invalid QDateTime formats as an empty string.
        QCOMPARE(DateUtils::dateTimeToStr(QDateTime()), QString());
    }

    void fromScript()
    {
        QScriptEngine engine;
        // ScriptOwnership hands the new DateUtils object to the engine, which deletes it when it
        // is collected.
        engine.globalObject().setProperty(
            QStringLiteral("DateUtils"), engine.newQObject(new DateUtils(), QScriptEngine::ScriptOwnership));
        // JavaScript months start at zero, so new Date(2017, 6, 23) is July 23 and new Date(2000,
        // 1, 1) is in February 2000. The seven results are joined with '|' into one string.
        const QScriptValue result = engine.evaluate(QStringLiteral(
            "var a = DateUtils.dateToLunar('2024-02-10');"
            "var b = DateUtils.dateToLunar(new Date(2017, 6, 23, 12, 0, 0));"
            "var c = DateUtils.dateFromLunar(2017, 6, 1, true);"
            "[a.lunarYear + a.lunarMonth + a.lunarDay, b.lunarMonth, c.year + '-' + c.month + '-' + c.day,"
            " typeof DateUtils.dateToLunar(''), DateUtils.dateToLunar('1899-12-31'),"
            " DateUtils.getMonthDays(new Date(2000, 1, 1)), DateUtils.dateFromLunar(2017, 13, 1, false)].join('|')"));
        // If evaluation throws, the failure message shows the exception text.
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(result.toString()));
        // From JavaScript, the empty string's invalid QVariant arrives as undefined, while the
        // out-of-range date and month 13 arrive as 0.
        QCOMPARE(result.toString(), QStringLiteral("甲辰正月初一|六月(闰)|2017-7-23|undefined|0|29|0"));
    }
};

// Runs the tests with a QCoreApplication, no GUI. The moc include is needed because the Q_OBJECT
// class is defined in this file.
QTEST_GUILESS_MAIN(TestDateUtils)
#include "tst_dateutils.moc"
