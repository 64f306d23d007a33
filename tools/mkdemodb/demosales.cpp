#include "demosales.h"

#include <QDateTime>
#include <QPair>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

bool failed(const QSqlQuery &query)
{
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}

} // namespace

bool addSalesTable(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sales (id INTEGER PRIMARY KEY, "
                                   "sold_at TEXT NOT NULL, goods_code TEXT NOT NULL REFERENCES goods (code), "
                                   "quantity INTEGER NOT NULL CHECK (quantity > 0), unit_price REAL NOT NULL, "
                                   "member INTEGER NOT NULL, total REAL NOT NULL, paid REAL NOT NULL, "
                                   "pay_kind TEXT NOT NULL)")))
        return failed(query);
    return true;
}

bool addDemoSales(QSqlDatabase &db, const QDate &today)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT code, price FROM goods ORDER BY code")))
        return failed(query);
    QVector<QPair<QString, double>> goods;
    while (query.next())
        goods.append({ query.value(0).toString(), query.value(1).toDouble() });
    if (goods.isEmpty())
        return true;
    const QStringList kinds { QStringLiteral("现金"), QStringLiteral("银行卡"), QStringLiteral("微信"),
        QStringLiteral("支付宝") };
    // The same shop history on every build, dated back from the build day.
    QRandomGenerator random(2026);
    if (!db.transaction())
        return false;
    query.prepare(QStringLiteral("INSERT INTO sales (sold_at, goods_code, quantity, unit_price, member, total, paid, "
                                 "pay_kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int back = 45; back >= 1; --back) {
        const QDate day = today.addDays(-back);
        const int count = 3 + random.bounded(8);
        QVector<int> minutes;
        for (int i = 0; i < count; ++i)
            minutes.append(9 * 60 + random.bounded(12 * 60));
        std::sort(minutes.begin(), minutes.end());
        for (int minute : minutes) {
            const auto &article = goods.at(random.bounded(goods.size()));
            const int quantity = 1 + random.bounded(4);
            const bool member = random.bounded(10) < 3;
            const double total = std::round(article.second * quantity * (member ? 95 : 100)) / 100;
            const QString kind = kinds.at(random.bounded(kinds.size()));
            // Cash is handed over in whole notes; the rest pays the amount due.
            const double paid = kind == kinds.first() ? std::ceil(total / 10) * 10 : total;
            query.addBindValue(QDateTime(day, QTime(minute / 60, minute % 60, random.bounded(60)))
                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            query.addBindValue(article.first);
            query.addBindValue(quantity);
            query.addBindValue(article.second);
            query.addBindValue(member ? 1 : 0);
            query.addBindValue(total);
            query.addBindValue(paid);
            query.addBindValue(kind);
            if (!query.exec()) {
                db.rollback();
                return failed(query);
            }
        }
    }
    return db.commit();
}
