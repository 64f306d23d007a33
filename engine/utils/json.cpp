#include "utils/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// Documents nest a few levels; every walk over a nested value, ours and the
// script engine's conversion alike, recurses once per level and would run
// out of stack long before a level count that nobody means.
const int deepestLevel = 512;

bool toJson(const QVariant &value, QJsonValue &out, int depth);

bool toJsonObject(const QVariantMap &map, QJsonObject &out, int depth)
{
    if (depth > deepestLevel)
        return false;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QJsonValue member;
        if (!toJson(it.value(), member, depth + 1))
            return false;
        out.insert(it.key(), member);
    }
    return true;
}

bool toJson(const QVariant &value, QJsonValue &out, int depth)
{
    switch (int(value.type())) {
    case QVariant::Invalid:
        out = QJsonValue(QJsonValue::Null);
        return true;
    case QVariant::Map: {
        QJsonObject object;
        if (!toJsonObject(value.toMap(), object, depth))
            return false;
        out = object;
        return true;
    }
    case QVariant::Hash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return toJson(map, out, depth);
    }
    case QVariant::List:
    case QVariant::StringList: {
        if (depth > deepestLevel)
            return false;
        QJsonArray array;
        for (const QVariant &item : value.toList()) {
            QJsonValue element;
            if (!toJson(item, element, depth + 1))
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

// Whether the script engine's conversion of value to a variant, which walks
// the same properties, stays within deepestLevel levels of objects. path
// holds the objects being walked: the conversion stops where one recurs.
bool nestsWithin(const QScriptValue &value, int depth, QSet<qint64> &path)
{
    if (!value.isObject() || value.isQObject() || value.isVariant() || value.isDate() || value.isRegExp()
        || value.isQMetaObject())
        return true;
    if (depth > deepestLevel)
        return false;
    const qint64 id = value.objectId();
    if (path.contains(id))
        return true;
    path.insert(id);
    QScriptValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        if (!nestsWithin(it.value(), depth + 1, path))
            return false;
    }
    path.remove(id);
    return true;
}

// JSON.serialize of the scripts: the native object behind it (the callee's
// data) converts and writes the argument once its depth is known to be safe.
QScriptValue serializeFunction(QScriptContext *context, QScriptEngine *)
{
    QSet<qint64> path;
    if (context->argumentCount() > 0 && !nestsWithin(context->argument(0), 1, path))
        return QStringLiteral("");
    const QScriptValue native = context->callee().data();
    return native.property(QStringLiteral("serialize")).call(native, context->argumentsObject());
}

} // namespace

void JSON::publish(QScriptEngine *engine)
{
    const QScriptValue native = engine->newQObject(new JSON(), QScriptEngine::ScriptOwnership);
    QScriptValue json = engine->globalObject().property(QStringLiteral("JSON"));
    // A global object without the standard one (as the reference generator
    // builds) gets the native object itself.
    if (!json.isObject()) {
        engine->globalObject().setProperty(QStringLiteral("JSON"), native);
        return;
    }
    QScriptValue serialize = engine->newFunction(serializeFunction, 1);
    serialize.setData(native);
    json.setProperty(QStringLiteral("serialize"), serialize);
}

QString JSON::serialize(const QVariantMap &object)
{
    QJsonObject json;
    if (!toJsonObject(object, json, 1))
        return QStringLiteral("");
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
