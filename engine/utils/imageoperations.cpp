/*
 * Implements the image functions that FileUtils offers to scripts, all working on QImage and
 * returning encoded bytes, maps or flags rather than images. Reading goes through QImageReader
 * with a scaled size from limitSize, and encode and encodeFor turn the result into PNG or JPEG
 * bytes chosen by the file suffix. For JPEG files, JpegHeader is asked first for an embedded
 * thumbnail and EXIF fields, and the full image is decoded only as a fallback. multElementToImage
 * paints text and image elements described by a script map onto one background and encodes the
 * result as JPEG.
 */
#include "utils/imageoperations.h"

#include "utils/fileutils.h"
#include "utils/jpegheader.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <cmath>

namespace {

bool isPng(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

bool isJpg(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

// An empty result stands for every failure, whether a null image or a format the writer cannot
// produce, because a failed save clears any partial bytes the buffer took.
QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        bytes.clear();
    return bytes;
}

// Only a ".png" suffix keeps PNG; every other name, including one without a suffix, is encoded as
// JPEG.
QByteArray encodeFor(const QString &fileName, const QImage &image, int quality)
{
    return encode(image, isPng(fileName) ? "png" : "jpeg", quality);
}

QImage rotated(const QImage &image, int degrees)
{
    // Multiples of 360, negative ones included, return the image untouched instead of resampling
    // it; other angles use fast, unsmoothed resampling.
    if (degrees % 360 == 0)
        return image;
    return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
}

// A missing key, or one that is not a number, reads as 0, which the callers treat as "not set".
int intOf(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toInt();
}

// Draws one element of type "image". Its "thumbnail" bytes are decoded and turned by "roate"
// degrees, then scaled to cover w by h when asked. The source rectangle sx, sy, sw, sh is drawn at
// x, y. Bytes that do not decode draw nothing.
void drawImageElement(QPainter &painter, const QVariantMap &element)
{
    QImage image = QImage::fromData(element.value(QStringLiteral("thumbnail")).toByteArray());
    if (image.isNull())
        return;
    image = rotated(image, intOf(element, "roate"));
    const int w = intOf(element, "w"), h = intOf(element, "h");
    if (intOf(element, "isScaled") != 0 && w > 0 && h > 0)
        image = image.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    int sx = intOf(element, "sx"), sy = intOf(element, "sy");
    int sw = intOf(element, "sw"), sh = intOf(element, "sh");
    // Centring cuts out the middle of the scaled picture: a 400x300 thumbnail covering w=h=100
    // becomes 133x100, so sx=(133-100)/2=16 and sy=0.
    if (intOf(element, "isAlignCenter") != 0) {
        sx = (image.width() - w) / 2;
        sy = (image.height() - h) / 2;
    }
    // A zero source width or height means the picture's whole extent from sx or sy.
    if (sw == 0)
        sw = image.width();
    if (sh == 0)
        sh = image.height();
    painter.drawImage(QPoint(intOf(element, "x"), intOf(element, "y")), image, QRect(sx, sy, sw, sh));
}

} // namespace

namespace ImageOperations {

// Example: 4000x3000 with limit 1000 takes the first branch and gives 1000 by
// trunc(1000/4000*3000)=750. A landscape image narrower than the limit keeps its size. A portrait
// image takes min(height, limit) and scales its width from that.
QSize limitSize(const QSize &size, int limit)
{
    if (limit <= 0 || !size.isValid())
        return size;
    const int width = size.width(), height = size.height();
    int newWidth = width, newHeight = height;
    if (width > height) {
        if (width >= limit) {
            newWidth = limit;
            newHeight = int(std::trunc(double(limit) / width * height));
        }
    } else if (width < height) {
        newHeight = qMin(height, limit);
        newWidth = int(std::trunc(double(newHeight) / height * width));
    } else {
        newWidth = newHeight = qMin(width, limit);
    }
    // A side truncated to zero, as 10000x1 at limit 100 gives, falls back to its original length
    // so the size stays valid.
    return QSize(newWidth == 0 ? width : newWidth, newHeight == 0 ? height : newHeight);
}

QVariant readImage(const QString &fileName, int length, int quality)
{
    QImageReader reader(fileName);
    const QSize size = reader.size();
    // Setting the scaled size before read lets the reader decode straight to the smaller size
    // instead of decoding at full size first.
    if (size.isValid())
        reader.setScaledSize(limitSize(size, length));
    QImage image = reader.read();
    // Some formats tell their size only once decoded.
    if (!image.isNull() && !size.isValid())
        image = image.scaled(limitSize(image.size(), length), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // An empty encoding here covers both an unreadable file and a failed encode, and either one
    // leads to the second attempt.
    QByteArray bytes = encodeFor(fileName, image, quality);
    if (!bytes.isEmpty())
        return bytes;

    // A relative name may name a file under the program folder rather than
    // under the current directory.
    QFile file(FileUtils::appFilePath(fileName));
    // The number 0 rather than empty bytes tells scripts that the file was not found at all.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // fromData detects the format from the content, so this path does not depend on the suffix.
    image = QImage::fromData(file.readAll());
    if (!image.isNull())
        image = image.scaled(limitSize(image.size(), length), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return encodeFor(fileName, image, quality);
}

QByteArray getThumbnail(const QString &fileName)
{
    // A JPEG's EXIF thumbnail is returned as stored, without decoding or scaling. Other files, and
    // JPEGs without a thumbnail, get a freshly scaled copy.
    if (isJpg(fileName)) {
        JpegHeader header;
        header.read(fileName);
        const QByteArray thumbnail = header.thumbnail();
        if (!thumbnail.isEmpty())
            return thumbnail;
    }
    return readImage(fileName, 163, -1).toByteArray();
}

bool existsExif(const QString &fileName, bool isCheckThumbnail)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    // Without the thumbnail check, any existing regular file counts, whatever its format.
    if (!isCheckThumbnail)
        return true;
    JpegHeader header;
    header.read(fileName);
    return !header.thumbnail().isEmpty();
}

QVariantMap getImageInfo(const QString &fileName)
{
    if (isJpg(fileName) && QFileInfo(fileName).isFile()) {
        JpegHeader header;
        header.read(fileName);
        QVariantMap info = header.toMap();
        // A header without a readable frame size leaves zeros, so the image is decoded in full
        // just to measure it.
        if (header.height == 0 || header.width == 0) {
            const QImage image(fileName);
            info.insert(QStringLiteral("Height"), image.height());
            info.insert(QStringLiteral("Width"), image.width());
        }
        return info;
    }
    const QFileInfo file(fileName);
    const QImage image(fileName);
    // Birth time is invalid on file systems that do not record it, and the modification time
    // stands in. A file that does not exist leaves DateTime empty.
    QDateTime created = file.birthTime();
    if (!created.isValid())
        created = file.lastModified();
    // A file that cannot be decoded reports 0 for height, width and depth but still counts as
    // colour.
    return {
        { QStringLiteral("FileName"), file.fileName() },
        { QStringLiteral("FileSize"), file.exists() ? file.size() : 0 },
        { QStringLiteral("DateTime"), created.isValid() ? created.toString(QStringLiteral("yyyy-MM-dd")) : QString() },
        { QStringLiteral("Height"), image.height() },
        { QStringLiteral("Width"), image.width() },
        { QStringLiteral("Depth"), image.isNull() ? 0 : image.depth() },
        { QStringLiteral("IsColor"), image.isNull() || !image.isGrayscale() },
    };
}

bool rotateImage(const QString &fileName, int rotate)
{
    QImageReader reader(fileName);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // QSaveFile writes to a temporary file and renames it over the original only on commit, so
    // cancelWriting after a failed write leaves the file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The output format comes from the suffix, so a file whose suffix names no writable format
    // fails here and stays untouched.
    QImageWriter writer(&file, QFileInfo(fileName).suffix().toLatin1());
    if (!writer.write(rotated(image, rotate))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QColor colorOf(const QString &text)
{
    if (text.isEmpty())
        return Qt::white;
    // Example: "#ff8800" parses to 0xFF8800, giving red 255, green 136 and blue 0. Text that is
    // not hexadecimal parses to 0 and gives black.
    const uint value = (text.startsWith(QLatin1Char('#')) ? text.mid(1) : text).toUInt(nullptr, 16);
    // More than six digits would give a red component past 255.
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Composes one picture from params. "size" holds w and h, alongside "backcolor", "family",
// "fontsize", "textcolor" and "data". "data" is a list of elements drawn in list order, so later
// elements cover earlier ones, and types other than "text" and "image" are skipped. A missing or
// non-positive size, or data that is not a list, gives empty bytes.
QByteArray multElementToImage(const QVariantMap &params)
{
    const QVariantMap size = params.value(QStringLiteral("size")).toMap();
    if (size.isEmpty())
        return QByteArray();
    const QVariant data = params.value(QStringLiteral("data"));
    if (data.userType() != QMetaType::QVariantList)
        return QByteArray();
    const int width = intOf(size, "w"), height = intOf(size, "h");
    if (width <= 0 || height <= 0)
        return QByteArray();
    QImage picture(width, height, QImage::Format_RGB32);
    // A null image here means memory for that size could not be allocated.
    if (picture.isNull())
        return QByteArray();
    picture.fill(colorOf(params.value(QStringLiteral("backcolor")).toString()));
    {
        // The painter lives in this block so that it has finished with the picture before encode
        // reads it.
        QPainter painter(&picture);
        QString family = params.value(QStringLiteral("family")).toString();
        // An empty family falls back to a fixed default family.
        if (family.isEmpty())
            family = QStringLiteral("宋体");
        QFont font(family);
        const int fontSize = params.value(QStringLiteral("fontsize")).toInt();
        // The size is set in pixels, independent of the display's resolution; zero or negative
        // means 15.
        font.setPixelSize(fontSize > 0 ? fontSize : 15);
        painter.setFont(font);
        const QString textColor = params.value(QStringLiteral("textcolor")).toString();
        painter.setPen(textColor.isEmpty() ? QColor(Qt::black) : colorOf(textColor));
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        for (const QVariant &item : data.toList()) {
            const QVariantMap element = item.toMap();
            const QString type = element.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("text")) {
                // Text is laid out from the top left of its rectangle and wraps at word
                // boundaries.
                painter.drawText(
                    QRect(intOf(element, "x"), intOf(element, "y"), intOf(element, "w"), intOf(element, "h")),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, element.value(QStringLiteral("text")).toString());
            } else if (type == QLatin1String("image")) {
                drawImageElement(painter, element);
            }
        }
    }
    // Encoded at the writer's default quality; the result is empty when encoding fails.
    return encode(picture, "JPG", -1);
}

} // namespace ImageOperations
