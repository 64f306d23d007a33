#include "core/scriptconversion.h"

#include "core/scriptlist.h"

#include <QMetaMethod>
#include <QScriptContext>
#include <QScriptContextInfo>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

namespace {

const double msPerDay = 86400000.0;
const qint64 julianDayOf1970 = 2440588;

// The script engine's local time, as its date functions compute it
// (ECMAScript 3, 15.9.1.8 and 15.9.1.9): the zone's standard offset of today,
// plus a daylight-saving offset that localtime() gives for the same month,
// day and time in an "equivalent" year of 2010-2037. Every year thus follows
// the rules of a recent one.

int equivalentYear(int year)
{
    const int minYear = 2010;
    const int maxYear = 2037;
    int difference;
    if (year > maxYear)
        difference = minYear - year;
    else if (year < minYear)
        difference = maxYear - year;
    else
        return year;
    return year + (difference / 28) * 28;
}

double computeStandardOffset()
{
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    local.tm_sec = 0;
    local.tm_min = 0;
    local.tm_hour = 0;
    local.tm_mday = 1;
    local.tm_mon = 0;
    local.tm_wday = 0;
    local.tm_yday = 0;
    local.tm_isdst = 0;
    local.tm_gmtoff = 0;
    local.tm_zone = nullptr;
    tm asUtc = local;
    return double(timegm(&asUtc) - mktime(&local)) * 1000;
}

// The engine notices a change of TZ between two calls into scripts; asking
// the zone again for every date would cost more than the rest of the
// conversion.
double standardOffset()
{
    thread_local std::string zone;
    thread_local bool known = false;
    thread_local time_t checkedAt = 0;
    thread_local double offset = 0;
    const char *tz = std::getenv("TZ");
    const char *current = tz ? tz : "";
    const time_t now = time(nullptr);
    if (!known || zone != current || now - checkedAt > 60) {
        zone = current;
        known = true;
        checkedAt = now;
        offset = computeStandardOffset();
    }
    return offset;
}

double positiveModulo(double value, double divisor)
{
    const double result = std::fmod(value, divisor);
    return result < 0 ? result + divisor : result;
}

double daylightOffset(double time, double standard)
{
    double days = std::floor(time / msPerDay);
    const QDate date = QDate::fromJulianDay(qint64(days) + julianDayOf1970);
    const int year = equivalentYear(date.year());
    if (year != date.year()) {
        days = double(QDate(year, date.month(), 1).toJulianDay() - julianDayOf1970 + date.day() - 1);
        time = days * msPerDay + positiveModulo(time, msPerDay);
    }
    double seconds = time / 1000;
    const double maxUnixTime = 2145859200.0;
    if (seconds > maxUnixTime)
        seconds = maxUnixTime;
    else if (seconds < 0)
        seconds += 86400;
    const double standardTime = seconds * 1000 + standard;
    const int standardHour = int(positiveModulo(std::floor(standardTime / 3600000.0), 24));
    const int standardMinute = int(positiveModulo(std::floor(standardTime / 60000.0), 60));
    const time_t instant = time_t(seconds);
    tm local {};
    localtime_r(&instant, &local);
    double difference = (local.tm_hour - standardHour) * 3600.0 + (local.tm_min - standardMinute) * 60.0;
    if (difference < 0)
        difference += 86400;
    return difference * 1000;
}

double scriptLocalTime(double time, double standard)
{
    return time + standard + daylightOffset(time, standard);
}

// The script time value that the script reads as this date and time of day.
double scriptTimeFromLocal(const QDate &date, int msecsOfDay)
{
    const double local = double(date.toJulianDay() - julianDayOf1970) * msPerDay + msecsOfDay;
    const double standard = standardOffset();
    // What the script's own Date constructor gives, when that reads back as
    // this date and time; near a change of the daylight-saving offset it may
    // not (the constructor asks for the offset at the wrong instant), and the
    // instant that does is taken instead.
    double time = local - standard - daylightOffset(local, standard);
    if (scriptLocalTime(time, standard) == local)
        return time;
    const double standardGuess = local - standard;
    time = standardGuess - daylightOffset(standardGuess, standard);
    if (scriptLocalTime(time, standard) == local)
        return time;
    const double other = standardGuess - daylightOffset(time, standard);
    return scriptLocalTime(other, standard) == local ? other : time;
}

// The date and time of day that the script reads from a time value.
struct WallClock
{
    QDate date;
    QTime clock;
    double local;
};

WallClock scriptWallClock(double time)
{
    const double local = scriptLocalTime(time, standardOffset());
    const double days = std::floor(local / msPerDay);
    return { QDate::fromJulianDay(qint64(days) + julianDayOf1970),
        QTime::fromMSecsSinceStartOfDay(int(local - days * msPerDay)), local };
}

QDateTime localDateTime(const WallClock &wall, double time)
{
    const QDateTime dateTime(wall.date, wall.clock, Qt::LocalTime);
    if (dateTime.isValid() && dateTime.time() == wall.clock && dateTime.date() == wall.date)
        return dateTime;
    // A time that the zone's history skipped (the hour a summer time began)
    // exists for the script: it keeps its date and time with the script's offset.
    return QDateTime(wall.date, wall.clock, Qt::OffsetFromUTC, int((wall.local - time) / 1000));
}

// The instant of a local date-time that QtScript made from one, found with
// localtime() alone: QDateTime asks the system's mktime(), which rereads the
// zone every time, and a row list can hold a date in every row.
double instantOf(const QDateTime &dateTime)
{
    const double local
        = double(dateTime.date().toJulianDay() - julianDayOf1970) * msPerDay + dateTime.time().msecsSinceStartOfDay();
    // Qt takes no summer time before 1970 and its own offsets past time_t's
    // 32-bit end; those it answers itself.
    if (local < 2 * msPerDay || local > 2145830400000.0)
        return double(dateTime.toMSecsSinceEpoch());
    const bool daylight = dateTime.isDaylightTime();
    const auto offsetAt = [](double time, bool *isDaylight) {
        const time_t seconds = time_t(std::floor(time / 1000));
        tm parts {};
        localtime_r(&seconds, &parts);
        *isDaylight = parts.tm_isdst > 0;
        return double(parts.tm_gmtoff) * 1000;
    };
    bool isDaylight = false;
    const double first = local - offsetAt(local, &isDaylight);
    // Of the two readings an hour that is passed twice has, the one QtScript made.
    for (double time : { first, local - offsetAt(first, &isDaylight) }) {
        bool atDaylight = false;
        if (time + offsetAt(time, &atDaylight) == local && atDaylight == daylight)
            return time;
    }
    return double(dateTime.toMSecsSinceEpoch());
}

void adoptDates(QVariant &value);

void adoptDates(QVariantMap &map)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        adoptDates(it.value());
}

