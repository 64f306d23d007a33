#include "platform/firebirdembedded.h"

#include "platform/backupworkfolder.h"
#include "platform/databaselock.h"
#include "platform/folderaccess.h"
#include "platform/sharedlibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ibase.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QMutex &environmentLock()
{
    static QMutex mutex;
    return mutex;
}

// A folder of the current user only: lock files in a folder that someone
// else controls could be replaced under the engine.
bool usableFolder(const QString &path)
{
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        return false;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != getuid())
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return info.isWritable();
}

QString chooseLockFolder()
{
    // Lock files must be shared by every process of the same user that opens
    // the same database, and must not depend on a server's /tmp/firebird
    // folder, which may belong to another account.
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        candidates << runtime + QStringLiteral("/vesk/firebird");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        candidates << cache + QStringLiteral("/vesk/firebird");
    // Accounts without a usable home folder (services, CI users).
    candidates << QDir::tempPath() + QStringLiteral("/vesk-firebird-") + QString::number(getuid());
    for (const QString &candidate : qAsConst(candidates)) {
        if (usableFolder(candidate))
            return candidate;
    }
    return candidates.last();
}

// The client library is mapped only when a database is created: Qt's driver
// brings its own copy in when a Firebird database is opened.
struct Client
{
    decltype(&isc_dsql_execute_immediate) executeImmediate = nullptr;
    decltype(&isc_detach_database) detachDatabase = nullptr;
    decltype(&fb_interpret) interpret = nullptr;
    decltype(&isc_service_attach) serviceAttach = nullptr;
    decltype(&isc_service_start) serviceStart = nullptr;
    decltype(&isc_service_query) serviceQuery = nullptr;
    decltype(&isc_service_detach) serviceDetach = nullptr;
    decltype(&isc_attach_database) attachDatabase = nullptr;
    decltype(&isc_start_transaction) startTransaction = nullptr;
    decltype(&isc_commit_transaction) commitTransaction = nullptr;
    decltype(&isc_rollback_transaction) rollbackTransaction = nullptr;
    decltype(&isc_dsql_sql_info) statementInfo = nullptr;
    decltype(&isc_vax_integer) vaxInteger = nullptr;
    bool ready = false;
    QString error;
};

const Client &client()
{
    static const Client functions = [] {
        static SharedLibrary library(QStringLiteral("fbclient"), 2);
        Client c;
        c.ready = library.bind(c.executeImmediate, "isc_dsql_execute_immediate")
            && library.bind(c.detachDatabase, "isc_detach_database") && library.bind(c.interpret, "fb_interpret")
            && library.bind(c.serviceAttach, "isc_service_attach") && library.bind(c.serviceStart, "isc_service_start")
            && library.bind(c.serviceQuery, "isc_service_query") && library.bind(c.serviceDetach, "isc_service_detach")
            && library.bind(c.attachDatabase, "isc_attach_database")
            && library.bind(c.startTransaction, "isc_start_transaction")
            && library.bind(c.commitTransaction, "isc_commit_transaction")
            && library.bind(c.rollbackTransaction, "isc_rollback_transaction")
            && library.bind(c.statementInfo, "isc_dsql_sql_info") && library.bind(c.vaxInteger, "isc_vax_integer");
        if (!c.ready)
            c.error = library.errorString();
        return c;
    }();
    return functions;
}

QString statusText(const ISC_STATUS *status)
{
    QString text;
    char buffer[512];
    const ISC_STATUS *cursor = status;
    while (client().interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!text.isEmpty())
            text += QLatin1String(" - ");
        text += QString::fromLocal8Bit(buffer);
    }
    return text;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// The request of a service action: the action, then its arguments, each a
