/*
 * Builds the sales table and fills it with a reproducible history of tickets. addSalesTable only
 * creates the table and its ticket index. addDemoSales reads the goods and members back, then
 * walks the 45 days before the given day. For each day it draws a set of sale times, and for each
 * sale a member, a payment kind and up to three distinct articles. Line totals, the ticket's
 * amount due and the change are computed before the lines are written. Everything runs inside one
 * transaction, which is rolled back when an insert fails. The draws come from a generator with a
 * fixed seed, so identical goods and members give an identical history.
 */
#include "demosales.h"

#include <QDateTime>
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

struct Article
{
    QString code;
    QString name;
    double price;
};

bool failed(const QSqlQuery &query)
{
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}

} // namespace

bool addSalesTable(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS sales (id INTEGER PRIMARY KEY, "
                           "sold_at TEXT NOT NULL, goods_code TEXT NOT NULL REFERENCES goods (code), goods_name TEXT, "
                           "quantity INTEGER NOT NULL CHECK (quantity > 0), unit_price REAL NOT NULL, "
                           "member INTEGER NOT NULL, total REAL NOT NULL, paid REAL NOT NULL, "
                           "pay_kind TEXT NOT NULL, ticket INTEGER, "
                           "member_id INTEGER REFERENCES members (id))")))
        return failed(query);
    if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS sales_ticket ON sales (ticket)")))
        return failed(query);
    return true;
}

bool addDemoSales(QSqlDatabase &db, const QDate &today)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT code, name, price FROM goods ORDER BY code")))
        return failed(query);
    QVector<Article> goods;
    while (query.next())
        goods.append({ query.value(0).toString(), query.value(1).toString(), query.value(2).toDouble() });
    if (!query.exec(QStringLiteral("SELECT id FROM members ORDER BY id")))
        return failed(query);
    QVector<qlonglong> members;
    while (query.next())
        members.append(query.value(0).toLongLong());
    // With no goods there is nothing to sell, and the function returns before opening a
    // transaction.
    if (goods.isEmpty())
        return true;
    const QStringList kinds { QStringLiteral("现金"), QStringLiteral("银行卡"), QStringLiteral("微信"),
        QStringLiteral("支付宝") };
    // The same shop history on every build, dated back from the build day.
    QRandomGenerator random(2026);
    if (!db.transaction())
        return false;
    // Each line keeps the article's name as sold, as the till writes it.
    query.prepare(QStringLiteral("INSERT INTO sales (ticket, sold_at, goods_code, goods_name, quantity, unit_price, "
                                 "member, member_id, total, paid, pay_kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    int ticket = 0;
    for (int back = 45; back >= 1; --back) {
        const QDate day = today.addDays(-back);
        // Three to ten tickets a day: bounded(8) yields 0 to 7.
        const int count = 3 + random.bounded(8);
        QVector<int> minutes;
        for (int i = 0; i < count; ++i)
            minutes.append(9 * 60 + random.bounded(12 * 60));
        std::sort(minutes.begin(), minutes.end());
        for (int minute : minutes) {
            ++ticket;
            const QString soldAt = QDateTime(day, QTime(minute / 60, minute % 60, random.bounded(60)))
                                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // About three tickets in ten go to a member, and only when members exist; otherwise a
            // null LongLong binds as SQL NULL. Skipping the draw when the list is empty shifts
            // every later draw.
            const QVariant member = !members.isEmpty() && random.bounded(10) < 3
                ? QVariant(members.at(random.bounded(members.size())))
                : QVariant(QVariant::LongLong);
            const QString kind = kinds.at(random.bounded(kinds.size()));
            // Each line an article of its own, as the till keeps one line per article.
            QVector<int> articles;
            const int lines = 1 + random.bounded(3);
            for (int i = 0; i < lines; ++i) {
                const int article = random.bounded(goods.size());
                // A repeated draw is dropped, so a ticket may have fewer lines than were drawn.
                if (!articles.contains(article))
                    articles.append(article);
            }
            QVector<int> quantities;
            QVector<double> totals;
            double due = 0;
            for (int article : articles) {
                const int quantity = 1 + random.bounded(4);
                quantities.append(quantity);
                const double total
                    = std::round(goods.at(article).price * quantity * (member.isNull() ? 100 : 95)) / 100;
                totals.append(total);
                due += total;
            }
            due = std::round(due * 100) / 100;
            // Cash is handed over in whole notes; the rest pays the amount due.
            // The first line carries the change, as at the till.
            const double change = kind == kinds.first() ? std::ceil(due / 10) * 10 - due : 0;
            for (int i = 0; i < articles.size(); ++i) {
                const auto &article = goods.at(articles.at(i));
                query.addBindValue(ticket);
                query.addBindValue(soldAt);
                query.addBindValue(article.code);
                query.addBindValue(article.name);
                query.addBindValue(quantities.at(i));
                // unit_price keeps the undiscounted price; the discount shows only in total.
                query.addBindValue(article.price);
                query.addBindValue(member.isNull() ? 0 : 1);
                query.addBindValue(member);
                query.addBindValue(totals.at(i));
                // Only the first line's paid exceeds its total, so the ticket's lines together
                // record what was handed over.
                query.addBindValue(std::round((totals.at(i) + (i == 0 ? change : 0)) * 100) / 100);
                query.addBindValue(kind);
                if (!query.exec()) {
                    db.rollback();
                    return failed(query);
                }
            }
        }
    }
    return db.commit();
}
