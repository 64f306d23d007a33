#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QIcon;
class QImage;
class QPixmap;

// Turns resource paths such as "lib/vesk.core.js" into bytes, from the .rap
// packages of the program folder or from the configured resource server.
// Everything read stays cached for the life of the process; safe to use from
// any thread.
class ResourceLoader
{
public:
    ResourceLoader() = delete;

    // The resource's bytes; empty when it cannot be had.
    static QByteArray loadResource(const QString &name);
    // UTF-8 when the bytes start with a byte-order mark, else the locale's code page.
    static QString readResourceText(const QString &name);
    static bool resourceExists(const QString &name);
    // fileName is taken relative to the program folder. True only when the
    // resource had bytes and all of them reached the file.
    static bool writeResourceToFile(const QString &name, const QString &fileName);

    // Images are plain files below the program folder's "resource" folder.
    // Null when no such file exists; the caller owns the result.
    static std::unique_ptr<QPixmap> loadPixmapFile(const QString &name);
    static std::unique_ptr<QIcon> loadIcon(const QString &name);
    // Leaves the image unchanged when the file does not exist or holds no
    // picture, and answers whether it read one.
    static bool loadImageInto(QImage *image, const QString &name);
    static std::unique_ptr<QImage> loadImage(const QString &name);

    // Member name, download address suffix and cache key of a resource path.
    static QString resourceKey(const QString &name);
    // Package file (relative to the program folder) holding a resource path.
    static QString packageName(const QString &name);

    // Fetches one file of the resource server into a folder below the program
    // folder: true with the whole body of a 200 answer, otherwise false and
    // why. The HTTP clients stand floors above the loader, so script/
    // installs this at start; without it the server is never asked.
    using ServerFetch = bool (*)(const QString &url, const QString &folder, QByteArray *bytes, QString *why);
    static void setServerFetch(ServerFetch fetch);
};
