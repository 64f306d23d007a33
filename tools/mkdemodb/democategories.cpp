/*
 * Creates the category tree, adds a category_id column to goods and files each article under a
 * category by the ending of its name. Each category row is inserted first. Then, for each of its
 * kinds, an UPDATE sets category_id on every article whose name ends with that kind. The goods
 * table must already exist, since the ALTER TABLE fails otherwise. The inserts and updates run in
 * one transaction.
 */
#include "democategories.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

namespace {

struct Category
{
    int id;
    int parentId;
    const char *name;
    // The kinds of goods (the end of an article's name) filed here.
    const char *kinds[7];
};

// Unused trailing slots of kinds are null, which ends the inner loop below; categories 1 to 3 have
// no kinds and only group the others.
const Category categories[] = {
    { 1, 0, "全部商品", {} },
    { 2, 1, "食品", {} },
    { 3, 1, "日用品", {} },
    { 4, 2, "水果", { "苹果", "香蕉", "橙子", "葡萄", "西瓜" } },
    { 5, 2, "乳品烘焙", { "牛奶", "酸奶", "面包" } },
    { 6, 2, "粮油调味", { "大米", "面条", "鸡蛋", "食用油", "酱油", "白糖" } },
    { 7, 2, "饮品零食", { "茶叶", "咖啡", "饼干", "矿泉水", "果汁" } },
    { 8, 3, "个人护理", { "牙膏", "洗发水", "香皂" } },
    { 9, 3, "家居纸品", { "毛巾", "纸巾" } },
};

bool fail(const QSqlQuery &query)
{
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}

} // namespace

bool addDemoCategories(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE categories (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL, "
                                   "name TEXT NOT NULL)")))
        return fail(query);
    if (!query.exec(QStringLiteral("ALTER TABLE goods ADD COLUMN category_id INTEGER NOT NULL DEFAULT 0")))
        return fail(query);
    if (!db.transaction())
        return false;
    QSqlQuery file(db);
    query.prepare(QStringLiteral("INSERT INTO categories (id, parent_id, name) VALUES (?, ?, ?)"));
    file.prepare(QStringLiteral("UPDATE goods SET category_id = ? WHERE name LIKE ?"));
    for (const Category &category : categories) {
        query.addBindValue(category.id);
        query.addBindValue(category.parentId);
        query.addBindValue(QString::fromUtf8(category.name));
        if (!query.exec())
            return fail(query);
        for (const char *kind : category.kinds) {
            if (!kind)
                break;
            file.addBindValue(category.id);
            // The leading % makes LIKE match names that end in the kind, so 精选苹果 is filed under
            // category 4.
            file.addBindValue(QLatin1Char('%') + QString::fromUtf8(kind));
            if (!file.exec())
                return fail(file);
        }
    }
    return db.commit();
}
