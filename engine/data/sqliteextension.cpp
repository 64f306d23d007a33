#include "data/sqliteextension.h"

#include "data/lunartable.h"
#include "data/pinyintable.h"
#include "platform/sqlitelibrary.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QTextCodec>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <optional>
#include <vector>

namespace {

const SqliteLibrary &sqlite()
{
    return SqliteLibrary::get();
}

// ---------------------------------------------------------------------------
// GBK units of UTF-8 text

// A unit below 0x100 is one GBK byte; any other is a double-byte code whose
// lead byte is 0x81 or more.
const quint16 *gbkOfBmp()
{
    static const std::vector<quint16> table = [] {
        std::vector<quint16> map(0x10000, quint16('?'));
        QTextCodec *codec = QTextCodec::codecForName("GBK");
        for (int u = 0; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            const QByteArray bytes = codec->fromUnicode(QString(QChar(ushort(u))));
            if (bytes.size() == 1)
                map[size_t(u)] = uchar(bytes[0]);
            else if (bytes.size() == 2)
                map[size_t(u)] = quint16(uchar(bytes[0]) << 8 | uchar(bytes[1]));
        }
        return map;
    }();
    return table.data();
}

// Decodes the next character of UTF-8 text to its GBK unit. Characters that
// GBK lacks, characters beyond the BMP and malformed bytes become "?", as
// Qt's GBK codec writes them.
int nextGbkUnit(const uchar *&p, const uchar *end, const quint16 *gbk)
{
    const uchar c = *p++;
    if (c < 0x80)
        return c;
    int extra;
    uint code;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        code = c & 0x07;
    } else {
        return '?';
    }
    const uchar *q = p;
    for (int i = 0; i < extra; ++i, ++q) {
        if (q == end || (*q & 0xC0) != 0x80)
            return '?';
        code = code << 6 | (*q & 0x3F);
    }
    p = q;
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
        return '?';
    if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
        return '?';
    return gbk[code];
}

// ---------------------------------------------------------------------------
// Pinyin syllables

bool inGb2312Block(int code)
{
    const int lead = code >> 8, trail = code & 0xFF;
    return (lead >= 0xA1 && lead <= 0xD6 && trail >= 0xA1) || (lead == 0xD7 && trail >= 0xA1 && trail <= 0xF9);
}

// Index into PinyinTable::syllables of a double-byte code; 0 ("?") when the
// reading is unknown. Indexes compare like the syllables they stand for.
int syllableOf(int code)
{
    using E = PinyinTable::Entry;
    const auto byCode = [](const E &e, int c) { return e.code < c; };
    if (inGb2312Block(code)) {
        // The level-1 character belongs to the syllable whose first character
        // is the last one at or before it.
        const E *begin = PinyinTable::levelOneStarts;
        const E *end = begin + PinyinTable::levelOneStartCount;
        const E *it = std::upper_bound(begin, end, code, [](int c, const E &e) { return c < e.code; });
        return it == begin ? 0 : (it - 1)->syllable;
    }
    if ((code >> 8) < 0x81)
        return 0;
    const E *begin = PinyinTable::readings;
    const E *end = begin + PinyinTable::readingCount;
    // The first entry of a code holds its customary reading.
    const E *it = std::lower_bound(begin, end, code, byCode);
    return (it != end && it->code == code) ? it->syllable : 0;
}

// ---------------------------------------------------------------------------
// Collation "pinyin"

int compareLengths(int la, int lb)
{
    if (la == lb)
        return 0;
    // A text sorts after its proper prefixes; the empty text after everything.
    if (la < lb)
        return la == 0 ? 1 : -1;
    return lb == 0 ? -1 : 1;
}