void adoptDates(QVariantList &list)
{
    for (QVariant &item : list)
        adoptDates(item);
}

// Whether a value that QtScript converted holds a date; the walk that changes
// it would copy every shared list and map on its way.
bool holdsDate(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QDateTime:
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap *map = static_cast<const QVariantMap *>(value.constData());
        for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
            if (holdsDate(it.value()))
                return true;
        }
        return false;
    }
    case QMetaType::QVariantList: {
        const QVariantList *list = static_cast<const QVariantList *>(value.constData());
        for (const QVariant &item : *list) {
            if (holdsDate(item))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void adoptDates(QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QDateTime: {
        const QDateTime instant = *static_cast<const QDateTime *>(value.constData());
        if (!instant.isValid())
            return;
        const double time = instantOf(instant);
        const WallClock wall = scriptWallClock(time);
        // Mostly the two rule sets agree, and the value is right as it is.
        if (wall.clock != instant.time() || wall.date != instant.date())
            value = localDateTime(wall, time);
        return;
    }
    case QMetaType::QVariantMap:
        if (holdsDate(value))
            adoptDates(*static_cast<QVariantMap *>(value.data()));
        return;
    case QMetaType::QVariantList:
        if (holdsDate(value))
            adoptDates(*static_cast<QVariantList *>(value.data()));
        return;
    default:
        return;
    }
}

// QtScript refuses a value that does not convert to the type of a slot's
// parameter with this TypeError; a property of that type takes the empty
// value instead, and so do the conversions that native code asks for.
void refuse(const QScriptValue &value, int type)
{
    // Telling which slot is being called converts its arguments again.
    thread_local bool refusing = false;
    QScriptEngine *engine = value.engine();
    QScriptContext *context = engine ? engine->currentContext() : nullptr;
    if (!context || refusing)
        return;
    refusing = true;
    const QScriptContextInfo info(context);
    refusing = false;
    QObject *object = context->thisObject().toQObject();
    if (info.functionType() != QScriptContextInfo::QtFunction || !object)
        return;
    const QMetaObject *meta = object->metaObject();
    const QMetaMethod method = meta->method(info.functionMetaIndex());
    bool isArgument = false;
    for (int i = 0; i < method.parameterCount() && i < context->argumentCount(); ++i) {
        if (method.parameterType(i) == type && context->argument(i).strictlyEquals(value))
            isArgument = true;
    }
    if (!isArgument)
        return;
    QStringList candidates;
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == method.name())
            candidates.append(QLatin1String("    ") + QString::fromLatin1(meta->method(i).methodSignature()));
    }
    context->throwError(QScriptContext::TypeError,
        QStringLiteral("incompatible type of argument(s) in call to %1(); candidates were\n%2")
            .arg(QString::fromLatin1(method.name()), candidates.join(QLatin1Char('\n'))));
}

// The engine's marshal functions take and give the value behind a void pointer.

QScriptValue dateTimeToScript(QScriptEngine *engine, const void *value)
{
    return engine->newDate(ScriptConversion::scriptTimeFromDateTime(*static_cast<const QDateTime *>(value)));
}

