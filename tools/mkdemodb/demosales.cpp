#include "demosales.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

bool addSalesTable(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sales (id INTEGER PRIMARY KEY, "
                                  "sold_at TEXT NOT NULL, goods_code TEXT NOT NULL REFERENCES goods (code), "
                                  "quantity INTEGER NOT NULL CHECK (quantity > 0), unit_price REAL NOT NULL, "
                                  "member INTEGER NOT NULL, total REAL NOT NULL, paid REAL NOT NULL, "
                                  "pay_kind TEXT NOT NULL)")))
        return true;
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}