int comparePinyin(void *, int la, const void *a, int lb, const void *b)
{
    if (la == 0 || lb == 0)
        return compareLengths(la, lb);
    const quint16 *gbk = gbkOfBmp();
    const uchar *pa = static_cast<const uchar *>(a), *ea = pa + la;
    const uchar *pb = static_cast<const uchar *>(b), *eb = pb + lb;
    // Equal characters have equal GBK lengths, so walking character by
    // character visits the byte offsets that a byte-wise walk would.
    while (pa < ea && pb < eb) {
        const int ua = nextGbkUnit(pa, ea, gbk);
        const int ub = nextGbkUnit(pb, eb, gbk);
        if (ua == ub)
            continue;
        if (ua > 0xFF && ub > 0xFF) {
            if (!(inGb2312Block(ua) && inGb2312Block(ub))) {
                const int sa = syllableOf(ua), sb = syllableOf(ub);
                if (sa != sb)
                    return sa > sb ? 1 : -1;
            }
            return ua > ub ? 1 : -1;
        }
        const int ba = ua > 0xFF ? ua >> 8 : ua;
        const int bb = ub > 0xFF ? ub >> 8 : ub;
        return ba > bb ? 1 : -1;
    }
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// toPinyin(text, flag)

void toPinyinFunc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite().value_type(argv[0]) != SQLITE_TEXT) {
        sqlite().result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    const bool initials = sqlite().value_int64(argv[1]) == 1;
    const uchar *p = sqlite().value_text(argv[0]);
    const uchar *end = p + sqlite().value_bytes(argv[0]);
    const quint16 *gbk = gbkOfBmp();
    QByteArray out;
    out.reserve(int(end - p) * (initials ? 1 : 3));
    while (p < end) {
        const int unit = nextGbkUnit(p, end, gbk);
        if (unit < 0x80) {
            out.append(char(unit));
            continue;
        }
        // 0x80 (the euro sign) is no character of UTF-8 output.
        const char *syllable = PinyinTable::syllables[unit > 0xFF ? syllableOf(unit) : 0];
        if (initials)
            out.append(syllable[0]);
        else
            out.append(syllable);
    }
    sqlite().result_text(ctx, out.constData(), out.size(), SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------------------
// getbirthday(month1, day1, month2, day2)

void getBirthdayFunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const sqlite3_int64 unknown = 13 * 256 + 32;
    if (argc != 4 || sqlite().value_type(argv[0]) != SQLITE_INTEGER) {
        sqlite().result_int64(ctx, unknown);
        return;
    }
    const sqlite3_int64 month1 = sqlite().value_int64(argv[0]), day1 = sqlite().value_int64(argv[1]);
    const sqlite3_int64 month2 = sqlite().value_int64(argv[2]), day2 = sqlite().value_int64(argv[3]);
    sqlite3_int64 key = unknown;
    if (month1 >= 1 && month1 <= 12)
        key = month1 * 256 + ((day1 >= 1 && day1 <= 30) ? day1 : 32);
    else if (month2 >= 1 && month2 <= 12)
        key = month2 * 256 + ((day2 >= 1 && day2 <= 31) ? day2 : 32);
    sqlite().result_int64(ctx, key);
}

// ---------------------------------------------------------------------------
// joinwith(value, separator, format)

// Lives in SQLite's aggregate context, which SQLite frees after the final
// step; the text buffer passes to SQLite with the result.
struct JoinState
{
    char *text;
    sqlite3_uint64 length;
    sqlite3_uint64 capacity;
};

bool append(JoinState *state, const char *data, sqlite3_uint64 size)
{
    if (size == 0)
        return true;
    const sqlite3_uint64 needed = state->length + size + 1;
    if (needed > state->capacity) {
        sqlite3_uint64 capacity = std::max<sqlite3_uint64>(256, state->capacity * 2);
        while (capacity < needed)
            capacity *= 2;
        char *text = static_cast<char *>(sqlite().realloc64(state->text, capacity));
        if (!text)
            return false;
        state->text = text;
        state->capacity = capacity;
    }
    memcpy(state->text + state->length, data, size);
    state->length += size;
    state->text[state->length] = 0;
    return true;
}

// A format is used only when it holds exactly one floating-point conversion
// (flags, a width and a precision of at most three digits allowed) besides
// "%%": anything else could read arguments that are not there.
bool isDoubleFormat(const char *format)
{
    int conversions = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && strchr("-+ #0", *p))
            ++p;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 3)
                return false;
        if (*p == '.') {
            ++p;
            for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
                if (++digits > 3)
                    return false;
        }
        if (!*p || !strchr("eEfFgG", *p))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

