/*
 * Checks JPEG EXIF reading in JpgHead and the image helpers in FileUtils and ImageOperations,
 * using pictures made at run time in a temporary folder. TiffBuilder lays out a TIFF block in
 * either byte order, jpegWithExif wraps it in an APP1 segment of a freshly encoded JPEG, and
 * camera writes a complete file with make, model, dates, orientation and a thumbnail. Other tests
 * damage blocks on purpose, feed looping directories, and cover scaling, rotation, colour parsing,
 * and composing pictures from element lists. The last test calls JpgHead from script through the
 * engine set up in initTestCase.
 */
#include "hostscript.h"
#include "script/scriptclasses.h"
#include "utils/fileutils.h"
#include "utils/imageoperations.h"
#include "utils/jpghead.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the TIFF data of an EXIF block in either byte order: the first
// directory, an optional EXIF sub-directory and an optional second directory
// that holds a thumbnail.
class TiffBuilder
{
public:
    // One directory entry. Format 2 is ASCII text, 3 a 16-bit number and 4 a 32-bit number.
    struct Entry
    {
        quint16 tag;
        quint16 format;
        quint32 count;
        QByteArray value; // already in the block's byte order
    };

    // motorola selects big-endian MM data; otherwise the data is little-endian II.
    explicit TiffBuilder(bool motorola)
        : m_motorola(motorola)
    {
    }

    QByteArray u16(quint16 v) const
    {
        QByteArray b(2, 0);
        // Big-endian puts the high byte first: 0x1234 becomes 0x12 0x34, and 0x34 0x12 in II
        // order.
        b[m_motorola ? 0 : 1] = char(v >> 8);
        b[m_motorola ? 1 : 0] = char(v);
        return b;
    }
    QByteArray u32(quint32 v) const
    {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[m_motorola ? 3 - i : i] = char(v >> (8 * i));
        return b;
    }
    Entry text(quint16 tag, const QByteArray &value) const
    {
        // The terminating NUL is part of the count, so Canon has count 6 and is too long to sit in
        // the entry.
        const QByteArray bytes = value + '\0';
        return { tag, 2, quint32(bytes.size()), bytes };
    }
    // A 2-byte value fits inside the entry and is padded to 4 bytes.
    Entry number(quint16 tag, quint16 value) const { return { tag, 3, 1, u16(value) }; }

    // Entries of the first directory and of the EXIF sub-directory; an empty exif list leaves that
    // directory out.
    QList<Entry> first, exif;
    // JPEG bytes of a thumbnail. When set, a second directory pointing at it is added.
    QByteArray thumbnail;

    QByteArray build() const
    {
        // A directory is a 2-byte count, 12 bytes per entry and a 4-byte next-directory offset.
        const auto directorySize = [](int n) { return 2 + 12 * n + 4; };
        // One extra entry points at the EXIF sub-directory.
        const int firstCount = first.size() + (exif.isEmpty() ? 0 : 1);
        const int firstAt = 8;
        const int secondAt = firstAt + directorySize(firstCount);
        const int secondCount = thumbnail.isEmpty() ? 0 : 2;
        const int exifAt = secondAt + (secondCount ? directorySize(secondCount) : 0);
        // For camera(): the first directory holds 4 + 1 entries, 66 bytes, so the second is at 74.
        // Its 2 entries put EXIF at 104, and EXIF's 1 entry moves the data area to 122, where the
        // thumbnail starts.
        int dataAt = exifAt + (exif.isEmpty() ? 0 : directorySize(exif.size()));
        // The thumbnail goes first into the data area, the longer values after it.
        const quint32 thumbnailAt = quint32(dataAt);
        dataAt += thumbnail.size();
        QByteArray data;
        // A value over 4 bytes gets the next free offset, dataAt + data.size(). Directories must
        // therefore be built in the order their bytes are laid out: first, second, EXIF.
        const auto directory = [&](QList<Entry> entries, quint32 next) {
            QByteArray out = u16(quint16(entries.size()));
            for (const Entry &e : entries) {
                out += u16(e.tag) + u16(e.format) + u32(e.count);
                if (e.value.size() <= 4) {
                    out += e.value + QByteArray(4 - e.value.size(), '\0');
                } else {
                    out += u32(quint32(dataAt + data.size()));
                    data += e.value;
                }
            }
            return out + u32(next);
        };
        QList<Entry> firstEntries = first;
        if (!exif.isEmpty())
            firstEntries.append({ 0x8769, 4, 1, u32(quint32(exifAt)) });
        // Header: the byte-order mark, 42, and the offset of the first directory. All offsets
        // count from the mark.
        QByteArray tiff = QByteArray(m_motorola ? "MM" : "II") + u16(42) + u32(firstAt);
        // The first directory's next link points at the thumbnail directory, or is 0 when there is
        // none.
        tiff += directory(firstEntries, secondCount ? quint32(secondAt) : 0);
        if (secondCount) {
            tiff += directory(
                { { 0x0201, 4, 1, u32(thumbnailAt) }, { 0x0202, 4, 1, u32(quint32(thumbnail.size())) } }, 0);
        }
        if (!exif.isEmpty())
            tiff += directory(exif, 0);
        // The thumbnail comes first, then the long values, matching the offsets computed above.
        return tiff + thumbnail + data;
    }

private:
    bool m_motorola;
};

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    // Encodes into memory through the buffer, so no file is needed.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg");
    return bytes;
}

