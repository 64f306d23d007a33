// Values that cross between scripts and native code keep their meaning: a
// date is the same wall-clock date and time on both sides, in the years whose
// daylight-saving rules differ from today's, and a null stays null.

#include "core/scriptconversion.h"
#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "hostscript.h"
#include "zonescope.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Dates whose wall clock the two rule sets read differently: summer-time
// years of China (1986-1991), Germany's summers of 1945-1949 (with double
// summer time) and the 1980s, the United States' year-round summer time of
// 1974-1975 and the rule change between 2006 and 2007 (the hour that 2006
// passed twice among them).
void addZoneDates()
{
    // Each row carries the zone name and a QDateTime that only holds wall-clock fields; the tests
    // read its date() and time() back out, and the zone takes effect only once a test applies it.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("wall");
    // One entry per row, written as plain calendar fields with 1-based months, as QDate expects.
    const struct
    {
        const char *zone;
        int year, month, day, hour, minute, second;
    } cases[] = {
        { "Asia/Shanghai", 1986, 5, 4, 0, 0, 0 },
        { "Asia/Shanghai", 1988, 7, 15, 0, 0, 0 },
        { "Asia/Shanghai", 1990, 5, 1, 0, 0, 0 },
        { "Asia/Shanghai", 1990, 5, 1, 23, 30, 15 },
        { "Asia/Shanghai", 1991, 9, 14, 12, 0, 0 },
        { "Asia/Shanghai", 2020, 7, 1, 0, 0, 0 },
        { "Europe/Berlin", 1945, 6, 1, 0, 0, 0 },
        { "Europe/Berlin", 1947, 5, 20, 0, 30, 0 },
        { "Europe/Berlin", 1949, 4, 30, 0, 0, 0 },
        { "Europe/Berlin", 1965, 7, 1, 0, 0, 0 },
        { "Europe/Berlin", 1980, 1, 15, 0, 0, 0 },
        { "Europe/Berlin", 1985, 7, 1, 8, 15, 0 },
        { "America/New_York", 1974, 2, 1, 0, 0, 0 },
        { "America/New_York", 1975, 3, 1, 0, 0, 0 },
        { "America/New_York", 2006, 3, 20, 0, 0, 0 },
        { "America/New_York", 2006, 10, 29, 1, 30, 0 },
        { "America/New_York", 2006, 10, 29, 2, 30, 0 },
        { "America/New_York", 2006, 10, 30, 23, 0, 0 },
        { "America/New_York", 2007, 3, 20, 0, 0, 0 },
    };
    // Every entry becomes one data row, so each function that calls addZoneDates runs over the
    // same set of dates.
    for (const auto &c : cases) {
        const QDateTime wall(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
        // Row names read like "Asia/Shanghai 1990-05-01 23:30"; seconds are left out, and names
        // stay distinct because no two entries share zone, date, hour and minute.
        QTest::addRow("%s %04d-%02d-%02d %02d:%02d", c.zone, c.year, c.month, c.day, c.hour, c.minute)
            << QByteArray(c.zone) << wall;
    }
}

} // namespace

// Each test function runs its scripts against a fresh host made in init; `run` returns the result
// as text, and the expected texts in refusedValuesStayRefused show that an exception comes back as
// text starting with "throws: " rather than failing the call.
class TestScriptConversion : public QObject
{
    Q_OBJECT

    HostScript m_script;
    // One temporary folder for the whole test object, so every row of clientDbBindsTheDate opens
    // the same dates.db; that test empties its table on every row for this reason.
    QTemporaryDir m_dir;

    // The result is compared as text, so numbers and booleans are checked in their script string
    // form, such as "1" or "true".
    QString run(const QString &program) { return m_script.evalText(program); }

    // Defines `date`, the case's date as the script makes it, and `fields(d)`,
    // the wall clock the script reads from a Date.
    void defineDate(const QDateTime &wall)
    {
        const QDate d = wall.date();
        const QTime t = wall.time();
        // The script's Date constructor takes a 0-based month, hence month() - 1, and fields()
        // adds the 1 back; for the row 1990-05-01 23:30:15 the script runs new Date(1990, 4, 1,
        // 23, 30, 15) and fields(date) gives "1990-5-1-23-30-15".
        run(QStringLiteral(
            "var date = new Date(%1, %2, %3, %4, %5, %6);"
            "function fields(d) { return d instanceof Date ? [d.getFullYear(), d.getMonth() + 1,"
            " d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()].join('-') : 'not a date: ' + d; }")
                .arg(d.year())
                .arg(d.month() - 1)
                .arg(d.day())
                .arg(t.hour())
                .arg(t.minute())
                .arg(t.second()));
    }

