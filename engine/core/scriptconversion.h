#pragma once

#include <QDateTime>
#include <QVariant>

class QScriptEngine;
class QScriptValue;

// Values keep their meaning on their way between scripts and native code.
//
// A date is the same wall-clock date and time on both sides, not the same
// instant: QtScript applies today's daylight-saving rules to every year while
// Qt applies the historical ones, so an instant that crossed as it is would
// read as another hour, or another day, on the other side. Native code holds
// dates as local QDateTime/QDate values of the script's wall clock.
//
// An invalid value reaches scripts as null, as a script's null reaches native
// code as an invalid value.
//
// The engines convert through the functions that registerWith installs:
// every value that native code gives to scripts, and script values that
// reach parameters and properties of types QDateTime, QDate, QVariantMap and
// QVariantList, lists and maps at any depth included. A parameter or property
// of type QVariant is converted by QtScript alone: its value must pass through
// fromScript, as must what native code takes from a QScriptValue (toVariant).
class ScriptConversion
{
public:
    static void registerWith(QScriptEngine *engine);

    // A script value as native code holds it.
    static QVariant toVariant(const QScriptValue &value);
    // A value that QtScript converted by itself: the dates in it, which arrive
    // as instants, become the date and time that the script read.
    static QVariant fromScript(const QVariant &value);

    // A script time value (milliseconds since 1970 UTC) as the local date and
    // time that the script reads from it; invalid for NaN.
    static QDateTime dateTimeFromScriptTime(double time);
    // The script time value whose date and time the script reads as those of
    // a local date-time; an instant (UTC, offset or zone) stays that instant.
    // NaN for an invalid value.
    static double scriptTimeFromDateTime(const QDateTime &dateTime);
};