// tag followed by a text with a length of two bytes or by an integer of
// four bytes, little-endian.
class ServiceRequest
{
public:
    explicit ServiceRequest(char action) { m_bytes.append(action); }
    ServiceRequest &text(char tag, const QByteArray &value)
    {
        m_bytes.append(tag);
        appendLittleEndian(quint32(value.size()), 2);
        m_bytes.append(value);
        return *this;
    }
    ServiceRequest &integer(char tag, quint32 value)
    {
        m_bytes.append(tag);
        appendLittleEndian(value, 4);
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    void appendLittleEndian(quint32 value, int size)
    {
        for (int i = 0; i < size; ++i)
            m_bytes.append(char((value >> (8 * i)) & 0xff));
    }
    QByteArray m_bytes;
};

// Runs one action of the embedded engine's service manager to its end;
// the lines it wrote go to output.
bool runService(const ServiceRequest &request, QString *errorText, QStringList *output = nullptr)
{
    const Client &fb = client();
    ISC_STATUS_ARRAY status = {};
    const QByteArray user("SYSDBA");
    QByteArray attach;
    attach.append(char(isc_spb_version)).append(char(isc_spb_current_version));
    attach.append(char(isc_spb_user_name)).append(char(user.size())).append(user);
    isc_svc_handle service = 0;
    if (fb.serviceAttach(status, 0, "service_mgr", &service, ushort(attach.size()), attach.constData())) {
        if (errorText)
            *errorText = statusText(status);
        return false;
    }
    const QByteArray &bytes = request.bytes();
    bool ok = !fb.serviceStart(status, &service, nullptr, ushort(bytes.size()), bytes.constData());
    // The action runs on after the start: its output ends, with an empty
    // line, when it is done, and a failure of its own comes back from the
    // query that would read further.
    const char items[] = { isc_info_svc_line };
    char result[1024];
    while (ok) {
        if (fb.serviceQuery(status, &service, nullptr, 0, nullptr, sizeof items, items, sizeof result, result)) {
            ok = false;
            break;
        }
        if (result[0] != isc_info_svc_line)
            break;
        const int length = uchar(result[1]) | uchar(result[2]) << 8;
        if (length == 0)
            break;
        if (output && length <= int(sizeof result) - 3)
            output->append(QString::fromLocal8Bit(result + 3, length).split(QLatin1Char('\n')));
    }
    if (!ok && errorText)
        *errorText = statusText(status);
    ISC_STATUS_ARRAY detachStatus = {};
    fb.serviceDetach(detachStatus, &service);
    return ok;
}

// Runs one statement on the database in a transaction of its own.
bool executeOn(const QString &path, const char *statement, QString *errorText)
{
    const Client &fb = client();
    ISC_STATUS_ARRAY status = {};
    const QByteArray user("SYSDBA");
    QByteArray parameters;
    parameters.append(char(isc_dpb_version1));
    parameters.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
    const QByteArray file = nativePath(path);
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    bool ok
        = !fb.attachDatabase(status, 0, file.constData(), &database, short(parameters.size()), parameters.constData())
        && !fb.startTransaction(status, &transaction, 1, &database, 0, nullptr)
        && !fb.executeImmediate(status, &database, &transaction, 0, statement, 3, nullptr)
        && !fb.commitTransaction(status, &transaction);
    if (!ok && errorText)
        *errorText = statusText(status);
    ISC_STATUS_ARRAY cleanup = {};
    if (transaction)
        fb.rollbackTransaction(cleanup, &transaction);
    if (database)
        fb.detachDatabase(cleanup, &database);
    return ok;
}

// One backup at a time in the process: a backup that finds the database
// locked for backup ends that lock as left over, which must never be the
// lock of another backup still running.
QMutex &backupLock()
{
    static QMutex mutex;
    return mutex;
}

// What a backup writes in its working folder: the engine's copy of the
// pages, and the database made of them.
const char pagesName[] = "level0.nbk";
const char restoredName[] = "restored.fdb";

} // namespace

QReadWriteLock &FirebirdEmbedded::attachLock()
{
    static QReadWriteLock lock;
    return lock;
}

void FirebirdEmbedded::prepareEnvironment()
{
    QMutexLocker locker(&environmentLock());
    QByteArray folder = qgetenv("FIREBIRD_LOCK");
    if (folder.isEmpty()) {
        folder = QFile::encodeName(chooseLockFolder());
        qputenv("FIREBIRD_LOCK", folder);
    } else {
        QDir().mkpath(QFile::decodeName(folder));
    }
}

QString FirebirdEmbedded::lockFolder()
{
    return QFile::decodeName(qgetenv("FIREBIRD_LOCK"));
}

QString FirebirdEmbedded::lockFolderProblem()
{
    prepareEnvironment();
    const QString problem = FolderAccess::writeProblem(lockFolder());
    if (problem.isEmpty())
        return problem;
    return QString::fromUtf8("Firebird 的锁文件夹（FIREBIRD_LOCK）用不了：%1").arg(problem);
}

bool FirebirdEmbedded::createDatabase(const QString &path, QString *errorText)
{
    prepareEnvironment();
    if (QFileInfo::exists(path)) {
        if (errorText)
            *errorText = QStringLiteral("file exists: ") + path;
        return false;
    }
    QString quoted = QDir::toNativeSeparators(path);
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    const QByteArray statement = QByteArrayLiteral("CREATE DATABASE '") + QFile::encodeName(quoted)
        + QByteArrayLiteral("' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8");

    const Client &fb = client();
    if (!fb.ready) {
        if (errorText)
            *errorText = fb.error;
        return false;
    }
    ISC_STATUS_ARRAY status = {};
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    if (fb.executeImmediate(status, &database, &transaction, 0, statement.constData(), 3, nullptr)) {
        if (errorText)
            *errorText = statusText(status);
        return false;
    }
    fb.detachDatabase(status, &database);
    return true;
}

