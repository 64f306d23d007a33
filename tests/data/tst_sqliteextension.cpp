/*
 * Tests the collation and SQL functions that SqliteExtension::install adds to an open SQLite
 * connection: the pinyin collation, toPinyin, getbirthday, the joinwith aggregate and
 * getnexttimeofalarm. Every test shares one in-memory connection named ext, opened in
 * initTestCase. scalar runs a prepared statement with positional values and returns the first
 * column of the first row. The alarm tests switch TZ through ZoneScope, so the C library's local
 * time matches the zone used to build their inputs, and restore it afterwards.
 */
#include "data/sqliteextension.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QtTest>

#include <ctime>
#include <limits>
#include <sqlite3.h>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Unix seconds of a wall-clock time "yyyy-MM-dd HH:mm" in the named zone.
qint64 at(const QByteArray &zone, const QString &text)
{
    // The text is parsed without a zone, and its date and time are then placed in the named zone,
    // so 10:00 in Asia/Shanghai (UTC+8) is 02:00 UTC.
    const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(local.date(), local.time(), QTimeZone(zone)).toSecsSinceEpoch();
}

// Makes the C library's local time follow the zone until destroyed.
class ZoneScope
{
public:
    // Saves whether TZ was set and its value. It then sets TZ and calls tzset, so the new zone
    // takes effect before the next local-time call.
    explicit ZoneScope(const QByteArray &zone)
        : m_hadZone(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        // Puts the old TZ back, or removes it if there was none, and calls tzset again so later
        // tests run in the original zone.
        if (m_hadZone)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from m_old because an unset TZ and an empty TZ are different settings.
    bool m_hadZone;
    QByteArray m_old;
};

} // namespace

class TestSqliteExtension : public QObject
{
    Q_OBJECT

private:
    QSqlDatabase m_db;

    // Values bind in order to the "?" marks. A failure returns a marker text rather than a null,
    // so a failed comparison shows which step went wrong.
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        if (!query.prepare(sql)) {
            qWarning() << query.lastError().text();
            return QStringLiteral("<prepare failed>");
        }
        for (const QVariant &value : values)
            query.addBindValue(value);
        // A statement that runs but yields no row is also reported as exec failed.
        if (!query.exec() || !query.next()) {
            qWarning() << query.lastError().text();
            return QStringLiteral("<exec failed>");
        }
        return query.value(0);
    }

    // QVERIFY inside a helper returns only from the helper: the test is marked failed, but the
    // caller goes on.
    void exec(const QString &sql)
    {
        QSqlQuery query(m_db);
        QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
    }

    // Turns the collation into -1, 0 or 1 by trying = and then <. a and b are each bound twice, in
    // the order the four "?" marks appear.
    int collate(const QVariant &a, const QVariant &b)
    {
        return scalar(QStringLiteral("SELECT CASE WHEN ? = ? COLLATE pinyin THEN 0 "
                                     "WHEN ? < ? COLLATE pinyin THEN -1 ELSE 1 END"),
            { a, b, a, b })
            .toInt();
    }

