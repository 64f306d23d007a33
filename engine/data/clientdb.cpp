#include "data/clientdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QReadWriteLock>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>

#include <list>
#include <memory>

#include "core/appfiles.h"
#include "core/logutils.h"
#include "core/resourceloader.h"
#include "core/scriptconversion.h"
#include "core/sysconfig.h"
#include "data/datatable.h"
#include "data/sqlcasefile.h"
#include "data/sqliteextension.h"
#include "data/sqlitefile.h"
#include "data/sqltext.h"
#include "platform/databaselock.h"
#include "platform/firebirdembedded.h"

namespace {

// Qt lets a connection serve only the thread that opened it: the objects of
// the application's thread share "VESK_DB", those of a worker thread share one
// of that thread's own, so that a worker neither takes the connection from
// under the application's transaction nor runs inside it.
const char mainConnection[] = "VESK_DB";

QString connectionNameOf(const QThread *thread)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || thread == app->thread())
        return QLatin1String(mainConnection);
    return QStringLiteral("VESK_DB_%1").arg(quintptr(thread), 0, 16);
}

// The object whose beginTransaction is open on each connection; freeing any
// other object must leave that connection alone meanwhile.
QMutex &ownersLock()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, const ClientDb *> &owners()
{
    static QHash<QString, const ClientDb *> map;
    return map;
}

const ClientDb *transactionOwner(const QString &connection)
{
    QMutexLocker lock(&ownersLock());
    return owners().value(connection);
}

void setTransactionOwner(const QString &connection, const ClientDb *owner)
{
    QMutexLocker lock(&ownersLock());
    if (owner)
        owners().insert(connection, owner);
    else
        owners().remove(connection);
}

// Prepared statements of the calling thread's SQLite connection, keyed by
// their SQL text: preparing costs more than running a short statement. Qt
// finalizes a connection's statements when it closes, and a statement keeps
// the driver that made it, so a cached one is reused only while both hold.
class StatementCache
{
public:
    using Query = std::shared_ptr<QSqlQuery>;

    Query prepared(const QSqlDatabase &db, const QString &sql, bool *ok)
    {
        const bool cacheable = db.driverName() == QLatin1String("QSQLITE");
        if (cacheable) {
            const auto found = m_index.find(sql);
            if (found != m_index.end()) {
                const auto entry = found.value();
                if (isLive(*entry->second, db)) {
                    m_entries.splice(m_entries.begin(), m_entries, entry);
                    *ok = true;
                    return entry->second;
                }
                m_index.erase(found);
                m_entries.erase(entry);
            }
        }
        Query query = std::make_shared<QSqlQuery>(db);
        query->setForwardOnly(true);
        *ok = query->prepare(sql);
        if (*ok && cacheable) {
            m_entries.emplace_front(sql, query);
            m_index.insert(sql, m_entries.begin());
            if (m_entries.size() > capacity) {
                m_index.remove(m_entries.back().first);
                m_entries.pop_back();
            }
        }
        return query;
    }

    void clear()
    {
        m_index.clear();
        m_entries.clear();
    }

private:
    static bool isLive(const QSqlQuery &query, const QSqlDatabase &db)
    {
        if (query.driver() != db.driver() || !db.isOpen())
            return false;
        const QVariant statement = query.result()->handle();
        return statement.isValid() && *static_cast<void *const *>(statement.constData());
    }

    static const size_t capacity = 100;
    std::list<std::pair<QString, Query>> m_entries;
    QHash<QString, std::list<std::pair<QString, Query>>::iterator> m_index;
};

// The keys of a row map in ascending order, each with the column it takes:
// of two columns with one name the later one, as inserting them in column
// order would leave it. Rows are then built by appending.
SqliteFile::RowLayout rowLayout(const QSqlRecord &record, bool lower)
{
    QMap<QString, int> columns;
    for (int i = 0; i < record.count(); ++i)
        columns.insert(lower ? record.fieldName(i).toLower() : record.fieldName(i), i);
    SqliteFile::RowLayout layout;
    layout.reserve(columns.size());
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        layout.append({ it.key(), it.value() });
    return layout;
}

// One per thread, as the connections are.
StatementCache &statements()
{
    thread_local StatementCache cache;
    return cache;
}

