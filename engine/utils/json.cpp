#include "utils/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

bool toJson(const QVariant &value, QJsonValue &out);

bool toJsonObject(const QVariantMap &map, QJsonObject &out)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QJsonValue member;
        if (!toJson(it.value(), member))
            return false;
        out.insert(it.key(), member);
    }
    return true;
}

bool toJson(const QVariant &value, QJsonValue &out)
{
    switch (int(value.type())) {
    case QVariant::Invalid:
        out = QJsonValue(QJsonValue::Null);
        return true;
    case QVariant::Map: {
        QJsonObject object;
        if (!toJsonObject(value.toMap(), object))
            return false;
        out = object;
        return true;
    }
    case QVariant::Hash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return toJson(map, out);
    }
    case QVariant::List:
    case QVariant::StringList: {
        QJsonArray array;
        for (const QVariant &item : value.toList()) {
            QJsonValue element;
            if (!toJson(item, element))
                return false;
            array.append(element);
        }
        out = array;
        return true;
    }
    case QVariant::Bool:
        out = value.toBool();
        return true;
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
        out = value.toLongLong();
        return true;
    case QVariant::ULongLong: {
        const qulonglong number = value.toULongLong();
        out = number <= qulonglong(std::numeric_limits<qint64>::max()) ? QJsonValue(qint64(number))
                                                                       : QJsonValue(double(number));
        return true;
    }
    case QMetaType::Float:
    case QVariant::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        out = number;
        return true;
    }
    case QVariant::String:
        out = value.toString();
        return true;
    default:
        out = QJsonValue::fromVariant(value);
        if (out.isDouble() && !std::isfinite(out.toDouble()))
            return false;
        if (out.isNull() && value.canConvert<QString>())
            out = value.toString();
        return true;
    }
}

} // namespace

QString JSON::serialize(const QVariantMap &object)
{
    QJsonObject json;
    if (!toJsonObject(object, json))
        return QStringLiteral("");
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
