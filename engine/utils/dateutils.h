#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

// Date-time text, month lengths and the Chinese lunar calendar of the lunar
// years 1900 to 2100. Conversions that fail give the integer 0 (and a debug
// message), never a script error; every operation is safe from any thread.
class DateUtils : public QObject
{
    Q_OBJECT
public:
    explicit DateUtils(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

public slots:
    static QString dateTimeToStr(const QDateTime &date);
    // A map of lunarYear, lunarMonth, leap, lunarDay, lunarSX, year, month, day.
    static QVariant dateToLunar(const QDate &date);
    // An invalid QVariant for an empty value; else as above for its date.
    static QVariant dateToLunar(const QVariant &date);
    static int getMonthDays(const QDate &date);
    // A map of year, month, day.
    static QVariant dateFromLunar(int lunarYear, int lunarMonth, int lunarDay, bool isLeap);
};
