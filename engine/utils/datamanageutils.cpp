#include "utils/datamanageutils.h"

#include "core/logutils.h"
#include "data/clientdb.h"
#include "data/sqlitefile.h"
#include "platform/backupworkfolder.h"
#include "platform/databaselock.h"
#include "platform/firebirdembedded.h"
#include "platform/folderaccess.h"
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

// Every refusal and failure of a backup or restore says why in the log,
// in one line: the script sees only false.
bool refuseBackup(const QString &database, const QString &reason)
{
    LogUtils::error(QString::fromUtf8("不能备份数据库 %1：%2").arg(database, reason));
    return false;
}

bool refuseRestore(const QString &database, const QString &reason)
{
    LogUtils::error(QString::fromUtf8("不能恢复数据库 %1：%2").arg(database, reason));
    return false;
}

// What a restore writes beside the database before it renames it over.
const char sqliteRestoring[] = "restoring.db";
const char firebirdRestoring[] = "restoring.fdb";

QStringList restoringNames()
{
    return { QLatin1String(sqliteRestoring), QLatin1String(firebirdRestoring) };
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// The kind of a database file by its first page; a file of neither kind
// (cut to nothing, emptied, damaged in its header, missing) is no kind.
enum class Kind { None, Sqlite, Firebird };

Kind kindOf(const QString &path)
{
    if (SqliteFile::hasHeader(path))
        return Kind::Sqlite;
    if (FirebirdEmbedded::isDatabaseFile(path))
        return Kind::Firebird;
    return Kind::None;
}

// Puts the Firebird backup in place of the database, with every process
// kept away meanwhile; false with the reason.
bool replaceFirebirdDatabase(
    const QString &backup, const QString &database, const QStringList &offered, const QString &scratch, QString *reason)
{
    // A connection still attached (a worker's, another process's) would
    // go on reading and writing the replaced file, and everything it
    // wrote after the restore would be lost at the next start. Nobody,
    // of this process or another, attaches until the file is replaced.
    QWriteLocker replacing(&FirebirdEmbedded::attachLock());
    const DatabaseLock replacingElsewhere(database, DatabaseLock::Exclusive);
    if (!replacingElsewhere.isLocked()) {
        *reason = replacingElsewhere.errorString();
        return false;
    }
    const bool exists = QFileInfo::exists(database);
    // The engine lets one process open a file: one that holds it keeps
    // this one out, and its connections cannot be counted one by one.
    int others = exists ? FirebirdEmbedded::otherProcessesHolding(database) : 0;
    // A backup killed part-way left the database writing to a file beside
    // it; a copy of the database would look for that file beside itself.
    QString ended;
    if (others == 0 && kindOf(database) == Kind::Firebird && !FirebirdEmbedded::endBackupState(database, &ended)) {
        *reason = QString::fromUtf8("它还停在一次被中断的备份里（旁边有 %1.delta），结束不了（%2）。"
                                    "请先运行 nbackup -N %1 结束它，再恢复")
                      .arg(database, ended);
        return false;
    }
    // Even reading a database writes to its file (the engine counts
    // attachments and transactions there): the tables of a database that
    // may have to stay as it was are read in a copy. A database that
    // cannot be read (cut, damaged, emptied, missing) is what a backup
    // exists to replace: its tables are not asked, and only the
    // connections of this process that have it open keep it.
    bool readable = false;
    if (others == 0 && exists && QFileInfo(database).size() > 0) {
        const QString copy = QDir(scratch).filePath(QStringLiteral("live.fdb"));
        QStringList needed;
        QString unreadable;
        if (!copyReplacing(database, copy)) {
            *reason = QString::fromUtf8("数据库文件读不出来");
            return false;
        }
        readable = kindOf(copy) == Kind::Firebird && inspectFirebird(copy, &needed, nullptr, &unreadable);
        QFile::remove(copy);
        QStringList missing;
        for (const QString &table : qAsConst(needed)) {
            if (!offered.contains(table, Qt::CaseInsensitive))
                missing.append(table);
        }
        if (!missing.isEmpty()) {
            *reason = QString::fromUtf8("备份里的 bak.db 是另一个数据库的，没有表 %1")
                          .arg(missing.join(QLatin1String(", ")));
            return false;
        }
    }
    if (readable) {
        QStringList live;
        others = -1;
        if (!inspectFirebird(database, &live, &others, reason))
            return false;
    } else if (others == 0 && FirebirdEmbedded::openInThisProcess(database)) {
        others = 1;
    }
    if (others > 0) {
        *reason = QString::fromUtf8("还有 %1 个其他连接打开着它（例如 Thread 里的 ClientDb，或另一个程序），"
                                    "请先关闭它们再恢复")
                      .arg(others);
        return false;
    }
    // Written whole beside the database in a folder that a killed restore
    // leaves provably ours, then renamed over it.
    const QString name = QLatin1String(firebirdRestoring);
    BackupWorkFolder work(database, restoringNames());
    if (!work.isValid()) {
        *reason = work.errorString();
        return false;
    }
    if (!work.copyIn(backup, name) || !work.moveOverTarget(name)) {
        *reason = work.errorString();
        return false;
    }
    return true;
}

} // namespace

