#include "data/clientdb.h"
#include "platform/firebirdembedded.h"
#include "utils/datamanageutils.h"
#include "utils/fileutils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "applogtail.h"
#include "dbjobrun.h"
#include "testfiles.h"

namespace {

bool createDatabase(const QString &path, int rows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("CREATE TABLE sale (id INTEGER PRIMARY KEY, item TEXT)"))
                && db.transaction();
            for (int i = 0; ok && i < rows; ++i)
                ok = query.exec(QStringLiteral("INSERT INTO sale (item) VALUES ('item %1')").arg(i));
            ok = ok && db.commit();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    return ok;
}

QStringList archivesIn(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.zip") }, QDir::Files);
}

// The first column of every row of sql, read through SQLite itself; an
// unreadable database gives its error instead.
QStringList column(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QStringList out;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
    if (sqlite3_errcode(db) != SQLITE_OK && sqlite3_errcode(db) != SQLITE_DONE)
        out.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

QStringList items(const QString &path)
{
    return column(path, "select item from sale order by id");
}

int rowCount(const QString &path)
{
    return column(path, "select count(*) from sale").value(0).toInt();
}

bool isSound(const QString &path)
{
    return column(path, "pragma integrity_check") == QStringList { QStringLiteral("ok") };
}

// The journal, WAL and shared-memory files beside a database.
QStringList companions(const QString &path)
{
    QStringList found;
    for (const char *suffix : { "-journal", "-wal", "-shm" }) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            found.append(QLatin1String(suffix));
    }
    return found;
}

// A process that dies inside a large transaction, after SQLite has moved
// some of its pages into the file: what it leaves is a hot journal.
bool dieInsideTransaction(const QString &path)
{
    const pid_t child = fork();
    if (child == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db,
            "pragma cache_size = 10; begin; "
            "update sale set item = item || zeroblob(3000); "
            "insert into sale (item) select item from sale; insert into sale (item) select item from sale;",
            nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
}

QString archiveOf(const QString &dbPath, const QString &folder)
{
    QDir().mkpath(folder);
    if (!DataManageUtils::backupData(dbPath, folder))
        return QString();
    return QDir(folder).filePath(archivesIn(folder).value(0));
}

// A Firebird shop: the stock of many goods, and sales that each move
// stock between two goods, so that the stock sums to zero whenever the
// database is sound. Items and notes repeat their number over and over,
// so that no two pages look alike and a row that lost part of itself shows.
const int stockRows = 20000;

QVariantList firebirdShop()
{
    return { "create table stock (id integer not null primary key, qty integer, note varchar(1600))",
        "create table sale (id integer not null primary key, item varchar(1000))",
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into stock (id, qty, note) values (:i, 0, lpad('', 600, 's' || :i || '-')); "
                       "i = i + 1; end end")
            .arg(stockRows) };
}

// Creates the Firebird shop at `path` and opens it in `db`, whose script
// errors go to `engine`.
bool createFirebirdShop(const QString &path, QScriptEngine *engine, ClientDb *db, QString *error)
{
    if (!FirebirdEmbedded::createDatabase(path, error))
        return false;
    db->setEngine(engine);
    db->set_DbName(path);
    db->set_DatabaseKind("QIBASE");
    db->batchExecute(firebirdShop());
    return true;
}

// Adds the sales 1, 2, 3 ..., each in a transaction of its own, on a
// connection and a thread of its own, until stopped. Each sale also moves
// stock between two goods and gives them notes of new lengths, so that
// records grow, shrink and move between pages all over the file.
class SaleWriter
{
public:
    explicit SaleWriter(const QString &path)
        : m_path(path)
        , m_thread([this] { run(); })
    {
    }
    ~SaleWriter() { stop(); }

    // The last sale whose commit returned, and the last one begun: a
    // backup holds every sale up to the one, none beyond the other.
    int committed() const { return m_committed; }
    int begun() const { return m_begun; }
    // The writer's error, once it has ended.
    QString error() const { return m_finished ? m_error : QString(); }
    bool finished() const { return m_finished; }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void write(QSqlDatabase &db)
    {
        if (!db.isOpen())
            return;
        QRandomGenerator random(26);
        // A query takes the connection's handle when it is made.
        QSqlQuery query(db);
        for (int id = 1; m_error.isEmpty() && !m_stop; ++id) {
            const QString sale
                = QStringLiteral("execute block as begin "
                                 "insert into sale (id, item) values (%1, lpad('', 600, 'r%1-')); "
                                 "update stock set qty = qty - 1, note = lpad('', %3, 'n%1-') where id = %2; "
                                 "update stock set qty = qty + 1, note = lpad('', %5, 'n%1-') where id = %4; "
                                 "end")
                      .arg(id)
                      .arg(random.bounded(stockRows))
                      .arg(random.bounded(10, 1600))
                      .arg(random.bounded(stockRows))
                      .arg(random.bounded(10, 1600));
            // A sale counts once its commit has returned. Outside a transaction
            // of the connection, Qt's driver commits an executed block only
            // when the query is next prepared: counted after exec, the last
            // sale would still be open while a backup begins.
            m_begun = id;
            if (!db.transaction())
                m_error = db.lastError().text();
            else if (!query.exec(sale))
                m_error = query.lastError().text();
            else if (!db.commit())
                m_error = db.lastError().text();
            else
                m_committed = id;
        }
    }

    void run()
    {
        const QString name = QStringLiteral("writer");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
            db.setUserName(QStringLiteral("SYSDBA"));
            db.setDatabaseName(m_path);
            if (!db.open())
                m_error = db.lastError().text();
            write(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        m_finished = true;
    }

    const QString m_path;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_committed { 0 };
    std::atomic<int> m_begun { 0 };
    std::atomic<bool> m_finished { false };
    QString m_error;
    std::thread m_thread;
};

// What a Firebird shop file holds: the number of sales, whether they are
// the sales 1 to that number, whole, with the stock whole and summing to
// zero, and what the engine's own check of every page finds amiss (empty
// when nothing).
struct FirebirdSales
{
    int rows = -1;
    bool consistent = false;
    QString damage;
};

// The lines of the engine's check that report damage. Its warnings are
// about free-space marks that lag behind their pages, as they may in any
// file whose writing stopped at an arbitrary moment (which is what a backup
// taken while others write captures); the records themselves are whole.
QString validationErrors(const QByteArray &output)
{
    QStringList errors;
    for (const QString &line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (!text.isEmpty() && text != QLatin1String("Summary of validation errors")
            && !text.contains(QRegularExpression(QStringLiteral("^Number of [a-z ]+ warnings\\s*:"))))
            errors.append(text);
    }
    return errors.join(QLatin1Char('\n'));
}

FirebirdSales firebirdSales(const QString &path)
{
    FirebirdSales sales;
    QProcess check;
    check.start(QStringLiteral("gfix"), { "-v", "-full", "-user", "SYSDBA", path });
    if (!check.waitForFinished(120000))
        sales.damage = QStringLiteral("gfix did not run");
    else
        sales.damage = validationErrors(check.readAllStandardOutput() + check.readAllStandardError());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("check"));
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setDatabaseName(path);
        if (db.open()) {
            // Gone before the connection closes: a statement left open keeps
            // the file attached, and the next look at this path would find it.
            QSqlQuery query(db);
            if (query.exec(QStringLiteral(
                    "select count(*), coalesce(min(id), 1), coalesce(max(id), 0), "
                    "sum(iif(item = lpad('', 600, 'r' || id || '-'), 0, 1)), "
                    "(select count(*) from stock), (select sum(qty) from stock), "
                    "(select count(*) from stock where note not starting with 's' and note not starting with 'n') "
                    "from sale"))
                && query.next()) {
                sales.rows = query.value(0).toInt();
                sales.consistent = query.value(1).toInt() == 1 && query.value(2).toInt() == sales.rows
                    && query.value(3).toInt() == 0 && query.value(4).toInt() == stockRows && query.value(5).toInt() == 0
                    && query.value(6).toInt() == 0;
            } else {
                sales.damage += query.lastError().text();
            }
        } else {
            sales.damage += db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return sales;
}

// What isql-fb, a process of its own, prints for sql on the Firebird file
// at path.
QString isql(const QString &path, const QByteArray &sql)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), { "-q", "-user", "SYSDBA", path });
    if (!isql.waitForStarted(10000))
        return QStringLiteral("isql-fb did not start");
    isql.write(sql + "\n");
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    return QString::fromLocal8Bit(isql.readAll()).simplified();
}

