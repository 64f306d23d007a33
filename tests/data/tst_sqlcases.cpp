#include "data/clientdb.h"
#include "data/sqlcasefile.h"
#include "data/sqltext.h"
#include "utils/fileutils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "dbscript.h"

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList lines(const QString &joined)
{
    return joined.split(QLatin1Char('|'));
}

const char *caseFile = "sqlcases/orders.sql";

} // namespace

class TestSqlCases : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DbScript *m_script = nullptr;
    ClientDb *m_db = nullptr;
    QString m_package;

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
        QFile::remove(m_package);
        QVERIFY(QFile::copy(VESK_FIXTURE_RAP_DIR "/sqlcases.rap", m_package));
    }
    void cleanupTestCase() { QFile::remove(m_package); }

    void init()
    {
        static int files = 0;
        const QString path = m_dir.filePath(QStringLiteral("cases%1.db").arg(++files));
        QVERIFY(DbScript::createFile(path, "QSQLITE"));
        m_script = new DbScript;
        m_db = m_script->add("db", path);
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
        QTest::newRow("three in file order")
            << "--<SQL Name=\"b\">\n--</SQL>\nselect 1\n--<SQL Name=\"a\">--</SQL>\n--<SQL Name=\"c\">--</SQL>"
            << QStringList { "b", "a", "c" };
        QTest::newRow("blanks between all parts")
            << "--  <  SQL \t Name  =  \"x y\"  >\n-- </SQL>" << QStringList { "x y" };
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

    void bodiesAndHeaders()
    {
        const QString text = "--<SQL Name=\"a\">\n--<Case Name=\"c1\"/>\n--</SQL>\nselect 1\n"
                             "--<SQL Name=\"a.b\">\n--</SQL>\nselect 2\nfrom t\n";
        QCOMPARE(SqlCaseFile::procedureBody(text, "a"), QString("\nselect 1\n"));
        // The last body runs to the end of the file; the name is not a pattern.
        QCOMPARE(SqlCaseFile::procedureBody(text, "a.b"), QString("\nselect 2\nfrom t\n"));
        QCOMPARE(SqlCaseFile::procedureBody(text, "a-b"), QString());
        QCOMPARE(SqlCaseFile::procedureHeader(text, "a"), QString("<SQL Name=\"a\">\n<Case Name=\"c1\"/>\n</SQL>"));
        QCOMPARE(SqlCaseFile::procedureCases(text, "a").size(), 1);
        QCOMPARE(SqlCaseFile::procedureCases(text, "missing"), QVariantList());
    }

    void conditionals_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("defines");
        QTest::addColumn<QString>("expected");
        const QString region = "a|--#ifdef x|b|--#endif|c";
        QTest::newRow("undefined drops region") << region << QStringList() << "a|c";
        QTest::newRow("defined keeps lines") << region << QStringList { "x" } << "a|b|c";
        QTest::newRow("symbols are case-sensitive") << region << QStringList { "X" } << "a|c";
        QTest::newRow("two blanks: empty symbol") << "a|--#ifdef  x|b|--#endif" << QStringList { "x" } << "a";
        QTest::newRow("empty symbol defined") << "a|--#ifdef  x|b|--#endif" << QStringList { "" } << "a|b";
        QTest::newRow("indented directive") << "  --#ifdef x|b|--#endif|c" << QStringList { "x" } << "c";
        QTest::newRow("no nesting") << "--#ifdef x|--#ifdef y|b|--#endif|c|--#endif|d" << QStringList() << "c|d";
        QTest::newRow("windows line ends") << "a\r|--#ifdef x\r|b\r|--#endif\r" << QStringList { "x" } << "a\r|b\r";
        QTest::newRow("endif without ifdef dropped") << "a|--#endif|b" << QStringList() << "a|b";
    }
    void conditionals()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, defines);
        QFETCH(QString, expected);
        QStringList result = lines(input);
        QVERIFY(SqlCaseFile::applyConditionals(&result, defines, {}));
        QCOMPARE(result, lines(expected));
    }

    void rawParameters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("column list") << "#a.id, b.name" << true;
        QTest::newRow("order") << "#qty desc, id" << true;
        QTest::newRow("number") << "#12" << true;
        QTest::newRow("chinese name") << u("#名称") << true;
        QTest::newRow("empty") << "#" << true;
        QTest::newRow("quote") << "#'a'" << false;
        QTest::newRow("statement end") << "#id; drop table t" << false;
        QTest::newRow("comment") << "#id --" << false;
        QTest::newRow("parenthesis") << "#(select 1)" << false;
        QTest::newRow("operator") << "#1=1" << false;
        QTest::newRow("or") << "#1 or 1" << false;
        QTest::newRow("union") << "#id union select name from sqlite_master" << false;
        QTest::newRow("parameter") << "#@other" << false;
    }
    void rawParameters()
    {
        QFETCH(QString, value);
        QFETCH(bool, pasted);
        QStringList result { "select @v from t where x = @vx" };
        QString refused;
        const bool ok = SqlCaseFile::applyConditionals(&result, {}, { { "@v", value }, { "@w", 1 } }, &refused);
        QCOMPARE(ok, pasted);
        if (pasted) {
            // "@v" never replaces the start of "@vx".
            QCOMPARE(result.first(), "select " + value.mid(1) + " from t where x = @vx");
        } else {
            QCOMPARE(refused, QString("@v"));
            QCOMPARE(result.first(), QString("select @v from t where x = @vx"));
        }
    }

    void positionalParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("repeated") << "a = @a or b = @a and c = @c1"
                                  << "a = ? or b = ? and c = ?" << QStringList { "@a", "@a", "@c1" };
        QTest::newRow("literals and comments")
            << "x = '@a''@b' and \"@c\" = @d -- @e\n/* @f */ @g"
            << "x = '@a''@b' and \"@c\" = ? -- @e\n/* @f */ ?" << QStringList { "@d", "@g" };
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
        QCOMPARE(m_script->value("db.getProcedureNames().join('|')").toString(),
            QString("listOrders|countOrders|sorted|broken"));
        QCOMPARE(m_script->value("db.getCaseNames().join('|')").toString(), QString("all shops|paid only"));
        m_db->set_Procedure("sorted");
        QCOMPARE(m_db->getCaseNames(), QVariantList { QString() });
        // A header that is not XML has no cases.
        m_db->set_Procedure("broken");
        QCOMPARE(m_db->getCaseNames(), QVariantList());
        QCOMPARE(m_db->previewSql("x"), QString("select 1 as n"));
        m_db->set_FileName("sqlcases/none.sql");
        QCOMPARE(m_db->getProcedureNames(), QVariantList());
        QCOMPARE(m_db->previewSql("x"), QString());
        QCOMPARE(m_db->executeProcedure(), QVariantList());
    }

    void previewThenRun()
    {
        QCOMPARE(m_db->previewSql("all shops"),
            QString("select id, shopid, qty from orderswhere shopid = \"12\"-- a note that must not swallow the "
                    "next line  and qty >= 2order by id"));
        QCOMPARE(ids("db.executeProcedure()"), QString("2,3"));
        QCOMPARE(m_db->previewSql("paid only"),
            QString("select id, shopid, qty from orderswhere shopid = \"12\"  and paid = 1-- a note that must "
                    "not swallow the next line  and qty >= \"0\"order by id"));
        QCOMPARE(ids("db.executeProcedure()"), QString("1,3"));
        // The case's definitions ended with the run.
        QCOMPARE(ids("db.executeProcedure('', '', [], [{name:'shopid', value:12}, {name:'minqty', value:0}])"),
            QString("1,2,3"));
        m_db->set_Procedure("countOrders");
        QCOMPARE(m_db->previewSql("one"), QString("select count(*) as n from orders where shopid = 12"));
        QCOMPARE(m_script->value("db.executeProcedure()[0].n").toInt(), 3);
        QCOMPARE(m_script->error(), QString());
    }

    void definitionsAndParameters()
    {
        m_script->eval("db.addDef('paid'); db.addDef('paid')");
        QCOMPARE(ids("db.executeProcedure('x', 'y', [], [{name:'shopid', value:12}, {name:'minqty', value:0}])"),
            QString("1,3"));
        m_script->eval("db.addDef('paid'); db.clearDef()");
        QCOMPARE(ids("db.executeProcedure('x', 'y', ['paid'], [{name:'shopid', value:12}, {name:'minqty', value:0}])"),
            QString("1,2,3"));
        // A raw value is pasted before binding.
        m_script->eval("db.addParameter('shopid', 12); db.addParameter('minqty', '#6')");
        QCOMPARE(ids("db.executeProcedure()"), QString("3"));
        QCOMPARE(m_script->error(), QString());

        m_db->set_Procedure("sorted");
        m_script->eval("db.addParameter('order', '#qty desc, id')");
        QCOMPARE(ids("db.executeProcedure()"), QString("4,3,2,1"));
        QCOMPARE(m_script->error(), QString());
    }

    void rawValuesRefused_data()
    {
        QTest::addColumn<QString>("value");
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
        QCOMPARE(m_script->value("db.executeProcedure().length").toInt(), 0);
        QCOMPARE(m_script->error(), u("参数 @order 的值“%1”不能写入SQL：只允许名称、数字、逗号、点和空格").arg(value));
        // Nothing of the refused call lingers: the next run is a plain one.
        m_script->eval("db.addParameter('order', 'id')");
        QCOMPARE(ids("db.executeProcedure()").split(',').size(), 4);
        QCOMPARE(m_script->value("db.select('select count(*) as n from orders')[0].n").toInt(), 4);
    }
};

QTEST_MAIN(TestSqlCases)
#include "tst_sqlcases.moc"
