#include "data/sqlitefile.h"
#include "platform/backupworkfolder.h"
#include "platform/sqlitelibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStringList>
#include <QThread>
#include <QVariant>

namespace {

const SqliteLibrary &sqlite()
{
    return SqliteLibrary::get();
}

// Long enough for a writer queued behind a burst of a few dozen workers'
// commits; a lock held longer than that is reported as locked.
const int lockWaitMs = 30000;

// SQLite's own handler naps up to 100 ms between tries, and a writer among
// dozens then loses nearly every race for the lock until its time is up.
// Short naps keep its chances even.
int napForLock(void *, int attempt)
{
    const int quickTries = 20;
    const int waited = attempt < quickTries ? attempt : quickTries + (attempt - quickTries) * 5;
    if (waited >= lockWaitMs)
        return 0;
    QThread::msleep(attempt < quickTries ? 1 : 5);
    return 1;
}

class Connection
{
public:
    Connection(const QString &path, int flags)
    {
        if (sqlite().open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            sqlite().close(m_db);
            m_db = nullptr;
        }
        // Long enough for a writer's commit; the holder may be a transaction
        // of this very thread, which no wait would end.
        if (m_db)
            sqlite().busy_timeout(m_db, 5000);
    }
    ~Connection() { sqlite().close_v2(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *get() const { return m_db; }
    explicit operator bool() const { return m_db; }

    // The first column of every row; false when the statement failed.
    bool firstColumn(const char *sql, QStringList *values) const
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite().prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            sqlite().finalize(statement);
            return false;
        }
        int rc;
        while ((rc = sqlite().step(statement)) == SQLITE_ROW)
            values->append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite().column_text(statement, 0))));
        sqlite().finalize(statement);
        return rc == SQLITE_DONE;
    }

    bool tables(QStringList *names) const
    {
        return firstColumn("select name from sqlite_master where type = 'table' and name not like 'sqlite\\_%' "
                           "escape '\\'",
            names);
    }

    bool exec(const char *sql) const { return sqlite().exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3 *m_db = nullptr;
};

// Copies every page of from into to inside one write transaction of to:
// a failure leaves to as it was.
bool copyPages(const Connection &from, const Connection &to)
{
    sqlite3_backup *backup = sqlite().backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        return false;
    const int stepped = sqlite().backup_step(backup, -1);
    const int finished = sqlite().backup_finish(backup);
    return stepped == SQLITE_DONE && finished == SQLITE_OK;
}

// The value of a column as Qt's driver gives it.
QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite().column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite().column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite().column_double(statement, column);
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite().column_blob(statement, column));
        return QByteArray(data, sqlite().column_bytes(statement, column));
    }
    default: {
        const char *text = reinterpret_cast<const char *>(sqlite().column_text(statement, column));
        return QString::fromUtf8(text, sqlite().column_bytes(statement, column));
    }
    }
}

bool isSound(const Connection &db)
{
    QStringList answer;
    return db.firstColumn("pragma integrity_check", &answer) && answer == QStringList { QStringLiteral("ok") };
}

} // namespace

sqlite3 *SqliteFile::handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool SqliteFile::inTransaction(sqlite3 *handle)
{
    return handle && sqlite().ready && !sqlite().get_autocommit(handle);
}

void SqliteFile::waitForLocks(sqlite3 *handle)
{
    if (handle && sqlite().ready)
        sqlite().busy_handler(handle, napForLock, nullptr);
}

bool SqliteFile::hasHeader(const QString &path)
{
    static const char header[] = "SQLite format 3";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(sizeof header) == QByteArray(header, sizeof header);
}

bool SqliteFile::snapshot(const QString &source, const QString &target)
{
    if (!sqlite().ready || !QFileInfo(source).isFile())
        return false;
    // Read-write, so that a journal left by a writer that died is rolled
    // back rather than refused; nothing is written otherwise.
    const Connection from(source, SQLITE_OPEN_READWRITE);
    if (!from)
        return false;
    // The copy and its journal are written in a folder that a killed
    // backup leaves provably ours, for the next backup to remove.
    const QString copyName = QStringLiteral("copy.db");
    BackupWorkFolder work(target, { copyName, copyName + QLatin1String("-journal") });
    if (!work.isValid())
        return false;
    {
        const Connection to(work.filePath(copyName), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // A copy of a WAL database is a WAL database too; the copy must be
        // one file that stands alone.
        if (!to || !copyPages(from, to) || !to.exec("pragma journal_mode = delete"))
            return false;
    }
    return work.moveOverTarget(copyName);
}

bool SqliteFile::canRestore(const QString &backup, const QString &live)
{
    if (!sqlite().ready || !hasHeader(backup))
        return false;
    const Connection from(backup, SQLITE_OPEN_READWRITE);
    QStringList offered;
    if (!from || !isSound(from) || !from.tables(&offered))
        return false;
    if (!QFileInfo::exists(live))
        return true;
    // Opening it read-write rolls back a journal that a writer killed
    // inside a transaction left behind, before its tables are read.
    const Connection to(live, SQLITE_OPEN_READWRITE);
    QStringList needed;
    if (!to || !to.tables(&needed))
        return false;
    for (const QString &table : qAsConst(needed)) {
        if (!offered.contains(table, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool SqliteFile::restore(const QString &backup, const QString &live)
{
    if (!sqlite().ready)
        return false;
    const Connection from(backup, SQLITE_OPEN_READWRITE);
    const Connection to(live, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    return from && to && copyPages(from, to);
}

bool SqliteFile::readRows(const QSqlQuery &query, const RowLayout &layout, QVariantList *rows, QString *error)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0 || !sqlite().ready)
        return false;
    sqlite3_stmt *statement = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!statement)
        return false;
    int stepped = SQLITE_ROW;
    for (; stepped == SQLITE_ROW; stepped = sqlite().step(statement)) {
        QVariantMap row;
        for (const auto &column : layout)
            row.insert(row.cend(), column.first, columnValue(statement, column.second));
        rows->append(row);
    }
    if (stepped != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite().errmsg(sqlite().db_handle(statement)));
    return true;
}