QImage filledImage(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A JPEG of the given size with the TIFF data as its APP1 EXIF block.
QByteArray jpegWithExif(const QByteArray &tiff, int width = 64, int height = 48)
{
    const QByteArray jpeg = jpegOf(filledImage(width, height, Qt::darkCyan));
    // The six-byte EXIF identifier contains two NULs, so its length is given explicitly.
    const QByteArray content = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The segment length is big-endian and counts its own 2 bytes but not the marker.
    app1 += char((content.size() + 2) >> 8);
    app1 += char(content.size() + 2);
    // The segment goes right after the 2-byte start marker, ahead of the encoder's own segments.
    return jpeg.left(2) + app1 + content + jpeg.mid(2);
}

bool isNear(QRgb pixel, const QColor &color)
{
    // A margin of 40 per channel allows for JPEG compression shifting the colours.
    return qAbs(qRed(pixel) - color.red()) < 40 && qAbs(qGreen(pixel) - color.green()) < 40
        && qAbs(qBlue(pixel) - color.blue()) < 40;
}

} // namespace

class TestImages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    HostScript m_script;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The file is written without checking the open; the path is returned either way.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    // Writes a JPEG with make, model, a DateTime in the first directory, orientation 6, a
    // different original date in the EXIF directory, and a 16 by 12 red thumbnail.
    QString camera(const QString &name, bool motorola)
    {
        TiffBuilder tiff(motorola);
        tiff.first = { tiff.text(0x010F, "Canon"), tiff.text(0x0110, "Canon EOS 5D Mark IV"),
            tiff.text(0x0132, "2020:01:01 00:00:00"), tiff.number(0x0112, 6) };
        tiff.exif = { tiff.text(0x9003, "2019:05:06 07:08:09") };
        tiff.thumbnail = jpegOf(filledImage(16, 12, Qt::red));
        return write(name, jpegWithExif(tiff.build()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The published objects and classes are enough here; the script
        // library is not needed.
        m_script.reset(new Host);
        ScriptClasses::publishGlobals(m_script.host(), m_script.engine());
        ScriptClasses::registerClasses(m_script.engine());
        ScriptClasses::registerConversions(m_script.engine());
    }

    void exifInBothByteOrders_data()
    {
        QTest::addColumn<bool>("motorola");
        QTest::newRow("II") << false;
        QTest::newRow("MM") << true;
    }
    void exifInBothByteOrders()
    {
        QFETCH(bool, motorola);
        const QString file = camera(QStringLiteral("camera.jpg"), motorola);
        JpgHead head;
        QVERIFY(head.processFile(file));
        const QVariantMap exif = head.getExif();
        QCOMPARE(exif.value("CameraMake").toString(), QStringLiteral("Canon"));
        QCOMPARE(exif.value("CameraModel").toString(), QStringLiteral("Canon EOS 5D Mark IV"));
        // The original's date wins over DateTime, which came first.
        QCOMPARE(exif.value("DateTime").toString(), QStringLiteral("2019:05:06 07:08:09"));
        QCOMPARE(exif.value("Orientation").toInt(), 6);
        // Width and height come from the picture itself, 64 by 48, not from EXIF.
        QCOMPARE(exif.value("Width").toInt(), 64);
        QCOMPARE(exif.value("Height").toInt(), 48);
        QCOMPARE(exif.value("IsColor").toInt(), 1);
        // JpgHead keeps the full path, unlike getImageInfo, which keeps the bare name.
        QCOMPARE(exif.value("FileName").toString(), file);
        QCOMPARE(exif.value("FileSize").toLongLong(), QFileInfo(file).size());
        const QByteArray thumbnail = head.getThumbnail();
        QVERIFY(thumbnail.startsWith("\xFF\xD8"));
        QCOMPARE(QImage::fromData(thumbnail).size(), QSize(16, 12));
        QCOMPARE(FileUtils::getThumbnail(file), thumbnail);
        // With true, the check passes here, where a thumbnail exists; exifFieldRules shows it
        // failing without one.
        QVERIFY(FileUtils::existsExif(file, true));
    }

    void exifFieldRules()
    {
        TiffBuilder tiff(false);
        tiff.first = { tiff.text(0x010F, QByteArray(40, 'M')), tiff.text(0x0110, QByteArray(50, 'm')),
            tiff.text(0x0132, "2018:02:03 04:05:06"), tiff.number(0x0112, 9) };
        JpgHead head;
        QVERIFY(head.processFile(write(QStringLiteral("rules.jpg"), jpegWithExif(tiff.build()))));
        const QVariantMap exif = head.getExif();
        // The make is cut to 31 characters and the model to 39.
        QCOMPARE(exif.value("CameraMake").toString(), QString(31, 'M'));
        QCOMPARE(exif.value("CameraModel").toString(), QString(39, 'm'));
        QCOMPARE(exif.value("DateTime").toString(), QStringLiteral("2018:02:03 04:05:06"));
        // 9 is outside the EXIF orientations 1 to 8, so 0 is reported.
        QCOMPARE(exif.value("Orientation").toInt(), 0);
        QVERIFY(head.getThumbnail().isEmpty());
        QVERIFY(!FileUtils::existsExif(path("rules.jpg"), true));
        // Without the thumbnail requirement, the EXIF block alone counts.
        QVERIFY(FileUtils::existsExif(path("rules.jpg"), false));
    }

    void brokenFilesFailCleanly()
    {
        const QByteArray good = jpegWithExif([] {
            TiffBuilder tiff(true);
            tiff.first = { tiff.text(0x010F, "Nikon") };
            return tiff.build();
        }());
        // Cut inside the EXIF block: no frame header, no image data.
        JpgHead cut;
        // 30 bytes hold the 2-byte start marker, 4 bytes of segment header, the 6-byte identifier
        // and only 18 bytes of TIFF data.
        QVERIFY(!cut.processFile(write(QStringLiteral("cut.jpg"), good.left(30))));
        const QVariantMap empty = cut.getExif();
        // Even on failure the map has all 9 keys, with empty or zero values.
        QCOMPARE(empty.size(), 9);
        QCOMPARE(empty.value("FileName").toString(), QString());
        QCOMPARE(empty.value("FileSize").toInt(), 0);

        // A directory whose count points far past the end of the block.
        TiffBuilder tiff(false);
        tiff.first = { tiff.text(0x010F, "Nikon") };
        QByteArray block = tiff.build();
        // Bytes 8 and 9 are the first directory's entry count; little-endian 0x7FFF asks for 32767
        // entries.
        block[8] = char(0xFF);
        block[9] = char(0x7F);
        JpgHead hostile;
        QVERIFY(hostile.processFile(write(QStringLiteral("hostile.jpg"), jpegWithExif(block))));
        QCOMPARE(hostile.getExif().value("CameraMake").toString(), QString());
        // The frame is still read, so the width survives the bad directory.
        QCOMPARE(hostile.getExif().value("Width").toInt(), 64);

        // Offsets pointing outside the block: first directory, thumbnail, value.
        for (int offsetAt : { 4, 30 }) {
            QByteArray wild = tiff.build();
            // Offset 4 is the header's first-directory offset. The result of processFile is not
            // checked, only that no thumbnail comes out.
            wild.replace(offsetAt, 4, QByteArray("\xF0\xFF\xFF\x7F", 4));
            JpgHead head;
            head.processFile(write(QStringLiteral("wild.jpg"), jpegWithExif(wild)));
            QVERIFY(head.getThumbnail().isEmpty());
        }

        JpgHead text;
        QVERIFY(!text.processFile(write(QStringLiteral("text.jpg"), "not a picture")));
        QCOMPARE(text.getExif().size(), 9);
        JpgHead missing;
        QVERIFY(!missing.processFile(path("missing.jpg")));
        // A missing file gives an empty map, not the 9 default keys that a readable non-JPEG gets.
        QVERIFY(missing.getExif().isEmpty());
        QVERIFY(!FileUtils::existsExif(path("missing.jpg")));
    }

    void eachHeadKeepsItsOwnFile()
    {
        // Read one after the other, each head must still report its own file.
        JpgHead first, second;
        QVERIFY(first.processFile(camera(QStringLiteral("one.jpg"), false)));
        QVERIFY(second.processFile(write(QStringLiteral("plain.jpg"), jpegOf(filledImage(10, 20, Qt::gray)))));
        QCOMPARE(first.getExif().value("CameraMake").toString(), QStringLiteral("Canon"));
        QCOMPARE(second.getExif().value("CameraMake").toString(), QString());
        QCOMPARE(second.getExif().value("Height").toInt(), 20);
        QVERIFY(!first.getThumbnail().isEmpty());
    }

    // A directory that lists itself as its own sub-directory and next
    // directory, again and again, is read once instead of once per path
    // through its links (8 links, nested 5 deep, were 32,768 reads).
    void linkedDirectoriesAreReadOnce()
    {
        TiffBuilder tiff(false);
        const int links = 8;
        // Header 8 + count 2 + 9 entries of 12 + next offset 4 = 122, where the make text is
        // placed.
        const int textAt = 8 + 2 + 12 * (links + 1) + 4;
        QByteArray block = "II" + tiff.u16(42) + tiff.u32(8) + tiff.u16(links + 1);
        block += tiff.u16(0x010F) + tiff.u16(2) + tiff.u32(6) + tiff.u32(textAt);
        for (int i = 0; i < links; ++i)
            block += tiff.u16(0x8769) + tiff.u16(4) + tiff.u32(1) + tiff.u32(8);
        // The next-directory link also points at 8.
        block += tiff.u32(8) + QByteArray("Canon\0", 6);

        // Static because the handler must be a lambda without captures to convert to
        // QtMessageHandler; it is reset so a rerun starts at 0.
        static int exifWarnings;
        exifWarnings = 0;
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &) {
                  // Messages of other categories are dropped while this handler is installed.
                  if (qstrcmp(context.category, "vesk.exif") == 0)
                      ++exifWarnings;
              });
        JpgHead head;
        const bool read = head.processFile(write(QStringLiteral("links.jpg"), jpegWithExif(block)));
        // Restored before any check, since a failing check returns at once and would leave this
        // handler in place.
        qInstallMessageHandler(previous);
        QVERIFY(read);
        QCOMPARE(head.getExif().value("CameraMake").toString(), QStringLiteral("Canon"));
        QCOMPARE(head.getExif().value("Width").toInt(), 64);
        // One warning per link back to the directory already read.
        QCOMPARE(exifWarnings, links + 1);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QSize>("expected");
        // 400 by 300 with limit 100: the longer side sets the scale, 100/400, giving 100 by 75.
        QTest::newRow("landscape") << QSize(400, 300) << 100 << QSize(100, 75);
        QTest::newRow("wide") << QSize(1000, 333) << 100 << QSize(100, 33);
        QTest::newRow("small stays") << QSize(60, 40) << 100 << QSize(60, 40);
        QTest::newRow("portrait") << QSize(300, 400) << 100 << QSize(75, 100);
        QTest::newRow("square") << QSize(500, 500) << 100 << QSize(100, 100);
        QTest::newRow("no limit") << QSize(400, 300) << 0 << QSize(400, 300);
        // A height of 2 scaled by 100/1000 would be 0.2; it stays 2 instead.
        QTest::newRow("zero height kept") << QSize(1000, 2) << 100 << QSize(100, 2);
    }
    void sizeLimit()
    {
        QFETCH(QSize, size);
        QFETCH(int, limit);
        QFETCH(QSize, expected);
        QCOMPARE(ImageOperations::limitSize(size, limit), expected);
    }

    void readImageScalesAndEncodes()
    {
        const QString jpeg = write(QStringLiteral("big.jpg"), jpegOf(filledImage(400, 300, Qt::blue)));
        // The limit takes 400 by 300 down to 100 by 75; without a limit the size is kept.
        QCOMPARE(QImage::fromData(FileUtils::readImage(jpeg, 100).toByteArray()).size(), QSize(100, 75));
        QCOMPARE(QImage::fromData(FileUtils::readImage(jpeg).toByteArray()).size(), QSize(400, 300));
        filledImage(300, 400, Qt::green).save(path("tall.PNG"), "png");
        const QByteArray png = FileUtils::readImage(path("tall.PNG"), 100).toByteArray();
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(png).size(), QSize(75, 100));
        // PNG data saved under a .gif name.
        filledImage(20, 10, Qt::green).save(path("a.gif"), "png");
        // It comes back as JPEG, so the output format does not follow the input's content.
        QVERIFY(FileUtils::readImage(path("a.gif")).toByteArray().startsWith("\xFF\xD8"));
        // TIFF comes from the image-format plugins the platform installs.
        QVERIFY(filledImage(50, 40, Qt::green).save(path("scan.tif"), "tiff"));
        // 50 by 40 with limit 25 gives 25 by 20.
        QCOMPARE(QImage::fromData(FileUtils::readImage(path("scan.tif"), 25).toByteArray()).size(), QSize(25, 20));
        const QVariant missing = FileUtils::readImage(QStringLiteral("no/such/picture.jpg"));
        // A missing file gives the integer 0, not an empty byte array.
        QCOMPARE(missing.userType(), int(QMetaType::Int));
        QCOMPARE(missing.toInt(), 0);
        // Without an EXIF thumbnail, the thumbnail is the picture scaled to 163.
        QCOMPARE(QImage::fromData(FileUtils::getThumbnail(jpeg)).size(), QSize(163, 122));
    }

    void imageInfo()
    {
        QImage gray(30, 20, QImage::Format_Grayscale8);
        gray.fill(128);
        gray.save(path("gray.png"));
        QVariantMap info = FileUtils::getImageInfo(path("gray.png"));
        QCOMPARE(info.value("IsColor").toBool(), false);
        QCOMPARE(info.value("Depth").toInt(), 8);
        QCOMPARE(info.value("Width").toInt(), 30);
        // Only the file name is kept, not the folder.
        QCOMPARE(info.value("FileName").toString(), QStringLiteral("gray.png"));
        filledImage(30, 20, Qt::red).save(path("red.png"));
        QCOMPARE(FileUtils::getImageInfo(path("red.png")).value("IsColor").toBool(), true);
        info = FileUtils::getImageInfo(path("nothing.jpg"));
        QCOMPARE(info.value("Width").toInt(), 0);
        QCOMPARE(info.value("FileSize").toInt(), 0);
        // The EXIF fields of a JPEG are included in the info.
        info = FileUtils::getImageInfo(camera(QStringLiteral("info.jpg"), true));
        QCOMPARE(info.value("CameraMake").toString(), QStringLiteral("Canon"));
        QCOMPARE(info.value("Width").toInt(), 64);
    }

    void rotateInPlace()
    {
        filledImage(40, 20, Qt::red).save(path("turn.png"));
        FileUtils::rotateImage(path("turn.png"), 90);
        // Rotating by 90 swaps width and height and writes back to the same path.
        QCOMPARE(QImage(path("turn.png")).size(), QSize(20, 40));
        const QString junk = write(QStringLiteral("junk.png"), "not an image");
        FileUtils::rotateImage(junk, 90);
        QFile file(junk);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An unreadable file is left byte for byte as it was.
        QCOMPARE(file.readAll(), QByteArray("not an image"));
    }

    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("hash") << "#FF0000" << QColor(255, 0, 0);
        QTest::newRow("bare") << "FF0000" << QColor(255, 0, 0);
        // Two hex digits end up in the lowest byte, which is blue.
        QTest::newRow("short") << "#ff" << QColor(0, 0, 255);
        QTest::newRow("empty is white") << "" << QColor(Qt::white);
        QTest::newRow("not hex is black") << "red" << QColor(0, 0, 0);
        // 0x1FF0000 keeps its low 24 bits, 0xFF0000, pure red.
        QTest::newRow("too long keeps the low bytes") << "#1FF0000" << QColor(255, 0, 0);
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QCOMPARE(ImageOperations::colorOf(text), expected);
    }

    void composedPicture()
    {
        // Red, green and blue thirds: scaled to cover 50 x 50 and centred,
        // only the green middle shows.
        QImage source(200, 100, QImage::Format_RGB32);
        QPainter painter(&source);
        painter.fillRect(0, 0, 50, 100, Qt::red);
        painter.fillRect(50, 0, 100, 100, Qt::green);
        painter.fillRect(150, 0, 50, 100, Qt::blue);
        painter.end();
        // Scaled to cover 50 by 50, the 200 by 100 source becomes 100 by 50. Centring crops 25
        // from each side, leaving source x 50 to 150, the green band.
        QVariantList data = {
            QVariantMap { { "type", "image" }, { "x", 10 }, { "y", 10 }, { "w", 50 }, { "h", 50 }, { "sw", 50 },
                { "sh", 50 }, { "isScaled", 1 }, { "isAlignCenter", 1 }, { "thumbnail", jpegOf(source) } },
            QVariantMap { { "type", "circle" }, { "x", 0 }, { "y", 0 } },
        };
        const QVariantMap params { { "size", QVariantMap { { "w", 120 }, { "h", 80 } } }, { "data", data },
            { "backcolor", "FF0000" } };
        const QImage picture = QImage::fromData(FileUtils::multElementToImage(params));
        QCOMPARE(picture.size(), QSize(120, 80));
        // Outside the placed image the red backcolor shows.
        QVERIFY(isNear(picture.pixel(100, 70), Qt::red));
        // The image covers 10 to 59 in both directions; every point checked lies inside it with a
        // small margin.
        for (const QPoint &p : { QPoint(12, 12), QPoint(57, 12), QPoint(12, 57), QPoint(57, 57), QPoint(35, 35) })
            QVERIFY2(isNear(picture.pixel(p), Qt::green), qPrintable(QString::number(picture.pixel(p), 16)));

        // No size, data that is not a list, or zero width each give no picture.
        QVERIFY(FileUtils::multElementToImage({ { "data", data } }).isEmpty());
        QVERIFY(FileUtils::multElementToImage({ { "size", QVariantMap { { "w", 10 }, { "h", 10 } } }, { "data", "x" } })
                    .isEmpty());
        QVERIFY(FileUtils::multElementToImage(
            { { "size", QVariantMap { { "w", 0 }, { "h", 10 } } }, { "data", QVariantList() } })
                    .isEmpty());
        const QVariantMap text { { "size", QVariantMap { { "w", 100 }, { "h", 40 } } },
            { "data",
                QVariantList { QVariantMap { { "type", "text" }, { "x", 0 }, { "y", 0 }, { "w", 100 }, { "h", 40 },
                    { "text", "收银 123" } } } } };
        const QImage written = QImage::fromData(FileUtils::multElementToImage(text));
        QVERIFY(!written.isNull());
        // Black text drawn on the white default background.
        QVERIFY(isNear(written.pixel(99, 39), Qt::white));
        int dark = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                dark += qGray(written.pixel(x, y)) < 80;
        // Some pixels in the top 20 rows must be dark, showing that text was drawn.
        QVERIFY(dark > 20);
    }

    void fromScript()
    {
        const QString file = camera(QStringLiteral("script.jpg"), false);
        // The path is placed inside single-quoted script strings, and join turns the four results
        // into one string.
        const QScriptValue result = m_script.eval(QStringLiteral("var h = new JpgHead();"
                                                                 "[h.getExif().CameraMake === undefined,"
                                                                 " h.processFile('%1'), h.getExif().CameraMake,"
                                                                 " FileUtils.existsExif('%1', true)].join()")
                                                      .arg(file));
        // Before processFile, CameraMake is undefined in script.
        QCOMPARE(result.toString(), QStringLiteral("true,true,Canon,true"));
    }
};

// A GUI application object is created here, since drawing text with fonts needs one.
QTEST_MAIN(TestImages)
#include "tst_images.moc"
