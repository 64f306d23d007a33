#include "utils/cache.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {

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
    cache.values.insert(keyName, map);
}

QVariant Cache::getData(const QString &keyName)
{
    if (keyName.isEmpty())
        return QVariantMap();
    SharedCache &cache = sharedCache();
    QMutexLocker lock(&cache.mutex);
    return cache.values.value(keyName);
}
