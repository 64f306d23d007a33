/*
 * Tests the Image and GifPlayer script controls, driving them both through C++ setters and through
 * scripts run by a shared ScriptFixture. Each test publishes one control under a script name (img
 * or gif) and feeds it pictures. Those pictures are built in memory by the helpers in the
 * anonymous namespace or written into a temporary directory. The test then compares what the
 * script reads back with what the control's QLabel actually holds. initTestCase must run first so
 * the engine knows both classes. cleanup deletes every widget recorded in m_widgets and clears the
 * script log, so no test sees another's controls or messages.
 */
#include "controls/gifplayer.h"
#include "controls/image.h"

#include "shownform.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a picture whose rows 0 to height/2 − 1 are blue and the rest red, so a test can tell
// which way up it is; with an odd height the extra row is red, e.g. height 5 gives blue rows 0–1
// and red rows 2–4.
QImage twoColours(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red first, then the top half is painted blue over it pixel by pixel.
    image.fill(Qt::red);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

// Encodes the picture as PNG bytes in memory for setters that take raw picture data, such as
// set_ImgThumbnail; the result of save is not checked, so a failed encode yields an empty array.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 1 × 1 GIF of two frames (black, then white), looping.
QByteArray twoFrameGif()
{
    const char bytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00"
                         "\x00\x00\x00\xff\xff\xff"
                         "\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
                         "\x21\xf9\x04\x00\x0a\x00\x00\x00"
                         "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00"
                         "\x21\xf9\x04\x00\x0a\x00\x00\x00"
                         "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00"
                         "\x3b";
    // sizeof counts the NUL the string literal appends, hence the − 1; the explicit length is
    // needed because the data holds zero bytes, at which a plain const char * constructor would
    // stop.
    return QByteArray(bytes, sizeof(bytes) - 1);
}

} // namespace

class TestImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sizeIsThePictures();
    void sourcesAndFormats();
    void urlWithoutAPictureEmpties_data();
    void urlWithoutAPictureEmpties();
    void rotation();
    void offset_data();
    void offset();
    void pageTurnAngle_data();
    void pageTurnAngle();
    void pageTurnPaintsAndFinishes();
    void pressWithoutDrag();
    void gifPlayer();

private:
    // Publishes a fresh Image to the script as img and records its widget so cleanup deletes it;
    // each test calls it once, so img always names the control the test holds.
    Image *newImage()
    {
        auto *image = m_fx.publish(new Image, QStringLiteral("img"));
        m_widgets << image->widget();
        return image;
    }
    // Returns the full path of the written file, or an empty string when Qt has no writer for the
    // format or the write fails; callers test for the empty result.
    QString writeFile(const QString &name, const QImage &image, const char *format)
    {
        const QString path = m_dir.filePath(name);
        QImageWriter writer(path, format);
        return writer.write(image) ? path : QString();
    }

    ScriptFixture m_fx;
    QTemporaryDir m_dir;
    // QPointer turns null if a widget is destroyed elsewhere, and deleting the resulting null
    // pointer in cleanup does nothing.
    QList<QPointer<QWidget>> m_widgets;
};

void TestImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Registered once for the whole run, before any test publishes or scripts these controls.
    ScriptClasses::registerScriptClass<Image>(&m_fx.engine, "Image");
    ScriptClasses::registerScriptClass<GifPlayer>(&m_fx.engine, "GifPlayer");
}

void TestImage::cleanup()
{
    // qAsConst keeps the range loop from detaching the list.
    for (const QPointer<QWidget> &widget : qAsConst(m_widgets))
        delete widget.data();
    m_widgets.clear();
    m_fx.clearLog();
}