bool DataManageUtils::backupData(const QString &dbName, const QString &fileDir)
{
    const QString folder = withSlashes(fileDir);
    const QString database = withSlashes(dbName);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return refuseBackup(database, QString::fromUtf8("备份文件夹 %1 不存在").arg(fileDir));
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    const QString copy = dir.filePath(QLatin1String(backupName));
    if (!QFileInfo(database).isFile())
        return refuseBackup(database, QString::fromUtf8("数据库文件不存在"));
    BackupWorkFolder::removeAbandoned(database, restoringNames());
    const QString unwritable = FolderAccess::writeProblem(dir.path());
    if (!unwritable.isEmpty())
        return refuseBackup(database, QString::fromUtf8("备份文件夹用不了：%1").arg(unwritable));
    // A database file copied as it lies would miss what an SQLite WAL holds,
    // take rows of a transaction still open, or mix pages from before and
    // after a Firebird write: each kind is copied by its own engine, which
    // checks the copy before it replaces an earlier one. Files of no known
    // kind have no engine writing to them and are copied whole.
    QString reason;
    switch (kindOf(database)) {
    case Kind::Sqlite:
        if (!SqliteFile::snapshot(database, copy, &reason))
            return refuseBackup(database, reason);
        break;
    case Kind::Firebird: {
        // The engine writes what comes meanwhile to a file beside the
        // database, and keeps its locks in a folder of its own.
        QString problem = FirebirdEmbedded::lockFolderProblem();
        if (problem.isEmpty() && !FolderAccess::writeProblem(folderOf(database)).isEmpty())
            problem = QString::fromUtf8("数据库所在的%1，备份时要在数据库旁边写 %2.delta")
                          .arg(FolderAccess::writeProblem(folderOf(database)), QFileInfo(database).fileName());
        if (!problem.isEmpty())
            return refuseBackup(database, problem);
        if (!FirebirdEmbedded::backupDatabase(database, copy, &reason)) {
            // The engine's own refusal already names the database.
            if (reason.startsWith(QString::fromUtf8("不能备份数据库")))
                LogUtils::error(reason);
            else
                refuseBackup(database, reason);
            return false;
        }
        break;
    }
    case Kind::None:
        if (!copyReplacing(database, copy))
            return refuseBackup(database, QString::fromUtf8("复制不到 %1").arg(copy));
        break;
    }
    const QString archive
        = dir.filePath(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1String(".zip"));
    if (!FileUtils::zipFile(archive, copy) || !QFileInfo(archive).isFile())
        return refuseBackup(database, QString::fromUtf8("备份 %1 打包失败（原因见上一行）").arg(archive));
    return true;
}

