#include "platform/firebirdembedded.h"

#include "platform/sharedlibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <ibase.h>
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
    bool ready = false;
    QString error;
};

const Client &client()
{
    static const Client functions = [] {
        static SharedLibrary library(QStringLiteral("fbclient"), 2);
        Client c;
        c.ready = library.bind(c.executeImmediate, "isc_dsql_execute_immediate")
            && library.bind(c.detachDatabase, "isc_detach_database") && library.bind(c.interpret, "fb_interpret");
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

} // namespace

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
