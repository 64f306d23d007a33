#include "core/resourceloader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPixmap>
#include <QSaveFile>

#include <atomic>

#include "core/appfiles.h"
#include "core/logutils.h"
#include "core/sysconfig.h"
#include "platform/systemcodepage.h"
#include "platform/urlpasswords.h"

namespace {

// Script workers and the UI test thread load resources beside the GUI thread.
struct ResourceCache
{
    QMutex mutex;
    QHash<QString, QByteArray> entries;
};

ResourceCache &cache()
{
    static ResourceCache instance;
    return instance;
}

bool cached(const QString &key, QByteArray *bytes)
{
    ResourceCache &c = cache();
    QMutexLocker locker(&c.mutex);
    const auto it = c.entries.constFind(key);
    if (it == c.entries.constEnd())
        return false;
    *bytes = it.value();
    return true;
}

// Another thread may have loaded the same key meanwhile; its array wins so
// that every caller sees one and the same resource.
QByteArray remember(const QString &key, const QByteArray &bytes)
{
    ResourceCache &c = cache();
    QMutexLocker locker(&c.mutex);
    return *c.entries.insert(key, c.entries.value(key, bytes));
}

// Resource paths arrive from scripts and from the server's layout; one that
// climbs out of its folder would make the download land anywhere.
bool climbsOut(const QString &name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.split(QLatin1Char('/')).contains(QLatin1String(".."));
}

std::atomic<ResourceLoader::ServerFetch> serverFetch { nullptr };

QString emptyText()
{
    return QString::fromUtf8("服务端返回的资源为空");
}

bool download(const QString &server, const QString &name, const QString &key, QByteArray *bytes)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const QString folder = QStringLiteral("resource/") + (slash < 0 ? name : name.left(slash));
    const ResourceLoader::ServerFetch fetch = serverFetch.load(std::memory_order_acquire);
    if (!fetch) {
        bytes->clear();
        return false;
    }
    // An error page or a cut-off body must never be taken for the resource.
    const QString url = server + QLatin1Char('/') + key;
    QString why;
    bool fetched = fetch(url, folder, bytes, &why);
    // An empty answer is no resource either: it is told as a failed one is,
    // and asked for again next time.
    if (fetched && bytes->isEmpty()) {
        fetched = false;
        why = emptyText();
    }
    if (!fetched) {
        bytes->clear();
        LogUtils::error(QString::fromUtf8("无法从服务端取得资源 %0：%1").arg(UrlPasswords::shown(url), why));
        return false;
    }
    return true;
}

// Image files lie below the program folder; a resource path may not leave it.
QString imageFile(const QString &name)
{
    const QString path = AppFiles::appFilePath(ResourceLoader::resourceKey(name));
    const QString cleaned = QDir::cleanPath(path);
    if (!cleaned.startsWith(AppFiles::getAppPath() + QLatin1Char('/')))
        return QString();
    return path;
}

} // namespace

void ResourceLoader::setServerFetch(ServerFetch fetch)
{
    serverFetch.store(fetch, std::memory_order_release);
}

QString ResourceLoader::resourceKey(const QString &name)
{
    return name.startsWith(QLatin1String("resource")) ? name : QStringLiteral("resource/") + name;
}

QString ResourceLoader::packageName(const QString &name)
{
    int end = name.indexOf(QLatin1Char('/'));
    if (end < 0)
        end = name.indexOf(QLatin1Char('\\'));
    return name.left(end) + QLatin1String(".rap");
}

QByteArray ResourceLoader::loadResource(const QString &name)
{
    const QString key = resourceKey(name);
    QByteArray bytes;
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))) {
        // Without a folder part there is no package to read: only what was
        // loaded under the same key before. Nothing is remembered for the
        // miss, or it would hide the resource from a later full path.
        cached(key, &bytes);
        return bytes;
    }
    if (cached(key, &bytes))
        return bytes;
    if (climbsOut(name))
        return QByteArray();

    const QString server = SysConfig::getValue(QStringLiteral("System/ServerAddress")).toString();
    if (!server.isEmpty()) {
        // A failed download is not remembered: the next request asks again,
        // so a server that was briefly away does not leave a script missing
        // for the rest of the session.
        return download(server, name, key, &bytes) ? remember(key, bytes) : QByteArray();
    }
    if (!AppFiles::extractToMemory(packageName(name), key, bytes))
        return QByteArray();
    return remember(key, bytes);
}

QString ResourceLoader::readResourceText(const QString &name)
{
    const QByteArray bytes = loadResource(name);
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) {
        // The mark alone is kept as a character; before text it is dropped.
        if (bytes.size() == 3)
            return QString(QChar(0xFEFF));
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    return SystemCodePage::toUnicode(bytes, name);
}

bool ResourceLoader::resourceExists(const QString &name)
{
    return !loadResource(name).isEmpty();
}

bool ResourceLoader::writeResourceToFile(const QString &name, const QString &fileName)
{
    const QByteArray bytes = loadResource(name);
    // The loader answers every failure (no package, no member, a failed read
    // or download) with no bytes: writing them would wipe the user's file
    // while the call reports failure, so the file is left as it was.
    if (bytes.isEmpty())
        return false;
    QSaveFile file(AppFiles::appFilePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::unique_ptr<QPixmap> ResourceLoader::loadPixmapFile(const QString &name)
{
    const QString path = imageFile(name);
    if (path.isEmpty() || !AppFiles::pathExists(path))
        return nullptr;
    return std::make_unique<QPixmap>(path);
}

std::unique_ptr<QIcon> ResourceLoader::loadIcon(const QString &name)
{
    const std::unique_ptr<QPixmap> pixmap = loadPixmapFile(name);
    if (!pixmap)
        return nullptr;
    return std::make_unique<QIcon>(*pixmap);
}

bool ResourceLoader::loadImageInto(QImage *image, const QString &name)
{
    const QString path = QDir::isRelativePath(name) ? imageFile(name) : name;
    if (!image || path.isEmpty() || !AppFiles::pathExists(path))
        return false;
    QImageReader reader(path);
    if (reader.canRead()) {
        const QImage read = reader.read();
        if (read.isNull())
            return false;
        *image = read;
        return true;
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && image->loadFromData(file.readAll());
}

std::unique_ptr<QImage> ResourceLoader::loadImage(const QString &name)
{
    auto image = std::make_unique<QImage>(name);
    loadImageInto(image.get(), name);
    return image;
}