void TestImage::sizeIsThePictures()
{
    Image *image = newImage();
    // With no picture loaded the script reads a width of 0.
    QCOMPARE(m_fx.eval(QStringLiteral("img.Width")).toInt32(), 0);
    image->set_Url(writeFile(QStringLiteral("big.png"), twoColours(640, 480), "PNG"));
    m_fx.eval(QStringLiteral("img.Height = 50; img.Width = 60;"));
    // The script's Height and Width assignments above resize the label only; the properties still
    // read the picture's own 640 × 480.
    QCOMPARE(m_fx.eval(QStringLiteral("img.Width")).toInt32(), 640);
    QCOMPARE(m_fx.eval(QStringLiteral("img.Height")).toInt32(), 480);
    // QSize is width first: the label took the script's 60 wide and 50 high.
    QCOMPARE(image->label()->size(), QSize(60, 50));
}

void TestImage::sourcesAndFormats()
{
    Image *image = newImage();
    const QString tiff = writeFile(QStringLiteral("photo.tif"), twoColours(30, 20), "TIFF");
    // An empty path means the Qt build lacks a TIFF writer, so the test stops here with that
    // message instead of failing a later compare.
    QVERIFY2(!tiff.isEmpty(), "no TIFF writer");
    image->set_Url(tiff);
    QCOMPARE(image->get_Width(), 30);
    QCOMPARE(image->label()->pixmap(Qt::ReturnByValue).size(), QSize(30, 20));

    // Unreadable bytes keep the picture.
    image->set_ImgThumbnail(QByteArray("not a picture"));
    // Bytes that decode to no picture are still stored and read back, while the 30-wide TIFF keeps
    // showing.
    QCOMPARE(image->get_Width(), 30);
    QCOMPARE(image->get_ImgThumbnail(), QByteArray("not a picture"));

    // Valid PNG bytes do replace the picture, so the width becomes 12.
    image->set_ImgThumbnail(png(twoColours(12, 8)));
    QCOMPARE(image->get_Width(), 12);

    // Byte data: the Url only names the picture.
    m_fx.eval(QStringLiteral("img.IsByteArrayData = true; img.Url = '%1';").arg(tiff));
    QCOMPARE(image->get_Url(), tiff);
    QCOMPARE(image->get_Width(), 12);
}

void TestImage::urlWithoutAPictureEmpties_data()
{
    // Each row is a way a Url can yield no picture; %dir% is replaced with the temporary directory
    // inside the test, and the third row is a relative path that names no file.
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing file") << QStringLiteral("%dir%/missing.png");
    QTest::newRow("missing resource") << QStringLiteral("nimbo/photos/nobody.png");
    QTest::newRow("not a picture") << QStringLiteral("%dir%/notes.png");
}