bool FirebirdEmbedded::isDatabaseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The header page: its page type, the page size and the on-disk
    // structure version, which carries Firebird's own flag.
    const QByteArray head = file.read(20);
    if (head.size() < 20 || head.at(0) != 1)
        return false;
    const int pageSize = uchar(head.at(16)) | uchar(head.at(17)) << 8;
    const int version = uchar(head.at(18)) | uchar(head.at(19)) << 8;
    return (version & 0x8000) && pageSize >= 1024 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
}

bool FirebirdEmbedded::backupDatabase(const QString &path, const QString &target, QString *errorText)
{
    prepareEnvironment();
    const Client &fb = client();
    if (!fb.ready) {
        if (errorText)
            *errorText = fb.error;
        return false;
    }
    // A copy of the file as it lies would take pages from before and after
    // the writes of other connections. The engine's own backup copies every
    // page as it stood when the backup began, while the writes that come
    // meanwhile wait in a file of their own. Its copy is marked as taken
    // mid-backup and opens only after the engine's restore, which writes a
    // plain database again. Both refuse to overwrite a file, so they work in
    // a fresh folder beside the target, on the same file system, from which
    // the finished copy is renamed over the target.
    //
    // Another process that has the file open keeps the engine of this one
    // out: said plainly, rather than as the engine's lock error.
    const auto heldElsewhere = [&] {
        const int others = otherProcessesHolding(path);
        if (others > 0 && errorText)
            *errorText = QString::fromUtf8("不能备份数据库 %1：另外 %2 个程序（例如另一个正在运行的 vesk）打开着它，"
                                           "嵌入式 Firebird 只让一个程序打开一个数据库文件。"
                                           "请在打开它的那个程序里备份，或先关闭那个程序再备份")
                             .arg(QDir::toNativeSeparators(path), QString::number(others));
        return others > 0;
    };
    if (heldElsewhere())
        return false;
    BackupWorkFolder work(target, { QLatin1String(pagesName), QLatin1String(restoredName) });
    if (!work.isValid()) {
        if (errorText)
            *errorText = work.errorString();
        return false;
    }
    const QString pages = work.filePath(QLatin1String(pagesName));
    const QString restored = work.filePath(QLatin1String(restoredName));
    // A database file replaced meanwhile would leave the backup half of one
    // file and half of the other.
    QReadLocker attaching(&attachLock());
    const DatabaseLock attachingHere(path, DatabaseLock::Shared);
    if (!attachingHere.isLocked()) {
        if (errorText)
            *errorText = attachingHere.errorString();
        return false;
    }
    const ServiceRequest backup = ServiceRequest(isc_action_svc_nbak)
                                      .text(isc_spb_dbname, nativePath(path))
                                      .text(isc_spb_nbk_file, nativePath(pages))
                                      .integer(isc_spb_nbk_level, 0);
    QMutexLocker locker(&backupLock());
    bool copied = runService(backup, errorText);
    // A backup whose process ended before the backup did leaves the
    // database locked for backup (its writes going to a file beside it),
    // and every later backup would be refused. Ending that lock merges the
    // writes back; when there was none, nothing changes.
    if (!copied && executeOn(path, "ALTER DATABASE END BACKUP", nullptr)) {
        QFile::remove(pages);
        copied = runService(backup, errorText);
    }
    // One that came in meanwhile.
    if (!copied)
        heldElsewhere();
    locker.unlock();
    attaching.unlock();
    copied = copied
        && runService(ServiceRequest(isc_action_svc_nrest)
                          .text(isc_spb_dbname, nativePath(restored))
                          .text(isc_spb_nbk_file, nativePath(pages)),
            errorText);
    if (!copied)
        return false;
    // A backup that says it is done is one the restore takes back.
    QString damage;
    if (!validateDatabase(restored, &damage)) {
        if (errorText)
            *errorText = QString::fromUtf8("备份的副本没有通过 Firebird 的检查（%1），以前的备份留着没动").arg(damage);
        return false;
    }
    if (!work.moveOverTarget(QLatin1String(restoredName))) {
        if (errorText)
            *errorText = work.errorString();
        return false;
    }
    return true;
}