    // Expected text for fields(): the same six numbers joined by '-' with no zero padding, so
    // 2006-10-29 01:30:00 becomes "2006-10-29-1-30-0".
    static QString fieldsOf(const QDateTime &wall)
    {
        const QDate d = wall.date();
        const QTime t = wall.time();
        return QStringLiteral("%1-%2-%3-%4-%5-%6")
            .arg(d.year())
            .arg(d.month())
            .arg(d.day())
            .arg(t.hour())
            .arg(t.minute())
            .arg(t.second());
    }

private slots:
    void init()
    {
        // QtTest calls init before every data row, so each row starts with an engine holding none
        // of the previous row's globals such as f, g, b or date.
        m_script.reset(new Host);
        m_script.host()->initEngine();
    }
    void cleanup()
    {
        // Forms freed by a test go before their engine.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_script.reset();
    }

    // The conversion agrees with the engine's own date functions at every
    // hour of a century and more, in both directions.
    void conversionAgreesWithTheEngine_data()
    {
        // Sydney adds a southern-hemisphere zone, whose summer time spans the turn of the year.
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone : { "Asia/Shanghai", "Europe/Berlin", "America/New_York", "Australia/Sydney" })
            QTest::newRow(zone) << QByteArray(zone);
    }
    void conversionAgreesWithTheEngine()
    {
        QFETCH(QByteArray, zone);
        // The scope object lives until the end of the function, so the zone it is made with holds
        // for the whole loop.
        const ZoneScope scope(zone);
        // The parentheses make evaluate return the function itself, which the loop calls once per
        // sample; it prints a Date built from milliseconds since the epoch as
        // "year-month-day-hour-minute" without padding.
        QScriptValue read = m_script.engine()->evaluate(
            QStringLiteral("(function (t) { var d = new Date(t); return [d.getFullYear(), d.getMonth() + 1,"
                           " d.getDate(), d.getHours(), d.getMinutes()].join('-'); })"));
        int mismatches = 0;
        QString first;
        // 1900 to 2060 in steps of 7 h 13 min, which meets every hour of the day.
        for (double t = -2208988800000.0; t < 2871763200000.0; t += (7 * 60 + 13) * 60000.0) {
            // An invalid QScriptValue as the this object; the only argument is the sample time.
            const QString script = read.call(QScriptValue(), QScriptValueList() << t).toString();
            // The native side: the same instant converted by the code under test, then formatted
            // exactly as the script formats it.
            const QDateTime native = ScriptConversion::dateTimeFromScriptTime(t);
            const QString mine = QStringLiteral("%1-%2-%3-%4-%5")
                                     .arg(native.date().year())
                                     .arg(native.date().month())
                                     .arg(native.date().day())
                                     .arg(native.time().hour())
                                     .arg(native.time().minute());
            // A wall time that the script reads twice (as its summer time ends)
            // may come back as the other of its two instants.
            const QDateTime back
                = ScriptConversion::dateTimeFromScriptTime(ScriptConversion::scriptTimeFromDateTime(native));
            // Hence back is compared only by date and time of day, not as an instant; a failure of
            // either the forward reading or the round trip counts once.
            if (script != mine || back.date() != native.date() || back.time() != native.time()) {
                // Only the first failing sample is kept for the message, with the sample time,
                // both readings and the round-tripped value in ISO form.
                if (first.isEmpty())
                    first = QStringLiteral("%1: script %2, native %3, back %4")
                                .arg(t)
                                .arg(script, mine, back.toString(Qt::ISODate));
                ++mismatches;
            }
        }
        // Checked once after the loop instead of inside it, so the loop always covers the whole
        // span.
        QVERIFY2(mismatches == 0, qPrintable(first));
    }

    void scriptDatesReachNativeCode_data() { addZoneDates(); }
    void scriptDatesReachNativeCode()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, wall);
        // Held to the end of the function, so the zone applies to defineDate and to every check
        // below.
        const ZoneScope scope(zone);
        defineDate(wall);
        const QString text = wall.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Native code receives the script Date as a QDateTime and formats it; the text matches
        // only if the wall clock survived the crossing.
        QCOMPARE(run(QStringLiteral("DateUtils.dateTimeToStr(date)")), text);
        // The top-level value and the one inside a list must both come out as the same ISO text
        // with milliseconds, so dates nested in containers convert like the top-level one.
        QCOMPARE(run(QStringLiteral("JSON.serialize({ d: date, list: [date] })")),
            QStringLiteral("{\"d\":\"%1\",\"list\":[\"%1\"]}").arg(wall.toString(Qt::ISODateWithMs)));
        // The lunar day from the Date must equal the lunar day from the same calendar date given
        // as ISO text, which fails if the conversion moves the Date to a neighbouring day.
        QCOMPARE(run(QStringLiteral("DateUtils.dateToLunar(date).day")),
            run(QStringLiteral("DateUtils.dateToLunar('%1').day").arg(wall.date().toString(Qt::ISODate))));
        // A Date at midnight on the first of the row's month, again with a 0-based month; the
        // expected count comes from QDate, for example 28 for the 1974-02 row.
        QCOMPARE(run(QStringLiteral("DateUtils.getMonthDays(new Date(%1, %2, 1))")
                         .arg(wall.date().year())
                         .arg(wall.date().month() - 1)),
            QString::number(wall.date().daysInMonth()));
        // Round trips through native code that only holds the value.
        const QString fields = fieldsOf(wall);
        // Cache, a Button's Tag and a list of maps only store the value and hand it back, so it
        // must return as a Date with the same six fields; otherwise fields() prints "not a date:
        // ...".
        QCOMPARE(run(QStringLiteral("Cache.setData('d', { d: date }); fields(Cache.getData('d').d)")), fields);
        QCOMPARE(run(QStringLiteral("var b = new Button(); b.Tag = date; fields(b.Tag)")), fields);
        // Reuses the Button b from the line above, since globals persist within one row's engine.
        QCOMPARE(run(QStringLiteral("b.Tag = [{ d: date }]; fields(b.Tag[0].d)")), fields);
    }

    void dateControlsKeepTheDate_data() { addZoneDates(); }
    void dateControlsKeepTheDate()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, wall);
        const ZoneScope scope(zone);
        defineDate(wall);
        // Date controls keep only the day, so the expected fields are the row's date at 00:00, for
        // example "1990-5-1-0-0-0" for the 23:30:15 row.
        const QString day = fieldsOf(QDateTime(wall.date(), QTime(0, 0)));
        QCOMPARE(run(QStringLiteral("var de = new DateEdit(); de.Value = date; fields(de.Value)")), day);
        // The control's text is the plain date, zero-padded as in "yyyy-MM-dd".
        QCOMPARE(run(QStringLiteral("de.Text")), wall.date().toString(QStringLiteral("yyyy-MM-dd")));
        // The picker is checked the same way, through its setter and getter instead of a Value
        // property.
        QCOMPARE(run(QStringLiteral("var p = new DatePicker(); p.setDate(date); fields(p.getDate())")), day);
    }

    // A day whose midnight summer time skips (São Paulo's clocks went from
    // 00:00 to 01:00 on 4 November 2018) is still that day on both sides,
    // as set in a date field by a script and as read back from it.
    void dayKeptWhereMidnightIsSkipped_data()
    {
        // Each row is a statement, run after the form is shown, that puts the day into the bound
        // DateEdit: as text on Text, as a Date at noon on Value, or as text on Value.
        QTest::addColumn<QString>("set");
        QTest::newRow("Text") << QStringLiteral("de.Text = '2018-11-04'");
        QTest::newRow("Value at noon") << QStringLiteral("de.Value = new Date(2018, 10, 4, 12)");
        QTest::newRow("Value as text") << QStringLiteral("de.Value = '2018-11-04'");
    }
    void dayKeptWhereMidnightIsSkipped()
    {
        QFETCH(QString, set);
        const ZoneScope scope("America/Sao_Paulo");
        // Needed here only for fields(); the rows set the DateEdit through their own statements.
        defineDate(QDateTime(QDate(2018, 11, 4), QTime(12, 0)));
        // The DateEdit is bound to field d of a modeless form, so saveData below reports it under
        // d; %1 is the row's statement.
        run(QStringLiteral("var f = new Form(); var de = new DateEdit(); de.DataField = 'd'; f.addControl(de);"
                           "f.showModaless(); %1;")
                .arg(set));
        QCOMPARE(run(QStringLiteral("de.Text")), QStringLiteral("2018-11-04"));
        // Only the day is fixed: because midnight is skipped, the time read back may be 01:00
        // instead of 00:00, so the checks compare just the prefix "2018-11-4-".
        const QString day = QStringLiteral("2018-11-4-");
        // The message runs fields() a second time so that a failure shows what was read.
        QVERIFY2(run(QStringLiteral("fields(de.Value)")).startsWith(day),
            qPrintable(run(QStringLiteral("fields(de.Value)"))));
        QVERIFY(run(QStringLiteral("fields(f.saveData().d)")).startsWith(day));
        QVERIFY(
            run(QStringLiteral("var p = new DatePicker(); p.setDate(de.Value); fields(p.getDate())")).startsWith(day));
        // Freeing the form here lets the deferred deletes in cleanup remove it before the engine
        // goes.
        run(QStringLiteral("f.close(); f.free();"));
    }

    void formAndGridKeepTheDate_data() { addZoneDates(); }
    void formAndGridKeepTheDate()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, wall);
        const ZoneScope scope(zone);
        defineDate(wall);
        // One form binds a DateEdit to d and a grid to rows, the grid having a date-only column on
        // day and a date-and-time column on at; the form is shown before DataSource is set.
        run(QStringLiteral("var f = new Form(); var de = new DateEdit(); de.DataField = 'd'; f.addControl(de);"
                           "var g = new DataGrid(); g.DataField = 'rows'; f.addControl(g);"
                           "var c = new DateColumn(); c.DataField = 'day'; g.addColumn(c);"
                           "var ct = new DateTimeColumn(); ct.DataField = 'at'; g.addColumn(ct);"
                           "f.showModaless();"));
        // The trailing 'ok' fixes the statement's result, so an exception from the assignment
        // shows up as a "throws: ..." mismatch.
        QCOMPARE(run(QStringLiteral("f.DataSource = { d: date, rows: [{ day: date, at: date }] }; 'ok'")),
            QStringLiteral("ok"));
        // Reaches the native grid through the script global g; QVERIFY stops the test if g is not
        // a DataGrid.
        auto *grid = qobject_cast<DataGrid *>(m_script.global("g").toQObject());
        QVERIFY(grid);
        // The date column shows only the day and the date-time column the full time, both
        // zero-padded, so a shifted hour shows in the second cell and a shifted day in both.
        QCOMPARE(grid->tableWidget()->item(0, 0)->text(), wall.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(grid->tableWidget()->item(0, 1)->text(), wall.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        const QString fields = fieldsOf(wall);
        // The form's saved d comes back at midnight, because the DateEdit holds only the day,
        // while the grid's values below keep the full wall clock.
        QCOMPARE(
            run(QStringLiteral("var s = f.saveData(); fields(s.d)")), fieldsOf(QDateTime(wall.date(), QTime(0, 0))));
        QCOMPARE(run(QStringLiteral("fields(s.rows[0].at)")), fields);
        // Even the DateColumn's value in the grid's own saveData keeps the time of day, unlike the
        // DateEdit.
        QCOMPARE(run(QStringLiteral("fields(g.saveData()[0].day)")), fields);
        // Two more ways out of the grid, its DataSource and one row's data, each checked on the
        // date-time field.
        QCOMPARE(run(QStringLiteral("fields(g.DataSource[0].at)")), fields);
        QCOMPARE(run(QStringLiteral("fields(g.getRowData(0).at)")), fields);
        run(QStringLiteral("f.close(); f.free();"));
    }

    void clientDbBindsTheDate_data() { addZoneDates(); }
    void clientDbBindsTheDate()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, wall);
        const ZoneScope scope(zone);
        defineDate(wall);
        // The same file for every row, in the folder shared by the whole test object.
        const QString path = m_dir.filePath(QStringLiteral("dates.db"));
        // Opening in Append mode and closing at once creates an empty file if there is none and
        // keeps an existing one.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.close();
        // The path reaches the script as a global, so the script text needs no quoting of it.
        m_script.engine()->globalObject().setProperty(QStringLiteral("path"), path);
        const QString text = wall.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The table is created once and emptied on every row, so exactly one record exists when
        // the selects run; d is read back as text that must be the row's wall clock as "yyyy-MM-dd
        // HH:mm:ss".
        QCOMPARE(
            run(QStringLiteral("var db = new ClientDb(); db.DbName = path;"
                               "db.executeNonQuerySQL('create table if not exists t (id integer, d text)');"
                               "db.executeNonQuerySQL('delete from t');"
                               "db.insert('t', ['id', 'd'], { id: 1, d: date }); db.select('select d from t')[0].d")),
            text);
        // The same Date bound as a named parameter must match the stored text, so the query finds
        // the one row.
        QCOMPARE(run(QStringLiteral("db.addParameter('@d', date); db.select('select id from t where d = @d').length")),
            QStringLiteral("1"));
        // Parameters passed with the query are named without '@' and still bind @d.
        QCOMPARE(run(QStringLiteral("db.select('select id from t where d = @d', [{ name: 'd', value: date }]).length")),
            QStringLiteral("1"));
        // del returns the number of rows it removed for the value, here the single record.
        QCOMPARE(run(QStringLiteral("db.del('t', 'd', date)")), QStringLiteral("1"));
        run(QStringLiteral("db.closeDatabase(); db.free();"));
    }

    // A null in a row or a map comes back as null, so that the key survives
    // JSON and `=== null` holds.
    void nullStaysNull_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("roundTrip");
        // Setup shared by two rows: a grid whose only column shows a, given a row that also
        // carries n: null.
        const char *grid = "var g = new DataGrid(); var c = new TextColumn(); c.DataField = 'a';"
                           "g.addColumn(c); g.DataSource = [{ a: 'x', n: null }];";
        QTest::newRow("grid DataSource") << grid << "g.DataSource[0]";
        QTest::newRow("grid saveData") << grid << "g.saveData()[0]";
        QTest::newRow("list box DataSource") << "var l = new ListBox(); l.DataTextField = 'a'; l.DataValueField = 'a';"
                                                "l.DataSource = [{ a: 'x', n: null }];"
                                             << "l.DataSource[0]";
        // The DateEdit bound to n is set to null after the form is shown, so saveData must report
        // n as null beside a: 'x' from the TextEdit.
        QTest::newRow("form saveData") << "var f = new Form(); var e = new DateEdit(); e.DataField = 'n';"
                                          "var t = new TextEdit(); t.DataField = 'a'; t.Value = 'x';"
                                          "f.addControl(e); f.addControl(t); f.showModaless(); e.Value = null;"
                                       << "f.saveData()";
        QTest::newRow("widget Tag") << "var b = new Button(); b.Tag = { a: 'x', n: null };"
                                    << "b.Tag";
        QTest::newRow("cache") << "Cache.setData('row', { a: 'x', n: null });"
                               << "Cache.getData('row')";
    }
    void nullStaysNull()
    {
        QFETCH(QString, setup);
        QFETCH(QString, roundTrip);
        run(setup);
        // The result joins three parts: the value of a, whether the JSON text keeps "n":null, and
        // whether n is strictly null; "x,true,true" means the key survived and did not turn into
        // undefined or an empty value.
        QCOMPARE(
            run(QStringLiteral("var r = %1; [r.a, JSON.stringify(r).indexOf('\"n\":null') >= 0, r.n === null].join()")
                    .arg(roundTrip)),
            QStringLiteral("x,true,true"));
        // Only the form row defines f; testing this.f keeps the other rows from throwing, and the
        // result is not checked.
        run(QStringLiteral("if (this.f) { f.close(); f.free(); }"));
    }

    // What QtScript refuses for a parameter it still refuses; a property
    // takes the empty value.
    void refusedValuesStayRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("result");
        // The refusal rows expect QtScript's own TypeError text, with its line break and candidate
        // list, as run reports it.
        QTest::newRow("null for a map parameter")
            << "new DataGrid().appendRowData(null)"
            << "throws: TypeError: incompatible type of argument(s) in call to appendRowData(); candidates were\n"
               "    appendRowData(QVariantMap)";
        QTest::newRow("text for a list parameter")
            << "JSON.serialize({}); new ClientDb().batchExecute('x')"
            << "throws: TypeError: incompatible type of argument(s) in call to batchExecute(); candidates were\n"
               "    batchExecute(QVariantList)";
        QTest::newRow("text for a date parameter")
            << "DateUtils.dateTimeToStr('2020-01-01')"
            << "throws: TypeError: incompatible type of argument(s) in call to dateTimeToStr(); candidates were\n"
               "    dateTimeToStr(QDateTime)";
        // Null assigned to the list property gives an empty list, so length reads 0 instead of
        // throwing.
        QTest::newRow("null for a list property") << "var g = new DataGrid(); g.DataSource = null; g.DataSource.length"
                                                  << "0";
        // A string is accepted by dateToLunar and converted to a lunar date.
        QTest::newRow("text to the lunar calendar")
            << "DateUtils.dateToLunar('2017-07-23').lunarMonth" << QString::fromUtf8("六月(闰)");
        // Empty text gives null instead of a date.
        QTest::newRow("empty text to the lunar calendar") << "DateUtils.dateToLunar('') === null"
                                                          << "true";
    }
    void refusedValuesStayRefused()
    {
        QFETCH(QString, program);
        QFETCH(QString, result);
        // Because run returns exception text for refused calls, one comparison covers both
        // throwing and non-throwing rows.
        QCOMPARE(run(program), result);
    }
};

QTEST_MAIN(TestScriptConversion)
#include "tst_scriptconversion.moc"
