/*
 * Creates the suppliers table, adds a supplier_id column to goods and gives each supplier the
 * goods of one category. Each supplier is inserted; then, if it has a category, one UPDATE sets
 * supplier_id on every article filed there. The category_id column it matches on is added by
 * addDemoCategories, which must therefore run first. Articles in categories that no supplier
 * claims keep the default 0.
 */
#include "demosuppliers.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

namespace {

struct Supplier
{
    int id;
    const char *name;
    const char *phone;
    // The category whose goods it delivers (0: none yet).
    int categoryId;
};

// Suppliers with categoryId 0 are stored but deliver nothing; each of categories 4 to 9 is named
// once.
const Supplier suppliers[] = {
    { 1, "鲜果园商贸", "0571-86010001", 4 },
    { 2, "绿源农产品", "0571-86010002", 0 },
    { 3, "金穗粮油", "0571-86010003", 6 },
    { 4, "晨光乳品", "0571-86010004", 5 },
    { 5, "百味调味品", "0571-86010005", 0 },
    { 6, "清泉饮品", "0571-86010006", 7 },
    { 7, "福满食品", "0571-86010007", 0 },
    { 8, "洁净日化", "0571-86010008", 8 },
    { 9, "雅丽纸业", "0571-86010009", 9 },
    { 10, "好运来贸易", "0571-86010010", 0 },
    { 11, "华联批发", "0571-86010011", 0 },
    { 12, "顺达供应链", "0571-86010012", 0 },
};

bool fail(const QSqlQuery &query)
{
    QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
    return false;
}

} // namespace

bool addDemoSuppliers(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE suppliers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                   "phone TEXT NOT NULL DEFAULT '')")))
        return fail(query);
    if (!query.exec(QStringLiteral("ALTER TABLE goods ADD COLUMN supplier_id INTEGER NOT NULL DEFAULT 0")))
        return fail(query);
    if (!db.transaction())
        return false;
    QSqlQuery deliver(db);
    query.prepare(QStringLiteral("INSERT INTO suppliers (id, name, phone) VALUES (?, ?, ?)"));
    // Matching on category_id fills every article of the category in one statement.
    deliver.prepare(QStringLiteral("UPDATE goods SET supplier_id = ? WHERE category_id = ?"));
    for (const Supplier &supplier : suppliers) {
        query.addBindValue(supplier.id);
        query.addBindValue(QString::fromUtf8(supplier.name));
        query.addBindValue(QString::fromUtf8(supplier.phone));
        if (!query.exec())
            return fail(query);
        if (supplier.categoryId == 0)
            continue;
        deliver.addBindValue(supplier.id);
        deliver.addBindValue(supplier.categoryId);
        if (!deliver.exec())
            return fail(deliver);
    }
    return db.commit();
}