// A worker thread's connection goes with the thread.
void removeWithThread(const QString &name)
{
    QThread *thread = QThread::currentThread();
    const char *marker = "veskDbConnection";
    if (name == QLatin1String(mainConnection) || thread->property(marker).toBool())
        return;
    thread->setProperty(marker, true);
    // Closed there and then: the thread's objects may outlive it for a
    // while, and their connection must not stay attached to the file
    // meanwhile (a restore refuses a database others are attached to).
    QObject::connect(thread, &QThread::finished, [name] {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
}

// Replaces %0, %1 ... in one pass, so that a driver message holding "%1"
// is not substituted again.
QString message(const char *utf8Template, const QStringList &args)
{
    const QString text = QString::fromUtf8(utf8Template);
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int index = text.at(i + 1).digitValue();
            if (index < args.size()) {
                out += args.at(index);
                ++i;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The driver's reason, or why there could be none.
QString connectionError(const QSqlDatabase &db)
{
    const QString text = db.lastError().text();
    if (!text.trimmed().isEmpty())
        return text;
    return db.isOpen() ? QString() : QString::fromUtf8("数据库连接没有打开");
}

QString statementError(const QString &reason, const char *stage, const QString &sql)
{
    return message("%0，%1 SQL：\n%2", { reason, QString::fromUtf8(stage), sql });
}

QString statementError(const QSqlQuery &query, const char *stage, const QString &sql)
{
    return statementError(query.lastError().text(), stage, sql);
}

// True when the open connection is the file that dbName names: the same
// absolute path, or a path ending in dbName at a folder boundary. An object
// without its own file name works on whatever file is open.
bool namesOpenFile(const QString &openName, const QString &dbName, const QString &absolutePath)
{
    if (dbName.isEmpty())
        return true;
    const QString open = QDir::cleanPath(QDir::fromNativeSeparators(openName));
    if (open == QDir::cleanPath(QDir::fromNativeSeparators(absolutePath)))
        return true;
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(dbName));
    return open == wanted || open.endsWith(QLatin1Char('/') + wanted);
}

QString databasePassword()
{
    // Embedded Firebird does not check it; kept configurable for databases
    // that were created with another one.
    const QVariant configured = SysConfig::getValue(QStringLiteral("Database/Password"));
    return configured.isValid() ? configured.toString() : QStringLiteral("quartzine");
}

QStringList toStringList(const QVariantList &list)
{
    QStringList out;
    out.reserve(list.size());
    for (const QVariant &item : list)
        out.append(item.toString());
    return out;
}

QVariantList toVariantList(const QStringList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QString &item : list)
        out.append(item);
    return out;
}

QVariant bindableValue(const QVariant &value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value;
}

// Parameters live until the statement that binds them, whichever way it ends.
class ParameterReset
{
public:
    explicit ParameterReset(QHash<QString, QVariant> &parameters)
        : m_parameters(parameters)
    {
    }
    ~ParameterReset() { m_parameters.clear(); }

private:
    QHash<QString, QVariant> &m_parameters;
};

} // namespace

ClientDb::ClientDb() = default;

ClientDb::~ClientDb()
{
    const QString connection = connectionNameOf(thread());
    rollBackOnRelease();
    const ClientDb *owner = transactionOwner(connection);
    if (owner && owner != this) {
        m_db = QSqlDatabase();
        return;
    }
    closeDatabase();
    m_db = QSqlDatabase();
}

void ClientDb::rollBackOnRelease()
{
    const QString connection = connectionNameOf(thread());
    if (!m_inTransaction || transactionOwner(connection) != this)
        return;
    // Nobody is left to commit it: undo it rather than let the next
    // object's statements run inside it.
    if (m_db.isOpen() && !m_db.rollback())
        LogUtils::error(QStringLiteral("ClientDb: ") + m_db.lastError().text());
    LogUtils::error(QString::fromUtf8("ClientDb 释放时事务还没有提交，已回滚"));
    m_inTransaction = false;
    setTransactionOwner(connection, nullptr);
}

void ClientDb::free()
{
    // The object itself goes at the next turn of the event loop; statements
    // that other objects run before then must not land in its transaction.
    rollBackOnRelease();
    Control::free();
}

QString ClientDb::connectionName()
{
    return connectionNameOf(QThread::currentThread());
}

QString ClientDb::get_DatabaseKind()
{
    if (m_databaseKind.isEmpty())
        m_databaseKind = QStringLiteral("QSQLITE");
    return m_databaseKind;
}

bool ClientDb::openConnection(QSqlDatabase &db)
{
    m_openRefusal.clear();
    if (db.driverName() == QLatin1String("QIBASE")) {
        // Not while the file is being replaced, here or by another process:
        // an attachment to the file that goes would write where nobody
        // ever reads again.
        QReadLocker attaching(&FirebirdEmbedded::attachLock());
        const DatabaseLock attachingElsewhere(db.databaseName(), DatabaseLock::Shared);
        if (!attachingElsewhere.isLocked()) {
            m_openRefusal = attachingElsewhere.errorString();
            return false;
        }
        if (!db.open()) {
            // The engine's own message for a lock folder it cannot write
            // names neither the folder nor the cause.
            m_openRefusal = FirebirdEmbedded::lockFolderProblem();
            return false;
        }
    } else if (!db.open()) {
        return false;
    }
    // Every SQLite open, first or again, must carry the engine's collation
    // and functions before its first statement.
    if (db.driverName() == QLatin1String("QSQLITE")) {
        SqliteExtension::install(db);
        SqliteFile::waitForLocks(SqliteFile::handleOf(db));
    }
    return true;
}

bool ClientDb::openDatabase()
{
    if (m_db.isOpen())
        return true;

    const QString name = connectionName();
    const QString path = AppFiles::appFilePath(m_dbName);
    const bool removeOld = QSqlDatabase::contains(name);
    if (removeOld) {
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (namesOpenFile(existing.databaseName(), m_dbName, path)) {
            if (existing.isOpen() || openConnection(existing)) {
                m_db = existing;
                return true;
            }
        } else if (existing.isOpen() && transactionOwner(name) && transactionOwner(name) != this) {
            // Moving the connection would end that transaction unseen, and
            // its owner's commit would fail later for no reason it could know.
            throwScriptError(message("数据库 %0 上的事务还没有提交或回滚，不能改用数据库 %1",
                { QDir::toNativeSeparators(existing.databaseName()), m_dbName }));
            return false;
        }
    }

    if (!QFileInfo(path).isFile()) {
        throwScriptError(message("数据库 %0 不存在", { m_dbName }));
        return false;
    }

    m_db = QSqlDatabase();
    if (removeOld) {
        QSqlDatabase::database(name, false).close();
        statements().clear();
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db;
    if (m_databaseKind == QLatin1String("QIBASE")) {
        FirebirdEmbedded::prepareEnvironment();
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(databasePassword());
        // Without a host name the client library attaches in embedded mode.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    }
    db.setDatabaseName(path);
    removeWithThread(name);
    m_db = db;
    if (!openConnection(m_db)) {
        const QString reason = m_openRefusal.isEmpty() ? m_db.lastError().text() : m_openRefusal;
        throwScriptError(message("数据库 %0 连接失败，%1", { m_dbName, reason }));
        return false;
    }
    return true;
}

void ClientDb::closeDatabase()
{
    if (m_db.isValid())
        m_db.close();
    // The connection of the object's own thread, even when it is freed elsewhere.
    const QString name = connectionNameOf(thread());
    if (name == connectionName()) {
        statements().clear();
        if (QSqlDatabase::contains(name))
            QSqlDatabase::database(name, false).close();
    }
}

void ClientDb::beginTransaction()
{
    if (!openDatabase())
        return;
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        // Taking the write lock at once: a transaction that read first and
        // then must wait for the lock could only fail, as the writer ahead
        // of it waits for its read to end.
        QSqlQuery begin(m_db);
        if (!begin.exec(QStringLiteral("begin immediate"))) {
            throwScriptError(message("beginTransaction 失败，%0", { begin.lastError().text() }));
            return;
        }
    } else if (!m_db.transaction()) {
        throwScriptError(message("beginTransaction 失败，%0", { connectionError(m_db) }));
        return;
    }
    m_inTransaction = true;
    setTransactionOwner(connectionName(), this);
}

void ClientDb::commitTransaction()
{
    if (!m_inTransaction) {
        throwScriptError(QString::fromUtf8("还没有 beginTransaction"));
        return;
    }
    if (!m_db.commit()) {
        // The transaction is still there to be rolled back when the
        // connection is; the flag stays so that the script can.
        throwScriptError(message("commitTransaction 失败，%0", { connectionError(m_db) }));
        return;
    }
    m_inTransaction = false;
    if (transactionOwner(connectionName()) == this)
        setTransactionOwner(connectionName(), nullptr);
}

void ClientDb::rollbackTransaction()
{
    if (!m_inTransaction) {
        throwScriptError(QString::fromUtf8("还没有 beginTransaction"));
        return;
    }
    // SQLite itself undoes a transaction whose commit or statement failed
    // for a full disk or an I/O error: nothing is left to roll back, and a
    // second error would only hide the first one from the script.
    const bool endedByDatabase = m_db.isOpen() && m_db.driverName() == QLatin1String("QSQLITE")
        && !SqliteFile::inTransaction(SqliteFile::handleOf(m_db));
    const bool rolledBack = endedByDatabase || m_db.rollback();
    m_inTransaction = false;
    if (transactionOwner(connectionName()) == this)
        setTransactionOwner(connectionName(), nullptr);
    if (!rolledBack)
        throwScriptError(message("rollbackTransaction 失败，%0", { connectionError(m_db) }));
}

void ClientDb::batchExecute(const QVariantList &sqlList)
{
    if (!openDatabase())
        return;
    // Every statement runs, as scripts expect of a batch; the failures are
    // logged and the last one reaches the script.
    int failures = 0;
    QString lastError;
    for (const QVariant &item : sqlList) {
        const QString sql = item.toString();
        QSqlQuery query(m_db);
        if (!query.exec(sql)) {
            ++failures;
            lastError = statementError(query, "执行", sql);
            LogUtils::error(lastError);
        }
        query.finish();
    }
    if (failures == 1)
        throwScriptError(lastError);
    else if (failures > 1)
        throwScriptError(
            message("batchExecute 有 %0 条语句失败，最后一条：%1", { QString::number(failures), lastError }));
}

void ClientDb::addParameter(const QString &parameterName, const QVariant &value)
{
    setParameter(parameterName, ScriptConversion::fromScript(value));
}

void ClientDb::setParameter(const QString &parameterName, const QVariant &value)
{
    const QString key = parameterName.contains(QLatin1Char('@')) ? parameterName : QLatin1Char('@') + parameterName;
    m_parameters.insert(key, value);
}

void ClientDb::addDef(const QString &def)
{
    m_defines.append(def);
}

void ClientDb::clearDef()
{
    m_defines.clear();
}

bool ClientDb::checkNames(const QString &parameter, const QStringList &names, bool qualified)
{
    for (const QString &name : names) {
        if (!SqlText::isIdentifier(name, qualified)) {
            throwScriptError(message("参数 %0 中的名称“%1”不合法", { parameter, name }));
            return false;
        }
    }
    return true;
}

std::shared_ptr<QSqlQuery> ClientDb::prepareStatement(const QString &statement, const QString &sql)
{
    bool prepared = false;
    std::shared_ptr<QSqlQuery> query = statements().prepared(m_db, statement, &prepared);
    if (prepared)
        return query;
    throwScriptError(statementError(*query, "准备", sql));
    return nullptr;
}

bool ClientDb::executeStatement(QSqlQuery &query, const QString &sql)
{
    if (query.exec())
        return true;
    throwScriptError(statementError(query, "执行", sql));
    return false;
}

bool ClientDb::bindParameters(
    QSqlQuery &query, const QStringList &names, const QVariantList &params, const QString &sql)
{
    for (const QVariant &item : params) {
        const QVariantMap param = item.toMap();
        setParameter(param.value(QStringLiteral("name")).toString(), param.value(QStringLiteral("value")));
    }
    // A cached statement still holds the values of its last run, and this run
    // overwrites only as many as it binds: one left over would stand in for a
    // placeholder this call gave no value, and the statement would run on an
    // earlier call's value instead of failing. Preparing it again drops them.
    if (query.boundValues().size() > names.size() && !query.prepare(query.lastQuery())) {
        throwScriptError(statementError(query, "准备", sql));
        return false;
    }
    // Neither driver takes "@name": the statement was prepared with one
    // positional placeholder per occurrence, bound here in the same order.
    for (const QString &name : names)
        query.addBindValue(bindableValue(m_parameters.value(name)));
    m_parameters.clear();
    return true;
}

int ClientDb::executeWrite(QSqlQuery &query, const QString &sql, bool takeInsertedId)
{
    const bool executed = executeStatement(query, sql);
    const int affected = executed ? query.numRowsAffected() : -1;
    if (takeInsertedId)
        m_lastInsertedId = executed ? query.lastInsertId() : QVariant();
    query.finish();
    return affected;
}

int ClientDb::insert(const QString &tableName, const QVariantList &fields, const QVariantMap &values)
{
    if (checkParameterEmpty(tableName.isEmpty(), QStringLiteral("tableName"))
        || checkParameterEmpty(fields.isEmpty(), QStringLiteral("fields"))
        || checkParameterEmpty(values.isEmpty(), QStringLiteral("values")))
        return -1;
    const QStringList names = toStringList(fields);
    if (!checkNames(QStringLiteral("tableName"), { tableName }, true) || !checkNames(QStringLiteral("fields"), names))
        return -1;
    if (!openDatabase())
        return -1;

    const QString sql = QStringLiteral("insert into %1 (%2) values (:%3)")
                            .arg(tableName, names.join(QLatin1Char(',')), names.join(QLatin1String(",:")));
    const std::shared_ptr<QSqlQuery> query = prepareStatement(sql, sql);
    if (!query)
        return -1;
    for (const QString &field : names)
        query->bindValue(QLatin1Char(':') + field, bindableValue(values.value(field)));
    return executeWrite(*query, sql, true);
}

int ClientDb::update(
    const QString &tableName, const QString &primaryKey, const QVariantList &fields, const QVariantMap &values)
{
    if (checkParameterEmpty(tableName.isEmpty(), QStringLiteral("tableName"))
        || checkParameterEmpty(primaryKey.isEmpty(), QStringLiteral("primaryKey"))
        || checkParameterEmpty(fields.isEmpty(), QStringLiteral("fields"))
        || checkParameterEmpty(values.isEmpty(), QStringLiteral("values")))
        return -1;
    const QStringList names = toStringList(fields);
    if (!checkNames(QStringLiteral("tableName"), { tableName }, true)
        || !checkNames(QStringLiteral("primaryKey"), { primaryKey }) || !checkNames(QStringLiteral("fields"), names))
        return -1;
    if (!openDatabase())
        return -1;

    QStringList assignments;
    for (const QString &field : names)
        assignments.append(field + QLatin1String("=:") + field);
    const QString sql = QStringLiteral("update %1 set %2 where %3=:%3")
                            .arg(tableName, assignments.join(QLatin1Char(',')), primaryKey);
    const std::shared_ptr<QSqlQuery> query = prepareStatement(sql, sql);
    if (!query)
        return -1;
    for (const QString &field : names)
        query->bindValue(QLatin1Char(':') + field, bindableValue(values.value(field)));
    query->bindValue(QLatin1Char(':') + primaryKey, bindableValue(values.value(primaryKey)));
    return executeWrite(*query, sql, false);
}

int ClientDb::del(const QString &tableName, const QString &field, const QVariant &value)
{
    if (checkParameterEmpty(tableName.isEmpty(), QStringLiteral("tableName"))
        || checkParameterEmpty(field.isEmpty(), QStringLiteral("fields"))
        || checkParameterEmpty(!value.isValid() || value.isNull(), QStringLiteral("value")))
        return -1;
    if (!checkNames(QStringLiteral("tableName"), { tableName }, true)
        || !checkNames(QStringLiteral("fields"), { field }))
        return -1;
    if (!openDatabase())
        return -1;

    const QString sql = QStringLiteral("delete from %1 where %2 = :%2").arg(tableName, field);
    const std::shared_ptr<QSqlQuery> query = prepareStatement(sql, sql);
    if (!query)
        return -1;
    query->bindValue(QLatin1Char(':') + field, bindableValue(ScriptConversion::fromScript(value)));
    return executeWrite(*query, sql, false);
}

int ClientDb::executeNonQuerySQL(const QString &sql, const QVariantList &params)
{
    ParameterReset reset(m_parameters);
    if (!openDatabase())
        return -1;
    if (checkParameterEmpty(sql.isEmpty(), QStringLiteral("sql")))
        return -1;
    QStringList names;
    const QString statement = SqlText::toPositional(sql, &names);
    std::shared_ptr<QSqlQuery> query = prepareStatement(statement, sql);
    if (!query)
        return -1;
    // Firebird runs a statement that returns rows (a selectable procedure,
    // an execute block that suspends) only as far as its rows are fetched,
    // and outside a transaction its driver commits whatever ran by then,
    // also when a later fetch fails. Such a statement gets a transaction of
    // its own, so that it is undone whole when it fails part-way; inside
    // the script's transaction, a savepoint undoes it back to its own start
    // and the transaction goes on. The transaction must be there before the
    // statement is prepared.
    const bool firebird = m_db.driverName() == QLatin1String("QIBASE");
    const bool returnsRows = firebird && query->isSelect();
    bool ownTransaction = false;
    if (returnsRows && !transactionOwner(connectionName())) {
        // A statement keeps the transaction it was prepared in.
        query.reset();
        if (!m_db.transaction()) {
            throwScriptError(statementError(connectionError(m_db), "执行", sql));
            return -1;
        }
        ownTransaction = true;
        query = std::make_shared<QSqlQuery>(m_db);
        query->setForwardOnly(true);
        if (!query->prepare(statement)) {
            throwScriptError(statementError(*query, "准备", sql));
            m_db.rollback();
            return -1;
        }
    }
    // An insert, update or delete with "returning" (and execute procedure)
    // is done whole by its execution and has its one row at once: the
    // driver would give that row again at every fetch, for ever.
    const bool singleton = returnsRows && FirebirdEmbedded::isSingletonStatement(query->result()->handle());
    const QString savepoint = QStringLiteral("VESK_STATEMENT_START");
    const bool withSavepoint
        = returnsRows && !ownTransaction && QSqlQuery(m_db).exec(QStringLiteral("SAVEPOINT ") + savepoint);
    // Anything that stops the statement before its end undoes it.
    auto fail = [&] {
        query->finish();
        if (ownTransaction) {
            m_db.rollback();
        } else if (withSavepoint) {
            QSqlQuery undo(m_db);
            undo.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            undo.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint + QStringLiteral(" ONLY"));
        }
        return -1;
    };
    if (!bindParameters(*query, names, params, sql) || !executeStatement(*query, sql))
        return fail();
    // Its work is done only once every row is fetched.
    if (query->isSelect() && !singleton) {
        while (query->next()) { }
        if (query->lastError().isValid()) {
            const QString failure = query->lastError().text();
            fail();
            throwScriptError(statementError(failure, "执行", sql));
            return -1;
        }
    }
    const int affected
        = singleton ? FirebirdEmbedded::changedRows(query->result()->handle()) : query->numRowsAffected();
    query->finish();
    if (withSavepoint)
        QSqlQuery(m_db).exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint + QStringLiteral(" ONLY"));
    if (ownTransaction && !m_db.commit()) {
        throwScriptError(statementError(connectionError(m_db), "执行", sql));
        m_db.rollback();
        return -1;
    }
    return affected;
}