// A member without a photo must not show the photo of the member before.
void TestImage::urlWithoutAPictureEmpties()
{
    QFETCH(QString, url);
    url.replace(QStringLiteral("%dir%"), m_dir.path());
    // notes.png has a picture's extension but text inside, so only decoding can reject it; it is
    // written for every row, though only one row names it.
    QFile notes(m_dir.filePath(QStringLiteral("notes.png")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();

    Image *image = newImage();
    // A real 30 × 20 picture is loaded first so the test can see the failing Url clear it rather
    // than leave it showing.
    m_fx.eval(QStringLiteral("img.Url = '%1';").arg(writeFile(QStringLiteral("face.png"), twoColours(30, 20), "PNG")));
    QCOMPARE(m_fx.eval(QStringLiteral("img.Width")).toInt32(), 30);
    m_fx.eval(QStringLiteral("img.Url = '%1';").arg(url));
    QCOMPARE(m_fx.eval(QStringLiteral("img.Width")).toInt32(), 0);
    QVERIFY(image->label()->pixmap(Qt::ReturnByValue).isNull());
    // The Url reads back exactly as assigned even though nothing loaded, the empty string
    // included.
    QCOMPARE(m_fx.eval(QStringLiteral("img.Url")).toString(), url);
}

void TestImage::rotation()
{
    Image *image = newImage();
    image->set_ImgThumbnail(png(twoColours(40, 20)));
    // A quarter turn swaps the sides: 40 × 20 becomes 20 × 40.
    m_fx.eval(QStringLiteral("img.rotate(90);"));
    QCOMPARE(image->picture().size(), QSize(20, 40));
    m_fx.eval(QStringLiteral("img.rotate(90);"));
    // Upside down: the blue upper half is now below.
    QCOMPARE(image->picture().size(), QSize(40, 20));
    // After two quarter turns the blue rows 0–9 have moved to rows 10–19, so row 2 is red and row
    // 17 blue.
    QCOMPARE(QColor(image->picture().pixel(5, 2)), QColor(Qt::red));
    QCOMPARE(QColor(image->picture().pixel(5, 17)), QColor(Qt::blue));
    // The shown pixmap is turned as well, not only picture().
    QCOMPARE(QColor(image->label()->pixmap(Qt::ReturnByValue).toImage().pixel(5, 17)), QColor(Qt::blue));
}

void TestImage::offset_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("storedX");
    QTest::addColumn<int>("storedY");

    // A 200 × 100 picture in a 100 × 80 label: limits 50 and 10.
    QTest::newRow("inside") << 20 << -5 << 20 << -5;
    // Each limit is half the overhang on its axis, (200 − 100) / 2 = 50 and (100 − 80) / 2 = 10,
    // so 1000 stores 50, −1000 stores −50 and −10, and values within the limits pass unchanged.
    QTest::newRow("clamped") << 1000 << 0 << 50 << 0;
    QTest::newRow("clamped negative") << -1000 << -1000 << -50 << -10;
}

void TestImage::offset()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, storedX);
    QFETCH(int, storedY);

    Image *image = newImage();
    image->set_ImgThumbnail(png(twoColours(200, 100)));
    image->set_Width(100);
    image->set_Height(80);
    // Offset is assigned as a script object with x and y fields.
    m_fx.eval(QStringLiteral("img.Offset = {x: %1, y: %2};").arg(x).arg(y));
    QCOMPARE(m_fx.eval(QStringLiteral("img.Offset.x")).toInt32(), storedX);
    QCOMPARE(m_fx.eval(QStringLiteral("img.Offset.y")).toInt32(), storedY);
    // The shown copy moved; the picture itself did not.
    const QImage shown = image->label()->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(200, 100));
    // The picture's blue/red boundary between rows 49 and 50 appears shifted by the stored y in
    // the shown copy, e.g. y −5 puts the first red row at 45.
    QCOMPARE(QColor(shown.pixel(100, 50 + storedY)), QColor(Qt::red));
    QCOMPARE(QColor(shown.pixel(100, 50 + storedY - 1)), QColor(Qt::blue));
    QCOMPARE(QColor(image->picture().pixel(100, 49)), QColor(Qt::blue));
}

void TestImage::pageTurnAngle_data()
{
    QTest::addColumn<bool>("slideRight");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("previous");

    // For a right slide the angle runs from 0 to −90 over frames 0–100 while isPrevious is true,
    // then restarts at +90 and returns to 0 by frame 200 with isPrevious false; a left slide flips
    // the sign, so frame 150 is halfway from −90 back to 0, −45.
    QTest::newRow("start, right") << true << 0 << 0 << true;
    QTest::newRow("edge-on, right") << true << 100 << -90 << true;
    QTest::newRow("unfolding, right") << true << 101 << 90 << false;
    QTest::newRow("end, right") << true << 200 << 0 << false;
    QTest::newRow("edge-on, left") << false << 100 << 90 << true;
    QTest::newRow("unfolding, left") << false << 150 << -45 << false;
}

void TestImage::pageTurnAngle()
{
    QFETCH(bool, slideRight);
    QFETCH(int, frame);
    QFETCH(int, angle);
    QFETCH(bool, previous);

    Image *image = newImage();
    image->set_SlideRight(slideRight);
    // Starting from the opposite of the expected value makes the compare fail if flipAngle never
    // writes the flag.
    bool isPrevious = !previous;
    QCOMPARE(image->flipAngle(frame, &isPrevious), angle);
    QCOMPARE(isPrevious, previous);
}

