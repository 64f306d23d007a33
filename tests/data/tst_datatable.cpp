/*
 * Checks DataTable, which holds a list of row maps: rows go in through set_Data, addIndexField
 * builds a lookup on one field, and find returns the rows whose field matches a text value. The
 * cases show that find returns nothing for a field until it has an index. They show that an index
 * built before set_Data is still read against the new list, with positions past its end dropped.
 * Tables returned by ClientDb::executeSQL are children of the database object and are destroyed
 * with it.
 */
#include "data/clientdb.h"
#include "data/datatable.h"

#include <QScriptEngine>
#include <QTemporaryDir>
#include <QtTest>

#include "dbscript.h"

// Static helpers build the rows and render results, and each slot makes its own DataTable, so no
// case depends on another.
class TestDataTable : public QObject
{
    Q_OBJECT

    static QVariantMap row(const QVariant &k, int id)
    {
        // An invalid k leaves the key out of the map, which is different from row 7 below: that
        // row stores k holding an invalid QVariant.
        QVariantMap map { { "id", id } };
        if (k.isValid())
            map.insert("k", k);
        return map;
    }

    // Joins the ids in list order, so each expected string also fixes the order find returns; an
    // empty list gives an empty string.
    static QString ids(const QVariantList &rows)
    {
        QStringList out;
        for (const QVariant &r : rows)
            out.append(r.toMap().value("id").toString());
        return out.join(',');
    }

private slots:
    void find_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Equal keys come back newest first: "a" sits at ids 0 and 2, giving "2,0".
        QTest::newRow("descending row order") << "a"
                                              << "2,0";
        QTest::newRow("single") << "b"
                                << "1";
        QTest::newRow("case-sensitive") << "A"
                                        << "";
        // The integer 5 matches the text "5" but not "5.0", so stored values are compared through
        // their text form.
        QTest::newRow("integer by its text") << "5"
                                             << "3";
        QTest::newRow("not by another spelling") << "5.0"
                                                 << "";
        QTest::newRow("fraction") << "1.5"
                                  << "4";
        // A missing k, an invalid k and an empty string all match the empty search text, again
        // highest id first.
        QTest::newRow("missing, null and empty") << ""
                                                 << "7,6,5";
    }
    void find()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        DataTable table;
        table.set_Data({ row("a", 0), row("b", 1), row("a", 2), row(5, 3), row(1.5, 4), row(QVariant(), 5),
            row(QString(""), 6), QVariantMap { { "id", 7 }, { "k", QVariant() } } });
        // Before addIndexField the same search gives an empty list even for keys that are present.
        QCOMPARE(table.find("k", value), QVariantList());
        table.addIndexField("k");
        QCOMPARE(ids(table.find("k", value)), expected);
        // Building the index again over the same rows changes nothing.
        table.addIndexField("k");
        QCOMPARE(ids(table.find("k", value)), expected);
        // There is no index on id, so a value that is present still finds nothing.
        QCOMPARE(table.find("id", "0"), QVariantList());
    }

    void indexesOutliveData()
    {
        DataTable table;
        table.set_Data({ row("a", 0), row("a", 1), row("a", 2) });
        table.addIndexField("k");
        // The old index points past the end of the shorter list.
        table.set_Data({ row("b", 10) });
        // The old index maps "a" to positions 0, 1 and 2, but only position 0 exists now. Its row,
        // id 10 with k "b", is returned, and the other two positions are dropped.
        QCOMPARE(ids(table.find("k", "a")), QString("10"));
        table.set_Data({});
        // With no rows, every stored position is out of range.
        QCOMPARE(table.find("k", "a"), QVariantList());
        table.set_Data({ row("b", 20) });
        // Building the index over the new rows replaces the entries for "a", so only "b" finds a
        // row.
        table.addIndexField("k");
        QCOMPARE(ids(table.find("k", "b")), QString("20"));
        QCOMPARE(table.find("k", "a"), QVariantList());
    }

    void executeSQLWrapsRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.db");
        QVERIFY(DbScript::createFile(path, "QSQLITE"));
        DbScript script;
        ClientDb *db = script.add("db", path);
        // Ids 1 and 3 share k "x", so the indexed search below must return both, newest first.
        script.eval("db.batchExecute(['create table t (id integer, k text)', \"insert into t values (1, 'x')\", "
                    "\"insert into t values (2, 'y')\", \"insert into t values (3, 'x')\"])");
        // @min is bound from the {name, value} list; all three rows pass id > 0, and find on "x"
        // yields ids 3 then 1.
        QCOMPARE(script
                     .value("var table = db.executeSQL('select id, k from t where id > @min', [{name:'min', "
                            "value:0}]); table.addIndexField('k'); "
                            "table.find('k', 'x').map(function (r) { return r.id; }).join()")
                     .toString(),
            QString("3,1"));
        QCOMPARE(script.value("table.Data.length").toInt(), 3);
        // The script value is the C++ DataTable itself, parented to the ClientDb that ran the
        // query.
        auto *table = qobject_cast<DataTable *>(script.eval("table").toQObject());
        QVERIFY(table);
        QCOMPARE(table->parent(), db);

        // executeSQL of a delete gives a table with no rows, and the count that follows still sees
        // all three rows.
        QCOMPARE(script.value("db.executeSQL('delete from t').Data.length").toInt(), 0);
        QCOMPARE(script.value("db.select('select count(*) as n from t')[0].n").toInt(), 3);
        QCOMPARE(script.error(), QString());
        // The tables go with their database object.
        QPointer<DataTable> watched(table);
        script.remove(db);
        QVERIFY(watched.isNull());
    }
};

QTEST_MAIN(TestDataTable)
#include "tst_datatable.moc"