private slots:
    void initTestCase()
    {
        // A named connection leaves the default connection alone and can be removed by name in
        // cleanupTestCase.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ext"));
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(m_db.open());
        QVERIFY(SqliteExtension::install(m_db));
    }

    void cleanupTestCase()
    {
        // The held QSqlDatabase copy is released before removeDatabase, because Qt warns when a
        // connection is removed while still in use.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("ext"));
    }

    void installNeedsAnOpenSqliteConnection()
    {
        // install refuses a connection that was added but never opened, and an invalid default
        // connection.
        QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("closed"));
        QVERIFY(!SqliteExtension::install(closed));
        QVERIFY(!SqliteExtension::install(QSqlDatabase()));
        closed = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("closed"));
    }

    void collation_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << u("张伟") << u("张伟") << 0;
        QTest::newRow("both empty") << ""
                                    << "" << 0;
        // An empty string sorts after any non-empty text, ASCII or Chinese.
        QTest::newRow("empty after text") << ""
                                          << "a" << 1;
        QTest::newRow("empty after chinese") << "" << u("啊") << 1;
        // A prefix sorts before the longer text that starts with it.
        QTest::newRow("prefix first") << "ab"
                                      << "abc" << -1;
        QTest::newRow("chinese prefix first") << u("张") << u("张伟") << -1;
        // ASCII compares by byte, so "B" comes before "a", and any ASCII comes before Chinese.
        QTest::newRow("ascii bytes") << "B"
                                     << "a" << -1;
        QTest::newRow("ascii before chinese") << "z" << u("啊") << -1;
        QTest::newRow("level 1 by code") << u("李") << u("张") << -1;
        // The syllable decides before the character code: pu comes before wang.
        QTest::newRow("syllable beats code") << u("濮") << u("王") << -1;
        // Characters that share a syllable fall back to code order.
        QTest::newRow("same syllable by code") << u("李") << u("俪") << -1;
        QTest::newRow("same syllable, lower gbk code") << u("丂") << u("考") << -1;
        // A character with no reading sorts before every character that has one.
        QTest::newRow("symbol before level 1") << u("①") << u("啊") << -1;
        QTest::newRow("unknown reading first") << u("①") << u("丂") << -1;
        // ü sorts right after u, as level 1 orders it: lu < lv < luan < lue.
        QTest::newRow("lv before luan by code") << u("驴") << u("峦") << -1;
        QTest::newRow("luan before lue") << u("峦") << u("锊") << -1;
        QTest::newRow("lv before lue") << u("驴") << u("锊") << -1;
        // Syllables compare letter by letter, so te follows tao because e comes after a.
        QTest::newRow("te after tao") << u("特") << u("饕") << 1;
        // Equal first characters leave the decision to the second.
        QTest::newRow("second character decides") << u("王芳") << u("王伟") << -1;
    }
    void collation()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(collate(a, b), expected);
        // Each pair is checked in both orders, so the collation has to give opposite answers.
        QCOMPARE(collate(b, a), -expected);
    }

    void orderByPinyin()
    {
        exec(QStringLiteral("CREATE TABLE people (name TEXT)"));
        // The null name is stored as an empty string. The expected order is ASCII names by byte,
        // then Chinese names by syllable, and the empty name last.
        const QStringList shuffled = { u("赵磊"), QString(), u("张伟"), u("Alice"), u("陈静"), u("欧阳娜娜"), u("王芳"),
            u("濮存昕"), u("刘洋"), u("abc"), u("司马光"), u("李娜"), u("吕布"), u("卢俊") };
        for (const QString &name : shuffled) {
            QSqlQuery insert(m_db);
            insert.prepare(QStringLiteral("INSERT INTO people VALUES (?)"));
            insert.addBindValue(name.isNull() ? QString("") : name);
            QVERIFY(insert.exec());
        }
        QSqlQuery query(m_db);
        QVERIFY(query.exec(QStringLiteral("SELECT name FROM people ORDER BY name COLLATE pinyin")));
        QStringList sorted;
        while (query.next())
            sorted << query.value(0).toString();
        const QStringList expected = { u("Alice"), u("abc"), u("陈静"), u("李娜"), u("刘洋"), u("卢俊"), u("吕布"),
            u("欧阳娜娜"), u("濮存昕"), u("司马光"), u("王芳"), u("张伟"), u("赵磊"), QString("") };
        QCOMPARE(sorted, expected);
        exec(QStringLiteral("DROP TABLE people"));
    }

    void toPinyin_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<QString>("expected");
        // Flag 1, whether an integer or the text "1", keeps only the first letter of each
        // syllable; flags 0 and 2 spell syllables in full.
        QTest::newRow("full") << QVariant(u("中文abc")) << QVariant(0) << "zhongwenabc";
        QTest::newRow("initials") << QVariant(u("中文abc")) << QVariant(1) << "zwabc";
        QTest::newRow("flag 2 spells fully") << QVariant(u("中文abc")) << QVariant(2) << "zhongwenabc";
        QTest::newRow("flag as text 1") << QVariant(u("中文")) << QVariant("1") << "zw";
        // ASCII text passes through unchanged, case and punctuation included.
        QTest::newRow("ascii kept with case") << QVariant(u("A-1 b")) << QVariant(0) << "A-1 b";
        QTest::newRow("level 1 syllables level 1 lacks in the old list")
            << QVariant(u("特冷娘扔")) << QVariant(0) << "telengniangreng";
        QTest::newRow("lu syllables") << QVariant(u("驴峦掠抡萝女暖虐挪")) << QVariant(0)
                                      << "lvluanluelunluonvnuannuenuo";
        QTest::newRow("level 2 and gbk") << QVariant(u("濮俪丂嬢")) << QVariant(0) << "pulikaoniang";
        QTest::newRow("level 2 initials") << QVariant(u("濮存昕")) << QVariant(1) << "pcx";
        // The last GBK character keeps the reading that stored keys were made with.
        QTest::newRow("last gbk character") << QVariant(u("龥")) << QVariant(0) << "yue";
        // Each character with no reading becomes one "?", whether it is in GBK or not. The emoji,
        // a surrogate pair, also gives a single "?".
        QTest::newRow("no reading") << QVariant(u("①")) << QVariant(0) << "?";
        QTest::newRow("not in gbk") << QVariant(u("ก😀")) << QVariant(0) << "??";
        QTest::newRow("initials of unknown") << QVariant(u("a①")) << QVariant(1) << "a?";
        // Empty, null and numeric inputs all give an empty text, never NULL, as the isNull check
        // below requires.
        QTest::newRow("empty") << QVariant(QString("")) << QVariant(0) << "";
        QTest::newRow("null") << QVariant() << QVariant(0) << "";
        QTest::newRow("number") << QVariant(123) << QVariant(0) << "";
    }
    void toPinyin()
    {
        QFETCH(QVariant, text);
        QFETCH(QVariant, flag);
        QFETCH(QString, expected);
        const QVariant result = scalar(QStringLiteral("SELECT toPinyin(?, ?)"), { text, flag });
        QCOMPARE(result.toString(), expected);
        QVERIFY(!result.isNull());
    }

    void getbirthday_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<int>("expected");
        // Every expected value here equals month * 256 + day: 783 is 3 * 256 + 15, and 3103 is 12
        // * 256 + 31.
        QTest::newRow("month and day") << QVariantList { 3, 15, 0, 0 } << 783;
        QTest::newRow("second date") << QVariantList { 0, 0, 12, 31 } << 3103;
        // A day that does not fit the month counts as 32: February 31 gives 2 * 256 + 32 = 544. A
        // day of 0 gives the same, so 4/0 gives 1056.
        QTest::newRow("first day 31 unknown") << QVariantList { 2, 31, 0, 0 } << 544;
        QTest::newRow("second day unknown") << QVariantList { 0, 0, 4, 0 } << 1056;
        // When both dates are usable, the first one is used: 5 * 256 + 1 = 1281.
        QTest::newRow("first date wins") << QVariantList { 5, 1, 6, 2 } << 1281;
        // With no usable date the result is 13 * 256 + 32 = 3360. The same happens for month 13,
        // or when the first argument is text or null.
        QTest::newRow("nothing known") << QVariantList { 0, 0, 0, 0 } << 3360;
        QTest::newRow("month 13") << QVariantList { 13, 1, 13, 1 } << 3360;
        QTest::newRow("first argument text") << QVariantList { "3", 15, 0, 0 } << 3360;
        QTest::newRow("first argument null") << QVariantList { QVariant(), 0, 3, 15 } << 3360;
    }
    void getbirthday()
    {
        QFETCH(QVariantList, arguments);
        QFETCH(int, expected);
        QCOMPARE(scalar(QStringLiteral("SELECT getbirthday(?, ?, ?, ?)"), arguments).toInt(), expected);
    }

    void joinwith_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QVariantList>("separators");
        QTest::addColumn<QVariant>("format");
        QTest::addColumn<QString>("expected");
        // Non-text values are written as text: integers as they are, reals with two decimals by
        // default, so 2.5 becomes "2.50".
        QTest::newRow("types") << QVariantList { 1, 2.5, "x" } << QVariantList { ",", ",", "," } << QVariant()
                               << "1,2.50,x";
        // A leading null adds nothing, but a null after the first value still adds its separator,
        // which gives "a,,b".
        QTest::newRow("nulls") << QVariantList { QVariant(), "a", QVariant(), "b" }
                               << QVariantList { ",", ",", ",", "," } << QVariant() << "a,,b";
        // A row whose separator is not text is left out entirely, value and separator both.
        QTest::newRow("separator not text skips the row")
            << QVariantList { "a", "b", "c", "d" } << QVariantList { ",", QVariant(), 5, "," } << QVariant() << "a,d";
        // When no row qualifies, the result is an empty text, not NULL.
        QTest::newRow("no qualifying row") << QVariantList { "a" } << QVariantList { QVariant() } << QVariant() << "";
        // Integers beyond 32 bits keep all their digits and their sign.
        QTest::newRow("64-bit integers") << QVariantList { Q_INT64_C(5000000000), Q_INT64_C(-5000000000) }
                                         << QVariantList { ";", ";" } << QVariant() << "5000000000;-5000000000";
        // A text format is applied to real values: 1/3 with "%.3f" gives "0.333".
        QTest::newRow("format") << QVariantList { 2.5, 1.0 / 3 } << QVariantList { "|", "|" } << QVariant("%.3f")
                                << "2.500|0.333";
        // Text around the conversion is kept: "%08.1f" pads 2.5 to "000002.5", and "%%" adds one
        // "%".
        QTest::newRow("format with text around")
            << QVariantList { 2.5 } << QVariantList { "," } << QVariant("%08.1f%%") << "000002.5%";
        QTest::newRow("long separator") << QVariantList { "a", "b" } << QVariantList { "--", "--" } << QVariant()
                                        << "a--b";
        // A format that is not text is ignored, and the default two decimals apply.
        QTest::newRow("format not text") << QVariantList { 2.5 } << QVariantList { "," } << QVariant(3) << "2.50";
        // A format that could read arguments that are not there falls back.
        QTest::newRow("string conversion refused")
            << QVariantList { 2.5 } << QVariantList { "," } << QVariant("%s") << "2.50";
        // Like "%s", a second conversion, "%n" and a width of 999999999 each fall back to "2.50".
        QTest::newRow("two conversions refused")
            << QVariantList { 2.5 } << QVariantList { "," } << QVariant("%f%f") << "2.50";
        QTest::newRow("%n refused") << QVariantList { 2.5 } << QVariantList { "," } << QVariant("%n") << "2.50";
        QTest::newRow("huge width refused")
            << QVariantList { 2.5 } << QVariantList { "," } << QVariant("%999999999f") << "2.50";
        QTest::newRow("chinese text") << QVariantList { u("甲"), u("乙") } << QVariantList { u("、"), u("、") }
                                      << QVariant() << u("甲、乙");
    }
    void joinwith()
    {
        QFETCH(QVariantList, values);
        QFETCH(QVariantList, separators);
        QFETCH(QVariant, format);
        QFETCH(QString, expected);
        // Rows get ids in insertion order and the subquery sorts by id, so values reach the
        // aggregate in that order; every row carries the same format.
        exec(QStringLiteral("CREATE TEMP TABLE j (id INTEGER PRIMARY KEY, v, s, f)"));
        for (int i = 0; i < values.size(); ++i) {
            QSqlQuery insert(m_db);
            insert.prepare(QStringLiteral("INSERT INTO j (v, s, f) VALUES (?, ?, ?)"));
            insert.addBindValue(values[i]);
            insert.addBindValue(separators[i]);
            insert.addBindValue(format);
            QVERIFY(insert.exec());
        }
        const QVariant result = scalar(QStringLiteral("SELECT joinwith(v, s, f) FROM (SELECT * FROM j ORDER BY id)"));
        QCOMPARE(result.toString(), expected);
        QVERIFY(!result.isNull());
        exec(QStringLiteral("DROP TABLE j"));
    }

    void joinwithNoRowsAndGroups()
    {
        // With no input row, joinwith still returns an empty text rather than NULL.
        QCOMPARE(scalar(QStringLiteral("SELECT joinwith(1, ',', NULL) WHERE 0")).toString(), QString(""));
        exec(QStringLiteral("CREATE TEMP TABLE g (k, v)"));
        exec(QStringLiteral("INSERT INTO g VALUES (1, 'a'), (2, 'x'), (1, 'b'), (2, 'y'), (1, 'c')"));
        QSqlQuery query(m_db);
        // Each group joins only its own values, fed in rowid order: key 1 gets "a+b+c" and key 2
        // gets "x+y".
        QVERIFY(query.exec(QStringLiteral("SELECT k, joinwith(v, '+', NULL) FROM (SELECT * FROM g ORDER BY rowid) "
                                          "GROUP BY k ORDER BY k")));
        QStringList groups;
        while (query.next())
            groups << query.value(1).toString();
        QCOMPARE(groups, QStringList({ "a+b+c", "x+y" }));
        exec(QStringLiteral("DROP TABLE g"));
    }

    // The joined texts belong to their statement: running the same query
    // many times must not leave memory behind on the connection.
    void joinwithKeepsNoMemoryAfterTheStatement()
    {
        exec(QStringLiteral("CREATE TEMP TABLE big (v)"));
        // 2000 rows of the same 57-character text, joined with one-character separators, give 2000
        // * 57 + 1999 = 115999 characters.
        exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO big SELECT 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' FROM n"));
        const QString sql = QStringLiteral("SELECT joinwith(v, ',', NULL) FROM big");
        QCOMPARE(scalar(sql).toString().size(), 2000 * 57 + 1999);
        // Memory is measured after one full run, so allocations made only once are not counted;
        // fifty more runs must add less than 1 MB.
        const sqlite3_int64 before = sqlite3_memory_used();
        for (int i = 0; i < 50; ++i)
            QCOMPARE(scalar(sql).toString().size(), 2000 * 57 + 1999);
        QVERIFY2(sqlite3_memory_used() - before < 1000000, qPrintable(QString::number(sqlite3_memory_used() - before)));
        exec(QStringLiteral("DROP TABLE big"));
    }

    void nextAlarm_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("weekdays");
        QTest::addColumn<int>("yearly");
        QTest::addColumn<int>("timeOfDay");
        QTest::addColumn<QString>("expected"); // wall-clock time in the zone, or empty for -1

        // Asia/Shanghai is UTC+8 with no summer time, America/New_York changes to summer time on
        // 2024-03-10, and Asia/Kolkata is UTC+5:30.
        const QByteArray cn = "Asia/Shanghai", ny = "America/New_York", in = "Asia/Kolkata", utc = "UTC";
        const int nine = 9 * 3600, eleven = 11 * 3600;
        // Mode 1 fires once, on the start day at timeOfDay; a start day already behind now gives
        // -1.
        QTest::newRow("once, earlier day") << cn << "2024-03-10 10:00" << 1 << "2024-03-09 00:00"
                                           << "" << 0 << 0 << 0 << nine << "";
        QTest::newRow("once, later day") << cn << "2024-03-10 10:00" << 1 << "2024-03-12 00:00"
                                         << "" << 0 << 0 << 0 << nine << "2024-03-12 09:00";
        // Mode 2 repeats every interval days: at 10:00, 09:00 has passed so the next is tomorrow,
        // while 11:00 is still ahead today.
        QTest::newRow("daily, time passed") << cn << "2024-03-10 10:00" << 2 << "2024-03-01 00:00"
                                            << "" << 1 << 0 << 0 << nine << "2024-03-11 09:00";
        QTest::newRow("daily, time ahead") << cn << "2024-03-10 10:00" << 2 << "2024-03-01 00:00"
                                           << "" << 1 << 0 << 0 << eleven << "2024-03-10 11:00";
        // A start later than now gives the start's own day.
        QTest::newRow("daily, start on a later day keeps its first day")
            << cn << "2024-03-10 15:00" << 2 << "2024-03-12 00:00"
            << "" << 1 << 0 << 0 << nine << "2024-03-12 09:00";
        // An end of 2024-03-10 00:00 still lets 09:00 on that day through, so the end counts as a
        // whole day; an end of 5 March is already past.
        QTest::newRow("daily, past the end") << cn << "2024-03-10 10:00" << 2 << "2024-03-01 00:00"
                                             << "2024-03-05 00:00" << 1 << 0 << 0 << nine << "";
        QTest::newRow("daily, within the end") << cn << "2024-03-10 08:00" << 2 << "2024-03-01 00:00"
                                               << "2024-03-10 00:00" << 1 << 0 << 0 << nine << "2024-03-10 09:00";
        // Every third day from 1 March falls on the 1st, 4th, 7th, 10th and 13th. On the morning
        // of the 10th that day is used; on the 11th the next is the 13th.
        QTest::newRow("every 3 days, on a day") << cn << "2024-03-10 08:00" << 2 << "2024-03-01 00:00"
                                                << "" << 3 << 0 << 0 << nine << "2024-03-10 09:00";
        QTest::newRow("every 3 days, between") << cn << "2024-03-11 08:00" << 2 << "2024-03-01 00:00"
                                               << "" << 3 << 0 << 0 << nine << "2024-03-13 09:00";
        // An interval of 0 gives no time.
        QTest::newRow("every 0 days") << cn << "2024-03-11 08:00" << 2 << "2024-03-01 00:00"
                                      << "" << 0 << 0 << 0 << nine << "";
        // 2024-03-12 is a Tuesday; bit 0 is Sunday.
        QTest::newRow("weekly, today") << cn << "2024-03-12 10:00" << 3 << "2024-01-01 00:00"
                                       << "" << 0 << 0b0000110 << 0 << eleven << "2024-03-12 11:00";
        // Weekday bit 1 is Monday, bit 2 Tuesday and bit 5 Friday. With Monday and Tuesday set,
        // 11:00 on Tuesday the 12th is still ahead, but 09:00 has passed, so Monday the 18th
        // follows. With Monday and Friday under mode 4, Friday the 15th comes next.
        QTest::newRow("weekly, later this week") << cn << "2024-03-12 10:00" << 4 << "2024-01-01 00:00"
                                                 << "" << 0 << 0b0100010 << 0 << nine << "2024-03-15 09:00";
        QTest::newRow("weekly, next week") << cn << "2024-03-12 10:00" << 3 << "2024-01-01 00:00"
                                           << "" << 0 << 0b0000110 << 0 << nine << "2024-03-18 09:00";
        QTest::newRow("weekly, no day") << cn << "2024-03-12 10:00" << 3 << "2024-01-01 00:00"
                                        << "" << 0 << 0 << 0 << nine << "2024-03-24 09:00";
        // Mode 5 repeats on the start's day of month, and timeOfDay -1 gives 00:00. A start on the
        // 31st gives 30 April, while a start on the 30th skips February and gives 30 March.
        QTest::newRow("monthly on the 31st in April") << cn << "2024-04-10 10:00" << 5 << "2024-01-31 00:00"
                                                      << "" << 0 << 0 << 0 << -1 << "2024-04-30 00:00";
        QTest::newRow("monthly into the next year") << cn << "2024-12-20 10:00" << 5 << "2024-01-15 00:00"
                                                    << "" << 0 << 0 << 0 << -1 << "2025-01-15 00:00";
        QTest::newRow("monthly on the 30th skips February") << cn << "2024-02-10 10:00" << 5 << "2024-01-30 00:00"
                                                            << "" << 0 << 0 << 0 << nine << "2024-03-30 09:00";
        // Mode 6 with yearly 0 repeats on the start's month and day, so 29 February next comes in
        // 2028.
        QTest::newRow("yearly on 29 February") << cn << "2025-03-01 10:00" << 6 << "2024-02-29 00:00"
                                               << "" << 0 << 0 << 0 << nine << "2028-02-29 09:00";
        QTest::newRow("yearly, today passed") << cn << "2024-05-01 10:00" << 6 << "2020-05-01 00:00"
                                              << "" << 0 << 0 << 0 << nine << "2025-05-01 09:00";
        // A nonzero yearly value holds a lunar month in its upper byte and a day in its lower
        // byte, so 6 << 8 | 1 is the 1st of month 6. In 2017 the ordinary month 6 begins on 24
        // June, and month 7 begins on 22 August, after the leap month.
        QTest::newRow("lunar, before the leap month") << cn << "2017-02-01 10:00" << 6 << "2017-01-01 00:00"
                                                      << "" << 0 << 0 << (6 << 8 | 1) << -1 << "2017-06-24 00:00";
        QTest::newRow("lunar, after the leap month") << cn << "2017-02-01 10:00" << 6 << "2017-01-01 00:00"
                                                     << "" << 0 << 0 << (7 << 8 | 1) << -1 << "2017-08-22 00:00";
        // Lunar 12/20 of the year that begins in 2024 falls on 19 January 2025, still ahead of 10
        // January 2024.
        QTest::newRow("lunar, searched from the gregorian year")
            << cn << "2024-01-10 10:00" << 6 << "2020-01-01 00:00"
            << "" << 0 << 0 << (12 << 8 | 20) << nine << "2025-01-19 09:00";
        // Month 1 of lunar 2024 has no day 30, so the next month 1 that has one, in 2025, is used.
        QTest::newRow("lunar, day 30 of a short month passed over")
            << cn << "2024-03-01 10:00" << 6 << "2020-01-01 00:00"
            << "" << 0 << 0 << (1 << 8 | 30) << -1 << "2025-02-27 00:00";
        // A month of 13, a day of 31, or a year past the end of the lunar table each gives -1.
        QTest::newRow("lunar month 13") << cn << "2024-01-10 10:00" << 6 << "2020-01-01 00:00"
                                        << "" << 0 << 0 << (13 << 8 | 1) << -1 << "";
        QTest::newRow("lunar day 31") << cn << "2024-01-10 10:00" << 6 << "2020-01-01 00:00"
                                      << "" << 0 << 0 << (1 << 8 | 31) << -1 << "";
        QTest::newRow("lunar after the table") << cn << "2050-12-01 10:00" << 6 << "2020-01-01 00:00"
                                               << "" << 0 << 0 << (1 << 8 | 1) << -1 << "";
        // Mode 7 is not one of the modes 1 to 6 used above, so it gives -1.
        QTest::newRow("unknown mode") << cn << "2024-03-10 10:00" << 7 << "2024-03-01 00:00"
                                      << "" << 1 << 0 << 0 << nine << "";
        QTest::newRow("beyond 2038") << cn << "2040-03-10 10:00" << 2 << "2040-03-01 00:00"
                                     << "" << 1 << 0 << 0 << nine << "2040-03-11 09:00";
        // West of UTC, across the change to summer time on 2024-03-10.
        QTest::newRow("new york daily") << ny << "2024-03-10 10:00" << 2 << "2024-03-01 00:00"
                                        << "" << 1 << 0 << 0 << nine << "2024-03-11 09:00";
        // From 22:00 on the 9th, the next 09:00 falls on the day the clocks change and stays 09:00
        // on the local clock.
        QTest::newRow("new york daily, evening") << ny << "2024-03-09 22:00" << 2 << "2024-03-01 00:00"
                                                 << "" << 1 << 0 << 0 << nine << "2024-03-10 09:00";
        QTest::newRow("new york weekly") << ny << "2024-03-12 20:30" << 3 << "2024-01-01 00:00"
                                         << "" << 0 << 0b0000110 << 0 << eleven << "2024-03-18 11:00";
        QTest::newRow("new york monthly") << ny << "2024-04-10 23:00" << 5 << "2024-01-31 00:00"
                                          << "" << 0 << 0 << 0 << -1 << "2024-04-30 00:00";
        // The lunar calendar is kept at UTC+8: its dates begin at midnight
        // there, whatever the machine's zone.
        QTest::newRow("new york lunar") << ny << "2017-02-01 10:00" << 6 << "2017-01-01 00:00"
                                        << "" << 0 << 0 << (7 << 8 | 1) << nine << "2017-08-21 21:00";
        // timeOfDay is added to that midnight. Lunar 7/1 of 2017 begins at 00:00 UTC+8 on 22
        // August, which is 16:00 UTC on the 21st, or 12:00 in New York, so nine hours later there
        // is 21:00.
        QTest::newRow("utc lunar") << utc << "2017-02-01 10:00" << 6 << "2017-01-01 00:00"
                                   << "" << 0 << 0 << (7 << 8 | 1) << -1 << "2017-08-21 16:00";
        // 12/20 begins at 00:00 UTC+8 on 19 January 2025, which is 16:00 UTC on the 18th; nine
        // hours later is 01:00 on the 19th.
        QTest::newRow("utc lunar, time of day") << utc << "2024-01-10 10:00" << 6 << "2020-01-01 00:00"
                                                << "" << 0 << 0 << (12 << 8 | 20) << nine << "2025-01-19 01:00";
        // The non-lunar modes follow the local wall clock of the zone, as the UTC daily row shows.
        QTest::newRow("utc daily stays local") << utc << "2024-03-10 10:00" << 2 << "2024-03-01 00:00"
                                               << "" << 1 << 0 << 0 << nine << "2024-03-11 09:00";
        // A one-time alarm on today's date whose time is still ahead is returned.
        QTest::newRow("new york once") << ny << "2024-03-10 10:00" << 1 << "2024-03-10 00:00"
                                       << "" << 0 << 0 << 0 << nine << "2024-03-10 09:00";
        // Half-hour zone.
        QTest::newRow("kolkata daily") << in << "2024-03-10 00:20" << 2 << "2024-03-01 00:00"
                                       << "" << 1 << 0 << 0 << 1800 << "2024-03-10 00:30";
        // In the half-hour zone, timeOfDay 1800 is 00:30 local, and a monthly alarm with -1 lands
        // on local midnight.
        QTest::newRow("kolkata monthly") << in << "2024-02-20 12:00" << 5 << "2024-01-15 00:00"
                                         << "" << 0 << 0 << 0 << -1 << "2024-03-15 00:00";
        // With timeOfDay -1 and Tuesday set, Tuesday's 00:00 is returned even at 23:50 that
        // Tuesday.
        QTest::newRow("kolkata weekly") << in << "2024-03-12 23:50" << 3 << "2024-01-01 00:00"
                                        << "" << 0 << 0b0000100 << 0 << -1 << "2024-03-12 00:00";
    }
    void nextAlarm()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(int, mode);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, interval);
        QFETCH(int, weekdays);
        QFETCH(int, yearly);
        QFETCH(int, timeOfDay);
        QFETCH(QString, expected);
        const ZoneScope scope(zone);
        // The zone set for the call matches the one used to build the times. An empty end is
        // passed as 0, which the rows treat as no end.
        const QVariantList arguments = { at(zone, now), mode, at(zone, start), end.isEmpty() ? 0 : at(zone, end),
            interval, weekdays, yearly, timeOfDay };
        const qint64 result
            = scalar(QStringLiteral("SELECT getnexttimeofalarm(?, ?, ?, ?, ?, ?, ?, ?)"), arguments).toLongLong();
        if (expected.isEmpty())
            QCOMPARE(result, Q_INT64_C(-1));
        else
            QCOMPARE(QDateTime::fromSecsSinceEpoch(result, QTimeZone(zone)).toString("yyyy-MM-dd HH:mm"), expected);
    }

    // Times beyond the calendar and sums that would overflow give no time,
    // at once.
    void nextAlarmOutOfRange_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<qint64>("expected");
        const qint64 now = at("Asia/Shanghai", "2024-03-10 10:00");
        const qint64 start = at("Asia/Shanghai", "2024-03-01 00:00");
        const qint64 big = std::numeric_limits<qint64>::max(), small = std::numeric_limits<qint64>::min();
        const qint64 absurd = Q_INT64_C(-9000000000000000000);
        const qint64 nextNine = at("Asia/Shanghai", "2024-03-11 09:00");
        // A now or start near the qint64 minimum, used with the lunar calendar, gives -1 at once.
        QTest::newRow("lunar, absurd now") << QVariantList { absurd, 6, start, 0, 0, 0, 1 << 8 | 1, -1 } << qint64(-1);
        QTest::newRow("lunar, absurd start") << QVariantList { now, 6, absurd, 0, 0, 0, 1 << 8 | 1, -1 } << qint64(-1);
        // A now at the qint64 maximum, or a start at its minimum, is past the calendar.
        QTest::newRow("now past the calendar") << QVariantList { big, 2, start, 0, 1, 0, 0, -1 } << qint64(-1);
        QTest::newRow("smallest start") << QVariantList { now, 1, small, 0, 0, 0, 0, -1 } << qint64(-1);
        // An interval of 4000000 days, about 10950 years, goes past the calendar's range as surely
        // as the qint64 maximum does.
        QTest::newRow("largest interval") << QVariantList { now, 2, start, 0, big, 0, 0, -1 } << qint64(-1);
        QTest::newRow("interval past the calendar")
            << QVariantList { now, 2, start, 0, Q_INT64_C(4000000), 0, 0, -1 } << qint64(-1);
        // A timeOfDay at either end of the qint64 range gives -1 instead of an overflowing sum.
        QTest::newRow("largest time of day") << QVariantList { now, 1, now + 86400, 0, 0, 0, 0, big } << qint64(-1);
        QTest::newRow("absurd time of day") << QVariantList { now, 2, start, 0, 1, 0, 0, absurd } << qint64(-1);
        // An end at either qint64 limit counts as no end, so the daily alarm still gives 09:00 on
        // the 11th.
        QTest::newRow("largest end is no end") << QVariantList { now, 2, start, big, 1, 0, 0, 9 * 3600 } << nextNine;
        QTest::newRow("smallest end is no end") << QVariantList { now, 2, start, small, 1, 0, 0, 9 * 3600 } << nextNine;
    }
    void nextAlarmOutOfRange()
    {
        QFETCH(QVariantList, arguments);
        QFETCH(qint64, expected);
        const ZoneScope scope("Asia/Shanghai");
        QCOMPARE(scalar(QStringLiteral("SELECT getnexttimeofalarm(?, ?, ?, ?, ?, ?, ?, ?)"), arguments).toLongLong(),
            expected);
    }

    void nextAlarmNowZeroReadsTheClock()
    {
        // A now of 0 makes the function read the clock. Here the call runs in the machine's own
        // zone, with no ZoneScope, so the start is built from the local date.
        const QDate inTwoDays = QDate::currentDate().addDays(2);
        const qint64 start = QDateTime(inTwoDays, QTime(0, 0)).toSecsSinceEpoch();
        const QString sql = QStringLiteral("SELECT getnexttimeofalarm(0, 1, ?, 0, 0, 0, 0, -1)");
        // Once at midnight two days ahead, with timeOfDay -1, returns its start unchanged; the
        // same alarm yesterday gives -1.
        QCOMPARE(scalar(sql, { start }).toLongLong(), start);
        const qint64 yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
        QCOMPARE(scalar(sql, { yesterday }).toLongLong(), Q_INT64_C(-1));
    }
};

QTEST_GUILESS_MAIN(TestSqliteExtension)
#include "tst_sqliteextension.moc"
