/*
 * Converts between Gregorian dates and Chinese lunar dates for the years 1900 to 2100, using one
 * LunarTable word per year. dateToLunar counts the days from the lunar new year and walks the
 * month list that monthsOf builds, stepping back into the previous lunar year when the date comes
 * before the new year. dateFromLunar adds up the lunar month lengths and then walks the Gregorian
 * month table. The texts of every result map are built once and shared by all calls. Each failure
 * logs a debug message and returns the integer 0.
 */
#include "utils/dateutils.h"

#include "core/logutils.h"
#include "core/scriptconversion.h"
#include "data/lunartable.h"

namespace {

// Days before each month in a common year; dayOfYear adds one for months after February in a leap
// year, so 1 March 2000 gives 59 + 1 + 1 = 61.
const int daysBeforeMonth[] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
const int daysOfMonth[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

const char *const stemNames[] = { "癸", "甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬" };
const char *const branchNames[] = { "亥", "子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌" };
const char *const animalNames[] = { "猪", "鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗" };
const char *const monthNumbers[] = { "正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "腊" };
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

// The lunar new year's day of the year, counted within the same solar year.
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

// Writes 12 entries, or 13 when the word names a leap month from 1 to 12, and returns that count;
// a leap month of 0 matches no month, so none is added.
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

// The texts of the lunar date map, made once: a calendar of several years
// asks for thousands of dates.
struct LunarTexts
{
    QString yearNames[10][12]; // by stem and branch
    QString animals[12];
    QString monthNames[12][2]; // regular, leap
    QString dayNames[30];
    const QString lunarYear = QStringLiteral("lunarYear"), lunarMonth = QStringLiteral("lunarMonth"),
                  leap = QStringLiteral("leap"), lunarDay = QStringLiteral("lunarDay"),
                  lunarSX = QStringLiteral("lunarSX"), year = QStringLiteral("year"), month = QStringLiteral("month"),
                  day = QStringLiteral("day");

    LunarTexts()
    {
        for (int stem = 0; stem < 10; ++stem) {
            for (int branch = 0; branch < 12; ++branch)
                yearNames[stem][branch] = QStringLiteral("%1%2").arg(
                    QString::fromUtf8(stemNames[stem]), QString::fromUtf8(branchNames[branch]));
        }
        for (int i = 0; i < 12; ++i) {
            animals[i] = QString::fromUtf8(animalNames[i]);
            monthNames[i][0] = QStringLiteral("%1月").arg(QString::fromUtf8(monthNumbers[i]));
            monthNames[i][1] = QStringLiteral("%1月(闰)").arg(QString::fromUtf8(monthNumbers[i]));
        }
        static const char *const tens[] = { "初", "十", "廿" };
        // Each day name is a tens prefix plus a digit name; days 20 and 30 are then given their
        // own texts below.
        for (int day = 1; day <= 30; ++day) {
            dayNames[day - 1] = QString::fromUtf8(tens[(day - 1) / 10]) + QString::fromUtf8(digitNames[(day - 1) % 10]);
        }
        dayNames[19] = QStringLiteral("二十");
        dayNames[29] = QStringLiteral("三十");
    }
};

QVariantMap lunarMap(int year, int month, int day, bool leap)
{
    // Built on the first call, which C++ makes thread-safe, and only read after that.
    static const LunarTexts texts;
    // Years are at least 1900, so neither remainder is negative; for 1900, stem is 7 and branch is
    // 1.
    const int stem = (year - 1893) % 10;
    const int branch = (year - 1899) % 12;
    return {
        { texts.lunarYear, texts.yearNames[stem][branch] },
        { texts.lunarMonth, texts.monthNames[month - 1][leap ? 1 : 0] },
        { texts.leap, leap ? 1 : 0 },
        { texts.lunarDay, texts.dayNames[day - 1] },
        { texts.lunarSX, texts.animals[branch] },
        { texts.year, year },
        { texts.month, month },
        { texts.day, day },
    };
}

// To the program's log, not the terminal it was started from.
void debugMessage(const char *text)
{
    LogUtils::debug(QString::fromUtf8(text));
}

} // namespace

QString DateUtils::dateTimeToStr(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant DateUtils::dateToLunar(const QDate &date)
{
    const int y = date.year();
    // An invalid date and a year outside the table both give 0 rather than a map.
    if (!date.isValid() || y < firstYear || y > lastYear) {
        debugMessage("年份越界~");
        return 0;
    }
    LunarMonth months[13];
    // n is the 1-based day within the lunar year: a date on the new-year day gives 1, and the day
    // before it gives 0.
    int n = dayOfYear(y, date.month(), date.day()) - newYearDayOfYear(y) + 1;
    if (n >= 1) {
        const int count = monthsOf(LunarTable::word(y), months);
        int i = 0;
        // Stopping at the last month keeps i within the count even if n were larger than the year.
        while (i < count - 1 && n > months[i].days)
            n -= months[i++].days;
        return lunarMap(y, months[i].month, n, months[i].leap);
    }
    // Before the new year of its solar year: count back from the end of the
    // lunar year before.
    const int count = monthsOf(LunarTable::word(y - 1), months);
    // r counts back from the last day of the previous lunar year: n = 0 gives r = 1, which is the
    // final day of that year's last month.
    int r = 1 - n;
    int i = count - 1;
    while (i > 0 && r > months[i].days)
        r -= months[i--].days;
    return lunarMap(y - 1, months[i].month, months[i].days - r + 1, months[i].leap);
}

QVariant DateUtils::dateToLunar(const QVariant &date)
{
    // An empty value gives an invalid QVariant rather than the integer 0.
    if (date.toString().isEmpty())
        return QVariant();
    return dateToLunar(ScriptConversion::fromScript(date).toDate());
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
    // Days before the requested month: the regular months before it, plus the leap month when it
    // comes earlier.
    int daysBefore = 0;
    for (int month = 1; month < lunarMonth; ++month)
        daysBefore += LunarTable::monthDays(word, month);
    if (leapMonth != 0 && lunarMonth > leapMonth)
        daysBefore += LunarTable::leapMonthDays(word);
    int monthLength = LunarTable::monthDays(word, lunarMonth);
    // A leap month follows its regular month, so the regular month's length counts as days before
    // it.
    if (inLeapMonth) {
        daysBefore += monthLength;
        monthLength = LunarTable::leapMonthDays(word);
    }
    if (lunarDay < 1 || lunarDay > monthLength) {
        debugMessage("输入月份无效");
        return 0;
    }
    int year = lunarYear;
    // The day of the solar year of lunarYear; a result past the year's length moves into the next
    // year, for example t = 370 in a common year becomes day 5 of the next year.
    int t = newYearDayOfYear(lunarYear) + daysBefore + lunarDay - 1;
    const int yearLength = isLeapYear(year) ? 366 : 365;
    if (t > yearLength) {
        t -= yearLength;
        ++year;
    }
    int month = 1;
    // t is at least 1 here, so the loop stops at the month that contains it.
    for (;; ++month) {
        const int length = daysOfMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
        if (t <= length)
            break;
        t -= length;
    }
    return QVariantMap { { QStringLiteral("year"), year }, { QStringLiteral("month"), month },
        { QStringLiteral("day"), t } };
}
