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

    // A map of lunarYear, lunarMonth, leap, lunarDay, lunarSX, year, month, day.
    // Scripts reach it through the overload below, which takes their dates
    // too: a second overload that takes a date would make QtScript's choice
    // between the two ambiguous.
    static QVariant dateToLunar(const QDate &date);

public slots:
    static QString dateTimeToStr(const QDateTime &date);
    // An invalid QVariant for an empty value; else as above for its date.
    static QVariant dateToLunar(const QVariant &date);
    static int getMonthDays(const QDate &date);
    // A map of year, month, day.
    static QVariant dateFromLunar(int lunarYear, int lunarMonth, int lunarDay, bool isLeap);
};
