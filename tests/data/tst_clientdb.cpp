/*
 * Tests ClientDb, the database object that scripts call, mostly by evaluating script text in a
 * DbScript and checking the values it returns and the last error it reports. init gives each test
 * function, and each data row, a fresh DbScript, and cleanup deletes it. openItems puts a numbered
 * database file with the item table in the one temporary folder and registers it as "db". Tests
 * that need a whole separate run start a DbJobRun on a script file, read its logged labels, and
 * check the file's final rows with found(). Most tests run once on SQLite and once on Firebird
 * through the "kind" column.
 */
#include "data/clientdb.h"
#include "platform/firebirdembedded.h"
#include "utils/fileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include "dbjobrun.h"
#include "dbscript.h"
#include "smalldisk.h"
#include "testfiles.h"

namespace {

// Schema of every file openItems makes; made is 19 characters wide, exactly the length of
// "2024-01-02 03:04:05" that statementsAndBindings reads back.
const char *itemTable = "create table item (id integer not null primary key, name varchar(40), qty integer, "
                        "made varchar(19))";

// Builds QStrings from UTF-8 text; every expected message and script with non-ASCII characters
// goes through it.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class TestClientDb : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised by each openItems call, so file names never repeat while m_dir lives for the whole
    // run; e.g. a Firebird row then a SQLite row give db1.fdb then db2.db.
    int m_files = 0;
    // Owned here: made in init, deleted in cleanup, so no script object or error carries over
    // between test functions or data rows.
    DbScript *m_script = nullptr;

    // A new database file of the kind holding the item table, and a ClientDb
    // "db" on it in a fresh script.
    bool openItems(const QString &kind, QString *path = nullptr)
    {
        // The extension only follows the kind: "fdb" for QIBASE, "db" for anything else.
        const QString file
            = m_dir.filePath(QStringLiteral("db%1.%2").arg(++m_files).arg(kind == "QIBASE" ? "fdb" : "db"));
        QString error;
        // On failure the driver's text is printed and false makes the caller's QVERIFY fail before
        // any script runs.
        if (!DbScript::createFile(file, kind, &error)) {
            qWarning() << "cannot create" << file << error;
            return false;
        }
        m_script->add("db", file, kind);
        // FieldNameToLower is switched on so that column aliases such as count()'s n come back in
        // lower case on Firebird too, which upper-cases unquoted names.
        m_script->eval(QStringLiteral("db.batchExecute(['%1']); db.FieldNameToLower = true").arg(itemTable));
        if (path)
            *path = file;
        // Success is judged only by the script error after both steps.
        return m_script->error().isEmpty();
    }

    // The where text is pasted after "from item " as it stands, so callers pass SQL, not values;
    // empty counts every row. The lower-case alias n depends on FieldNameToLower on Firebird.
    int count(const QString &where = QString())
    {
        return m_script->value("db.selectFirstRow('select count(*) as n from item " + where + "').n").toInt();
    }

    // Gives a test one row per driver, so the same checks run on SQLite and on Firebird.
    void addKinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << "QSQLITE";
        QTest::newRow("firebird") << "QIBASE";
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { m_script = new DbScript; }
    void cleanup()
    {
        delete m_script;
        m_script = nullptr;
    }

