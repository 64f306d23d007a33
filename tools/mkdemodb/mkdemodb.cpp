// Prepares the demo application's database: an SQLite file with the table of
// users that the login screen checks. Passwords are kept only as salted
// SHA-256 digests: digest = sha256(salt + ":" + password), in hexadecimal.
// A user's role decides the screens: the owner reaches all, the cashier the
// cash desk and the members.
// It also holds the demo shop's goods with their categories and suppliers, its appointments
// and the sales of its cash desk.
#include "demoappointments.h"
#include "democategories.h"
#include "demogoods.h"
#include "demomembers.h"
#include "demosales.h"
#include "demosuppliers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace {

struct DemoUser
{
    const char *name;
    const char *password;
    const char *displayName;
    const char *role;
};

const DemoUser demoUsers[] = {
    { "admin", "nimbo2026", "店长", "owner" },
    { "cashier", "cashier2026", "收银员", "cashier" },
};

QString makeSalt()
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

QString digest(const QString &salt, const QString &password)
{
    const QByteArray input = (salt + QLatin1Char(':') + password).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

bool run(QSqlQuery &query, const QString &sql)
{
    if (query.exec(sql))
        return true;
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: mkdemodb <database file>\n";
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString temporary = target + QStringLiteral(".tmp");
    QFile::remove(temporary);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mkdemodb"));
        db.setDatabaseName(temporary);
        if (!db.open()) {
            QTextStream(stderr) << "mkdemodb: " << db.lastError().text() << '\n';
            return 1;
        }
        QSqlQuery query(db);
        if (!run(query,
                QStringLiteral(
                    "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                    "display_name TEXT NOT NULL, role TEXT NOT NULL, salt TEXT NOT NULL, digest TEXT NOT NULL)")))
            return 1;
        query.prepare(
            QStringLiteral("INSERT INTO users (name, display_name, role, salt, digest) VALUES (?, ?, ?, ?, ?)"));
        for (const DemoUser &user : demoUsers) {
            const QString salt = makeSalt();
            query.addBindValue(QString::fromUtf8(user.name));
            query.addBindValue(QString::fromUtf8(user.displayName));
            query.addBindValue(QString::fromLatin1(user.role));
            query.addBindValue(salt);
            query.addBindValue(digest(salt, QString::fromUtf8(user.password)));
            if (!query.exec()) {
                QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
                return 1;
            }
        }
        if (!addDemoGoods(db) || !addDemoCategories(db) || !addDemoSuppliers(db))
            return 1;
        if (!addDemoBarcodes(db) || !addDemoMembers(db))
            return 1;
        if (!addDemoAppointments(db))
            return 1;
        if (!addSalesTable(db) || !addDemoSales(db, QDate::currentDate()))
            return 1;
        // The mode stays with the file: a program reading the shop's database
        // (a backup, a look with sqlite3) never holds up the till's writes.
        if (!run(query, QStringLiteral("PRAGMA journal_mode = WAL")))
            return 1;
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mkdemodb"));
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QTextStream(stderr) << "mkdemodb: cannot write " << target << '\n';
        return 1;
    }
    return 0;
}