QVariant ClientDb::selectFirstRow(const QString &sql, const QVariantList &params)
{
    const QVariantList rows = select(sql, params);
    return rows.isEmpty() ? QVariant() : rows.first();
}

QVariant ClientDb::selectSingleRow(const QString &sql, const QVariantList &params)
{
    if (!openDatabase()) {
        m_parameters.clear();
        return QVariant();
    }
    const QVariantList rows = select(sql, params);
    if (rows.size() == 1)
        return rows.first();
    throwScriptError(message("执行SQL“%0”时期待返回一行，现在返回了 %1 行", { sql, QString::number(rows.size()) }));
    return QVariant();
}

QVariantList ClientDb::select(const QString &sql, const QVariantList &params)
{
    ParameterReset reset(m_parameters);
    if (!openDatabase())
        return QVariantList();
    if (!sql.contains(QLatin1String("select"), Qt::CaseInsensitive))
        return QVariantList();

    QStringList names;
    const QString statement = SqlText::toPositional(sql, &names);
    const std::shared_ptr<QSqlQuery> prepared = prepareStatement(statement, sql);
    if (!prepared)
        return QVariantList();
    QSqlQuery &query = *prepared;
    if (!bindParameters(query, names, params, sql) || !executeStatement(query, sql))
        return QVariantList();

    const SqliteFile::RowLayout layout = rowLayout(query.record(), m_fieldNameToLower);
    // Firebird's driver gives the one row of a statement with "returning"
    // again at every fetch.
    const bool singleton = m_db.driverName() == QLatin1String("QIBASE")
        && FirebirdEmbedded::isSingletonStatement(query.result()->handle());
    QVariantList rows;
    QString failure;
    if (query.next() && !SqliteFile::readRows(query, layout, &rows, &failure)) {
        do {
            QVariantMap row;
            for (const auto &column : layout)
                row.insert(row.cend(), column.first, query.value(column.second));
            rows.append(row);
        } while (!singleton && query.next());
        if (query.lastError().isValid())
            failure = query.lastError().text();
    }
    query.finish();
    // A result cut short is no result: the rows read so far would pass for all of them.
    if (!failure.isEmpty()) {
        throwScriptError(statementError(failure, "执行", sql));
        return QVariantList();
    }
    return rows;
}

