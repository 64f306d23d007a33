// ClientDb against the raw SQLite C interface doing the same work:
// a select of 100,000 rows into a row list, and 10,000 insert calls inside
// one transaction (raw: a statement prepared per call, as ClientDb's caller
// writes it, and one statement prepared once and reused). Prints the times
// and their ratios.

#include "data/clientdb.h"
#include "script/scriptclasses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScriptEngine>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const int selectRows = 100000;
const int insertCalls = 10000;
const int rounds = 3;

// Runs prepare untimed and then work timed, rounds times, and keeps the fastest round in
// milliseconds; for example 12,500,000 ns becomes 12.5 ms. The start value of 1e300 is always
// beaten by the first round.
double bestOf(const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// A failing statement only prints the SQL and SQLite's message to stderr and frees that message;
// the program carries on with the next step either way.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        sqlite3_free(error);
    }
}

// Picks the QVariant type from the storage type of the column in the current row: integer as
// qint64, float as double, NULL as an invalid QVariant, and anything else read as UTF-8 text of
// the byte length SQLite reports.
QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column)));
    }
}

// Builds one QVariantMap per row, keyed by column name. The names are read once, before stepping,
// and reused for every row. Stepping stops at the first result that is not a row.
QVariantList rawSelect(sqlite3 *db, const char *sql)
{
    QVariantList rows;
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    const int columns = sqlite3_column_count(statement);
    QStringList names;
    for (int i = 0; i < columns; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(statement, i)));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVariantMap row;
        for (int i = 0; i < columns; ++i)
            row.insert(names.at(i), columnValue(statement, i));
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

// The named parameters are bound by position in bindAndStep; SQLite numbers them in the order they
// appear, so :id is 1 and :price is 4.
const char insertSql[] = "insert into item (id,name,qty,price) values (:id,:name,:qty,:price)";

// Binds one row derived from id and runs it. For id 40 that is name "item 40", qty 40 % 17 = 6 and
// price 10.0. SQLITE_TRANSIENT makes SQLite copy the text out of the local buffer. The reset lets
// the same statement be bound and stepped again, which the reused-statement run depends on.
void bindAndStep(sqlite3_stmt *statement, int id)
{
    const QByteArray name = QStringLiteral("item %1").arg(id).toUtf8();
    sqlite3_bind_int64(statement, 1, id);
    sqlite3_bind_text(statement, 2, name.constData(), name.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 3, id % 17);
    sqlite3_bind_double(statement, 4, id * 0.25);
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

// Prepares, runs and finalizes a statement for a single row, so each call pays for its own
// prepare.
void rawInsert(sqlite3 *db, int id)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, insertSql, -1, &statement, nullptr);
    bindAndStep(statement, id);
    sqlite3_finalize(statement);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.db");
    const QByteArray nativePath = QFile::encodeName(path);
    const char *create = "create table item (id integer primary key, name text, qty integer, price real)";

    sqlite3 *raw = nullptr;
    sqlite3_open(nativePath.constData(), &raw);
    exec(raw, create);
    // The 100,000 setup rows go in under one transaction, so each insert does not commit on its
    // own.
    exec(raw, "begin");
    for (int i = 0; i < selectRows; ++i)
        rawInsert(raw, i);
    exec(raw, "commit");

    // ClientDb opens the same database file, so both sides select the same 100,000 rows.
    auto *db = new ClientDb;
    db->set_DbName(path);
    const QString selectSql = QStringLiteral("select id, name, qty, price from item");
    int clientRows = 0;
    int rawRows = 0;
    // Neither select changes the table, so nothing is reset between rounds. The row counts are
    // kept so the printout shows both sides returned every row.
    const double clientSelect = bestOf([] {}, [&] { clientRows = db->select(selectSql).size(); });
    const double rawSelectTime
        = bestOf([] {}, [&] { rawRows = rawSelect(raw, selectSql.toUtf8().constData()).size(); });
    // The same select as a script receives it: the rows converted into the engine.
    QScriptEngine engine;
    ScriptClasses::registerConversions(&engine);
    int scriptRows = 0;
    // Collecting garbage before each round keeps the previous round's converted rows from being
    // collected inside the timed work. The array's length is read back as the row count.
    const double scriptSelect = bestOf([&] { engine.collectGarbage(); },
        [&] { scriptRows = engine.toScriptValue(db->select(selectSql)).property(QStringLiteral("length")).toInt32(); });

    // Runs before every insert round, so ids 0 to 9,999 never collide with the primary keys left
    // by the setup or by the round before. The second delete finds the table already empty.
    const auto emptyTable = [&] {
        db->executeNonQuerySQL(QStringLiteral("delete from item"));
        exec(raw, "delete from item");
    };
    const QVariantList fields { "id", "name", "qty", "price" };
    const double clientInsert = bestOf(emptyTable, [&] {
        db->beginTransaction();
        for (int i = 0; i < insertCalls; ++i)
            db->insert(QStringLiteral("item"), fields,
                { { "id", i }, { "name", QStringLiteral("item %1").arg(i) }, { "qty", i % 17 },
                    { "price", i * 0.25 } });
        db->commitTransaction();
    });
    const double rawInsertTime = bestOf(emptyTable, [&] {
        exec(raw, "begin");
        for (int i = 0; i < insertCalls; ++i)
            rawInsert(raw, i);
        exec(raw, "commit");
    });

    // The statement is prepared once inside the timed work, so its one prepare is counted, and
    // bindAndStep's reset readies it for the next row.
    const double rawReusedTime = bestOf(emptyTable, [&] {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(raw, insertSql, -1, &statement, nullptr);
        exec(raw, "begin");
        for (int i = 0; i < insertCalls; ++i)
            bindAndStep(statement, i);
        exec(raw, "commit");
        sqlite3_finalize(statement);
    });

    // Each ratio is ClientDb's time over the raw time; 300 ms against 150 ms prints 2.00.
    std::printf(
        "select %d rows into a row list: ClientDb %.1f ms (%d rows), raw SQLite %.1f ms (%d rows), ratio %.2f\n",
        selectRows, clientSelect, clientRows, rawSelectTime, rawRows, clientSelect / rawSelectTime);
    std::printf("select %d rows into a script's row list: %.1f ms (%d rows)\n", selectRows, scriptSelect, scriptRows);
    std::printf("%d inserts in one transaction: ClientDb %.1f ms, raw SQLite %.1f ms, ratio %.2f; "
                "raw SQLite reusing one statement %.1f ms, ratio %.2f\n",
        insertCalls, clientInsert, rawInsertTime, clientInsert / rawInsertTime, rawReusedTime,
        clientInsert / rawReusedTime);

    // ClientDb is deleted before its named Qt SQL connection is removed.
    delete db;
    QSqlDatabase::removeDatabase(ClientDb::connectionName());
    sqlite3_close(raw);
    return 0;
}
