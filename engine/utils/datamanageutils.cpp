#include "utils/datamanageutils.h"

#include "core/logutils.h"
#include "data/clientdb.h"
#include "data/sqlitefile.h"
#include "platform/databaselock.h"
#include "platform/firebirdembedded.h"
#include "utils/fileutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QReadWriteLock>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

namespace {

const char backupName[] = "bak.db";

QString withSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Writes a copy of source to target through a temporary file that replaces
// target only once the whole copy is written, so a failed copy leaves an
// earlier target as it was.
bool copyReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0) {
            out.cancelWriting();
            return false;
        }
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

// The restored file replaces the database file by a new one: a shared
// connection left open on it would go on reading and writing the old one, and
// every later record would be lost with it. The next statement reopens it.
void closeConnectionOn(const QString &path)
{
    const QString name = ClientDb::connectionName();
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen())
        return;
    const QString open = QFileInfo(db.databaseName()).canonicalFilePath();
    if (!open.isEmpty() && open == QFileInfo(path).canonicalFilePath())
        db.close();
}

// The user tables of a Firebird file, and how many connections other than
// its own the database engine counts on it, those of other threads
// included; false with the reason when it cannot tell.
bool inspectFirebird(const QString &path, QStringList *tables, int *others, QString *reason)
{
    const QString name = QStringLiteral("VESK_RESTORE_CHECK_%1").arg(quintptr(QThread::currentThread()), 0, 16);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setDatabaseName(QFileInfo(path).absoluteFilePath());
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                           "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null"));
            while (ok && query.next())
                tables->append(query.value(0).toString());
            if (ok && others) {
                ok = query.exec(QStringLiteral("select count(*) from mon$attachments where mon$attachment_id <> "
                                               "current_connection and mon$system_flag = 0"))
                    && query.next();
                if (ok)
                    *others = query.value(0).toInt();
            }
            if (!ok)
                *reason = query.lastError().text();
        } else {
            *reason = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Why the unpacked backup cannot stand in for the Firebird database: not a
// whole, sound database file, or one of another application. Empty when it
// can. The check attaches to the backup, which is the restore's own copy.
QString firebirdBackupRefusal(const QString &backup, QStringList *tables)
{
    if (!FirebirdEmbedded::isDatabaseFile(backup))
        return QString::fromUtf8("备份里的 bak.db 不是 Firebird 数据库");
    QString reason;
    if (!FirebirdEmbedded::validateDatabase(backup, &reason))
        return QString::fromUtf8("备份里的 bak.db 不是完整的数据库：%1").arg(reason);
    if (!inspectFirebird(backup, tables, nullptr, &reason))
        return QString::fromUtf8("备份里的 bak.db 读不出来：%1").arg(reason);
    return QString();
}

// Archives are unpacked under the program's data folder, each into a folder
// of its own that holds a lock while its restore runs, so that what a
// restore killed part-way leaves behind is found and removed later.
const char unpackFolder[] = "data/restore";
const char unpackLock[] = ".unpacking";

QString unpackRoot()
{
    return FileUtils::appFilePath(QLatin1String(unpackFolder));
}

// At every restore rather than at start, which it would only slow down.
void removeAbandonedUnpacks()
{
    const QDir root(unpackRoot());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir folder(root.filePath(name));
        const QString lockPath = folder.filePath(QLatin1String(unpackLock));
        QLockFile lock(lockPath);
        // Another process's restore still running holds its lock.
        if (QFileInfo::exists(lockPath) && !lock.tryLock(0))
            continue;
        lock.unlock();
        folder.removeRecursively();
    }
}

// A fresh folder, so that neither an earlier "bak.db" nor a half-unpacked
// one can stand in for the archive's.
class Unpacked
{
public:
    Unpacked()
        : m_dir(QDir(unpackRoot()).filePath(QStringLiteral("XXXXXX")))
        , m_lock(QDir(m_dir.path()).filePath(QLatin1String(unpackLock)))
    {
        m_valid = m_dir.isValid() && m_lock.tryLock(0);
    }
    ~Unpacked()
    {
        m_lock.unlock();
        m_dir.remove();
    }
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }

private:
    bool m_made = QDir().mkpath(unpackRoot());
    QTemporaryDir m_dir;
    QLockFile m_lock;
    bool m_valid = false;
};

} // namespace

bool DataManageUtils::backupData(const QString &dbName, const QString &fileDir)
{
    const QString folder = withSlashes(fileDir);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    const QString copy = dir.filePath(QLatin1String(backupName));
    const QString database = withSlashes(dbName);
    // A database file copied as it lies would miss what an SQLite WAL holds,
    // take rows of a transaction still open, or mix pages from before and
    // after a Firebird write: each kind is copied by its own engine. Files
    // of no known kind have no engine writing to them and are copied whole.
    bool copied = false;
    if (SqliteFile::hasHeader(database)) {
        copied = SqliteFile::snapshot(database, copy);
    } else if (FirebirdEmbedded::isDatabaseFile(database)) {
        QString reason;
        copied = FirebirdEmbedded::backupDatabase(database, copy, &reason);
        if (!copied)
            LogUtils::error(QStringLiteral("backupData: ") + reason);
    } else {
        copied = copyReplacing(database, copy);
    }
    if (!copied)
        return false;
    const QString archive
        = dir.filePath(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1String(".zip"));
    return FileUtils::zipFile(archive, copy) && QFileInfo(archive).isFile();
}

