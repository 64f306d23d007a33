#pragma once

#include <QVariant>

#include <cmath>

// A cell's number as its text reads: numbers are taken as they are, which
// reads the same as through their text without making one for each row.
// The grid's sort and its footer sums read cells alike.
inline bool readNumber(const QVariant &value, double *number)
{
    bool ok = true;
    switch (int(value.type())) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *number = value.toDouble();
        break;
    default:
        *number = value.toString().toDouble(&ok);
        break;
    }
    return ok && std::isfinite(*number);
}
