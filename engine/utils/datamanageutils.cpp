#include "utils/datamanageutils.h"

#include "data/clientdb.h"
#include "utils/fileutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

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

} // namespace

bool DataManageUtils::backupData(const QString &dbName, const QString &fileDir)
{
    const QString folder = withSlashes(fileDir);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    const QString copy = dir.filePath(QLatin1String(backupName));
    if (!copyReplacing(withSlashes(dbName), copy))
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

    // A fresh folder, so that neither an earlier "bak.db" nor a half-unpacked
    // one can stand in for the archive's.
    QTemporaryDir unpacked;
    if (!unpacked.isValid())
        return false;
    if (!FileUtils::unzip(QFileInfo(archive).absoluteFilePath(), unpacked.path()))
        return false;
    const QString backup = QDir(unpacked.path()).filePath(QLatin1String(backupName));
    if (!QFileInfo(backup).isFile())
        return false;

    if (clientDb)
        clientDb->closeDatabase();
    closeConnectionOn(withSlashes(dbName));
    const bool restored = copyReplacing(backup, withSlashes(dbName));
    // Reopened whatever happened, so the object goes on working on its file.
    if (clientDb)
        clientDb->openDatabase();
    return restored;
}