    void statementsAndBindings_data() { addKinds(); }
    void statementsAndBindings()
    {
        QFETCH(QString, kind);
        QVERIFY(openItems(kind));
        DbScript &s = *m_script;
        // The native object behind "db", used where a null must be seen as a QVariant rather than
        // through script.
        ClientDb *db = qobject_cast<ClientDb *>(s.eval("db").toQObject());

        // insert returns the affected row count. The JavaScript Date month is zero-based, so month
        // 0 is January and made is stored as 2024-01-02 03:04:05.
        QCOMPARE(s.value(u("db.insert('item', ['id','name','qty','made'], "
                           "{id:1, name:'苹果', qty:3, made:new Date(2024,0,2,3,4,5)})"))
                     .toInt(),
            1);
        // LastInsertedId is checked only on SQLite.
        if (kind == "QSQLITE")
            QCOMPARE(s.value("db.LastInsertedId").toInt(), 1);
        // The quote and "@n" sit in a bound value, so neither is read as SQL nor as a parameter.
        QCOMPARE(s.value("db.insert('item', ['id','name','qty'], {id:2, name:\"it's @n\", qty:5})").toInt(), 1);
        // A field without a value is bound as null.
        QCOMPARE(s.value("db.insert('item', ['id','name','qty'], {id:3, name:'x'})").toInt(), 1);
        QCOMPARE(s.error(), QString());

        QCOMPARE(s.value("db.selectFirstRow('select made from item where id = 1').made").toString(),
            QString("2024-01-02 03:04:05"));
        // qty of row 3 was never given, so it must come back as a null variant.
        QVERIFY(db->selectFirstRow("select qty from item where id = 3").toMap().value("qty").isNull());

        // One parameter named twice is bound at both places.
        QCOMPARE(s.value("db.addParameter('q', 3); db.select('select id from item where qty = @q or id = @q "
                         "order by id').map(function (r) { return r.id; }).join()")
                     .toString(),
            QString("1,3"));
        // "@" inside a literal is text, not a parameter.
        QCOMPARE(s.value("db.addParameter('n', 'zzz'); db.select(\"select id from item where name = 'it''s @n'\")"
                         ".length")
                     .toInt(),
            1);
        // A parameter named with its leading "@" binds as well as the bare name 'q' used above.
        QCOMPARE(s.value(u("db.selectSingleRow('select name from item where id = @id', [{name:'@id', value:1}])"
                           ".name"))
                     .toString(),
            u("苹果"));
        // Parameters do not outlive the statement that ran after them.
        s.eval("db.addParameter('id', 1); db.select('select id from item where id = 1')");
        // A count of 0 shows @id no longer holds 1 after the select above used it.
        QCOMPARE(s.value("db.selectFirstRow('select count(*) as n from item where id = @id').n").toInt(), 0);

        QCOMPARE(s.value("db.update('item', 'id', ['name'], {id:2, name:'pear'})").toInt(), 1);
        QCOMPARE(s.value("db.selectFirstRow('select name from item where id = 2').name").toString(), QString("pear"));
        // Rows with a qty are 1 (3) and 2 (5), so 2 rows change, to 13 and 15; row 3 stays null
        // and the sum below is 13 + 15 = 28.
        QCOMPARE(s.value("db.executeNonQuerySQL('update item set qty = qty + @d where qty is not null', "
                         "[{name:'d', value:10}])")
                     .toInt(),
            2);
        QCOMPARE(s.value("db.selectFirstRow('select sum(qty) as n from item').n").toInt(), 28);
        // del also returns affected rows; two rows remain.
        QCOMPARE(s.value("db.del('item', 'id', 3)").toInt(), 1);
        QCOMPARE(count(), 2);

        // Without the word select nothing runs.
        QCOMPARE(s.value("db.select('delete from item').length").toInt(), 0);
        QCOMPARE(count(), 2);
        // No matching row gives an invalid QVariant and no error.
        QCOMPARE(s.value("db.selectFirstRow('select id from item where id = 99')"), QVariant());
        QCOMPARE(s.error(), QString());
    }

