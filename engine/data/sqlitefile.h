#pragma once

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlDatabase;
class QSqlQuery;
struct sqlite3;

// What the client database needs of SQLite beyond Qt's driver: the handle
// under a connection, waiting for other writers, and whole-database copies
// that see only committed data and never mix two files' journals.
class SqliteFile
{
public:
    // Row-map keys in ascending order, each with its column.
    using RowLayout = QVector<QPair<QString, int>>;

    // The handle of an open QSQLITE connection, or null.
    static sqlite3 *handleOf(const QSqlDatabase &db);
    // True when the connection holds an open transaction. SQLite ends a
    // transaction itself on some failures (a full disk, an I/O error).
    static bool inTransaction(sqlite3 *handle);
    // Makes the connection wait its turn while others write.
    static void waitForLocks(sqlite3 *handle);
    // True when the file begins with SQLite's header.
    static bool hasHeader(const QString &path);
    // Writes the committed content of the database source to the file
    // target, which is replaced only once the copy is whole and passes
    // SQLite's own check; false with the reason in error.
    static bool snapshot(const QString &source, const QString &target, QString *error);
    // True when backup is a sound database that may replace live: one that
    // holds every table of live, when live can be read at all (it need not
    // exist, and may be damaged). False with the reason in reason.
    static bool canRestore(const QString &backup, const QString &live, QString *reason = nullptr);
    // Replaces the content of live by that of backup in one transaction of
    // live's own, so that its journal and other connections stay
    // consistent; a damaged live that cannot take it is replaced as a
    // whole file. False with the reason in error.
    static bool restore(const QString &backup, const QString &live, QString *error);
    // Appends the rows of an SQLite query that next() has put on its first
    // row, read as the driver reads them but without its per-row copies;
    // false when the query is not SQLite's. A failed step leaves its
    // message in error.
    static bool readRows(const QSqlQuery &query, const RowLayout &layout, QVariantList *rows, QString *error);
};
