#include "utils/dateutils.h"

#include "data/lunartable.h"

#include <QDebug>

namespace {

const int daysBeforeMonth[] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
const int daysOfMonth[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

const char *const stems[] = { "癸", "甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬" };
const char *const branches[] = { "亥", "子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌" };
const char *const animals[] = { "猪", "鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗" };
const char *const monthNames[] = { "正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "腊" };
const char *const digitNames[] = { "一", "二", "三", "四", "五", "六", "七", "八", "九", "十" };

constexpr int firstYear = 1900;
constexpr int lastYear = 2100;

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int dayOfYear(int year, int month, int day)
{
    return daysBeforeMonth[month - 1] + day + (isLeapYear(year) && month > 2 ? 1 : 0);
}

int newYearDayOfYear(int year)
{
    const quint32 word = LunarTable::word(year);
    return dayOfYear(year, LunarTable::newYearMonth(word), LunarTable::newYearDay(word));
}

// The months of a lunar year in order: 1, ..., L, leap L, L + 1, ..., 12.
struct LunarMonth
{
    int month;
    bool leap;
    int days;
};

int monthsOf(quint32 word, LunarMonth (&months)[13])
{
    const int leapMonth = LunarTable::leapMonth(word);
    int count = 0;
    for (int month = 1; month <= 12; ++month) {
        months[count++] = { month, false, LunarTable::monthDays(word, month) };
        if (month == leapMonth)
            months[count++] = { month, true, LunarTable::leapMonthDays(word) };
    }
    return count;
}

QString dayName(int day)
{
    if (day == 10)
        return QStringLiteral("初十");
    if (day == 20)
        return QStringLiteral("二十");
    if (day == 30)
        return QStringLiteral("三十");
    static const char *const tens[] = { "初", "十", "廿" };
    return QString::fromUtf8(tens[day / 10]) + QString::fromUtf8(digitNames[day % 10 - 1]);
}

QVariantMap lunarMap(int year, int month, int day, bool leap)
{
    const int stem = (year - 1893) % 10;
    const int branch = (year - 1899) % 12;
    const QString monthName = QString::fromUtf8(monthNames[month - 1]);
    return {
        { QStringLiteral("lunarYear"),
            QStringLiteral("%1%2").arg(QString::fromUtf8(stems[stem]), QString::fromUtf8(branches[branch])) },
        { QStringLiteral("lunarMonth"), (leap ? QStringLiteral("%1月(闰)") : QStringLiteral("%1月")).arg(monthName) },
        { QStringLiteral("leap"), leap ? 1 : 0 },
        { QStringLiteral("lunarDay"), dayName(day) },
        { QStringLiteral("lunarSX"), QString::fromUtf8(animals[branch]) },
        { QStringLiteral("year"), year },
        { QStringLiteral("month"), month },
        { QStringLiteral("day"), day },
    };
}

void debugMessage(const char *text)
{
    qDebug().noquote() << QString::fromUtf8(text);
}

} // namespace

QString DateUtils::dateTimeToStr(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant DateUtils::dateToLunar(const QDate &date)
{
    const int y = date.year();
    if (!date.isValid() || y < firstYear || y > lastYear) {
        debugMessage("年份越界~");
        return 0;
    }
    LunarMonth months[13];
    int n = dayOfYear(y, date.month(), date.day()) - newYearDayOfYear(y) + 1;
    if (n >= 1) {
        const int count = monthsOf(LunarTable::word(y), months);
        int i = 0;
        while (i < count - 1 && n > months[i].days)
            n -= months[i++].days;
        return lunarMap(y, months[i].month, n, months[i].leap);
    }
    // Before the new year of its solar year: count back from the end of the
    // lunar year before.
    const int count = monthsOf(LunarTable::word(y - 1), months);
    int r = 1 - n;
    int i = count - 1;
    while (i > 0 && r > months[i].days)
        r -= months[i--].days;
    return lunarMap(y - 1, months[i].month, months[i].days - r + 1, months[i].leap);
}

QVariant DateUtils::dateToLunar(const QVariant &date)
{
    if (date.toString().isEmpty())
        return QVariant();
    return dateToLunar(date.toDate());
}

int DateUtils::getMonthDays(const QDate &date)
{
    return date.daysInMonth();
}

QVariant DateUtils::dateFromLunar(int lunarYear, int lunarMonth, int lunarDay, bool isLeap)
{
    if (lunarYear < firstYear || lunarYear > lastYear) {
        debugMessage("年份越界~");
        return 0;
    }
    if (lunarMonth < 1 || lunarMonth > 12) {
        debugMessage("月份越界");
        return 0;
    }
    const quint32 word = LunarTable::word(lunarYear);
    const int leapMonth = LunarTable::leapMonth(word);
    // A leap flag for a month that has no leap month means the regular month.
    const bool inLeapMonth = isLeap && lunarMonth == leapMonth;
    int daysBefore = 0;
    for (int month = 1; month < lunarMonth; ++month)
        daysBefore += LunarTable::monthDays(word, month);
    if (leapMonth != 0 && lunarMonth > leapMonth)
        daysBefore += LunarTable::leapMonthDays(word);
    int monthLength = LunarTable::monthDays(word, lunarMonth);
    if (inLeapMonth) {
        daysBefore += monthLength;
        monthLength = LunarTable::leapMonthDays(word);
    }
    if (lunarDay < 1 || lunarDay > monthLength) {
        debugMessage("输入月份无效");
        return 0;
    }
    int year = lunarYear;
    int t = newYearDayOfYear(lunarYear) + daysBefore + lunarDay - 1;
    const int yearLength = isLeapYear(year) ? 366 : 365;
    if (t > yearLength) {
        t -= yearLength;
        ++year;
    }
    int month = 1;
    for (;; ++month) {
        const int length = daysOfMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
        if (t <= length)
            break;
        t -= length;
    }
    return QVariantMap { { QStringLiteral("year"), year }, { QStringLiteral("month"), month },
        { QStringLiteral("day"), t } };
}