bool DataManageUtils::restoreData(const QString &dbName, const QString &filename, const QScriptValue &value)
{
    ClientDb *clientDb = qobject_cast<ClientDb *>(value.toQObject());
    const QString archive = withSlashes(filename);
    if (!archive.contains(QLatin1Char('/')) || !QFileInfo(archive).isFile())
        return false;

    removeAbandonedUnpacks();
    const Unpacked unpacked;
    if (!unpacked.isValid() || !FileUtils::unzip(QFileInfo(archive).absoluteFilePath(), unpacked.path()))
        return false;
    const QString backup = QDir(unpacked.path()).filePath(QLatin1String(backupName));
    const QString database = withSlashes(dbName);
    if (!QFileInfo(backup).isFile() || QFileInfo(backup).size() == 0)
        return false;

    // Checked whole before anything is replaced: the backup must be a sound
    // database of the live one's kind holding every table the live one has.
    // An SQLite backup goes into the database through SQLite, which first
    // rolls back what a writer that died left in its journal; an embedded
    // Firebird file is copied over a file of its own kind.
    const bool sqlite = SqliteFile::hasHeader(backup);
    const bool firebird = !sqlite && FirebirdEmbedded::isDatabaseFile(database);
    QStringList offered;
    QString refusal;
    if (sqlite) {
        if (!SqliteFile::canRestore(backup, database))
            refusal = QString::fromUtf8("备份里的 bak.db 不是完整的数据库，或缺少数据库里的表");
    } else if (firebird) {
        refusal = firebirdBackupRefusal(backup, &offered);
    } else if (!QFileInfo(database).isFile() || SqliteFile::hasHeader(database) || QFileInfo(database).size() == 0) {
        refusal = QString::fromUtf8("备份里的 bak.db 和数据库不是同一种");
    }
    if (!refusal.isEmpty()) {
        LogUtils::error(QString::fromUtf8("不能恢复数据库 %1：%2").arg(database, refusal));
        return false;
    }

    if (clientDb)
        clientDb->closeDatabase();
    closeConnectionOn(database);
    bool restored = false;
    if (sqlite) {
        restored = SqliteFile::restore(backup, database);
    } else if (!firebird) {
        restored = copyReplacing(backup, database);
    } else {
        // A connection still attached (a worker's, another process's) would
        // go on reading and writing the replaced file, and everything it
        // wrote after the restore would be lost at the next start. Nobody,
        // of this process or another, attaches until the file is replaced.
        QWriteLocker replacing(&FirebirdEmbedded::attachLock());
        const DatabaseLock replacingElsewhere(database, DatabaseLock::Exclusive);
        QString reason;
        int others = -1;
        if (!replacingElsewhere.isLocked())
            reason = replacingElsewhere.errorString();
        // The engine lets one process open a file: one that holds it keeps
        // this one out, and its connections cannot be counted one by one.
        else
            others = FirebirdEmbedded::otherProcessesHolding(database);
        // Even reading a database writes to its file (the engine counts
        // attachments and transactions there): the tables of a database
        // that may have to stay as it was are read in a copy.
        QStringList missing;
        if (others == 0) {
            const QString copy = QDir(unpacked.path()).filePath(QStringLiteral("live.fdb"));
            QStringList needed;
            if (!copyReplacing(database, copy)) {
                reason = QString::fromUtf8("数据库读不出来");
                others = -1;
            } else if (!inspectFirebird(copy, &needed, nullptr, &reason)) {
                others = -1;
            }
            QFile::remove(copy);
            for (const QString &table : qAsConst(needed)) {
                if (!offered.contains(table, Qt::CaseInsensitive))
                    missing.append(table);
            }
        }
        QStringList live;
        if (others == 0 && missing.isEmpty())
            inspectFirebird(database, &live, &others, &reason);
        if (others > 0)
            reason = QString::fromUtf8("还有 %1 个其他连接打开着它（例如 Thread 里的 ClientDb，或另一个程序），"
                                       "请先关闭它们再恢复")
                         .arg(others);
        else if (others == 0 && !missing.isEmpty())
            reason = QString::fromUtf8("备份里的 bak.db 是另一个数据库的，没有表 %1")
                         .arg(missing.join(QLatin1String(", ")));
        if (others == 0 && missing.isEmpty())
            restored = copyReplacing(backup, database);
        else
            LogUtils::error(QString::fromUtf8("不能恢复数据库 %1：%2").arg(database, reason));
    }
    // Reopened whatever happened, so the object goes on working on its file.
    if (clientDb)
        clientDb->openDatabase();
    return restored;
}