QStringList FirebirdEmbedded::validationDamage(const QStringList &report, const QString &failure)
{
    // The check reports damage as lines of its own; warnings about
    // free-space marks that lag behind their pages are no damage.
    const auto isDamage = [](const QString &text) {
        return !text.isEmpty() && !text.startsWith(QLatin1String("Summary of validation"))
            && !(text.startsWith(QLatin1String("Number of")) && text.contains(QLatin1String("warnings")))
            && !text.startsWith(QLatin1Char(':'));
    };
    QStringList damage;
    for (const QString &line : report) {
        const QString text = line.trimmed();
        if (isDamage(text))
            damage.append(text);
    }
    // The service may also end in a failure that only sums up what it
    // found: a sum of warnings alone ("Summary of validation errors -
    // Number of pointer page warnings : 1") is no failure either.
    const QRegularExpression parts(QStringLiteral("\\s+-\\s+|[\\t\\n]+"));
    const QStringList summed = failure.split(parts, Qt::SkipEmptyParts);
    if (std::any_of(summed.begin(), summed.end(), [&](const QString &part) { return isDamage(part.trimmed()); }))
        damage.prepend(failure);
    return damage;
}

bool FirebirdEmbedded::validateDatabase(const QString &path, QString *errorText)
{
    prepareEnvironment();
    const Client &fb = client();
    if (!fb.ready) {
        if (errorText)
            *errorText = fb.error;
        return false;
    }
    QStringList output;
    QString failure;
    const bool ran = runService(ServiceRequest(isc_action_svc_repair)
                                    .text(isc_spb_dbname, nativePath(path))
                                    .integer(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full),
        &failure, &output);
    if (!ran && failure.trimmed().isEmpty())
        failure = QStringLiteral("the validation did not run");
    const QStringList damage = validationDamage(output, ran ? QString() : failure);
    if (damage.isEmpty())
        return true;
    if (errorText)
        *errorText = damage.join(QLatin1String("; "));
    return false;
}

bool FirebirdEmbedded::endBackupState(const QString &path, QString *errorText)
{
    prepareEnvironment();
    if (!QFileInfo::exists(path + QLatin1String(".delta")))
        return true;
    const Client &fb = client();
    if (!fb.ready) {
        if (errorText)
            *errorText = fb.error;
        return false;
    }
    QMutexLocker locker(&backupLock());
    return executeOn(path, "ALTER DATABASE END BACKUP", errorText);
}

bool FirebirdEmbedded::openInThisProcess(const QString &path)
{
    struct stat file;
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        struct stat open;
        if (::stat(QFile::encodeName(descriptors.filePath(name)).constData(), &open) == 0 && open.st_dev == file.st_dev
            && open.st_ino == file.st_ino)
            return true;
    }
    return false;
}

int FirebirdEmbedded::otherProcessesHolding(const QString &path)
{
    struct stat file;
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return 0;
    // Every lock of the system, one a line: "1: FLOCK ADVISORY WRITE <pid>
    // <major>:<minor>:<inode> <start> <end>"; a waiting one is marked "->".
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray device = QByteArray::number(major(file.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(file.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(qulonglong(file.st_ino));
    QSet<QByteArray> holders;
    const QByteArray self = QByteArray::number(qint64(getpid()));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        if (fields.at(5) == device && fields.at(4) != self)
            holders.insert(fields.at(4));
    }
    return holders.size();
}

namespace {

// The answer to one item of isc_dsql_sql_info, or -1.
int statementInfo(const QVariant &statement, char item, char subItem = 0)
{
    // The driver names the type "isc_stmt_handle", an alias of the integer
    // type it stands for.
    if (statement.userType() != qMetaTypeId<isc_stmt_handle>() || !client().ready)
        return -1;
    isc_stmt_handle handle = *static_cast<const isc_stmt_handle *>(statement.constData());
    if (!handle)
        return -1;
    ISC_STATUS_ARRAY status = {};
    const char items[] = { item };
    char buffer[64] = {};
    if (client().statementInfo(status, &handle, sizeof items, items, sizeof buffer, buffer) || buffer[0] != item)
        return -1;
    const Client &fb = client();
    const int length = int(fb.vaxInteger(buffer + 1, 2));
    if (!subItem)
        return int(fb.vaxInteger(buffer + 3, short(length)));
    // A list of counts, each an item, a length of two bytes and the count.
    int sum = 0;
    for (const char *at = buffer + 3; at < buffer + 3 + length && *at != isc_info_end;) {
        const char countItem = *at;
        const short size = short(fb.vaxInteger(at + 1, 2));
        if (countItem == isc_info_req_insert_count || countItem == isc_info_req_update_count
            || countItem == isc_info_req_delete_count)
            sum += int(fb.vaxInteger(at + 3, size));
        at += 3 + size;
    }
    return sum;
}

} // namespace

bool FirebirdEmbedded::isSingletonStatement(const QVariant &statement)
{
    return statementInfo(statement, isc_info_sql_stmt_type) == isc_info_sql_stmt_exec_procedure;
}

int FirebirdEmbedded::changedRows(const QVariant &statement)
{
    return statementInfo(statement, isc_info_sql_records, 1);
}