// A Firebird file with a table of sales, rows of them each about a
// kilobyte long, written in one statement.
bool createFirebirdSales(const QString &path, int rows, QString *error)
{
    if (!FirebirdEmbedded::createDatabase(path, error))
        return false;
    QScriptEngine engine;
    ClientDb db;
    db.setEngine(&engine);
    db.set_DbName(path);
    db.set_DatabaseKind("QIBASE");
    db.batchExecute({ "create table sale (id integer not null primary key, note varchar(1000))",
        QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                       "insert into sale (id, note) values (:i, lpad('', 900, 'n' || :i)); i = i + 1; end end")
            .arg(rows) });
    db.closeDatabase();
    if (engine.hasUncaughtException()) {
        *error = engine.uncaughtException().toString();
        engine.clearExceptions();
        return false;
    }
    return true;
}

// What the sqlite3 program, a process of its own, prints for sql.
QString sqliteCli(const QString &path, const QByteArray &sql)
{
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral("sqlite3"), { path });
    if (!cli.waitForStarted(10000))
        return QStringLiteral("sqlite3 did not start");
    cli.write(sql + "\n");
    cli.closeWriteChannel();
    cli.waitForFinished(60000);
    return QString::fromLocal8Bit(cli.readAll()).simplified();
}

// Damages a database file as a failing disk or a careless copy does.
bool damageFile(const QString &path, const QString &how)
{
    if (how == "deleted")
        return QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    if (how == "emptied")
        return file.resize(0);
    // Cut after the first pages, which hold what the engines read first.
    if (how == "cut")
        return file.resize(qMin<qint64>(size / 2, 5 * 8192));
    // Three pages near the start or in the middle, or the first bytes,
    // overwritten.
    const QByteArray junk(how == "header" ? 100 : 3 * 8192, char(0x5a));
    const qint64 at = how == "header" ? 0 : how == "early pages" ? 2 * 8192 : size / 2 / 8192 * 8192;
    return file.seek(at) && file.write(junk) == junk.size();
}

// The work folders of killed backups and restores beside a file.
QStringList workFoldersBeside(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({ info.fileName() + "-??????" }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A folder mounted read-only over itself for as long as the object lives;
// false from isMounted() where mounting is not allowed.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
    {
        m_mounted = QProcess::execute("mount", { "--bind", path, path }) == 0;
        if (m_mounted && QProcess::execute("mount", { "-o", "remount,bind,ro", path }) != 0)
            release();
    }
    ~ReadOnlyFolder() { release(); }
    bool isMounted() const { return m_mounted; }
    void release()
    {
        if (m_mounted)
            QProcess::execute("umount", { m_path });
        m_mounted = false;
    }

private:
    QString m_path;
    bool m_mounted = false;
};

// A folder mounted at a second place for as long as the object lives.
class BindMount
{
public:
    BindMount(const QString &folder, const QString &at)
        : m_at(at)
        , m_mounted(QProcess::execute("mount", { "--bind", folder, at }) == 0)
    {
    }
    ~BindMount()
    {
        if (m_mounted)
            QProcess::execute("umount", { m_at });
    }
    bool isMounted() const { return m_mounted; }

private:
    QString m_at;
    bool m_mounted;
};

// A process that holds a write transaction on an SQLite database, as
// another program of the shop may, until it is killed.
class SqliteWriter
{
public:
    explicit SqliteWriter(const QString &path)
    {
        m_process.start("python3",
            { "-c",
                "import sqlite3, sys, time\n"
                "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                "db.execute('begin immediate')\n"
                "db.execute(\"insert into sale (item) values ('held')\")\n"
                "print('held', flush=True)\n"
                "time.sleep(120)\n",
                path });
    }
    ~SqliteWriter()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool holds() { return m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("held"); }

private:
    QProcess m_process;
};

ino_t inodeOf(const QString &path)
{
    struct stat file;
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 ? file.st_ino : 0;
}

QString killShim()
{
    return QCoreApplication::applicationDirPath() + "/libstub_killat.so";
}
} // namespace