void TestImage::pageTurnPaintsAndFinishes()
{
    Image *image = newImage();
    QImage blue(80, 60, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QImage green(80, 60, QImage::Format_RGB32);
    green.fill(Qt::green);
    image->set_ImgThumbnail(png(blue));
    image->set_Width(80);
    image->set_Height(60);
    // The script handler pushes 'done' when the turn ends, which the last part of the test waits
    // for.
    m_fx.eval(QStringLiteral("img.AnimationTime = 200; img.IsAnimation = true;"
                             "img.add_AnimationFinished(null, function() { log.push('done'); });"));
    image->set_ImgThumbnail(png(green));
    // The label still holds the old picture; the turn paints the new one.
    QCOMPARE(QColor(image->label()->pixmap(Qt::ReturnByValue).toImage().pixel(1, 1)), QColor(Qt::blue));

    // Half the timeline's duration should land on frame 100 (±1 for rounding), the edge-on row of
    // pageTurnAngle's table.
    image->timeLine()->setCurrentTime(image->timeLine()->duration() / 2);
    QVERIFY(qAbs(image->timeLine()->currentFrame() - 100) <= 1);
    // grab renders what the label paints, including the turn in progress, whereas pixmap() still
    // returns the stored old picture.
    const QImage edgeOn = image->label()->grab().toImage();
    // At 90 degrees the folding half is edge-on: the left half shows the new
    // picture, the kept right half the old one.
    QCOMPARE(QColor(edgeOn.pixel(10, 30)), QColor(Qt::green));
    QCOMPARE(QColor(edgeOn.pixel(70, 30)), QColor(Qt::blue));

    m_fx.eval(QStringLiteral("img.startAnimation();"));
    // QTRY_COMPARE spins the event loop until the handler has logged or the default timeout
    // passes.
    QTRY_COMPARE(m_fx.log(), QStringList { QStringLiteral("done") });
    const QImage end = image->label()->grab().toImage();
    // Once the turn finishes, both halves show the new green picture.
    QCOMPARE(QColor(end.pixel(10, 30)), QColor(Qt::green));
    QCOMPARE(QColor(end.pixel(70, 30)), QColor(Qt::green));
}

void TestImage::pressWithoutDrag()
{
    Image *image = newImage();
    image->set_ImgThumbnail(png(twoColours(40, 40)));
    // The handler logs the x of the point it receives.
    m_fx.eval(QStringLiteral("img.add_MousePress(null, function(s, p) { log.push('press ' + p.x); });"));
    // With drags refused, the press must still reach the script handler with the label-relative x
    // of 5.
    image->set_AcceptDrag(false);
    QTest::mousePress(image->label(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(m_fx.log(), QStringList { QStringLiteral("press 5") });
}

void TestImage::gifPlayer()
{
    const QString path = m_dir.filePath(QStringLiteral("blink.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(twoFrameGif());
    file.close();

    // Recorded in m_widgets like newImage's controls so cleanup deletes it.
    auto *player = m_fx.publish(new GifPlayer, QStringLiteral("gif"));
    m_widgets << player->widget();
    m_fx.eval(QStringLiteral("gif.play('%1');").arg(path));
    QCOMPARE(player->movie()->state(), QMovie::Running);
    QCOMPARE(player->movie()->frameCount(), 2);
    // Frame 1 is the second frame; the wait passes once the running movie has advanced to it.
    QTRY_VERIFY(player->movie()->currentFrameNumber() == 1);
    QCOMPARE(player->label()->movie(), player->movie());

    // Playing a path with no file must not leave the previous animation running.
    m_fx.eval(QStringLiteral("gif.play('%1');").arg(m_dir.filePath(QStringLiteral("none.gif"))));
    QVERIFY(player->movie()->state() != QMovie::Running);
}

QTEST_MAIN(TestImage)
#include "tst_image.moc"
