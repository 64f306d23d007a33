#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The image operations scripts reach through FileUtils: scaled reading,
// thumbnails, EXIF information, rotation and composed pictures. They paint
// on QImage, so they work on any thread and without a display.
namespace ImageOperations {

// Shrinks size so that its longer side is at most limit (0: unchanged),
// keeping the aspect ratio; never enlarges.
QSize limitSize(const QSize &size, int limit);

// Encoded bytes of the image scaled to limit; the number 0 when the file
// can be found neither as given nor under the program folder.
QVariant readImage(const QString &fileName, int length, int quality);
QByteArray getThumbnail(const QString &fileName);
bool existsExif(const QString &fileName, bool isCheckThumbnail);
QVariantMap getImageInfo(const QString &fileName);
// Rotates the file's image clockwise and saves it in place; the original
// is replaced only once the rotated image was written completely.
bool rotateImage(const QString &fileName, int rotate);
QByteArray multElementToImage(const QVariantMap &params);
// A colour text: an optional "#" and RRGGBB; empty is white, not hexadecimal black.
QColor colorOf(const QString &text);

} // namespace ImageOperations
