/*
 * Creates and fills the members table, then gives the goods an EAN-13 bar code column derived from
 * their shop codes. addDemoMembers inserts a fixed list of three members. addDemoBarcodes reads
 * every article's id and code and computes a bar code for each inside one transaction. It finally
 * adds a unique index on the new column. addDemoBarcodes needs the goods table and can run only
 * once, since its ALTER TABLE fails if the column exists.
 */
#include "demomembers.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

namespace {

struct DemoMember
{
    const char *phone;
    const char *name;
    const char *birthday;
    // The percentage of the price the member pays.
    int discount;
    const char *remarks;
    const char *photo;
};

const DemoMember demoMembers[] = {
    { "13800138000", "王丽", "1984-02-02", 95, "喜欢淡色系，周末来店", "members/member1.png" },
    { "13912345678", "陈晨", "1990-09-18", 95, "", "members/member2.png" },
    { "13655554444", "李明", "1978-05-06", 95, "", "members/member3.png" },
};

bool failedQuery(const QSqlQuery &query)
{
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}

// Appends the EAN-13 check digit: weights 1 and 3 alternate from the left, and the digit tops the
// sum up to a multiple of ten. For 690123410001 the sum is 57, which gives 3; a sum already ending
// in 0 gives 0.
QString withCheckDigit(const QString &twelve)
{
    int sum = 0;
    for (int i = 0; i < twelve.size(); ++i)
        sum += twelve.at(i).digitValue() * (i % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

} // namespace

bool addDemoMembers(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS members (id INTEGER PRIMARY KEY, "
                                   "phone TEXT NOT NULL UNIQUE, name TEXT NOT NULL, birthday TEXT, "
                                   "discount INTEGER NOT NULL DEFAULT 95, remarks TEXT, photo TEXT)")))
        return failedQuery(query);
    query.prepare(QStringLiteral(
        "INSERT INTO members (phone, name, birthday, discount, remarks, photo) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const DemoMember &member : demoMembers) {
        query.addBindValue(QString::fromLatin1(member.phone));
        query.addBindValue(QString::fromUtf8(member.name));
        query.addBindValue(QString::fromLatin1(member.birthday));
        query.addBindValue(member.discount);
        query.addBindValue(QString::fromUtf8(member.remarks));
        query.addBindValue(QString::fromLatin1(member.photo));
        if (!query.exec())
            return failedQuery(query);
    }
    return true;
}

bool addDemoBarcodes(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("ALTER TABLE goods ADD COLUMN barcode TEXT")))
        return failedQuery(query);
    if (!query.exec(QStringLiteral("SELECT id, code FROM goods")))
        return failedQuery(query);
    QList<QPair<qlonglong, QString>> goods;
    while (query.next())
        goods.append({ query.value(0).toLongLong(), query.value(1).toString() });
    if (!db.transaction())
        return false;
    query.prepare(QStringLiteral("UPDATE goods SET barcode = ? WHERE id = ?"));
    for (const auto &article : goods) {
        // G10001 -> 690123410001x
        query.addBindValue(withCheckDigit(QStringLiteral("6901234") + article.second.mid(1).right(5)));
        query.addBindValue(article.first);
        if (!query.exec()) {
            db.rollback();
            return failedQuery(query);
        }
    }
    if (!db.commit())
        return false;
    // The index is built after all updates, so it fails if two articles got the same bar code, as
    // codes sharing their last five digits would.
    return query.exec(QStringLiteral("CREATE UNIQUE INDEX goods_barcode ON goods (barcode)")) || failedQuery(query);
}
