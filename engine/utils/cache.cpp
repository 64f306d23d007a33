#include "utils/cache.h"

#include "core/scriptconversion.h"

#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

namespace {

// Applies leaf to every value below the maps and lists of a stored value.
template <typename Leaf>
QVariant mapLeaves(const QVariant &value, const Leaf &leaf)
{
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = mapLeaves(it.value(), leaf);
        return map;
    }
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = mapLeaves(item, leaf);
        return list;
    }
    return leaf(value);
}

// Objects in a stored value are held weakly: a control freed by its script
// while cached must read back as null, not as a dangling pointer.
QVariant weakened(const QVariant &value)
{
    return mapLeaves(value, [](const QVariant &leaf) {
        if (!(QMetaType::typeFlags(leaf.userType()) & QMetaType::PointerToQObject))
            return leaf;
        return QVariant::fromValue(QPointer<QObject>(leaf.value<QObject *>()));
    });
}

QVariant strengthened(const QVariant &value)
{
    return mapLeaves(value, [](const QVariant &leaf) {
        if (leaf.userType() != qMetaTypeId<QPointer<QObject>>())
            return leaf;
        return QVariant::fromValue(leaf.value<QPointer<QObject>>().data());
    });
}

struct SharedCache
{
    QMutex mutex;
    QMap<QString, QVariant> values;
};

SharedCache &sharedCache()
{
    static SharedCache cache;
    return cache;
}

} // namespace

void Cache::setData(const QString &keyName, const QVariant &map)
{
    // Script undefined and null arrive as an invalid variant: they store nothing.
    if (keyName.isEmpty() || !map.isValid())
        return;
    SharedCache &cache = sharedCache();
    QMutexLocker lock(&cache.mutex);
    cache.values.insert(keyName, weakened(ScriptConversion::fromScript(map)));
}

QVariant Cache::getData(const QString &keyName)
{
    if (keyName.isEmpty())
        return QVariantMap();
    SharedCache &cache = sharedCache();
    QMutexLocker lock(&cache.mutex);
    return strengthened(cache.values.value(keyName));
}
