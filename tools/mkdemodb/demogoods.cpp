/*
 * Creates the goods table and inserts 360 articles in one transaction. Every value is computed
 * from the row index i, so each build gives identical rows. Names cycle through the kinds and take
 * the next mark after each full round. Codes run upwards from G10001, and price, stock, listing
 * date and on-sale flag come from small modular formulas.
 */
#include "demogoods.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

namespace {

const char *const kinds[] = { "苹果", "香蕉", "橙子", "葡萄", "西瓜", "牛奶", "酸奶", "面包", "大米", "面条", "鸡蛋",
    "食用油", "酱油", "白糖", "茶叶", "咖啡", "饼干", "矿泉水", "果汁", "毛巾", "牙膏", "洗发水", "香皂", "纸巾" };
// One mark per round through the kinds, so that no two articles share a name:
// the reports tell articles apart by name. Every name ends with its kind, which
// files it under its category.
const char *const marks[] = { "精选", "特级", "有机", "家庭装", "进口", "优选", "经典", "小包装", "礼盒装", "散装",
    "臻品", "实惠装", "超值", "组合装", "便携装" };
const int goodsCount = 360;

bool fail(const QSqlQuery &query)
{
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}

} // namespace

bool addDemoGoods(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE goods (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, "
                                   "name TEXT NOT NULL, price REAL NOT NULL, stock INTEGER NOT NULL, "
                                   "listed TEXT NOT NULL, on_sale INTEGER NOT NULL)")))
        return fail(query);
    if (!db.transaction())
        return false;
    query.prepare(
        QStringLiteral("INSERT INTO goods (code, name, price, stock, listed, on_sale) VALUES (?, ?, ?, ?, ?, ?)"));
    const int kindCount = int(sizeof kinds / sizeof *kinds);
    const int markCount = int(sizeof marks / sizeof *marks);
    const QDate first(2025, 1, 1);
    // 24 kinds times 15 marks gives exactly 360 distinct names, so goodsCount cannot grow without
    // more marks.
    static_assert(goodsCount <= int(sizeof kinds / sizeof *kinds) * int(sizeof marks / sizeof *marks),
        "too few marks for a name of its own per article");
    for (int i = 0; i < goodsCount; ++i) {
        const QString name
            = QString::fromUtf8(marks[(i / kindCount) % markCount]) + QString::fromUtf8(kinds[i % kindCount]);
        query.addBindValue(QStringLiteral("G%1").arg(10001 + i));
        query.addBindValue(name);
        // Prices span 0.50 to 99.99; i = 1 gives 37 + 50 = 87, so 0.87.
        query.addBindValue(double((i * 37) % 9950 + 50) / 100.0);
        query.addBindValue((i * 53) % 400);
        query.addBindValue(first.addDays((i * 7) % 500).toString(Qt::ISODate));
        // Every fifth article, starting with the first, is off sale: 72 of 360.
        query.addBindValue(i % 5 != 0 ? 1 : 0);
        if (!query.exec())
            return fail(query);
    }
    return db.commit();
}