class TestDataManage : public QObject
{
    Q_OBJECT

private slots:
    void backupThenRestoreThroughClientDb()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 3));
        QVERIFY(QDir(dir.path()).mkdir("backup"));
        const QString backupDir = dir.filePath("backup");

        QScriptEngine engine;
        ClientDb db;
        db.setEngine(&engine);
        const QScriptValue wrapped = engine.newQObject(&db);
        db.set_DbName(dbPath);
        const QString count = QStringLiteral("select count(*) as n from sale");
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 3);

        QVERIFY(DataManageUtils::backupData(dbPath, backupDir));
        const QStringList archives = archivesIn(backupDir);
        QCOMPARE(archives.size(), 1);
        QVERIFY2(QRegularExpression("^\\d{14}\\.zip$").match(archives[0]).hasMatch(), qPrintable(archives[0]));
        QCOMPARE(items(backupDir + "/bak.db"), items(dbPath));
        QByteArray member;
        QVERIFY(FileUtils::extractToMemory(backupDir + "/" + archives[0], "bak.db", member));
        QCOMPARE(member, readFile(backupDir + "/bak.db"));

        QCOMPARE(db.executeNonQuerySQL("delete from sale"), 3);
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 0);

        // The open connection must not go on reading the replaced file.
        QVERIFY(DataManageUtils::restoreData(dbPath, backupDir + "/" + archives[0], wrapped));
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 3);
        QVERIFY(!engine.hasUncaughtException());
        db.closeDatabase();
    }

    void restoreWithoutClientDbWhileTheConnectionIsOpen()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 3));
        QVERIFY(QDir(dir.path()).mkdir("backup"));
        QVERIFY(DataManageUtils::backupData(dbPath, dir.filePath("backup")));
        const QString archive = dir.filePath("backup/" + archivesIn(dir.filePath("backup")).value(0));

        QScriptEngine engine;
        ClientDb db;
        db.setEngine(&engine);
        db.set_DbName(dbPath);
        QCOMPARE(db.executeNonQuerySQL("delete from sale"), 3);

        // The script passes no ClientDb: the shared connection must still
        // leave the replaced file, or every later sale goes to the old one.
        QVERIFY(DataManageUtils::restoreData(dbPath, archive, QScriptValue()));
        const QString count = QStringLiteral("select count(*) as n from sale");
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 3);
        QCOMPARE(db.executeNonQuerySQL("insert into sale (item) values ('after')"), 1);
        db.closeDatabase();
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            check.setDatabaseName(dbPath);
            QVERIFY(check.open());
            QSqlQuery query(check);
            QVERIFY(query.exec(count) && query.next());
            QCOMPARE(query.value(0).toInt(), 4);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        QVERIFY(!engine.hasUncaughtException());
    }

    void restoreWithoutClientDbAndBackslashes()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 2));
        const QStringList original = items(dbPath);
        QVERIFY(QDir(dir.path()).mkdir("backup"));
        QVERIFY(DataManageUtils::backupData(dbPath, dir.path() + "\\backup"));
        const QString archive = dir.filePath("backup/" + archivesIn(dir.filePath("backup")).value(0));

        QVERIFY(createDatabase(dir.filePath("other.db"), 7));
        QVERIFY(QFile::remove(dbPath));
        QVERIFY(QFile::copy(dir.filePath("other.db"), dbPath));
        QVERIFY(DataManageUtils::restoreData(dbPath, QString(archive).replace('/', '\\'), QScriptValue()));
        QCOMPARE(items(dbPath), original);
        // Nothing unpacked is left beside the archive, nor in the data folder.
        QCOMPARE(QDir(dir.filePath("backup")).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
        QCOMPARE(
            QDir(FileUtils::appFilePath("data/restore")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    void restoreOverAHotJournal()
    {
        for (int run = 0; run < 3; ++run) {
            QTemporaryDir dir;
            const QString dbPath = dir.filePath("shop.db");
            QVERIFY(createDatabase(dbPath, 200));
            const QStringList original = items(dbPath);
            const QString archive = archiveOf(dbPath, dir.filePath("backup"));
            QVERIFY(!archive.isEmpty());
            QVERIFY(dieInsideTransaction(dbPath));
            QCOMPARE(companions(dbPath), QStringList { "-journal" });

            QVERIFY(DataManageUtils::restoreData(dbPath, archive, QScriptValue()));
            QCOMPARE(companions(dbPath), QStringList());
            QVERIFY(isSound(dbPath));
            QCOMPARE(items(dbPath), original);
        }
    }

    void restoreRefusesUnsoundBackups_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("zero bytes") << "zero";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("another schema") << "schema";
    }
    void restoreRefusesUnsoundBackups()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 4));
        const QByteArray original = readFile(dbPath);

        const QString bak = dir.filePath("made/bak.db");
        QByteArray content;
        if (kind == "truncated" || kind == "random") {
            QVERIFY(createDatabase(dir.filePath("big.db"), 2000));
            content = readFile(dir.filePath("big.db"));
            if (kind == "truncated")
                content.truncate(content.size() / 2);
            else
                for (int i = 0; i < content.size(); ++i)
                    content[i] = char((i * 7919 + 13) % 251);
        }
        QVERIFY(writeFile(bak, content));
        if (kind == "schema")
            QVERIFY(column(bak, "create table customer (id integer)").isEmpty());
        const QString archive = dir.filePath("backup/20240101120000.zip");
        QDir().mkpath(dir.filePath("backup"));
        QVERIFY(FileUtils::zipFile(archive, bak));

        QVERIFY(!DataManageUtils::restoreData(dbPath, archive, QScriptValue()));
        QCOMPARE(readFile(dbPath), original);
        QCOMPARE(companions(dbPath), QStringList());
    }

    void backupHoldsCommittedRowsOnly_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::addColumn<bool>("openTransaction");
        QTest::newRow("wal") << true << false;
        QTest::newRow("wal, transaction open") << true << true;
        QTest::newRow("rollback journal, transaction open") << false << true;
    }
    void backupHoldsCommittedRowsOnly()
    {
        QFETCH(bool, wal);
        QFETCH(bool, openTransaction);
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        {
            // Kept open, so that the committed rows stay in the WAL.
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            writer.setDatabaseName(dbPath);
            QVERIFY(writer.open());
            QSqlQuery query(writer);
            if (wal)
                QVERIFY(query.exec("pragma journal_mode = wal") && query.exec("pragma wal_autocheckpoint = 0"));
            QVERIFY(query.exec("create table sale (id integer primary key, item text)"));
            QVERIFY(writer.transaction());
            for (int i = 0; i < 1500; ++i)
                QVERIFY(query.exec(QStringLiteral("insert into sale (item) values ('item %1')").arg(i)));
            QVERIFY(writer.commit());

            QScriptEngine engine;
            ClientDb db;
            db.setEngine(&engine);
            db.set_DbName(dbPath);
            if (openTransaction) {
                db.beginTransaction();
                for (int i = 0; i < 16; ++i)
                    QCOMPARE(db.insert("sale", { "item" }, { { "item", "uncommitted" } }), 1);
            }
            QVERIFY(DataManageUtils::backupData(dbPath, dir.path()));
            if (openTransaction)
                db.rollbackTransaction();
            QVERIFY(!engine.hasUncaughtException());
            db.closeDatabase();
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        QSqlDatabase::removeDatabase(ClientDb::connectionName());

        const QString bak = dir.filePath("bak.db");
        QCOMPARE(rowCount(bak), 1500);
        // The copy stands alone, whatever the database's journal.
        QCOMPARE(column(bak, "pragma journal_mode"), QStringList { "delete" });
        QCOMPARE(companions(bak), QStringList());
        QByteArray member;
        QVERIFY(FileUtils::extractToMemory(dir.filePath(archivesIn(dir.path()).value(0)), "bak.db", member));
        QCOMPARE(member, readFile(bak));
    }

    // A Firebird file copied as it lies while another connection writes holds
    // pages from before and after its writes.
    void firebirdBackupWhileRowsAreWritten()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.fdb");
        QScriptEngine engine;
        ClientDb db;
        QString error;
        QVERIFY2(createFirebirdShop(dbPath, &engine, &db, &error), qPrintable(error));
        const QScriptValue wrapped = engine.newQObject(&db);
        QVERIFY(!engine.hasUncaughtException());

        const QString backupDir = dir.filePath("backup");
        QVERIFY(QDir().mkpath(backupDir));
        SaleWriter writer(dbPath);
        int backedUp = -1;
        for (int round = 0; round < 5; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(writer.committed() > 200 * (round + 1) || writer.finished(), 60000);
            QVERIFY2(!writer.finished(), qPrintable(writer.error()));
            // This connection's own transaction is still open: its row is no part of the backup.
            db.beginTransaction();
            QCOMPARE(db.insert("sale", { "id", "item" }, { { "id", -1 }, { "item", "uncommitted" } }), 1);
            const int before = writer.committed();
            QVERIFY(DataManageUtils::backupData(dbPath, backupDir));
            const int after = writer.begun();
            db.rollbackTransaction();
            QVERIFY(!engine.hasUncaughtException());

            const FirebirdSales sales = firebirdSales(backupDir + "/bak.db");
            QVERIFY2(sales.damage.isEmpty(), qPrintable(sales.damage));
            QVERIFY(sales.consistent);
            QVERIFY2(sales.rows >= before && sales.rows <= after,
                qPrintable(QStringLiteral("%1 not in %2..%3").arg(sales.rows).arg(before).arg(after)));
            backedUp = sales.rows;
        }
        writer.stop();
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        QVERIFY(writer.committed() > backedUp);
        // The engine's working files are gone; only the copy and its archive stay.
        const QStringList archives = archivesIn(backupDir);
        QCOMPARE(QDir(backupDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            archives + QStringList { "bak.db" });

        // The copy is what the restore expects: a database file that replaces the live one.
        QVERIFY(DataManageUtils::restoreData(dbPath, backupDir + "/" + archives.last(), wrapped));
        QCOMPARE(db.select("select count(*) as n from sale").value(0).toMap().value("N").toInt(), backedUp);
        QCOMPARE(db.insert("sale", { "id", "item" }, { { "id", backedUp + 1 }, { "item", "after" } }), 1);
        QVERIFY(!engine.hasUncaughtException());
    }

    // A backup whose process was killed before it ended leaves the database
    // locked for backup, its writes going to a file beside it.
    void firebirdBackupAfterAnInterruptedOne()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.fdb");
        QScriptEngine engine;
        ClientDb db;
        QString error;
        QVERIFY2(createFirebirdShop(dbPath, &engine, &db, &error), qPrintable(error));
        db.batchExecute({ "insert into sale (id, item) values (1, lpad('', 600, 'r1-'))", "alter database begin backup",
            "insert into sale (id, item) values (2, lpad('', 600, 'r2-'))" });
        QVERIFY(!engine.hasUncaughtException());
        QVERIFY(QFileInfo::exists(dbPath + ".delta"));

        const QString backupDir = dir.filePath("backup");
        QVERIFY(QDir().mkpath(backupDir));
        for (int round = 0; round < 2; ++round) {
            QVERIFY(DataManageUtils::backupData(dbPath, backupDir));
            const FirebirdSales sales = firebirdSales(backupDir + "/bak.db");
            QVERIFY2(sales.damage.isEmpty(), qPrintable(sales.damage));
            QVERIFY(sales.consistent);
            QCOMPARE(sales.rows, 2);
        }
        // The writes kept aside are back in the database.
        QVERIFY(!QFileInfo::exists(dbPath + ".delta"));
        QCOMPARE(db.select("select count(*) as n from sale").value(0).toMap().value("N").toInt(), 2);
        QVERIFY(!engine.hasUncaughtException());
    }

    // The main thread writes a sale and backs up, a worker with a ClientDb of
    // its own writes sales, the main thread restores, then both write again
    // and the engine ends normally. A fresh engine must find what the first
    // one reported: either the restored database with every write after the
    // restore, or, where the restore was refused, every write.
    void restoreBesideAWorkersConnection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("workerStays");
        QTest::addColumn<bool>("restores");
        QTest::newRow("sqlite, worker connected") << "QSQLITE" << true << true;
        QTest::newRow("firebird, worker connected") << "QIBASE" << true << false;
        QTest::newRow("firebird, worker ended") << "QIBASE" << false << true;
    }
    void restoreBesideAWorkersConnection()
    {
        QFETCH(QString, kind);
        QFETCH(bool, workerStays);
        QFETCH(bool, restores);
        DbJobRun engine;
        QVERIFY(engine.isValid());
        const QString name = kind == "QIBASE" ? "shop.fdb" : "shop.db";
        QString error;
        if (kind == "QIBASE")
            QVERIFY2(FirebirdEmbedded::createDatabase(engine.path(name), &error), qPrintable(error));
        else
            QVERIFY(writeFile(engine.path(name), QByteArray()));
        const QVariantMap settings { { "Kind", kind }, { "Db", name }, { "WorkerStays", workerStays ? "1" : "0" } };

        QVERIFY2(engine.run("restore.js", settings), qPrintable(engine.log()));
        QCOMPARE(engine.logged("backup"), QString("true"));
        const QString mainWrote = engine.logged("main wrote");
        const QString before = engine.logged("worker before");
        const QString after = engine.logged("worker after");
        QCOMPARE(mainWrote, QString("1,2,3"));
        QCOMPARE(before, QString("100,101,102,103,104"));
        QCOMPARE(after, workerStays ? QString("200,201,202,203,204") : QString());
        // Restored: the backup's sale 1, then what was written after it.
        const bool restored = engine.logged("restore") == "true";
        const QString log = engine.log();
        const QString expected = DbJobRun::sortedNumbers(
            restored ? QStringList { mainWrote, after } : QStringList { mainWrote, before, after });
        QCOMPARE(engine.found(settings, "select id from sale order by id"), expected);
        // Firebird cannot move a connection of another thread to the new file:
        // it refuses while one is attached.
        QVERIFY2(restored == restores, qPrintable(log));
        if (!restored)
            QVERIFY2(
                log.contains(QString::fromUtf8("不能恢复数据库 %1：还有 1 个其他连接").arg(name)), qPrintable(log));
    }

    // Each backup killed while it works leaves its working folder (a copy of
    // the pages and of the database); the next backup removes those, and
    // only those: not the folder of a backup still at work, nor a user's.
    void killedBackupsLeaveNothingBehind()
    {
        DbJobRun engine;
        QVERIFY(engine.isValid());
        QString error;
        QVERIFY2(FirebirdEmbedded::createDatabase(engine.path("shop.fdb"), &error), qPrintable(error));
        const QString backupDir = engine.path("backup");
        QVERIFY(QDir().mkpath(backupDir));
        auto workFolders = [&] {
            return QDir(backupDir).entryList({ "bak.db-??????" }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        };

        QVariantMap settings { { "Kind", "QIBASE" }, { "Db", "shop.fdb" }, { "Create", "1" }, { "Loop", "1" } };
        QProcess looping;
        engine.start(looping, "backup.js", settings);
        QVERIFY(looping.waitForStarted(10000));
        // Killed the moment a backup has copied pages into its folder.
        auto pagesWritten = [&] {
            for (const QString &folder : workFolders()) {
                if (QFileInfo(backupDir + "/" + folder + "/level0.nbk").size() > 0)
                    return true;
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!pagesWritten() && waited.elapsed() < 60000 && looping.state() == QProcess::Running)
            QThread::usleep(200);
        looping.kill();
        looping.waitForFinished(10000);
        QVERIFY2(pagesWritten(), readFile(engine.path("data/vesk.elf")).constData());
        const QStringList abandoned = workFolders();
        QCOMPARE(abandoned.size(), 1);

        // A backup of another process still at work holds its lock; a user's
        // folders happen to bear the name, one with a lock file of our name.
        QVERIFY(writeFile(backupDir + "/bak.db-live01/level0.nbk", "pages of a running backup"));
        QLockFile running(backupDir + "/bak.db-live01/.backup-owner");
        QVERIFY(running.tryLock(0));
        QVERIFY(writeFile(backupDir + "/bak.db-mine01/notes.txt", "a user's notes"));
        QVERIFY(writeFile(backupDir + "/bak.db-mine02/photo.jpg", "a user's photo"));
        QVERIFY(writeFile(backupDir + "/bak.db-mine02/.backup-owner", "12345\nvesk\nelsewhere\n"));

        settings.insert("Create", "0");
        settings.insert("Loop", "0");
        QVERIFY2(engine.run("backup.js", settings), qPrintable(engine.log()));
        QCOMPARE(engine.logged("backup"), QString("true"));
        QCOMPARE(workFolders(), QStringList({ "bak.db-live01", "bak.db-mine01", "bak.db-mine02" }));
        QCOMPARE(readFile(backupDir + "/bak.db-live01/level0.nbk"), QByteArray("pages of a running backup"));
        QCOMPARE(readFile(backupDir + "/bak.db-mine01/notes.txt"), QByteArray("a user's notes"));
        QCOMPARE(readFile(backupDir + "/bak.db-mine02/photo.jpg"), QByteArray("a user's photo"));
        // No sale was lost to the kills.
        QCOMPARE(engine.found({ { "Kind", "QIBASE" }, { "Db", backupDir + "/bak.db" } }, "select count(*) from sale"),
            QString("3000"));
        running.unlock();
    }

    // Every kind of backup that is not a whole database of the application
    // is refused before anything is replaced: the database stays byte for
    // byte, and a fresh process reads its sales.
    void restoreRefusesBadFirebirdBackups_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("cut in half") << "half";
        QTest::newRow("one page") << "page";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("text") << "text";
        QTest::newRow("another database") << "other";
    }
    void restoreRefusesBadFirebirdBackups()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.fdb");
        QString error;
        QVERIFY2(createFirebirdSales(dbPath, 2000, &error), qPrintable(error));
        const QString made = dir.filePath("made");
        QVERIFY(QDir().mkpath(made));
        QVERIFY(DataManageUtils::backupData(dbPath, made));
        const QByteArray original = readFile(dbPath);
        QByteArray content = readFile(made + "/bak.db");
        QVERIFY(content.size() > 1 << 20);
        if (kind == "half") {
            content.truncate(content.size() / 2);
        } else if (kind == "page") {
            content.truncate(8192);
        } else if (kind == "random") {
            for (int i = 0; i < content.size(); ++i)
                content[i] = char((i * 7919 + 13) % 251);
        } else if (kind == "text") {
            content = "sale 1, 2, 3\n";
        } else {
            const QString other = dir.filePath("other.fdb");
            QVERIFY2(FirebirdEmbedded::createDatabase(other, &error), qPrintable(error));
            QScriptEngine engine;
            ClientDb db;
            db.setEngine(&engine);
            db.set_DbName(other);
            db.set_DatabaseKind("QIBASE");
            db.batchExecute({ "create table customer (id integer not null primary key, name varchar(40))",
                "insert into customer (id, name) values (1, 'someone')" });
            db.closeDatabase();
            QVERIFY(!engine.hasUncaughtException());
            content = readFile(other);
        }
        QVERIFY(writeFile(made + "/bak.db", content));
        const QString archive = dir.filePath("backup/20240101120000.zip");
        QVERIFY(QDir().mkpath(dir.filePath("backup")));
        QVERIFY(FileUtils::zipFile(archive, made + "/bak.db"));

        QVERIFY(!DataManageUtils::restoreData(dbPath, archive, QScriptValue()));
        QVERIFY(readFile(dbPath) == original);
        const QString found = isql(dbPath, "select 'sales=' || count(*) || ',' || sum(id) from sale;");
        QVERIFY2(found.contains("sales=2000,2001000"), qPrintable(found));
    }

    // A restore takes effect for every process: one that attaches while the
    // file is replaced waits until the new file is in place, and what it
    // then writes is found by a fresh process. One that was attached before
    // is counted in the refusal, and keeps what it wrote. A path of another
    // spelling to the same file waits alike; a hard link waits too, but
    // goes on naming the replaced file.
    void restoreBesideAnotherProcess_data()
    {
        QTest::addColumn<bool>("attachedBefore");
        QTest::addColumn<QString>("through");
        QTest::newRow("attaches while the file is replaced") << false << "path";
        QTest::newRow("attached before") << true << "path";
        QTest::newRow("attaches through a bind mount") << false << "bind mount";
        QTest::newRow("attaches through a hard link") << false << "hard link";
    }
    void restoreBesideAnotherProcess()
    {
        QFETCH(bool, attachedBefore);
        QFETCH(QString, through);
        DbJobRun restorer;
        QVERIFY(restorer.isValid());
        const QString folder = restorer.path("db");
        QVERIFY(QDir().mkpath(folder));
        const QString dbPath = folder + "/shop.fdb";
        QString error;
        // Large enough that replacing it takes a while.
        QVERIFY2(createFirebirdSales(dbPath, attachedBefore ? 100 : 60000, &error), qPrintable(error));
        const QString backupDir = restorer.path("backup");
        QVERIFY(QDir().mkpath(backupDir));
        QVERIFY(DataManageUtils::backupData(dbPath, backupDir));
        const QString archive = backupDir + "/" + archivesIn(backupDir).value(0);
        const QVariantMap settings { { "Kind", "QIBASE" }, { "Db", dbPath } };

        QString writtenPath = dbPath;
        QScopedPointer<BindMount> mount;
        if (through == "bind mount") {
            QVERIFY(QDir().mkpath(restorer.path("mounted")));
            mount.reset(new BindMount(folder, restorer.path("mounted")));
            if (!mount->isMounted())
                QSKIP("a folder cannot be bind-mounted here");
            writtenPath = restorer.path("mounted/shop.fdb");
        } else if (through == "hard link") {
            writtenPath = folder + "/linked.fdb";
            QVERIFY(::link(QFile::encodeName(dbPath).constData(), QFile::encodeName(writtenPath).constData()) == 0);
        }

        QScriptEngine engine;
        ClientDb db;
        db.setEngine(&engine);
        db.set_DbName(writtenPath);
        db.set_DatabaseKind("QIBASE");
        if (attachedBefore)
            QCOMPARE(db.insert("sale", { "id", "note" }, { { "id", 900001 }, { "note", "before" } }), 1);

        QVariantMap restoring = settings;
        restoring.insert("Archive", archive);
        QProcess process;
        restorer.start(process, "restoreonly.js", restoring);
        QVERIFY(process.waitForStarted(10000));
        const ino_t replaced = inodeOf(dbPath);
        if (!attachedBefore) {
            // The moment the restore begins to write the new file beside the
            // old one (a file with no name yet, open in the restoring process).
            const QString fds = QStringLiteral("/proc/%1/fd").arg(process.processId());
            auto writingBeside = [&] {
                for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::System | QDir::Files)) {
                    const QString target = fd.symLinkTarget();
                    if (target.startsWith(folder + "/") && target != dbPath)
                        return true;
                }
                return false;
            };
            bool replacing = false;
            while (!replacing && !process.waitForFinished(0))
                replacing = writingBeside();
            QVERIFY2(replacing, readFile(restorer.path("data/vesk.elf")).constData());
            QCOMPARE(db.insert("sale", { "id", "note" }, { { "id", 900001 }, { "note", "during" } }), 1);
            // Written only once the restore had put the new file in place.
            QVERIFY(inodeOf(dbPath) != replaced);
        }
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(db.insert("sale", { "id", "note" }, { { "id", 900002 }, { "note", "after" } }), 1);
        db.closeDatabase();
        QVERIFY(!engine.hasUncaughtException());

        const QString log = QString::fromUtf8(readFile(restorer.path("data/vesk.elf")));
        QVERIFY2(log.contains(attachedBefore ? "restore: false" : "restore: true"), qPrintable(log));
        if (attachedBefore)
            QVERIFY2(
                log.contains(QString::fromUtf8("不能恢复数据库 %1：还有 1 个其他连接").arg(dbPath)), qPrintable(log));
        // A hard link names the file it was made for: the restore put a new
        // file under the database's own name only.
        QVariantMap written = settings;
        written.insert("Db", writtenPath);
        QCOMPARE(
            restorer.found(written, "select id from sale where id > 900000 order by id"), QString("900001,900002"));
        if (through != "hard link")
            QCOMPARE(
                restorer.found(settings, "select count(*) from sale"), QString::number(attachedBefore ? 102 : 60002));
    }

    // A killed SQLite backup leaves its copy and that copy's journal; the
    // next backup removes them, and nothing it did not make.
    void killedSqliteBackupLeavesNothingBehind()
    {
        DbJobRun engine;
        QVERIFY(engine.isValid());
        const QString dbPath = engine.path("shop.db");
        QVERIFY(createDatabase(dbPath, 0));
        QVERIFY(column(dbPath,
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000) "
            "insert into sale (item) select printf('%.900c', 'x') || i from n")
                    .isEmpty());
        QCOMPARE(rowCount(dbPath), 60000);
        const QString backupDir = engine.path("backup");
        QVERIFY(QDir().mkpath(backupDir));
        QVERIFY(writeFile(backupDir + "/bak.db.notes1", "a user's notes"));
        QVERIFY(writeFile(backupDir + "/bak.db-mine01/photo.jpg", "a user's photo"));
        const QStringList users { "bak.db-mine01", "bak.db.notes1" };
        auto others = [&] {
            QStringList found;
            for (const QString &name :
                QDir(backupDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (name != "bak.db" && !name.endsWith(".zip") && !users.contains(name))
                    found.append(name);
            }
            return found;
        };

        // Killed the moment a backup has written part of its copy.
        auto copying = [&] {
            for (const QString &name : others()) {
                const QFileInfo entry(backupDir + "/" + name);
                if (entry.isFile() && entry.size() > 0)
                    return true;
                for (const QFileInfo &inside : QDir(entry.filePath()).entryInfoList(QDir::Files)) {
                    if (inside.fileName().startsWith("copy") && inside.size() > 0)
                        return true;
                }
            }
            return false;
        };
        const QVariantMap settings { { "Kind", "QSQLITE" }, { "Db", "shop.db" }, { "Loop", "1" } };
        int kills = 0;
        for (int round = 0; round < 3; ++round) {
            QProcess looping;
            engine.start(looping, "backup.js", settings);
            QVERIFY(looping.waitForStarted(10000));
            QElapsedTimer waited;
            waited.start();
            while (!copying() && waited.elapsed() < 60000 && !looping.waitForFinished(0))
                QThread::usleep(100);
            looping.kill();
            looping.waitForFinished(10000);
            if (copying())
                ++kills;
        }
        QVERIFY(kills > 0);
        QVERIFY(!others().isEmpty());

        QVariantMap once = settings;
        once.insert("Loop", "0");
        QVERIFY2(engine.run("backup.js", once), qPrintable(engine.log()));
        QCOMPARE(engine.logged("backup"), QString("true"));
        QCOMPARE(others(), QStringList());
        QCOMPARE(readFile(backupDir + "/bak.db.notes1"), QByteArray("a user's notes"));
        QCOMPARE(readFile(backupDir + "/bak.db-mine01/photo.jpg"), QByteArray("a user's photo"));
        QCOMPARE(engine.found({ { "Kind", "QSQLITE" }, { "Db", backupDir + "/bak.db" } }, "select count(*) from sale"),
            QString("60000"));
    }

    // A second process cannot attach to a Firebird file a running engine
    // holds: its backup is refused with what to do instead, and the running
    // one goes on writing.
    void firebirdBackupBesideARunningProcess()
    {
        DbJobRun holder;
        DbJobRun backer;
        QVERIFY(holder.isValid() && backer.isValid());
        const QString dbPath = holder.path("shop.fdb");
        QString error;
        QVERIFY2(createFirebirdSales(dbPath, 100, &error), qPrintable(error));
        const QString release = holder.path("release");
        QProcess holding;
        holder.start(holding, "hold.js", { { "Kind", "QIBASE" }, { "Db", dbPath }, { "Release", release } });
        QVERIFY(holding.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(holder.path("data/vesk.elf")).contains("holding: yes"), 60000);

        QVERIFY2(backer.run("backup.js", { { "Kind", "QIBASE" }, { "Db", dbPath } }), qPrintable(backer.log()));
        QCOMPARE(backer.logged("backup"), QString("false"));
        const QString log = backer.log();
        QVERIFY2(log.contains(QString::fromUtf8("不能备份数据库 %1：另外 1 个程序").arg(dbPath)), qPrintable(log));
        QVERIFY2(
            log.contains(QString::fromUtf8("请在打开它的那个程序里备份，或先关闭那个程序再备份")), qPrintable(log));
        QCOMPARE(QDir(backer.path("backup")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());

        QVERIFY(writeFile(release, "go"));
        QVERIFY(holding.waitForFinished(60000));
        const QString held = QString::fromUtf8(readFile(holder.path("data/vesk.elf")));
        QVERIFY2(held.contains("first: 1") && held.contains("second: 1"), qPrintable(held));
        QCOMPARE(
            backer.found({ { "Kind", "QIBASE" }, { "Db", dbPath } }, "select id from sale where id > 5000 order by id"),
            QString("5001,5002"));
        // Once the running one has ended, the same backup works.
        QVERIFY2(backer.run("backup.js", { { "Kind", "QIBASE" }, { "Db", dbPath } }), qPrintable(backer.log()));
        QCOMPARE(backer.logged("backup"), QString("true"));
    }

    void abandonedUnpacksAreRemoved()
    {
        const QString root = FileUtils::appFilePath("data/restore");
        QVERIFY(writeFile(root + "/abandoned/bak.db", "left by a killed restore"));
        QVERIFY(writeFile(root + "/running/bak.db", "another restore at work"));
        QLockFile running(root + "/running/.unpacking");
        QVERIFY(running.tryLock(0));

        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 2));
        QVERIFY(DataManageUtils::restoreData(dbPath, archiveOf(dbPath, dir.filePath("backup")), QScriptValue()));
        QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { "running" });
        running.unlock();
        QDir(root).removeRecursively();
    }

    void backupFailures()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 1));

        QVERIFY(!DataManageUtils::backupData(dbPath, dir.filePath("missing")));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
        QVERIFY(!DataManageUtils::backupData(dbPath, QString()));

        QVERIFY(QDir(dir.path()).mkdir("backup"));
        QVERIFY(!DataManageUtils::backupData(dir.filePath("no-such.db"), dir.filePath("backup")));
        QVERIFY(archivesIn(dir.filePath("backup")).isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("backup/bak.db")));

        // A file that starts as a Firebird database but is none: the
        // engine's backup refuses it, and leaves neither its working files
        // nor a half copy behind, nor touches an earlier copy.
        QByteArray fake(8192, '\0');
        fake[0] = 1;
        fake[17] = 0x20;
        fake[18] = 0x0c;
        fake[19] = char(0x80);
        QVERIFY(writeFile(dir.filePath("fake.fdb"), fake));
        QVERIFY(writeFile(dir.filePath("backup/bak.db"), "earlier"));
        QVERIFY(!DataManageUtils::backupData(dir.filePath("fake.fdb"), dir.filePath("backup")));
        QCOMPARE(QDir(dir.filePath("backup")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { "bak.db" });
        QCOMPARE(readFile(dir.filePath("backup/bak.db")), QByteArray("earlier"));
    }

    // A backup exists for the day the database is lost: a sound one
    // restores over a live file that is cut, damaged, emptied or gone.
    void restoreOverADamagedDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        for (const char *kind : { "sqlite", "firebird" }) {
            for (const char *damage : { "cut", "pages", "early pages", "header", "emptied", "deleted" })
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind, damage))) << kind << damage;
        }
    }
    void restoreOverADamagedDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const bool firebird = kind == "firebird";
        const QString dbPath = dir.filePath(firebird ? "shop.fdb" : "shop.db");
        QString error;
        if (firebird)
            QVERIFY2(createFirebirdSales(dbPath, 2000, &error), qPrintable(error));
        else
            QVERIFY(createDatabase(dbPath, 3000)
                && column(dbPath, "update sale set item = printf('%.900c', 'x') || id").isEmpty());
        const QString archive = archiveOf(dbPath, dir.filePath("backup"));
        QVERIFY(!archive.isEmpty());
        QVERIFY(damageFile(dbPath, damage));

        AppLogTail log;
        QVERIFY2(DataManageUtils::restoreData(dbPath, archive, QScriptValue()), qPrintable(log.newText()));
        if (firebird) {
            const QString found = isql(dbPath, "select 'sales=' || count(*) || ',' || sum(id) from sale;");
            QVERIFY2(found.contains("sales=2000,2001000"), qPrintable(found));
        } else {
            QCOMPARE(sqliteCli(dbPath, "pragma integrity_check; select count(*) from sale;"), QString("ok 3000"));
        }
        QCOMPARE(workFoldersBeside(dbPath), QStringList());
    }

    // A backup that says it is done is one the restore takes back: a copy
    // of a damaged database is refused, and the earlier backup stays.
    void backupOfADamagedDatabase_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("three pages overwritten") << "pages";
        QTest::newRow("hot journal cut to 512 bytes") << "journal 512";
        QTest::newRow("hot journal cut to half") << "journal half";
    }
    void backupOfADamagedDatabase()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 3000));
        QVERIFY(column(dbPath, "update sale set item = printf('%.900c', 'x') || id").isEmpty());
        const QString backupDir = dir.filePath("backup");
        QVERIFY(!archiveOf(dbPath, backupDir).isEmpty());
        const QByteArray earlier = readFile(backupDir + "/bak.db");
        if (damage == "pages") {
            QVERIFY(damageFile(dbPath, damage));
        } else {
            QVERIFY(dieInsideTransaction(dbPath));
            QFile journal(dbPath + "-journal");
            QVERIFY(journal.open(QIODevice::ReadWrite));
            QVERIFY(journal.resize(damage == "journal 512" ? 512 : journal.size() / 2));
        }

        AppLogTail log;
        QVERIFY(!DataManageUtils::backupData(dbPath, backupDir));
        QVERIFY2(log.newText().contains(QString::fromUtf8("不能备份数据库 %1：数据库已经损坏").arg(dbPath)),
            qPrintable(log.newText()));
        QCOMPARE(readFile(backupDir + "/bak.db"), earlier);
        QCOMPARE(archivesIn(backupDir).size(), 1);
        QCOMPARE(QDir(backupDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    }

    // A backup killed part-way leaves the database in its backup state,
    // writing to a file beside it: the restore ends that state first.
    void restoreAfterAnInterruptedFirebirdBackup()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.fdb");
        QString error;
        QVERIFY2(createFirebirdSales(dbPath, 100, &error), qPrintable(error));
        const QString archive = archiveOf(dbPath, dir.filePath("backup"));
        QVERIFY(!archive.isEmpty());
        {
            QScriptEngine engine;
            ClientDb db;
            db.setEngine(&engine);
            db.set_DbName(dbPath);
            db.set_DatabaseKind("QIBASE");
            db.batchExecute({ "alter database begin backup", "insert into sale (id, note) values (5001, 'after')" });
            db.closeDatabase();
            QVERIFY(!engine.hasUncaughtException());
        }
        QVERIFY(QFileInfo::exists(dbPath + ".delta"));

        AppLogTail log;
        QVERIFY2(DataManageUtils::restoreData(dbPath, archive, QScriptValue()), qPrintable(log.newText()));
        QVERIFY(!QFileInfo::exists(dbPath + ".delta"));
        const QString found = isql(dbPath, "select 'sales=' || count(*) || ',' || max(id) from sale;");
        QVERIFY2(found.contains("sales=100,100"), qPrintable(found));
    }

    // A backup or restore killed at a named moment leaves its work folder
    // beside its file; the next backup removes it, and the database and
    // the earlier backup are whole.
    void killedWorkIsSweptByTheNextBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("moment");
        QTest::newRow("sqlite WAL backup, its copy made one file") << "QSQLITE"
                                                                   << "backup.js"
                                                                   << "VESK_KILL_ON_UNLINK"
                                                                   << "/copy.db-wal";
        QTest::newRow("firebird restore, its new file written") << "QIBASE"
                                                                << "restoreonly.js"
                                                                << "VESK_KILL_ON_RENAME"
                                                                << "/restoring.fdb";
    }
    void killedWorkIsSweptByTheNextBackup()
    {
        QFETCH(QString, kind);
        QFETCH(QString, script);
        QFETCH(QString, variable);
        QFETCH(QString, moment);
        QVERIFY(QFileInfo::exists(killShim()));
        DbJobRun engine;
        QVERIFY(engine.isValid());
        const bool firebird = kind == "QIBASE";
        const QString dbPath = engine.path(firebird ? "shop.fdb" : "shop.db");
        QString error;
        if (firebird) {
            QVERIFY2(createFirebirdSales(dbPath, 2000, &error), qPrintable(error));
        } else {
            QVERIFY(createDatabase(dbPath, 0));
            QCOMPARE(column(dbPath, "pragma journal_mode = wal"), QStringList { "wal" });
            QVERIFY(column(dbPath,
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                "insert into sale (item) select printf('%.900c', 'x') || i from n")
                        .isEmpty());
        }
        const QString backupDir = engine.path("backup");
        const QString archive = archiveOf(dbPath, backupDir);
        QVERIFY(!archive.isEmpty());
        const QVariantMap settings { { "Kind", kind }, { "Db", dbPath }, { "Archive", archive } };
        const QString worked = script == "backup.js" ? backupDir + "/bak.db" : dbPath;

        QProcess killed;
        qputenv("LD_PRELOAD", QFile::encodeName(killShim()));
        qputenv(variable.toLatin1(), moment.toUtf8());
        engine.start(killed, script, settings);
        qunsetenv("LD_PRELOAD");
        qunsetenv(variable.toLatin1());
        QVERIFY(killed.waitForFinished(120000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        const QStringList left = workFoldersBeside(worked);
        QCOMPARE(left.size(), 1);
        QVERIFY(QFileInfo::exists(QFileInfo(worked).absolutePath() + "/" + left.first() + moment));

        QVERIFY2(engine.run("backup.js", settings), qPrintable(engine.log()));
        QCOMPARE(engine.logged("backup"), QString("true"));
        QCOMPARE(workFoldersBeside(worked), QStringList());
        if (firebird) {
            const QString found = isql(backupDir + "/bak.db", "select 'sales=' || count(*) from sale;");
            QVERIFY2(found.contains("sales=2000"), qPrintable(found));
        } else {
            QCOMPARE(sqliteCli(backupDir + "/bak.db", "pragma integrity_check; select count(*) from sale;"),
                QString("ok 20000"));
        }
    }

    // Every false says why in one line of the log, whatever the cause.
    void everyFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("restore, another program writing")
            << "sqlite"
            << "restore"
            << "writer" << QString::fromUtf8("另一个程序正在写这个数据库");
        QTest::newRow("restore, empty bak.db") << "sqlite"
                                               << "restore"
                                               << "empty" << QString::fromUtf8("bak.db 是空的");
        QTest::newRow("restore, no folder to unpack in") << "sqlite"
                                                         << "restore"
                                                         << "unpack" << QString::fromUtf8("解开备份的文件夹用不了");
        // A Firebird backup writes the engine's file of changes beside the
        // database; an SQLite one only reads it.
        const QString readOnly = QString::fromUtf8("不能写（所在的磁盘是只读的）");
        QTest::newRow("sqlite restore, read-only database folder") << "sqlite"
                                                                   << "restore"
                                                                   << "read-only" << readOnly;
        QTest::newRow("firebird restore, read-only database folder") << "firebird"
                                                                     << "restore"
                                                                     << "read-only" << readOnly;
        QTest::newRow("firebird backup, read-only database folder") << "firebird"
                                                                    << "backup"
                                                                    << "read-only" << readOnly;
        QTest::newRow("firebird restore, read-only lock folder")
            << "firebird"
            << "restore"
            << "read-only locks" << QString::fromUtf8("锁文件夹（FIREBIRD_LOCK）用不了");
        QTest::newRow("backup, read-only backup folder") << "sqlite"
                                                         << "backup"
                                                         << "read-only backup" << QString::fromUtf8("备份文件夹用不了");
    }
    void everyFailureSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath("db");
        QVERIFY(QDir().mkpath(folder));
        const QString dbPath = folder + (kind == "firebird" ? "/shop.fdb" : "/shop.db");
        QString error;
        if (kind == "firebird")
            QVERIFY2(createFirebirdSales(dbPath, 100, &error), qPrintable(error));
        else
            QVERIFY(createDatabase(dbPath, 100));
        const QString backupDir = dir.filePath("backup");
        QString archive = archiveOf(dbPath, backupDir);
        QVERIFY(!archive.isEmpty());
        if (cause == "empty") {
            QVERIFY(writeFile(dir.filePath("made/bak.db"), QByteArray()));
            archive = backupDir + "/20240101120000.zip";
            QVERIFY(FileUtils::zipFile(archive, dir.filePath("made/bak.db")));
        }
        const QByteArray original = readFile(dbPath);
        const QString unpackRoot = FileUtils::appFilePath("data/restore");
        if (cause == "unpack") {
            QDir(unpackRoot).removeRecursively();
            QVERIFY(writeFile(unpackRoot, "a file where the folder would be"));
        }
        QScopedPointer<SqliteWriter> writer(cause == "writer" ? new SqliteWriter(dbPath) : nullptr);
        if (writer)
            QVERIFY(writer->holds());
        const QString locks = dir.filePath("locks");
        QVERIFY(QDir().mkpath(locks));
        ReadOnlyFolder readOnly(cause == "read-only" ? folder : cause == "read-only locks" ? locks : backupDir);
        if (cause.startsWith("read-only") && !readOnly.isMounted())
            QSKIP("a folder cannot be mounted read-only here");
        if (!cause.startsWith("read-only"))
            readOnly.release();

        const QByteArray engineLocks = qgetenv("FIREBIRD_LOCK");
        if (cause == "read-only locks")
            qputenv("FIREBIRD_LOCK", QFile::encodeName(locks));
        AppLogTail log;
        const bool done = action == "restore" ? DataManageUtils::restoreData(dbPath, archive, QScriptValue())
                                              : DataManageUtils::backupData(dbPath, backupDir);
        qputenv("FIREBIRD_LOCK", engineLocks);
        readOnly.release();
        writer.reset();
        if (cause == "unpack")
            QFile::remove(unpackRoot);
        QVERIFY(!done);
        const QString text = log.newText();
        const QString refusal
            = QString::fromUtf8(action == "restore" ? "不能恢复数据库 %1：" : "不能备份数据库 %1：").arg(dbPath);
        const QStringList lines = text.split('\n').filter(refusal);
        QVERIFY2(lines.size() == 1 && lines.first().contains(reason), qPrintable(text));
        QVERIFY2(!text.contains("Permission denied") && !text.contains("Read-only file system"), qPrintable(text));
        QCOMPARE(readFile(dbPath), original);
    }

    // Two accounts of one group run the shop's program on one Firebird
    // database: the engine's lock beside it is the group's as Firebird's
    // own lock files are, whatever the umask; a lock folder an account
    // cannot write is named with the cause.
    void twoAccountsShareAFirebirdDatabase()
    {
        if (::geteuid() != 0)
            QSKIP("making the two accounts needs the superuser");
        const QString group = "veskshop";
        const QStringList accounts { "veskcashier", "veskowner" };
        const auto succeeds = [](const QString &command) {
            return QProcess::execute("sh", { "-c", command + " >/dev/null 2>&1" }) == 0;
        };
        if (!succeeds("getent group " + group + " || groupadd " + group))
            QSKIP("no group can be made here");
        for (const QString &account : accounts) {
            if (!succeeds("id " + account + " || useradd -M -N -g " + group + " -s /usr/sbin/nologin " + account))
                QSKIP("no account can be made here");
        }
        DbJobRun engine;
        QVERIFY(engine.isValid());
        QTemporaryDir shared;
        const QString shop = shared.filePath("shop");
        const QString locks = shared.filePath("locks");
        const QString rootsLocks = shared.filePath("roots-locks");
        for (const QString &folder : { shop, locks, rootsLocks })
            QVERIFY(QDir().mkpath(folder));
        const QString dbPath = shop + "/shop.fdb";
        QString error;
        QVERIFY2(createFirebirdSales(dbPath, 100, &error), qPrintable(error));
        // The program folder and its log for both; the shop and lock
        // folders for the group only, as an owner sets them up.
        const QString setUp
            = QStringLiteral("chmod 755 '%1' '%2' '%3' && chmod 1777 '%4' && chown -R root:%5 '%6' '%7' "
                             "&& chmod 2770 '%6' '%7' && chmod 660 '%8'")
                  .arg(engine.path(""), shared.path(), rootsLocks, engine.path("data"), group, shop, locks, dbPath);
        QVERIFY(succeeds(setUp));
        const QVariantMap settings { { "Kind", "QIBASE" }, { "Db", dbPath } };
        // Each account in a shell of the usual umask, which takes the
        // group's write permission off every file made without a word.
        const auto as = [&](const QString &account, const QString &lockFolder) {
            return QStringList { "runuser", "-u", account, "--", "env", "HOME=" + shared.path(),
                "FIREBIRD_LOCK=" + lockFolder, "sh", "-c", "umask 022; exec \"$0\" \"$@\"" };
        };
        for (const QString &account : accounts) {
            engine.setWrapper(as(account, locks));
            QCOMPARE(engine.found(settings, "select count(*) from sale"), QString("100"));
        }
        for (const QFileInfo &lock : QDir(locks).entryInfoList({ "vesk-db-*" }, QDir::Files))
            QCOMPARE(lock.permissions() & (QFile::ReadGroup | QFile::WriteGroup), QFile::ReadGroup | QFile::WriteGroup);

        // The script's error stays on screen: read from the log, then ended.
        QProcess refused;
        engine.setWrapper(as(accounts.first(), rootsLocks));
        engine.start(refused, "readback.js", settings);
        engine.setWrapper({});
        const auto log = [&] { return QString::fromUtf8(readFile(engine.path("data/vesk.elf"))); };
        QTRY_VERIFY_WITH_TIMEOUT(
            log().contains(QString::fromUtf8("连接失败")) || refused.state() == QProcess::NotRunning, 60000);
        refused.kill();
        refused.waitForFinished(10000);
        QVERIFY2(log().contains(QString::fromUtf8("锁文件夹 %1，没有权限").arg(rootsLocks)), qPrintable(log()));
    }

    void restoreFailuresLeaveTheDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("archive without folder part") << "bare name";
        QTest::newRow("missing archive") << "missing";
        QTest::newRow("corrupt archive") << "corrupt";
        QTest::newRow("archive without bak.db") << "other member";
        QTest::newRow("archive is a folder") << "folder";
    }
    void restoreFailuresLeaveTheDatabase()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 4));
        const QByteArray original = readFile(dbPath);
        QVERIFY(QDir(dir.path()).mkdir("backup"));

        QString archive = dir.filePath("backup/20240101120000.zip");
        const QString oldCurrent = QDir::currentPath();
        if (kind == "bare name") {
            // A good archive, named without a folder.
            QVERIFY(createDatabase(dir.filePath("backup/bak.db"), 9));
            QVERIFY(FileUtils::zipFile(archive, dir.filePath("backup/bak.db")));
            QDir::setCurrent(dir.filePath("backup"));
            archive = "20240101120000.zip";
        } else if (kind == "corrupt") {
            static const char notAnArchive[] = "PK\x03\x04 this is no archive at all";
            QVERIFY(writeFile(archive, QByteArray::fromRawData(notAnArchive, sizeof notAnArchive - 1)));
        } else if (kind == "other member") {
            QVERIFY(writeFile(dir.filePath("backup/notes.txt"), "hello"));
            QVERIFY(FileUtils::zipFile(archive, dir.filePath("backup/notes.txt")));
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkpath("backup/20240101120000.zip/bak.db"));
        }

        const bool restored = DataManageUtils::restoreData(dbPath, archive, QScriptValue());
        QDir::setCurrent(oldCurrent);
        QVERIFY(!restored);
        QCOMPARE(readFile(dbPath), original);
    }
};

QTEST_GUILESS_MAIN(TestDataManage)
#include "tst_datamanage.moc"