QByteArray formatDouble(const char *format, double value)
{
    // The process runs under the user's locale; SQL text wants a decimal point.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(nullptr);
    QByteArray text(32, Qt::Uninitialized);
    int size = snprintf(text.data(), size_t(text.size()), format, value);
    if (size >= text.size()) {
        text.resize(size + 1);
        size = snprintf(text.data(), size_t(text.size()), format, value);
    }
    if (cLocale)
        uselocale(previous);
    text.resize(std::max(size, 0));
    return text;
}

void joinWithStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite().value_type(argv[1]) != SQLITE_TEXT)
        return;
    QByteArray number;
    const char *value = "";
    sqlite3_uint64 size = 0;
    switch (sqlite().value_type(argv[0])) {
    case SQLITE_INTEGER:
        number = QByteArray::number(sqlite().value_int64(argv[0]));
        value = number.constData();
        size = sqlite3_uint64(number.size());
        break;
    case SQLITE_FLOAT: {
        const char *format = "%0.2f";
        if (sqlite().value_type(argv[2]) == SQLITE_TEXT) {
            const char *given = reinterpret_cast<const char *>(sqlite().value_text(argv[2]));
            if (given && isDoubleFormat(given))
                format = given;
        }
        number = formatDouble(format, sqlite().value_double(argv[0]));
        value = number.constData();
        size = sqlite3_uint64(number.size());
        break;
    }
    case SQLITE_TEXT:
        value = reinterpret_cast<const char *>(sqlite().value_text(argv[0]));
        size = sqlite3_uint64(sqlite().value_bytes(argv[0]));
        break;
    default:
        break;
    }
    auto *state = static_cast<JoinState *>(sqlite().aggregate_context(ctx, sizeof(JoinState)));
    if (!state) {
        sqlite().result_error_nomem(ctx);
        return;
    }
    bool ok = true;
    if (state->length > 0) {
        const char *separator = reinterpret_cast<const char *>(sqlite().value_text(argv[1]));
        ok = append(state, separator, sqlite3_uint64(sqlite().value_bytes(argv[1])));
    }
    if (ok)
        ok = append(state, value, size);
    if (!ok)
        sqlite().result_error_nomem(ctx);
}

void joinWithFinal(sqlite3_context *ctx)
{
    auto *state = static_cast<JoinState *>(sqlite().aggregate_context(ctx, 0));
    if (state && state->text) {
        sqlite().result_text64(ctx, state->text, state->length, sqlite().free, SQLITE_UTF8);
        state->text = nullptr;
        return;
    }
    sqlite().result_text(ctx, "", 0, SQLITE_STATIC);
}

// ---------------------------------------------------------------------------
// getnexttimeofalarm(now, mode, start, end, interval, weekdays, yearly date, time of day)

constexpr qint64 DaySeconds = 86400;

// The times a reminder can name: 0001-01-01 to 9999-12-31 (UTC). Within them
// every date the calendar code below computes fits the C library's local-time
// conversion, and no sum of two in-range values overflows.
constexpr qint64 FirstTime = Q_INT64_C(-62135596800);
constexpr qint64 LastTime = Q_INT64_C(253402300799);

bool inRange(qint64 t)
{
    return t >= FirstTime && t <= LastTime;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

struct Date
{
    qint64 year;
    int month;
    int day;
};

// Proleptic Gregorian calendar from and to days since 1970-01-01.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date civilFromDays(qint64 z)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return { yoe + era * 400 + (m <= 2), m, d };
}

Date dateOfLocal(qint64 local)
{
    return civilFromDays(floorDiv(local, DaySeconds));
}
qint64 localOfDate(qint64 y, int m, int d)
{
    return daysFromCivil(y, m, d) * DaySeconds;
}

