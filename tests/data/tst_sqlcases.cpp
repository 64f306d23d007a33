/*
 * Exercises SqlCaseFile, which reads case files where each procedure is opened by a "--<SQL
 * Name=...>" comment header that may hold "<Case>" entries, and the ClientDb script calls that run
 * those procedures. Text-only tests cover listing names, cutting out bodies and headers,
 * "--#ifdef" regions, the places where a "#" raw parameter value may be pasted, and
 * SqlText::toPositional. The rest drive a DbScript bound to a fresh SQLite file, seeded in init
 * with four orders and pointed at orders.sql. The script is deleted in cleanup, so definitions and
 * parameters never carry from one test to the next.
 */
#include "data/clientdb.h"
#include "data/sqlcasefile.h"
#include "data/sqltext.h"
#include "utils/fileutils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "dbscript.h"

namespace {

// Reads the literal as UTF-8, which the Chinese test strings and the expected error text rely on.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Test rows write multi-line input with '|' between lines so that each row fits on one line; a '|'
// inside the text would split it as well.
QStringList lines(const QString &joined)
{
    return joined.split(QLatin1Char('|'));
}

// The case file that every ClientDb test starts from; caseNames later switches to a name that has
// no file.
const char *caseFile = "sqlcases/orders.sql";

} // namespace