QStringList ClientDb::defines() const
{
    return toStringList(m_defines);
}

bool ClientDb::refuseFragment(const QString &key)
{
    throwScriptError(message(
        "参数 %0 的值“%1”不能写入SQL：只允许名称、数字、逗号、点和空格", { key, m_parameters.value(key).toString() }));
    return false;
}

void ClientDb::readCaseFile()
{
    m_fileText = ResourceLoader::readResourceText(m_fileName);
}

void ClientDb::loadProcedure()
{
    readCaseFile();
    m_procedureChildren = SqlCaseFile::procedureCases(m_fileText, m_procedure);
}

QVariantList ClientDb::runProcedure(const QVariantList &params)
{
    readCaseFile();
    QStringList lines = SqlCaseFile::procedureBody(m_fileText, m_procedure).split(QLatin1Char('\n'));
    QString refused;
    if (!SqlCaseFile::applyConditionals(&lines, defines(), m_parameters, &refused)) {
        refuseFragment(refused);
        m_parameters.clear();
        m_defines.clear();
        return QVariantList();
    }
    // Kept lines stay lines, so that a "--" comment in the body ends at its
    // own line instead of swallowing the rest of the statement.
    const QVariantList rows = select(lines.join(QLatin1Char('\n')), params);
    m_defines.clear();
    return rows;
}

