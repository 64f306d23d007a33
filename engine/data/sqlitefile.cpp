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
// a failure leaves to as it was. SQLite's result code; SQLITE_OK when done.
int copyPages(const Connection &from, const Connection &to)
{
    sqlite3_backup *backup = sqlite().backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        return sqlite().errcode(to.get());
    const int stepped = sqlite().backup_step(backup, -1);
    const int finished = sqlite().backup_finish(backup);
    return stepped != SQLITE_DONE ? stepped : finished;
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

// What SQLite's own check finds amiss in a database; empty when it is sound.
QString damageIn(const Connection &db)
{
    QStringList answer;
    if (!db.firstColumn("pragma integrity_check", &answer))
        return QString::fromUtf8(sqlite().errmsg(db.get()));
    if (answer == QStringList { QStringLiteral("ok") })
        return QString();
    return answer.mid(0, 3).join(QLatin1String("; "));
}

bool isBusy(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

QString busyReason()
{
    return QString::fromUtf8("另一个程序正在写这个数据库（它的写事务一直没有结束），请等它写完或关掉它再试");
}

// The message of a failed copy: the connection's own where it has one.
QString copyError(int code, const Connection &from, const Connection &to)
{
    if ((code & 0xff) == SQLITE_READONLY)
        return QString::fromUtf8("数据库文件是只读的");
    if ((code & 0xff) == SQLITE_CANTOPEN)
        return QString::fromUtf8("数据库文件打不开");
    for (const Connection *db : { &to, &from }) {
        if (*db && sqlite().errcode(db->get()) == code)
            return QString::fromUtf8(sqlite().errmsg(db->get()));
    }
    return QString::fromUtf8(sqlite().errstr(code));
}

// Puts a copy of backup in place of the damaged database live: written
// whole beside it in a folder a killed restore leaves provably ours, then
// renamed over it. A journal or WAL of the damaged file would be played
// into the new one, and goes first.
bool replaceWhole(const QString &backup, const QString &live, QString *error)
{
    const QString name = QStringLiteral("restoring.db");
    BackupWorkFolder work(live, { name });
    if (!work.isValid()) {
        *error = work.errorString();
        return false;
    }
    if (!work.copyIn(backup, name)) {
        *error = work.errorString();
        return false;
    }
    for (const char *suffix : { "-journal", "-wal", "-shm" })
        QFile::remove(live + QLatin1String(suffix));
    if (!work.moveOverTarget(name)) {
        *error = work.errorString();
        return false;
    }
    return true;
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

bool SqliteFile::snapshot(const QString &source, const QString &target, QString *error)
{
    if (!sqlite().ready || !QFileInfo(source).isFile()) {
        *error = QString::fromUtf8("数据库文件不存在");
        return false;
    }
    // Read-write, so that a journal left by a writer that died is rolled
    // back rather than refused; nothing is written otherwise.
    const Connection from(source, SQLITE_OPEN_READWRITE);
    if (!from) {
        *error = QString::fromUtf8("数据库打不开");
        return false;
    }
    // The copy and its journals are written in a folder that a killed
    // backup leaves provably ours, for the next backup to remove; a copy
    // of a WAL database is a WAL database until it is turned into one file.
    const QString copyName = QStringLiteral("copy.db");
    BackupWorkFolder work(target,
        { copyName, copyName + QLatin1String("-journal"), copyName + QLatin1String("-wal"),
            copyName + QLatin1String("-shm") });
    if (!work.isValid()) {
        *error = work.errorString();
        return false;
    }
    {
        const Connection to(work.filePath(copyName), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!to) {
            *error = QString::fromUtf8("备份的副本写不了");
            return false;
        }
        const int copied = copyPages(from, to);
        if (copied != SQLITE_OK || !to.exec("pragma journal_mode = delete")) {
            *error = isBusy(copied) ? busyReason() : copyError(copied, from, to);
            return false;
        }
        // A page damaged in the database is copied as it is: a backup that
        // says it is done must be one that a restore takes back.
        const QString damage = damageIn(to);
        if (!damage.isEmpty()) {
            *error = QString::fromUtf8("数据库已经损坏（%1），备份不能用；以前的备份留着没动").arg(damage);
            return false;
        }
    }
    if (!work.moveOverTarget(copyName)) {
        *error = work.errorString();
        return false;
    }
    return true;
}

bool SqliteFile::canRestore(const QString &backup, const QString &live, QString *reason)
{
    QString unused;
    QString &why = reason ? *reason : unused;
    if (!sqlite().ready || !hasHeader(backup)) {
        why = QString::fromUtf8("备份里的 bak.db 不是 SQLite 数据库");
        return false;
    }
    const Connection from(backup, SQLITE_OPEN_READWRITE);
    QStringList offered;
    const QString damage = from ? damageIn(from) : QString::fromUtf8("打不开");
    if (!damage.isEmpty() || !from.tables(&offered)) {
        why = QString::fromUtf8("备份里的 bak.db 不是完整的数据库：%1").arg(damage);
        return false;
    }
    // The live database's tables are asked only when it can be read: one
    // that is cut, damaged or no database at all is what a backup exists to
    // replace. Opening it read-write rolls back a journal that a writer
    // killed inside a transaction left behind, before its tables are read.
    if (!QFileInfo::exists(live))
        return true;
    const Connection to(live, SQLITE_OPEN_READWRITE);
    QStringList needed;
    if (!to || !to.tables(&needed)) {
        if (to && isBusy(sqlite().errcode(to.get()))) {
            why = busyReason();
            return false;
        }
        return true;
    }
    QStringList missing;
    for (const QString &table : qAsConst(needed)) {
        if (!offered.contains(table, Qt::CaseInsensitive))
            missing.append(table);
    }
    if (missing.isEmpty())
        return true;
    if (!damageIn(to).isEmpty())
        return true;
    why = QString::fromUtf8("备份里的 bak.db 是另一个数据库的，没有表 %1").arg(missing.join(QLatin1String(", ")));
    return false;
}

bool SqliteFile::restore(const QString &backup, const QString &live, QString *error)
{
    if (!sqlite().ready) {
        *error = QString::fromUtf8("SQLite 库没有装上");
        return false;
    }
    {
        const Connection from(backup, SQLITE_OPEN_READWRITE);
        const Connection to(live, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!from) {
            *error = QString::fromUtf8("备份里的 bak.db 打不开");
            return false;
        }
        if (!to) {
            *error = QString::fromUtf8("数据库文件打不开");
            return false;
        }
        const int copied = copyPages(from, to);
        if (copied == SQLITE_OK)
            return true;
        // Only a database that cannot take the pages because it is damaged
        // is replaced as a whole; one that another program is writing waits
        // for its turn, and is left as it is when that does not come.
        if (isBusy(copied)) {
            *error = busyReason();
            return false;
        }
        if (damageIn(to).isEmpty()) {
            *error = copyError(copied, from, to);
            return false;
        }
    }
    return replaceWhole(backup, live, error);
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
