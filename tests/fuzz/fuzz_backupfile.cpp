// The "bak.db" of a backup archive, checked before it may replace the live
// database: a file from anywhere must be refused without harm, and the live
// database must stay as it was.
#include "data/sqlitefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray liveBytes;

QString makeLiveDatabase(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("live.db"));
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK)
        sqlite3_exec(db,
            "create table goods(id integer primary key, name text);"
            "create table sales(id integer primary key, total real);"
            "insert into goods(name) values ('茶'), ('米');",
            nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        liveBytes = file.readAll();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static const QString live = makeLiveDatabase(folder);
    const QString backup = folder.filePath(QStringLiteral("bak.db"));
    QFile::remove(backup);
    QFile file(backup);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    SqliteFile::canRestore(backup, live);

    QFile check(live);
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != liveBytes)
        std::abort(); // checking a backup must never touch the live database
    return 0;
}