bool DataManageUtils::restoreData(const QString &dbName, const QString &filename, const QScriptValue &value)
{
    ClientDb *clientDb = qobject_cast<ClientDb *>(value.toQObject());
    const QString archive = withSlashes(filename);
    const QString database = withSlashes(dbName);
    if (!archive.contains(QLatin1Char('/')))
        return refuseRestore(database, QString::fromUtf8("备份文件名 %1 没有写出它所在的文件夹").arg(filename));
    if (!QFileInfo(archive).isFile())
        return refuseRestore(database, QString::fromUtf8("备份文件 %1 不存在").arg(filename));

    removeAbandonedUnpacks();
    const Unpacked unpacked;
    if (!unpacked.isValid()) {
        QString problem = FolderAccess::writeProblem(unpackRoot());
        if (problem.isEmpty())
            problem = FolderAccess::writeProblem(folderOf(unpackRoot()));
        return refuseRestore(database, QString::fromUtf8("解开备份的文件夹用不了：%1").arg(problem));
    }
    if (!FileUtils::unzip(QFileInfo(archive).absoluteFilePath(), unpacked.path()))
        return refuseRestore(database, QString::fromUtf8("备份 %1 解不开（原因见上一行）").arg(filename));
    const QString backup = QDir(unpacked.path()).filePath(QLatin1String(backupName));
    if (!QFileInfo(backup).isFile())
        return refuseRestore(database, QString::fromUtf8("备份 %1 里没有 bak.db").arg(filename));
    if (QFileInfo(backup).size() == 0)
        return refuseRestore(database, QString::fromUtf8("备份 %1 里的 bak.db 是空的").arg(filename));

    // Checked whole before anything is replaced: the backup must be a sound
    // database by its own engine's check, of the kind the live one is when
    // the live one can be told, holding every table the live one has when
    // the live one can be read. An SQLite backup goes into the database
    // through SQLite, which first rolls back what a writer that died left
    // in its journal; an embedded Firebird file is copied whole.
    const Kind kind = kindOf(backup);
    const Kind liveKind = kindOf(database);
    const bool liveIsFile = QFileInfo(database).isFile() && QFileInfo(database).size() > 0;
    QStringList offered;
    QString refusal;
    if (liveKind != Kind::None && kind != liveKind)
        refusal = QString::fromUtf8("备份里的 bak.db 和数据库不是同一种");
    else if (kind == Kind::Sqlite)
        SqliteFile::canRestore(backup, database, &refusal);
    else if (kind == Kind::Firebird)
        refusal = FirebirdEmbedded::lockFolderProblem();
    else if (!liveIsFile)
        refusal = QString::fromUtf8("备份里的 bak.db 不是数据库，而数据库文件不在或是空的，不知道该是哪一种");
    if (refusal.isEmpty() && kind == Kind::Firebird)
        refusal = firebirdBackupRefusal(backup, &offered);
    if (refusal.isEmpty())
        refusal = FolderAccess::writeProblem(folderOf(database));
    if (!refusal.isEmpty())
        return refuseRestore(database, refusal);

    if (clientDb)
        clientDb->closeDatabase();
    closeConnectionOn(database);
    QString reason;
    bool restored = false;
    if (kind == Kind::Sqlite)
        restored = SqliteFile::restore(backup, database, &reason);
    else if (kind == Kind::Firebird)
        restored = replaceFirebirdDatabase(backup, database, offered, unpacked.path(), &reason);
    else if (!(restored = copyReplacing(backup, database)))
        reason = QString::fromUtf8("复制不到 %1").arg(database);
    if (!restored)
        refuseRestore(database, reason);
    // Reopened whatever happened, so the object goes on working on its file.
    if (clientDb)
        clientDb->openDatabase();
    return restored;
}
