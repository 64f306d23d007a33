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

const DemoAppointment demoAppointments[] = {
    { 0, 3, "10:00", "王丽", "证件照" },
    { 0, 3, "14:30", "陈晨", "全家福" },
    { 0, 8, "09:30", "李明", "婚纱照" },
    { 0, 12, "16:00", "赵雪", "儿童写真" },
    { 0, 15, "11:00", "王丽", "取片" },
    { 0, 15, "15:00", "孙强", "证件照" },
    { 0, 21, "10:30", "周敏", "艺术照" },
    { 0, 26, "13:00", "陈晨", "选片" },
    { 1, 2, "10:00", "李明", "取片" },
    { 1, 9, "14:00", "吴芳", "全家福" },
    { 1, 18, "09:00", "赵雪", "选片" },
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