QVariantList ClientDb::executeProcedure(
    const QString &filename, const QString &procedurename, const QVariantList &defs, const QVariantList &params)
{
    // The file, the procedure and the definitions are the object's own.
    Q_UNUSED(filename)
    Q_UNUSED(procedurename)
    Q_UNUSED(defs)
    return runProcedure(params);
}

QVariantList ClientDb::executeProcedure()
{
    return runProcedure(QVariantList());
}

QString ClientDb::previewSql(const QString &casename)
{
    loadProcedure();
    QVariantMap caseParams;
    QStringList caseDefines;
    SqlCaseFile::caseSettings(m_procedureChildren, casename, &caseParams, &caseDefines);
    m_defines = toVariantList(caseDefines);

    QStringList lines = SqlCaseFile::procedureBody(m_fileText, m_procedure).split(QLatin1Char('\n'));
    QString refused;
    if (!SqlCaseFile::applyConditionals(&lines, caseDefines, m_parameters, &refused)) {
        refuseFragment(refused);
        return QString();
    }
    QStringList shown;
    for (const QString &line : qAsConst(lines)) {
        if (line.size() > 1)
            shown.append(line);
    }
    // The preview is only shown; the case's values are bound when it runs.
    // Values go in line by line: the shown lines are glued without a
    // separator, and "@a" at a line end must not merge with the next line.
    for (auto it = caseParams.constBegin(); it != caseParams.constEnd(); ++it) {
        const QString value = it.value().toString();
        const QString key = QLatin1Char('@') + it.key();
        const bool raw = value.startsWith(QLatin1Char('#'));
        const QString text = raw ? value.mid(1) : QLatin1Char('"') + value + QLatin1Char('"');
        setParameter(it.key(), raw ? value.mid(1) : value);
        for (QString &line : shown)
            line = SqlText::replaceParameter(line, key, text);
    }
    return shown.join(QString());
}

QScriptValue ClientDb::executeSQL(const QString &sql, const QVariantList &params)
{
    auto *table = new DataTable;
    table->setParent(this);
    table->set_Data(select(sql, params));
    table->setEngine(engine() ? engine() : QScriptable::engine());
    return table->scriptValue();
}

QVariantList ClientDb::getCaseNames()
{
    loadProcedure();
    m_caseNames.clear();
    for (const QVariant &child : qAsConst(m_procedureChildren))
        m_caseNames.append(child.toMap().value(QStringLiteral("Name")).toString());
    return m_caseNames;
}

QVariantList ClientDb::getProcedureNames()
{
    readCaseFile();
    return toVariantList(SqlCaseFile::procedureNames(m_fileText));
}