class TestSqlCases : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created in init and deleted in cleanup, once for each test.
    DbScript *m_script = nullptr;
    // Returned by m_script->add under the script name db; this class calls it directly next to
    // script calls and never deletes it itself.
    ClientDb *m_db = nullptr;
    // Path of the copied package, removed again in cleanupTestCase.
    QString m_package;

    // Wraps a script expression that yields rows, maps each row to its id and joins them with
    // commas, so a result compares as one string such as "1,3".
    QString ids(const QString &code)
    {
        return m_script->value("(" + code + ").map(function (r) { return r.id; }).join()").toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Case files are resources: the fixture package goes beside the program.
        m_package = FileUtils::appFilePath("sqlcases.rap");
        // QFile::copy does not overwrite, so a copy left by an earlier run is removed first.
        QFile::remove(m_package);
        QVERIFY(QFile::copy(VESK_FIXTURE_RAP_DIR "/sqlcases.rap", m_package));
    }
    void cleanupTestCase() { QFile::remove(m_package); }

    void init()
    {
        // The counter gives each test its own file, cases1.db, cases2.db and so on, so rows
        // written by one test never reach another.
        static int files = 0;
        const QString path = m_dir.filePath(QStringLiteral("cases%1.db").arg(++files));
        QVERIFY(DbScript::createFile(path, "QSQLITE"));
        m_script = new DbScript;
        m_db = m_script->add("db", path);
        // Shop 12 has order 1 (qty 1, paid), order 2 (qty 5, unpaid) and order 3 (qty 7, paid);
        // shop 13 has order 4 (qty 9, paid).
        m_script->eval(
            QStringLiteral("db.batchExecute(['create table orders (id integer primary key, shopid integer, qty "
                           "integer, paid integer)',"
                           "'insert into orders values (1, 12, 1, 1)', 'insert into orders values (2, 12, 5, 0)',"
                           "'insert into orders values (3, 12, 7, 1)', 'insert into orders values (4, 13, 9, 1)']);"
                           "db.FileName = '%1'; db.Procedure = 'listOrders'")
                .arg(caseFile));
        QCOMPARE(m_script->error(), QString());
    }
    void cleanup()
    {
        delete m_script;
        m_script = nullptr;
    }

    void procedureNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Names come back in file order. A header that ends on its own line, or on the same line
        // as the next tag, still counts.
        QTest::newRow("three in file order")
            << "--<SQL Name=\"b\">\n--</SQL>\nselect 1\n--<SQL Name=\"a\">--</SQL>\n--<SQL Name=\"c\">--</SQL>"
            << QStringList { "b", "a", "c" };
        // Blanks may stand between every part of the tag, and the quoted name may itself hold a
        // blank.
        QTest::newRow("blanks between all parts")
            << "--  <  SQL \t Name  =  \"x y\"  >\n-- </SQL>" << QStringList { "x y" };
        // "SQL" and "Name" must be written in that case, so only the third line is a header.
        QTest::newRow("lower-case sql or name")
            << "--<sql Name=\"a\">\n--<SQL name=\"b\">\n--<SQL Name=\"c\">" << QStringList { "c" };
        QTest::newRow("no tags") << "select 1" << QStringList();
    }
    void procedureNames()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(SqlCaseFile::procedureNames(text), names);
    }

    // Every search used to run over the rest of the text once more: a file
    // of many procedures took time growing with their number squared (over
    // 20 s for this one), where one pass takes a few hundredths of a second.
    void manyProcedureNames()
    {
        // Each of the 20000 procedures has a header, one case with a parameter and a body. The
        // test checks that the list is complete, in order and built within 10 s.
        const int count = 20000;
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("--<SQL Name=\"p%1\">\n--<Case Name=\"c%1\"><Param a=\"%1\"/></Case>\n--</SQL>\n"
                                   "select %1 as n where @a = @a\n")
                        .arg(i);
        QElapsedTimer timer;
        timer.start();
        const QStringList names = SqlCaseFile::procedureNames(text);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(names.size(), count);
        QCOMPARE(names.first(), QString("p0"));
        QCOMPARE(names.last(), QStringLiteral("p%1").arg(count - 1));
        QVERIFY2(elapsed < 10000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }

    void bodiesAndHeaders()
    {
        const QString text = "--<SQL Name=\"a\">\n--<Case Name=\"c1\"/>\n--</SQL>\nselect 1\n"
                             "--<SQL Name=\"a.b\">\n--</SQL>\nselect 2\nfrom t\n";
        // A body runs from just after the closing tag to the next header, so it keeps its leading
        // newline.
        QCOMPARE(SqlCaseFile::procedureBody(text, "a"), QString("\nselect 1\n"));
        // The last body runs to the end of the file; the name is not a pattern.
        QCOMPARE(SqlCaseFile::procedureBody(text, "a.b"), QString("\nselect 2\nfrom t\n"));
        QCOMPARE(SqlCaseFile::procedureBody(text, "a-b"), QString());
        // The header loses its "--" markers and keeps its line breaks, which gives the text that
        // procedureCases reads; an unknown procedure has no cases.
        QCOMPARE(SqlCaseFile::procedureHeader(text, "a"), QString("<SQL Name=\"a\">\n<Case Name=\"c1\"/>\n</SQL>"));
        QCOMPARE(SqlCaseFile::procedureCases(text, "a").size(), 1);
        QCOMPARE(SqlCaseFile::procedureCases(text, "missing"), QVariantList());
    }

    void conditionals_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("defines");
        QTest::addColumn<QString>("expected");
        // Directive lines are always dropped, and the lines between them are kept only when the
        // symbol is defined.
        const QString region = "a|--#ifdef x|b|--#endif|c";
        QTest::newRow("undefined drops region") << region << QStringList() << "a|c";
        QTest::newRow("defined keeps lines") << region << QStringList { "x" } << "a|b|c";
        QTest::newRow("symbols are case-sensitive") << region << QStringList { "X" } << "a|c";
        // After two blanks the symbol reads as empty, so only an empty define keeps the region.
        QTest::newRow("two blanks: empty symbol") << "a|--#ifdef  x|b|--#endif" << QStringList { "x" } << "a";
        QTest::newRow("empty symbol defined") << "a|--#ifdef  x|b|--#endif" << QStringList { "" } << "a|b";
        QTest::newRow("indented directive") << "  --#ifdef x|b|--#endif|c" << QStringList { "x" } << "c";
        // Regions do not nest: x is undefined, so everything up to the first "--#endif" goes, c
        // stays, and the second "--#endif" is dropped as one without an "#ifdef".
        QTest::newRow("no nesting") << "--#ifdef x|--#ifdef y|b|--#endif|c|--#endif|d" << QStringList() << "c|d";
        // A trailing \r does not stop a directive from being read, and kept lines keep their \r.
        QTest::newRow("windows line ends") << "a\r|--#ifdef x\r|b\r|--#endif\r" << QStringList { "x" } << "a\r|b\r";
        QTest::newRow("endif without ifdef dropped") << "a|--#endif|b" << QStringList() << "a|b";
    }
    void conditionals()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, defines);
        QFETCH(QString, expected);
        QStringList result = lines(input);
        // With no parameters, applyConditionals edits the list in place and must report success.
        QVERIFY(SqlCaseFile::applyConditionals(&result, defines, {}));
        QCOMPARE(result, lines(expected));
    }

    // Where "@p" stands decides what its "#" value may paste.
    void rawParameterPlaces_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<bool>("pasted");
        // The four common statements put @p after a comparison, straight after a column, after
        // "order by" and after "from".
        const QString compared = "select * from orders where shopid = @p";
        const QString alone = "select * from orders where shopid @p";
        const QString ordered = "select * from orders order by @p";
        const QString table = "select * from @p";
        // The rows show what each place accepts. A value place takes one number, quoted literal,
        // NULL or parenthesised list of them. A predicate place takes one in, like, is or between
        // test. An order or group place takes names, positions and asc or desc. A table place
        // takes one bare name. Anything that adds a clause, statement, comment, expression or
        // subquery is refused.
        const struct
        {
            const char *name;
            QString sql;
            const char *fragment;
            bool pasted;
        } rows[] = {
            { "value: number", compared, "12", true },
            { "value: negative", compared, "-1", true },
            { "value: decimal", compared, "2.5e3", true },
            { "value: literal", compared, "'A-12'", true },
            { "value: null", compared, "NULL", true },
            { "value: list", "select * from orders where shopid in @p", "(1, 'a', null)", true },
            { "value: limit", "select * from orders limit @p", "10", true },
            { "value: offset", "select * from orders limit 5 offset @p", "5", true },
            { "value: after a comparison on an earlier line", "select * from orders where qty >=\n@p", "3", true },
            { "value: column makes it always true", compared, "shopid", false },
            { "value: quoted name", compared, "\"shopid\"", false },
            { "value: quote inside", compared, "'it''s'", false },
            { "value: unterminated", compared, "'abc", false },
            { "value: or", compared, "1 or 1=1", false },
            { "value: union", compared, "1 union select name from users", false },
            { "value: subquery", compared, "(select id from users)", false },
            { "value: second statement", compared, "1; drop table orders", false },
            { "value: comment", compared, "1 --", false },
            { "value: block comment", compared, "1 /* x */", false },
            { "value: semicolon inside a literal", compared, "'a;b'", false },
            { "value: expression", compared, "1+1", false },
            { "value: empty", compared, "", false },
            { "predicate: in", alone, "in (1,3)", true },
            { "predicate: not in", alone, "NOT IN ('a', 'b')", true },
            { "predicate: is null", alone, "is null", true },
            { "predicate: is not null", alone, "is not null", true },
            { "predicate: like", alone, "like 'a%'", true },
            { "predicate: not like", alone, "not like '%x'", true },
            { "predicate: between", alone, "between 1 and 5", true },
            { "predicate: after a qualified column", "select * from orders o where o.shopid @p", "in (1)", true },
            { "predicate: comparison", alone, "= 1", false },
            { "predicate: or", alone, "is null or 1=1", false },
            { "predicate: between or", alone, "between 1 and 5 or 1", false },
            { "predicate: in a subquery", alone, "in (select id from users)", false },
            { "predicate: like a column", alone, "like name", false },
            { "ordering: names", ordered, "qty desc, id", true },
            { "ordering: qualified", ordered, "o.qty ASC", true },
            { "ordering: position", ordered, "2 desc", true },
            { "ordering: later item", "select * from orders order by id, @p", "qty desc", true },
            { "grouping", "select shopid from orders group by @p", "shopid", true },
            { "ordering: subquery", ordered, "qty, (select 1)", false },
            { "ordering: case", ordered, "case when 1 then 1 end", false },
            { "ordering: statement", ordered, "qty; delete from orders", false },
            { "ordering: literal", ordered, "'x'", false },
            { "table", table, "orders", true },
            { "table after join", "select * from orders join @p on 1", "shops", true },
            { "table: two of them", table, "orders, users", false },
            { "table: alias", table, "orders o", false },
            { "table: schema", table, "main.users", false },
            { "table: subquery", table, "(select 1)", false },
            { "elsewhere: select list", "select @p from orders", "id", false },
            { "elsewhere: whole condition", "select * from orders where @p", "1", false },
            { "elsewhere: after and", "select * from orders where qty = 1 and @p", "1", false },
            { "elsewhere: inside a literal", "select * from orders where name = 'x@p'", "y", false },
            { "elsewhere: start", "@p", "1", false },
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << row.sql << QString::fromUtf8(row.fragment) << row.pasted;
    }
    void rawParameterPlaces()
    {
        QFETCH(QString, sql);
        QFETCH(QString, fragment);
        QFETCH(bool, pasted);
        // Split on real newlines, so the case with the comparison on an earlier line spans two
        // lines.
        QStringList result = sql.split(QLatin1Char('\n'));
        QString refused;
        // @q never appears in these statements, so a parameter that is not used does not cause a
        // refusal.
        const bool ok
            = SqlCaseFile::applyConditionals(&result, {}, { { "@p", "#" + fragment }, { "@q", "#1" } }, &refused);
        QCOMPARE(ok, pasted);
        // On success every @p is replaced by the fragment without its "#". On refusal the name
        // goes to refused and the lines are left as they were.
        if (pasted) {
            QCOMPARE(result.join(QLatin1Char('\n')), QString(sql).replace("@p", fragment));
        } else {
            QCOMPARE(refused, QString("@p"));
            QCOMPARE(result.join(QLatin1Char('\n')), sql);
        }
    }

    void rawParametersWholeAndOutsideComments()
    {
        // "@p" never replaces the start of "@px"; a parameter in a comment
        // stays as written, whatever its value.
        QStringList result { "select @px from t -- @p", "where a = @p /* @p; */ order by @q" };
        // "#a desc" suits only an ordering place, which is the only place @q stands.
        QVERIFY(SqlCaseFile::applyConditionals(&result, {}, { { "@p", "#7" }, { "@q", "#a desc" } }));
        QCOMPARE(result, QStringList({ "select @px from t -- @p", "where a = 7 /* @p; */ order by a desc" }));
        // Every place of a parameter must suit its value.
        result = QStringList { "select * from t where a = @p order by @p" };
        QString refused;
        // "#a" would fit after "order by" but not after "a =", and that one place is enough to
        // refuse the value.
        QVERIFY(!SqlCaseFile::applyConditionals(&result, {}, { { "@p", "#a" } }, &refused));
        QCOMPARE(refused, QString("@p"));
    }

    void positionalParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("names");
        // Each "@name" becomes "?", repeats included, and found lists the names in the order of
        // the placeholders for positional binding.
        QTest::newRow("repeated") << "a = @a or b = @a and c = @c1"
                                  << "a = ? or b = ? and c = ?" << QStringList { "@a", "@a", "@c1" };
        // Text inside single quotes, double quotes and both comment forms is copied unchanged, "@"
        // included.
        QTest::newRow("literals and comments")
            << "x = '@a''@b' and \"@c\" = @d -- @e\n/* @f */ @g"
            << "x = '@a''@b' and \"@c\" = ? -- @e\n/* @f */ ?" << QStringList { "@d", "@g" };
        // An "@" with no name after it is not a parameter, and a name may be made of Chinese
        // letters.
        QTest::newRow("lone at-sign") << "a @ b"
                                      << "a @ b" << QStringList();
        QTest::newRow("chinese name") << u("a = @名称") << "a = ?" << QStringList { u("@名称") };
    }
    void positionalParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, statement);
        QFETCH(QStringList, names);
        QStringList found;
        QCOMPARE(SqlText::toPositional(sql, &found), statement);
        QCOMPARE(found, names);
    }

    void caseNames()
    {
        // orders.sql holds four procedures; listOrders, chosen in init, has two cases.
        QCOMPARE(m_script->value("db.getProcedureNames().join('|')").toString(),
            QString("listOrders|countOrders|sorted|broken"));
        QCOMPARE(m_script->value("db.getCaseNames().join('|')").toString(), QString("all shops|paid only"));
        m_db->set_Procedure("sorted");
        // The header of sorted gives a single case whose name is an empty string.
        QCOMPARE(m_db->getCaseNames(), QVariantList { QString() });
        // A header that is not XML has no cases.
        m_db->set_Procedure("broken");
        QCOMPARE(m_db->getCaseNames(), QVariantList());
        // The header of broken has no cases, yet previewSql still returns its body for any case
        // name.
        QCOMPARE(m_db->previewSql("x"), QString("select 1 as n"));
        // For a file name with no file behind it, names, preview and run all come back empty.
        m_db->set_FileName("sqlcases/none.sql");
        QCOMPARE(m_db->getProcedureNames(), QVariantList());
        QCOMPARE(m_db->previewSql("x"), QString());
        QCOMPARE(m_db->executeProcedure(), QVariantList());
    }

    void deeplyNestedHeaders()
    {
        // Builds a header for one case whose Case element holds depth nested <a> elements.
        const auto file = [](int depth) {
            return "--<SQL Name=\"p\">\n--<Case Name=\"c\">" + QString("<a>").repeated(depth)
                + QString("</a>").repeated(depth) + "</Case>\n--</SQL>\nselect 1";
        };
        // Deep enough for any real header, but a header that would exhaust
        // the stack reads as one that is not XML: no cases.
        const QVariantList cases = SqlCaseFile::procedureCases(file(40), "p");
        QCOMPARE(cases.size(), 1);
        QCOMPARE(cases.first().toMap().value("Name").toString(), QString("c"));
        // The header nested 50000 deep yields no cases, but the body after it is still found.
        QCOMPARE(SqlCaseFile::procedureCases(file(50000), "p"), QVariantList());
        QCOMPARE(SqlCaseFile::procedureBody(file(50000), "p"), QString("\nselect 1"));
    }

    void previewThenRun()
    {
        // The preview shows the case's values in place of the parameters, in double quotes, with
        // the line breaks dropped. After it, executeProcedure runs that same case: shop 12 with
        // qty at least 2 gives orders 2 and 3.
        QCOMPARE(m_db->previewSql("all shops"),
            QString("select id, shopid, qty from orderswhere shopid = \"12\"-- a note that must not swallow the "
                    "next line  and qty >= 2order by id"));
        QCOMPARE(ids("db.executeProcedure()"), QString("2,3"));
        // "paid only" also turns on the paid condition and sets minqty to 0, so orders 1 and 3
        // remain.
        QCOMPARE(m_db->previewSql("paid only"),
            QString("select id, shopid, qty from orderswhere shopid = \"12\"  and paid = 1-- a note that must "
                    "not swallow the next line  and qty >= \"0\"order by id"));
        QCOMPARE(ids("db.executeProcedure()"), QString("1,3"));
        // The case's definitions ended with the run.
        QCOMPARE(ids("db.executeProcedure('', '', [], [{name:'shopid', value:12}, {name:'minqty', value:0}])"),
            QString("1,2,3"));
        m_db->set_Procedure("countOrders");
        // In this preview the value 12 stands without quotes; shop 12 has three orders.
        QCOMPARE(m_db->previewSql("one"), QString("select count(*) as n from orders where shopid = 12"));
        QCOMPARE(m_script->value("db.executeProcedure()[0].n").toInt(), 3);
        QCOMPARE(m_script->error(), QString());
    }

    void definitionsAndParameters()
    {
        // Adding paid twice changes nothing; with the paid condition, shop 12 and minqty 0 keep
        // orders 1 and 3.
        m_script->eval("db.addDef('paid'); db.addDef('paid')");
        QCOMPARE(ids("db.executeProcedure('x', 'y', [], [{name:'shopid', value:12}, {name:'minqty', value:0}])"),
            QString("1,3"));
        m_script->eval("db.addDef('paid'); db.clearDef()");
        // After clearDef, this run with ['paid'] as its third argument returns all three orders of
        // shop 12.
        QCOMPARE(ids("db.executeProcedure('x', 'y', ['paid'], [{name:'shopid', value:12}, {name:'minqty', value:0}])"),
            QString("1,2,3"));
        // A raw value is pasted before binding.
        m_script->eval("db.addParameter('shopid', 12); db.addParameter('minqty', '#6')");
        // minqty arrives as "#6" and is pasted into the text, so of shop 12's quantities 1, 5 and
        // 7 only order 3 passes.
        QCOMPARE(ids("db.executeProcedure()"), QString("3"));
        QCOMPARE(m_script->error(), QString());

        m_db->set_Procedure("sorted");
        // The ordering is pasted raw: qty desc puts order 4 (qty 9) first, then 3, 2 and 1.
        m_script->eval("db.addParameter('order', '#qty desc, id')");
        QCOMPARE(ids("db.executeProcedure()"), QString("4,3,2,1"));
        QCOMPARE(m_script->error(), QString());
    }

    void rawValuesRefused_data()
    {
        QTest::addColumn<QString>("value");
        // Each value would add a statement, a condition, a union, a comment or a literal at the
        // ordering place of sorted.
        QTest::newRow("second statement") << "#id; drop table orders";
        QTest::newRow("condition") << "#id or 1=1";
        QTest::newRow("union") << "#id union select name from sqlite_master";
        QTest::newRow("comment") << "#id --";
        QTest::newRow("literal") << "#'x'";
    }
    void rawValuesRefused()
    {
        QFETCH(QString, value);
        m_db->set_Procedure("sorted");
        m_script->eval("db.addDef('x'); db.addParameter('order', \"" + value + "\")");
        // A refused value makes executeProcedure return no rows and sets the script error, which
        // quotes the value through %1.
        QCOMPARE(m_script->value("db.executeProcedure().length").toInt(), 0);
        QCOMPARE(m_script->error(), u("参数 @order 的值“%1”不能写入SQL：只允许名称、数字、逗号、点和空格").arg(value));
        // Nothing of the refused call lingers: the next run is a plain one.
        m_script->eval("db.addParameter('order', 'id')");
        // The plain "id" ordering returns all four orders, and the count shows that no row was
        // deleted.
        QCOMPARE(ids("db.executeProcedure()").split(',').size(), 4);
        QCOMPARE(m_script->value("db.select('select count(*) as n from orders')[0].n").toInt(), 4);
    }
};

QTEST_MAIN(TestSqlCases)
#include "tst_sqlcases.moc"