void dateTimeFromScript(const QScriptValue &value, void *dateTime)
{
    if (value.isDate())
        *static_cast<QDateTime *>(dateTime) = ScriptConversion::dateTimeFromScriptTime(value.toNumber());
    else
        refuse(value, QMetaType::QDateTime);
}

// The first instant the script reads as this date: its midnight, or, where
// summer time skips midnight (4 November 2018 in São Paulo), the hour the
// day begins with there. Midnight taken as it is read as the evening before.
double scriptTimeOfDate(const QDate &date)
{
    const double time = scriptTimeFromLocal(date, 0);
    const WallClock wall = scriptWallClock(time);
    if (wall.date == date)
        return time;
    const double midnight = double(date.toJulianDay() - julianDayOf1970) * msPerDay;
    const double skipped = time + (midnight - wall.local);
    return scriptWallClock(skipped).date == date ? skipped : time;
}

QScriptValue dateToScript(QScriptEngine *engine, const void *value)
{
    const QDate &date = *static_cast<const QDate *>(value);
    if (!date.isValid())
        return engine->newDate(std::numeric_limits<double>::quiet_NaN());
    return engine->newDate(scriptTimeOfDate(date));
}

void dateFromScript(const QScriptValue &value, void *date)
{
    if (value.isDate())
        *static_cast<QDate *>(date) = ScriptConversion::dateTimeFromScriptTime(value.toNumber()).date();
    else
        refuse(value, QMetaType::QDate);
}

QScriptValue invalidToScript(QScriptEngine *engine, const void *)
{
    return engine->nullValue();
}

void listFromScript(const QScriptValue &value, void *out)
{
    QVariantList &list = *static_cast<QVariantList *>(out);
    if (!value.isArray()) {
        refuse(value, QMetaType::QVariantList);
        return;
    }
    list = value.toVariant().toList();
    adoptDates(list);
}

void mapFromScript(const QScriptValue &value, void *out)
{
    QVariantMap &map = *static_cast<QVariantMap *>(out);
    if (!value.isObject()) {
        refuse(value, QMetaType::QVariantMap);
        return;
    }
    QVariant plain = value.toVariant();
    if (plain.userType() == QMetaType::QVariantMap) {
        map = plain.toMap();
        plain = QVariant();
        adoptDates(map);
        return;
    }
    // An array, a date or a native object: QtScript takes its own properties.
    QScriptValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        map.insert(it.name(), ScriptConversion::toVariant(it.value()));
    }
}

QScriptValue scriptListToScript(QScriptEngine *engine, const void *value)
{
    const ScriptList &list = *static_cast<const ScriptList *>(value);
    const QScriptValue array = list.array();
    if (array.isValid() && array.engine() == engine)
        return array;
    return engine->toScriptValue(static_cast<const QVariantList &>(list));
}

void scriptListFromScript(const QScriptValue &value, void *out)
{
    listFromScript(value, static_cast<QVariantList *>(static_cast<ScriptList *>(out)));
}

} // namespace

void ScriptConversion::registerWith(QScriptEngine *engine)
{
    qScriptRegisterMetaType_helper(engine, QMetaType::QDateTime, dateTimeToScript, dateTimeFromScript, QScriptValue());
    qScriptRegisterMetaType_helper(engine, QMetaType::QDate, dateToScript, dateFromScript, QScriptValue());
    // Lists and maps are made by QtScript, which builds their items through
    // the functions here; their dates coming from scripts are mended here.
    qScriptRegisterMetaType_helper(engine, QMetaType::QVariantList, nullptr, listFromScript, QScriptValue());
    qScriptRegisterMetaType_helper(engine, QMetaType::QVariantMap, nullptr, mapFromScript, QScriptValue());
    qScriptRegisterMetaType_helper(engine, QMetaType::UnknownType, invalidToScript, nullptr, QScriptValue());
    qScriptRegisterMetaType_helper(
        engine, qMetaTypeId<ScriptList>(), scriptListToScript, scriptListFromScript, QScriptValue());
}

QVariant ScriptConversion::toVariant(const QScriptValue &value)
{
    if (value.isDate())
        return dateTimeFromScriptTime(value.toNumber());
    QVariant result = value.toVariant();
    adoptDates(result);
    return result;
}

QVariant ScriptConversion::fromScript(const QVariant &value)
{
    if (!holdsDate(value))
        return value;
    QVariant result = value;
    adoptDates(result);
    return result;
}

QDateTime ScriptConversion::dateTimeFromScriptTime(double time)
{
    if (!std::isfinite(time))
        return QDateTime();
    return localDateTime(scriptWallClock(time), time);
}

double ScriptConversion::scriptTimeFromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    if (dateTime.timeSpec() != Qt::LocalTime)
        return double(dateTime.toMSecsSinceEpoch());
    return scriptTimeFromLocal(dateTime.date(), dateTime.time().msecsSinceStartOfDay());
}