    void fieldNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("keys");
        // SQLite keeps an alias as written (Id), Firebird upper-cases unquoted names (ID, NAME),
        // and FieldNameToLower folds both to id,name.
        QTest::newRow("sqlite as written") << "QSQLITE" << false << "Id,name";
        QTest::newRow("sqlite lower") << "QSQLITE" << true << "id,name";
        QTest::newRow("firebird upper") << "QIBASE" << false << "ID,NAME";
        QTest::newRow("firebird lower") << "QIBASE" << true << "id,name";
    }
    void fieldNames()
    {
        QFETCH(QString, kind);
        QFETCH(bool, lower);
        QFETCH(QString, keys);
        QVERIFY(openItems(kind));
        DbScript &s = *m_script;
        s.eval(QStringLiteral("db.FieldNameToLower = %1").arg(lower ? "true" : "false"));
        s.eval("db.insert('item', ['id','name'], {id:7, name:'a'})");
        QCOMPARE(s.value("Object.keys(db.selectFirstRow('select id as Id, name from item')).join()").toString(), keys);
        if (lower) {
            // Two columns that differ only in case: the later one wins.
            const QString sql
                = kind == "QIBASE" ? "select 1 as id, 2 as \\\"id\\\" from rdb$database" : "select 1 as id, 2 as ID";
            // Only one key remains, holding the second column's value 2.
            QCOMPARE(s.value("JSON.stringify(db.selectFirstRow(\"" + sql + "\"))").toString(), QString("{\"id\":2}"));
        }
    }

    void transactions_data() { addKinds(); }
    void transactions()
    {
        QFETCH(QString, kind);
        QString path;
        QVERIFY(openItems(kind, &path));
        DbScript &s = *m_script;
        // The rollback leaves no row, so the count is 0.
        s.eval("db.beginTransaction(); db.insert('item', ['id'], {id:1}); db.rollbackTransaction()");
        QCOMPARE(s.error(), QString());
        QCOMPARE(count(), 0);
        // Two inserts in one committed transaction give a count of 2.
        s.eval("db.beginTransaction(); db.insert('item', ['id'], {id:2}); db.insert('item', ['id'], {id:3}); "
               "db.commitTransaction()");
        QCOMPARE(s.error(), QString());
        QCOMPARE(count(), 2);

        // The committed rows are in the file, not only in this connection.
        m_script->clear();
        // add returns the new ClientDb, on which FieldNameToLower is set again so count() can read
        // n on Firebird.
        m_script->add("db", path, kind)->set_FieldNameToLower(true);
        QCOMPARE(count(), 2);

        // With no transaction begun, commit and rollback each report the same fixed message.
        s.eval("db.commitTransaction()");
        QCOMPARE(s.error(), u("还没有 beginTransaction"));
        s.eval("db.rollbackTransaction()");
        QCOMPARE(s.error(), u("还没有 beginTransaction"));
    }

    void transactionFailuresAreReported()
    {
        QVERIFY(openItems("QSQLITE"));
        // An object with no file name, sharing the connection that "db" already opened.
        ClientDb *db = m_script->add("other", QString());
        DbScript &s = *m_script;
        // The second begin on the same object fails with a message that starts with a fixed prefix
        // followed by the cause.
        s.eval("db.beginTransaction(); db.beginTransaction()");
        QVERIFY2(s.error().startsWith(u("beginTransaction 失败，")), qPrintable(s.error()));
        // A second object cannot begin inside the first one's transaction either.
        s.eval("other.beginTransaction()");
        QVERIFY2(s.error().startsWith(u("beginTransaction 失败，")), qPrintable(s.error()));

        // The connection went away under the transaction (as when a backup is
        // restored): committing must not look like success.
        s.eval("db.insert('item', ['id'], {id:1})");
        // Closed natively, outside the script, while the transaction is still open.
        db->closeDatabase();
        // Commit and then rollback both fail with their own prefixes. After that no transaction
        // remains, so the next commit gets the not-begun message, and the row with id 1 was never
        // kept.
        s.eval("db.commitTransaction()");
        QVERIFY2(s.error().startsWith(u("commitTransaction 失败，")), qPrintable(s.error()));
        s.eval("db.rollbackTransaction()");
        QVERIFY2(s.error().startsWith(u("rollbackTransaction 失败，")), qPrintable(s.error()));
        s.eval("db.commitTransaction()");
        QCOMPARE(s.error(), u("还没有 beginTransaction"));
        QCOMPARE(count(), 0);
    }

    // Firebird runs a statement that returns rows only as far as its rows
    // are fetched. Through executeNonQuerySQL such a statement runs whole or
    // fails whole; select runs it when its text holds the word select, as
    // for any statement. A fresh engine finds what the calls reported.
    void statementsThatReturnRows()
    {
        // A separate engine with its own folder; files are named relative to it through path().
        DbJobRun engine;
        QVERIFY(engine.isValid());
        QString error;
        // The settings below name the file only as "shop.fdb", relative to the engine's folder.
        QVERIFY2(FirebirdEmbedded::createDatabase(engine.path("shop.fdb"), &error), qPrintable(error));
        const QVariantMap settings { { "Kind", "QIBASE" }, { "Db", "shop.fdb" } };
        // On failure the whole log is shown.
        QVERIFY2(engine.run("rows.js", settings), qPrintable(engine.log()));
        const QStringList results
            = { "block", "procedure", "two rows", "select block", "select block with the word", "in transaction" };
        // Each label must have logged a result object, not an error.
        for (const QString &label : results)
            QVERIFY2(engine.logged(label).startsWith("{\"result\":"), qPrintable(label + "\n" + engine.log()));
        QCOMPARE(engine.logged("procedure"), QString("{\"result\":5}"));
        QCOMPARE(engine.logged("select block"), QString("{\"result\":[]}"));
        QCOMPARE(engine.logged("select block with the word"), QString("{\"result\":[{\"n\":6}]}"));
        // The second insert of 4 fails: the first one goes with it.
        QVERIFY2(engine.logged("failing threw").contains("INTEG_"), qPrintable(engine.log()));
        // found() reads the file through a fresh engine, so these rows are what reached the file.
        QCOMPARE(engine.found(settings, "select id from t order by id"), QString("1,2,3,6,7,101,102,103,104,105"));
    }

    // A statement with "returning" is done whole by its execution; one that
    // fails part-way inside a transaction is undone back to its own start
    // and the transaction goes on. Each call returns, and a fresh engine
    // finds what the calls reported.
    void statementsThatReturnOneRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("firebird") << "QIBASE";
        QTest::newRow("sqlite") << "QSQLITE";
    }
    void statementsThatReturnOneRow()
    {
        QFETCH(QString, kind);
        DbJobRun engine;
        QVERIFY(engine.isValid());
        // Only the file name depends on the kind.
        const QString name = kind == "QIBASE" ? "shop.fdb" : "shop.db";
        QString error;
        // Firebird needs a database made by its engine; SQLite accepts an empty file.
        if (kind == "QIBASE")
            QVERIFY2(FirebirdEmbedded::createDatabase(engine.path(name), &error), qPrintable(error));
        else
            QVERIFY(writeFile(engine.path(name), QByteArray()));
        const QVariantMap settings { { "Kind", kind }, { "Db", name } };
        QVERIFY2(engine.run("returning.js", settings), qPrintable(engine.log()));
        const QString log = engine.log();
        QVERIFY2(engine.logged("update outside") == "{\"result\":1}", qPrintable(log));
        QVERIFY2(engine.logged("insert outside") == "{\"result\":1}", qPrintable(log));
        // The duplicate key error text differs by driver: INTEG_ on Firebird, UNIQUE on SQLite.
        QVERIFY2(
            engine.logged("duplicate outside threw").contains(kind == "QIBASE" ? "INTEG_" : "UNIQUE"), qPrintable(log));
        QVERIFY2(engine.logged("select returning") == "{\"result\":[{\"n\":21}]}", qPrintable(log));
        QVERIFY2(engine.logged("inside") == "{\"result\":[1,1]}", qPrintable(log));
        // Only that it threw is checked, since the text depends on the driver.
        QVERIFY2(!engine.logged("part-way threw").isEmpty(), qPrintable(log));
        QVERIFY2(engine.logged("part-way inside") == "{\"result\":\"committed\"}", qPrintable(log));
        QVERIFY2(engine.logged("count") == "{\"result\":4}", qPrintable(log));
        // Four rows, each written as id:n, must be in the file.
        QCOMPARE(engine.found(settings, "select id || ':' || n from t order by id"), QString("1:12,2:21,3:30,4:40"));
    }

    // A commit that finds the disk full fails, and SQLite has then undone the
    // transaction itself: the rollback that follows has nothing to do and
    // must say nothing, and the file keeps what it held before.
    void rollbackAfterAFullDisk_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("rollback journal") << "delete";
        QTest::newRow("wal") << "wal";
    }
    void rollbackAfterAFullDisk()
    {
        QFETCH(QString, journal);
        // A file system of 4 << 20 bytes, that is 4 MiB.
        SmallDisk disk(4 << 20);
        // Skipped rather than failed where it cannot be mounted.
        if (!disk.isValid())
            QSKIP("mounting a small file system needs root");
        const QString path = disk.filePath("shop.db");
        // Kept open over the run, so that a WAL and its index stay in place
        // with the room they take, as beside a running till.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "setup");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        {
            QSqlQuery query(db);
            // The journal mode comes from the data row, so the test runs with the rollback journal
            // and with WAL.
            QVERIFY(query.exec("pragma journal_mode = " + journal));
            QVERIFY(query.exec("create table t (id integer primary key, pad text)"));
            // The three rows that must still be there once the failed commit is undone.
            QVERIFY(query.exec("insert into t (id, pad) values (1, 'a'), (2, 'b'), (3, 'c')"));
        }
        {
            // Writes 4096-byte blocks until a write comes back short or a flush fails, leaving no
            // free room for the script's commit.
            QFile filler(disk.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) { }
        }

        DbJobRun engine;
        QVERIFY(engine.isValid());
        const QVariantMap settings { { "Kind", "QSQLITE" }, { "Db", path } };
        // The result is kept and checked only after the setup connection is closed, so a failed
        // QVERIFY, which returns at once, cannot leave that connection registered.
        const bool ran = engine.run("fullcommit.js", settings);
        db.close();
        // The handle is emptied before removeDatabase, since Qt warns when a connection is removed
        // while a QSqlDatabase still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("setup");
        QVERIFY2(ran, qPrintable(engine.log()));
        QVERIFY2(engine.logged("writing threw").contains("database or disk is full"), qPrintable(engine.log()));
        // The rollback after the failed commit must log "done", not an error.
        QVERIFY2(engine.logged("rollback") == "done", qPrintable(engine.log()));
        // Both the script and a fresh engine must still see rows 1, 2 and 3.
        QCOMPARE(engine.logged("rows now"), QString("3"));
        QCOMPARE(engine.found(settings, "select id from t order by id"), QString("1,2,3"));
    }

    void freeingObjectsAroundATransaction()
    {
        QVERIFY(openItems("QSQLITE"));
        DbScript &s = *m_script;
        s.eval("db.beginTransaction(); db.insert('item', ['id'], {id:1})");
        // The helper has no file name and shares the connection, so it sees the uncommitted row 1.
        ClientDb *helper = s.add("helper", QString());
        QCOMPARE(s.value("helper.select('select id from item').length").toInt(), 1);
        s.remove(helper);
        // The helper's end left the transaction open for its owner.
        s.eval("db.insert('item', ['id'], {id:2}); db.commitTransaction()");
        QCOMPARE(s.error(), QString());
        QCOMPARE(count(), 2);

        // An owner freed with its transaction open takes it back with it.
        s.eval("db.beginTransaction(); db.insert('item', ['id'], {id:3})");
        // The native object is taken before removal so its file name can be reused below.
        ClientDb *owner = qobject_cast<ClientDb *>(s.eval("db").toQObject());
        const QString file = owner->get_DbName();
        s.remove(owner);
        // Added again without FieldNameToLower; count() still works because SQLite keeps the alias
        // n as written.
        s.add("db", file);
        // A count of 2 shows row 3 was rolled back when its owner was freed.
        QCOMPARE(count(), 2);
        // A new transaction on the same file then works, giving 3 rows.
        s.eval("db.beginTransaction(); db.insert('item', ['id'], {id:4}); db.commitTransaction()");
        QCOMPARE(s.error(), QString());
        QCOMPARE(count(), 3);
    }

    void connectionStaysWithAnOpenTransaction_data()
    {
        QTest::addColumn<QString>("otherFile");
        QTest::newRow("another file") << "other.db";
        QTest::newRow("a missing file") << "missing.db";
    }
    void connectionStaysWithAnOpenTransaction()
    {
        QFETCH(QString, otherFile);
        QString path;
        QVERIFY(openItems("QSQLITE", &path));
        // other.db always exists, so the two rows differ only in whether the file that "other"
        // names exists.
        QVERIFY(DbScript::createFile(m_dir.filePath("other.db"), "QSQLITE"));
        DbScript &s = *m_script;
        s.add("other", m_dir.filePath(otherFile));
        s.eval("db.beginTransaction(); db.insert('item', ['id'], {id:1})");
        // The select is refused while "db" has a transaction open, with a message naming both
        // files.
        s.eval("other.select('select 1 as n')");
        QCOMPARE(
            s.error(), u("数据库 %1 上的事务还没有提交或回滚，不能改用数据库 %2").arg(path, m_dir.filePath(otherFile)));
        // The refused call did not disturb "db": its transaction goes on and commits both rows.
        s.eval("db.insert('item', ['id'], {id:2}); db.commitTransaction()");
        QCOMPARE(s.error(), QString());
        QCOMPARE(count(), 2);
        // Once it has ended, the other object may move the connection.
        QCOMPARE(s.value("other.select('select 1 as n').length").toInt(), otherFile == "other.db" ? 1 : 0);
    }

    void freeRollsBackAtOnce()
    {
        QString path;
        QVERIFY(openItems("QSQLITE", &path));
        DbScript &s = *m_script;
        // Made natively and handed to the script engine with QtOwnership, so the engine does not
        // delete it on collection.
        auto *freed = new ClientDb;
        freed->setEngine(&s.engine());
        freed->set_DbName(path);
        s.engine().globalObject().setProperty("freed", s.engine().newQObject(freed, QScriptEngine::QtOwnership));
        // Without an event-loop turn between: the freed object's transaction
        // must be gone before the other object's autocommit insert.
        s.eval("freed.beginTransaction(); freed.insert('item', ['id'], {id:1}); freed.free(); "
               "db.insert('item', ['id'], {id:2})");
        QCOMPARE(s.error(), QString());
        // Runs pending deferred deletions, so anything free() queued is done before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only row 2 remains: the freed object's row 1 was undone, and db's autocommit insert was
        // kept.
        QCOMPARE(s.value("db.select('select id from item').map(function (r) { return r.id; }).join()").toString(),
            QString("2"));
    }

    void workerThreadsLeaveTheConnectionAlone()
    {
        QString path;
        QVERIFY(openItems("QSQLITE", &path));
        DbScript &s = *m_script;
        s.eval("db.beginTransaction(); db.insert('item', ['id'], {id:1})");
        QCOMPARE(s.error(), QString());

        // A worker thread's script reads the same file meanwhile, and its
        // object is freed later on this thread: the transaction open here
        // must survive both.
        int seen = -1;
        ClientDb *fromWorker = nullptr;
        // The object is created and used on the worker thread with a connection of its own on the
        // same file.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            fromWorker = new ClientDb;
            fromWorker->set_DbName(path);
            seen = fromWorker->select("select count(*) as n from item").value(0).toMap().value("n").toInt();
        }));
        worker->start();
        QVERIFY(worker->wait(20000));
        // 0 because row 1 is not yet committed on the main thread's connection.
        QCOMPARE(seen, 0);
        // Deleted on this thread after the worker has ended, which the transaction here must also
        // survive.
        delete fromWorker;

        // The main transaction then goes on and commits both rows.
        s.eval("db.insert('item', ['id'], {id:2}); db.commitTransaction()");
        QCOMPARE(s.error(), QString());
        QCOMPARE(count(), 2);
    }

    void concurrentWritersWaitTheirTurn()
    {
        QString path;
        QVERIFY(openItems("QSQLITE", &path));
        // Leaves no script object holding the file while the workers write.
        m_script->clear();
        // Every worker has a connection of its own on the same file, as
        // Thread workers do; none of their writes may be refused as locked.
        const int workers = 50;
        const int rowsEach = 20;
        // Counter shared by all threads; any insert that does not report 1 row adds one.
        QAtomicInt failures;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back(QThread::create([&, w] {
                ClientDb db;
                db.set_DbName(path);
                for (int i = 0; i < rowsEach; ++i) {
                    // Ids never collide because i < 1000; e.g. worker 3, row 5 gives id 3005.
                    const QVariantMap row { { "id", w * 1000 + i }, { "qty", w } };
                    // Even rows are written in autocommit, odd ones inside a transaction that
                    // reads first.
                    if (i % 2 == 0) {
                        if (db.insert("item", { "id", "qty" }, row) != 1)
                            failures.ref();
                        continue;
                    }
                    // A read inside the transaction before its write.
                    db.beginTransaction();
                    db.select("select count(*) as n from item");
                    if (db.insert("item", { "id", "qty" }, row) != 1)
                        failures.ref();
                    db.commitTransaction();
                }
            }));
        }
        for (auto &thread : threads)
            thread->start();
        for (auto &thread : threads)
            QVERIFY(thread->wait(120000));
        QCOMPARE(failures.loadRelaxed(), 0);
        m_script->add("db", path)->set_FieldNameToLower(true);
        // 50 workers × 20 rows = 1000 rows must be in the file.
        QCOMPARE(count(), workers * rowsEach);
    }

    void missingDatabase_data() { addKinds(); }
    void missingDatabase()
    {
        QFETCH(QString, kind);
        const QString path = m_dir.filePath("none.db");
        m_script->add("db", path, kind);
        DbScript &s = *m_script;
        // A missing file gives an empty result and a message naming the path.
        QCOMPARE(s.value("db.select('select 1 as n').length").toInt(), 0);
        QCOMPARE(s.error(), u("数据库 %1 不存在").arg(path));
        // No connection is left registered under ClientDb's connection name.
        QVERIFY(!QSqlDatabase::contains(ClientDb::connectionName()));
        // A name in a folder that does not exist is reported the same way, for a statement that is
        // not a select too.
        s.eval("db.DbName = 'nowhere/none.db'; db.executeNonQuerySQL('delete from item')");
        QCOMPARE(s.error(), u("数据库 nowhere/none.db 不存在"));
        ClientDb *db = qobject_cast<ClientDb *>(s.eval("db").toQObject());
        // Native calls on a missing file return -1 and an invalid QVariant.
        QCOMPARE(db->insert("item", { "id" }, { { "id", 1 } }), -1);
        QCOMPARE(db->selectFirstRow("select 1 as n"), QVariant());
    }

    void errors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        // Rows that start with the full-width comma are only the tail of the message, which
        // follows driver text.
        QTest::newRow("del null") << "db.del('item', 'id', null)" << u("参数 value 不能为空");
        QTest::newRow("del no field") << "db.del('item', '', 1)" << u("参数 fields 不能为空");
        QTest::newRow("insert no table") << "db.insert('', ['id'], {id:1})" << u("参数 tableName 不能为空");
        QTest::newRow("insert no fields") << "db.insert('item', [], {id:1})" << u("参数 fields 不能为空");
        QTest::newRow("insert no values") << "db.insert('item', ['id'], {})" << u("参数 values 不能为空");
        QTest::newRow("update no key") << "db.update('item', '', ['name'], {name:'a'})"
                                       << u("参数 primaryKey 不能为空");
        QTest::newRow("empty sql") << "db.executeNonQuerySQL('')" << u("参数 sql 不能为空");
        // The table holds rows 1 and 2, so id 99 gives 0 rows and no where clause gives 2.
        QTest::newRow("single row of none")
            << "db.selectSingleRow('select id from item where id = 99')"
            << u("执行SQL“select id from item where id = 99”时期待返回一行，现在返回了 0 行");
        QTest::newRow("single row of two") << "db.selectSingleRow('select id from item')"
                                           << u("执行SQL“select id from item”时期待返回一行，现在返回了 2 行");
        QTest::newRow("prepare") << "db.select('select * from nosuch')" << u("，准备 SQL：\nselect * from nosuch");
        // Row 1 already exists, so this insert fails on the primary key as it is executed.
        QTest::newRow("execute") << "db.insert('item', ['id'], {id:1})"
                                 << u("，执行 SQL：\ninsert into item (id) values (:id)");
    }
    void errors()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        QVERIFY(openItems("QSQLITE"));
        // Rows 1 and 2 are made before each script, as the single-row and execute cases need.
        m_script->eval("db.insert('item', ['id'], {id:1}); db.insert('item', ['id'], {id:2})");
        m_script->eval(script);
        // Driver texts come first in statement errors; the rest is fixed.
        if (message.startsWith(u("，")))
            QVERIFY2(m_script->error().endsWith(message), qPrintable(m_script->error()));
        else
            QCOMPARE(m_script->error(), message);
    }

    // A statement text comes back from one call to the next; the values of
    // the earlier call must not fill a placeholder this call leaves open.
    void placeholderWithoutValueFailsEveryTime_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("open");
        QTest::newRow("select after @n") << "db.select('select name from item where id = @n', [{name:'n', value:%1}])"
                                         << "db.select('select name from item where id = ?', [])";
        QTest::newRow("update after @n")
            << "db.executeNonQuerySQL('update item set qty = qty + 1 where id = @n', [{name:'n', value:%1}])"
            << "db.executeNonQuerySQL('update item set qty = qty + 1 where id = ?', [])";
    }
    void placeholderWithoutValueFailsEveryTime()
    {
        QFETCH(QString, bound);
        QFETCH(QString, open);
        QVERIFY(openItems("QSQLITE"));
        DbScript &s = *m_script;
        s.eval("db.insert('item', ['id','name','qty'], {id:1, name:'a', qty:5});"
               "db.insert('item', ['id','name','qty'], {id:2, name:'b', qty:7})");
        // Reads every row as id:qty, to show that a refused call changed nothing.
        const auto state = [&] {
            return s
                .value("db.select('select id, qty from item order by id').map(function (r) {"
                       " return r.id + ':' + r.qty; }).join()")
                .toString();
        };

        // The open placeholder alone fails first, and its message is the one later failures must
        // repeat.
        s.eval(open);
        const QString firstError = s.error();
        QVERIFY2(firstError.contains(u("，执行 SQL：")), qPrintable(firstError));
        // For n = 1 and 2 the bound call succeeds (the update adds 1 to row n's qty); the open
        // call after it must fail the same way and leave the rows as they were.
        for (int n : { 1, 2 }) {
            s.eval(bound.arg(n));
            QCOMPARE(s.error(), QString());
            const QString before = state();
            s.eval(open);
            QCOMPARE(s.error(), firstError);
            QCOMPARE(state(), before);
        }
    }

    void failuresGiveEmptyResults()
    {
        // Called natively, so that the result is seen rather than the error.
        QVERIFY(openItems("QSQLITE"));
        ClientDb *db = qobject_cast<ClientDb *>(m_script->eval("db").toQObject());
        QCOMPARE(db->insert("item", { "id" }, { { "id", 1 } }), 1);
        // The duplicate id fails with -1 and leaves LastInsertedId invalid.
        QCOMPARE(db->insert("item", { "id" }, { { "id", 1 } }), -1);
        QCOMPARE(db->get_LastInsertedId(), QVariant());
        QCOMPARE(db->insert("", { "id" }, { { "id", 2 } }), -1);
        // An unknown field fails at run time and returns -1.
        QCOMPARE(db->update("item", "id", { "nosuch" }, { { "id", 1 } }), -1);
        QCOMPARE(db->del("item", "id", QVariant()), -1);
        QCOMPARE(db->executeNonQuerySQL(""), -1);
        QCOMPARE(db->executeNonQuerySQL("delete from nosuch"), -1);
        QCOMPARE(db->select("select * from nosuch"), QVariantList());
        QCOMPARE(db->selectSingleRow("select id from item where id = 99"), QVariant());
        // After all these failures the object still works: deleting row 1 affects one row.
        QCOMPARE(db->del("item", "id", 1), 1);
    }

    void namesAreCheckedValuesBound_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("parameter");
        // Each row puts SQL into a name argument; the parameter column is the argument the message
        // must name.
        QTest::newRow("insert table") << "db.insert('item; drop table item', ['id'], {id:9})"
                                      << "tableName";
        QTest::newRow("insert field") << "db.insert('item', ['id) values (9); drop table item; --'], {id:9})"
                                      << "fields";
        QTest::newRow("update key") << "db.update('item', 'id or 1=1', ['name'], {name:'x'})"
                                    << "primaryKey";
        QTest::newRow("update field") << "db.update('item', 'id', [\"name='x', qty\"], {id:1, qty:0})"
                                      << "fields";
        QTest::newRow("del table") << "db.del('item where 1=1 --', 'id', 1)"
                                   << "tableName";
        QTest::newRow("del field") << "db.del('item', '1=1 or id', 1)"
                                   << "fields";
    }
    void namesAreCheckedValuesBound()
    {
        QFETCH(QString, script);
        QFETCH(QString, parameter);
        QVERIFY(openItems("QSQLITE"));
        DbScript &s = *m_script;
        s.eval("db.insert('item', ['id','name'], {id:1, name:'a'}); db.insert('item', ['id'], {id:2})");
        s.eval(script);
        // The error names the rejected argument, and the counts below show nothing ran.
        QVERIFY2(s.error().startsWith(u("参数 %1 中的名称“").arg(parameter)), qPrintable(s.error()));
        QCOMPARE(count(), 2);
        QCOMPARE(s.value("db.selectFirstRow('select name from item where id = 1').name").toString(), QString("a"));

        // Text that looks like SQL is stored as it is.
        const QString evil = "x'); delete from item; --";
        QCOMPARE(s.value("db.insert('item', ['id','name'], {id:3, name:\"" + evil + "\"})").toInt(), 1);
        QCOMPARE(s.value("db.selectFirstRow('select name from item where id = 3').name").toString(), evil);
        QCOMPARE(count(), 3);
    }

    void batchExecuteRunsAllAndReports()
    {
        QVERIFY(openItems("QSQLITE"));
        DbScript &s = *m_script;
        // A fresh object opens the connection itself.
        s.add("batch", m_script->eval("db.DbName").toString());
        // The middle statement fails; the other two still run, giving a count of 2, and the error
        // names the failed statement.
        s.eval("batch.batchExecute(['insert into item (id) values (10)', 'insert into nosuch values (1)', "
               "'insert into item (id) values (11)'])");
        QVERIFY2(s.error().endsWith(u("，执行 SQL：\ninsert into nosuch values (1)")), qPrintable(s.error()));
        QCOMPARE(count(), 2);
        s.eval("batch.batchExecute(['insert into nosuch values (1)', 'insert into nosuch values (2)'])");
        // With more than one failure the message counts them and then quotes the last.
        QVERIFY2(s.error().startsWith(u("batchExecute 有 2 条语句失败，最后一条：")), qPrintable(s.error()));
        // A batch with no failure leaves the error empty.
        s.eval("batch.batchExecute(['insert into item (id) values (12)'])");
        QCOMPARE(s.error(), QString());
        QCOMPARE(count(), 3);
    }

    void connectionFollowsDbName()
    {
        // Relative names live in the program folder.
        const QString relative = QStringLiteral("tst_clientdb_%1.db").arg(QCoreApplication::applicationPid());
        const QString absolute = FileUtils::appFilePath(relative);
        QVERIFY(DbScript::createFile(absolute, "QSQLITE"));
        const QString other = m_dir.filePath("x" + relative);
        QVERIFY(DbScript::createFile(other, "QSQLITE"));
        DbScript &s = *m_script;

        s.add("a", relative);
        // A temporary table lives only on its connection, so finding it again later proves the
        // same connection is in use.
        s.eval("a.batchExecute(['create temp table mark (v integer)'])");
        QCOMPARE(s.error(), QString());
        // The connection is opened on the absolute path, not on the relative name.
        QCOMPARE(QSqlDatabase::database(ClientDb::connectionName(), false).databaseName(), absolute);
        // Same file by its absolute name, and no file name at all: the open
        // connection (with its temporary table) stays in use.
        s.add("b", absolute);
        s.add("any", QString());
        QCOMPARE(s.value("b.select('select count(*) as n from mark')[0].n").toInt(), 0);
        QCOMPARE(s.value("any.select('select count(*) as n from mark')[0].n").toInt(), 0);
        QCOMPARE(s.error(), QString());

        // Another file: the connection is made anew on it.
        s.add("c", other);
        // A freshly made file has an empty sqlite_master.
        QCOMPARE(s.value("c.select('select count(*) as n from sqlite_master')[0].n").toInt(), 0);
        QCOMPARE(QSqlDatabase::database(ClientDb::connectionName(), false).databaseName(), other);
        s.eval("c.batchExecute(['create table only_other (v integer)'])");

        // A name that is only the tail of the open file's name is another file.
        s.add("tail", relative);
        QCOMPARE(s.value("tail.select('select count(*) as n from only_other').length").toInt(), 0);
        QVERIFY2(s.error().contains("only_other"), qPrintable(s.error()));
        QCOMPARE(QSqlDatabase::database(ClientDb::connectionName(), false).databaseName(), absolute);

        // Objects are cleared before the file in the program folder is removed.
        s.clear();
        QFile::remove(absolute);
    }

    void databaseKindAndFirebirdFiles()
    {
        DbScript &s = *m_script;
        // With no kind given, DatabaseKind reads QSQLITE both in script and as a Qt property.
        s.add("db", QString(), QString());
        QCOMPARE(s.value("db.DatabaseKind").toString(), QString("QSQLITE"));
        QCOMPARE(qobject_cast<ClientDb *>(s.eval("db").toQObject())->property("DatabaseKind").toString(),
            QString("QSQLITE"));

        const QString path = m_dir.filePath("made.fdb");
        QString error;
        QVERIFY2(FirebirdEmbedded::createDatabase(path, &error), qPrintable(error));
        // Creating over an existing file fails.
        QVERIFY(!FirebirdEmbedded::createDatabase(path, &error));
        // Creating a Firebird database leaves its lock folder in place.
        QVERIFY(QFileInfo(FirebirdEmbedded::lockFolder()).isDir());
    }
};

QTEST_MAIN(TestClientDb)
#include "tst_clientdb.moc"
