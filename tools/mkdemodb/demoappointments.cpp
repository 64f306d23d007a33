/*
 * Creates the appointments table and fills it from a fixed list, dating each entry relative to the
 * month in which the tool runs. Each entry gives a month offset and a day of that month. The
 * function turns these into an ISO date, binds the text fields and inserts one row per entry
 * through a single prepared statement. It stops at the first failing statement and reports the
 * driver's error on stderr.
 */
#include "demoappointments.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

namespace {

struct DemoAppointment
{
    int monthOffset;
    int day;
    const char *time;
    const char *customer;
    const char *service;
};

// Members' orders that wait for them: goods kept at the counter for a pick-up
// (自提) or brought to their door (送货).
const DemoAppointment demoAppointments[] = {
    { 0, 3, "10:00", "王丽", "自提 大米 2 袋" },
    { 0, 3, "17:30", "陈晨", "送货 牛奶 1 箱" },
    { 0, 8, "09:30", "李明", "送货 食用油 2 桶" },
    { 0, 12, "16:00", "王丽", "自提 水果礼盒" },
    { 0, 15, "11:00", "陈晨", "自提 鸡蛋 2 盒" },
    { 0, 15, "18:00", "李明", "送货 西瓜 2 个" },
    { 0, 21, "10:30", "王丽", "送货 矿泉水 2 箱" },
    { 0, 26, "13:00", "陈晨", "自提 面包 3 袋" },
    { 1, 2, "10:00", "李明", "自提 大米 1 袋" },
    { 1, 9, "14:00", "王丽", "送货 酸奶 1 箱" },
    { 1, 18, "09:00", "陈晨", "送货 面条 2 袋" },
};

} // namespace

bool addDemoAppointments(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE appointments (id INTEGER PRIMARY KEY, day TEXT NOT NULL, "
                                   "time TEXT NOT NULL, customer TEXT NOT NULL, service TEXT NOT NULL)"))) {
        QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
        return false;
    }
    query.prepare(QStringLiteral("INSERT INTO appointments (day, time, customer, service) VALUES (?, ?, ?, ?)"));
    const QDate today = QDate::currentDate();
    const QDate month(today.year(), today.month(), 1);
    for (const DemoAppointment &appointment : demoAppointments) {
        // Counting from the first of the month keeps every day in range: offset 1 and day 18 give
        // the 18th of the next month, whichever day of this month the tool runs.
        const QDate day = month.addMonths(appointment.monthOffset).addDays(appointment.day - 1);
        query.addBindValue(day.toString(Qt::ISODate));
        query.addBindValue(QString::fromLatin1(appointment.time));
        query.addBindValue(QString::fromUtf8(appointment.customer));
        query.addBindValue(QString::fromUtf8(appointment.service));
        if (!query.exec()) {
            QTextStream(stderr) << "mkdemodb: " << query.lastError().text() << '\n';
            return false;
        }
    }
    return true;
}