bool isLeapYear(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(qint64 y, int m)
{
    static const int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && isLeapYear(y) ? 29 : lengths[m - 1];
}

// Local seconds: Unix seconds plus the zone's offset at that moment, so that
// a local day starts at a multiple of 86400 in every zone and season.
qint64 localOfUnix(qint64 t)
{
    const time_t value = time_t(t);
    struct tm parts;
    if (!localtime_r(&value, &parts))
        return t;
    return t + parts.tm_gmtoff;
}

qint64 unixOfLocal(qint64 local)
{
    const Date date = dateOfLocal(local);
    const qint64 second = floorMod(local, DaySeconds);
    struct tm parts = {};
    parts.tm_year = int(date.year - 1900);
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    parts.tm_hour = int(second / 3600);
    parts.tm_min = int(second / 60 % 60);
    parts.tm_sec = int(second % 60);
    parts.tm_isdst = -1;
    const time_t t = mktime(&parts);
    return t == time_t(-1) ? local - (localOfUnix(local) - local) : qint64(t);
}

// Unix seconds of midnight at UTC+8 of a lunar date (a regular month, never
// the leap month), as the calendar is kept in that zone whatever the
// machine's; false outside the table or for a day the month lacks.
bool lunarToUnix(qint64 year, qint64 month, qint64 day, qint64 *seconds)
{
    if (year < LunarTable::firstYear || year > LunarTable::lastYear || month < 1 || month > 12 || day < 1 || day > 30)
        return false;
    const LunarTable::Year &entry = LunarTable::years[year - LunarTable::firstYear];
    const auto length = [&](qint64 m) { return (entry.bigMonths >> (m - 1)) & 1 ? 30 : 29; };
    if (day > length(month))
        return false;
    qint64 days = entry.newYearOffset + day - 1;
    for (qint64 m = 1; m < month; ++m)
        days += length(m);
    if (entry.leapMonth != 0 && entry.leapMonth < month)
        days += entry.leapMonthBig ? 30 : 29;
    // 1900-01-31 00:00 at UTC+8, the lunar new year of 1900.
    *seconds = Q_INT64_C(-2206425600) + days * DaySeconds;
    return true;
}

// The next reminder in local seconds, or -1. The caller converts the result
// back, except for a lunar date: its Unix time is fixed, and *lunar holds it.
qint64 nextAlarmLocal(qint64 now, qint64 mode, qint64 start, qint64 end, qint64 interval, qint64 weekdays,
    qint64 yearlyDate, qint64 timeOfDay, std::optional<qint64> *lunar)
{
    const qint64 nowL = localOfUnix(now);
    const qint64 secondOfDay = floorMod(nowL, DaySeconds);
    const qint64 today = nowL - secondOfDay;
    const qint64 startL = localOfUnix(start);
    qint64 day = std::max(today, startL);

    if (mode == 1)
        return startL < day ? -1 : startL;
    if (mode < 2 || mode > 6)
        return -1;
    // Today's reminder time has passed; a start on a later day keeps its first day.
    if (timeOfDay >= 0 && timeOfDay < secondOfDay && startL < today + DaySeconds)
        day += DaySeconds;
    if (mode == 2) {
        const qint64 n = interval;
        if (n < 1)
            return -1;
        const qint64 k = (day - startL) / DaySeconds;
        if (k <= 0)
            return startL;
        // k is at most a few million days here, n anything up to the largest integer.
        qint64 days = 0, offset = 0, result = 0;
        if (__builtin_add_overflow(k, (n - k % n) % n, &days) || __builtin_mul_overflow(days, DaySeconds, &offset)
            || __builtin_add_overflow(startL, offset, &result))
            return -1;
        if (n == 1) {
            const qint64 endL = localOfUnix(std::clamp(end, FirstTime, LastTime));
            if (endL > startL && result > endL)
                return -1;
        }
        return result;
    }
    if (mode == 3 || mode == 4) {
        const qint64 wd = floorMod(floorDiv(day, DaySeconds) + 4, 7);
        const qint64 bit = qint64(1) << wd;
        if (weekdays >= bit && weekdays <= 127) {
            qint64 c = wd;
            while (!(weekdays & (qint64(1) << c)))
                ++c;
            return day + (c - wd) * DaySeconds;
        }
        qint64 c = 0;
        while (c < 7 && !(weekdays & (qint64(1) << c)))
            ++c;
        return day + (7 - wd + c) * DaySeconds;
    }
    if (mode == 5) {
        const int sd = dateOfLocal(startL).day;
        Date date = dateOfLocal(day);
        if (date.day <= sd && sd <= monthLength(date.year, date.month)) {
            date.day = sd;
        } else if (sd == 31) {
            date.day = monthLength(date.year, date.month);
        } else {
            do {
                if (++date.month > 12) {
                    date.month = 1;
                    ++date.year;
                }
            } while (monthLength(date.year, date.month) < sd);
            date.day = sd;
        }
        return localOfDate(date.year, date.month, date.day);
    }
    if (yearlyDate == 0) {
        const Date first = dateOfLocal(startL);
        const qint64 year = dateOfLocal(day).year;
        for (qint64 y = year; y <= year + 4; ++y) {
            if (first.day > monthLength(y, first.month))
                continue;
            const qint64 t = localOfDate(y, first.month, first.day);
            if (t >= day)
                return t;
        }
        return -1;
    }
    const qint64 lunarMonth = yearlyDate >> 8, lunarDay = yearlyDate & 0xFF;
    if (lunarMonth >= 13 || lunarDay >= 31)
        return -1;
    // Years before the table's first are passed over all the same.
    for (qint64 y = std::max<qint64>(dateOfLocal(day).year, LunarTable::firstYear); y <= LunarTable::lastYear; ++y) {
        qint64 t = 0;
        if (lunarToUnix(y, lunarMonth, lunarDay, &t) && localOfUnix(t) >= day) {
            *lunar = t;
            return localOfUnix(t);
        }
    }
    return -1;
}

qint64 nextAlarm(qint64 now, qint64 mode, qint64 start, qint64 end, qint64 interval, qint64 weekdays, qint64 yearlyDate,
    qint64 timeOfDay)
{
    if (now == 0)
        now = qint64(time(nullptr));
    if (!inRange(now) || !inRange(start))
        return -1;
    std::optional<qint64> lunar;
    const qint64 result = nextAlarmLocal(now, mode, start, end, interval, weekdays, yearlyDate, timeOfDay, &lunar);
    if (result <= 0)
        return result;
    qint64 due = lunar.value_or(result);
    if (timeOfDay != -1 && __builtin_add_overflow(due, timeOfDay, &due))
        return -1;
    // Days that the calendar code computed can lie past the last date; so can a
    // time of day far beyond one day.
    if (!inRange(due))
        return -1;
    return lunar ? due : unixOfLocal(due);
}

void nextAlarmFunc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    qint64 a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = sqlite().value_int64(argv[i]);
    sqlite().result_int64(ctx, nextAlarm(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
}

} // namespace

bool SqliteExtension::install(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection || !sqlite().ready)
        return false;
    const int deterministic = SQLITE_ANY | SQLITE_DETERMINISTIC;
    int rc = sqlite().create_collation_v2(connection, "pinyin", SQLITE_UTF8, nullptr, comparePinyin, nullptr);
    rc |= sqlite().create_function_v2(
        connection, "toPinyin", 2, deterministic, nullptr, toPinyinFunc, nullptr, nullptr, nullptr);
    rc |= sqlite().create_function_v2(
        connection, "getbirthday", 4, deterministic, nullptr, getBirthdayFunc, nullptr, nullptr, nullptr);
    rc |= sqlite().create_function_v2(
        connection, "joinwith", 3, SQLITE_ANY, nullptr, nullptr, joinWithStep, joinWithFinal, nullptr);
    // Reads the clock when its first argument is 0, so never deterministic.
    rc |= sqlite().create_function_v2(
        connection, "getnexttimeofalarm", 8, SQLITE_ANY, nullptr, nextAlarmFunc, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
}
