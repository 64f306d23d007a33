// Sorting 100,000 Chinese names with the pinyin collation against SQLite's
// BINARY collation, on one in-memory connection.
#include "chinesenames.h"
#include "data/sqliteextension.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

namespace {

const int nameCount = 100000;

// Runs the query three times and returns the fastest run in milliseconds. Each timing covers
// stepping through every row, not just the exec, and it warns when the row count is not nameCount.
// *first is overwritten on every run, so it ends up holding the first name of the last run.
qint64 sortMilliseconds(QSqlDatabase &db, const QString &collation, QString *first)
{
    qint64 best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery query(db);
        // Forward-only tells the driver that rows need not be kept for moving backwards, so the
        // read loop measures sorting and stepping.
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT name FROM people ORDER BY name COLLATE %1").arg(collation));
        int rows = 0;
        while (query.next()) {
            // The post-increment makes this true only for the first row, whose name shows which
            // collation put what first.
            if (rows++ == 0)
                *first = query.value(0).toString();
        }
        const qint64 elapsed = timer.elapsed();
        if (rows != nameCount)
            std::printf("unexpected row count %d\n", rows);
        if (best < 0 || elapsed < best)
            best = elapsed;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    // The pinyin collation comes from the installed extension, so a failed install ends the
    // program before any COLLATE pinyin query runs.
    if (!db.open() || !SqliteExtension::install(db)) {
        std::printf("cannot open an SQLite connection with the extension\n");
        return 1;
    }

    QSqlQuery query(db);
    query.exec(QStringLiteral("CREATE TABLE people (name TEXT)"));
    // The inserts run inside one transaction, so SQLite commits once for all the rows instead of
    // once per row.
    db.transaction();
    query.prepare(QStringLiteral("INSERT INTO people VALUES (?)"));
    for (const QString &name : chineseNames(nameCount, 20240101)) {
        query.addBindValue(name);
        query.exec();
    }
    db.commit();

    QString firstPinyin, firstBinary;
    const qint64 pinyin = sortMilliseconds(db, QStringLiteral("pinyin"), &firstPinyin);
    const qint64 binary = sortMilliseconds(db, QStringLiteral("BINARY"), &firstBinary);
    std::printf("%d names: COLLATE pinyin %lld ms (first %s), BINARY %lld ms (first %s), ratio %.2f\n", nameCount,
        static_cast<long long>(pinyin), firstPinyin.toUtf8().constData(), static_cast<long long>(binary),
        firstBinary.toUtf8().constData(), binary > 0 ? double(pinyin) / double(binary) : 0.0);
    return 0;
}
