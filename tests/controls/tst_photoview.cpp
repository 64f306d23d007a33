/*
 * Exercises the script-facing PhotoView control. Each test publishes a fresh view as pv in the
 * script fixture, sizes it to 200 × 150 and shows it, then loads PNGs written into a temporary
 * directory. The test drives the view from C++ and from script and checks the zoom level, the
 * view's transform and the shown pixmap. Zoom level 250 is natural size, and each 50 levels
 * doubles or halves the scale, so level L gives m11 = 2^((L − 250)/50). Every widget made is
 * collected in m_widgets and deleted after the test.
 */
#include "controls/graphicsview.h"
#include "controls/image.h"
#include "controls/photoview.h"

#include "shownform.h"

#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// Saves a solid PNG of the given size into dir and returns its path, or an empty string when the
// save fails.
QString writePicture(const QTemporaryDir &dir, const QString &name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

// Sends one wheel event at the target's centre with a vertical angle delta and no modifiers; 120
// is one standard notch, and zoomSteps shows each notch moving the zoom level by 5.
void wheel(QWidget *target, int delta)
{
    const QPoint pos = target->rect().center();
    QWheelEvent event(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

class TestPhotoView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void smallAndLargePictures();
    void zoomSteps();
    void rotateResetByUrl();
    void takesImagesPictureSafely();
    void mouseMoveOnlyWithHandler();

private:
    ScriptFixture m_fx;
    QTemporaryDir m_dir;
    QScopedPointer<Form> m_form;
    PhotoView *m_view = nullptr;
    QList<QPointer<QWidget>> m_widgets;
};

void TestPhotoView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ScriptClasses::registerScriptClass<PhotoView>(&m_fx.engine, "PhotoView");
    ScriptClasses::registerScriptClass<Image>(&m_fx.engine, "Image");
}

void TestPhotoView::init()
{
    m_fx.clearLog();
    m_view = m_fx.publish(new PhotoView, QStringLiteral("pv"));
    m_widgets << m_view->widget();
    // The 200 × 150 size fixes the fit arithmetic below: a 100 × 60 picture fits unscaled, while
    // an 800 × 600 one needs a quarter.
    m_view->widget()->resize(200, 150);
    m_view->widget()->show();
}

void TestPhotoView::cleanup()
{
    // QPointer reads as null for widgets already destroyed elsewhere, and deleting null does
    // nothing.
    for (const QPointer<QWidget> &widget : qAsConst(m_widgets))
        delete widget.data();
    m_widgets.clear();
}

void TestPhotoView::smallAndLargePictures()
{
    m_view->set_Url(writePicture(m_dir, QStringLiteral("small.png"), 100, 60));
    // A picture smaller than the viewport is shown at natural size: level 250, scale 1, and a
    // scene rect equal to the picture.
    QCOMPARE(m_view->zoomLevel(), 250);
    QCOMPARE(m_view->view()->transform().m11(), 1.0);
    QCOMPARE(m_view->view()->sceneRect(), QRectF(0, 0, 100, 60));

    // 800 × 600 fitted into 200 × 150: a quarter, two halvings below natural size.
    m_view->set_Url(writePicture(m_dir, QStringLiteral("large.png"), 800, 600));
    // Scale ¼ is 2^−2, which is level 250 − 2·50 = 150; the check accepts any level strictly
    // between 140 and 160 rather than exactly 150.
    QVERIFY(m_view->zoomLevel() < 160 && m_view->zoomLevel() > 140);
    const int fitted = m_view->zoomLevel();
    m_fx.eval(QStringLiteral("pv.zoomIn();"));
    QCOMPARE(m_view->zoomLevel(), fitted + 5);
    // zoomIn adds 5 levels and the transform follows the formula, e.g. 150 → 155 gives 2^(−95/50)
    // ≈ 0.268.
    QVERIFY(qAbs(m_view->view()->transform().m11() - std::pow(2.0, (fitted + 5 - 250) / 50.0)) < 1e-9);

    // A missing file keeps what is shown.
    m_view->set_Url(m_dir.filePath(QStringLiteral("missing.png")));
    QCOMPARE(m_view->pictureItem()->pixmap().size(), QSize(800, 600));
}

void TestPhotoView::zoomSteps()
{
    m_view->set_Url(writePicture(m_dir, QStringLiteral("small.png"), 100, 60));
    for (int i = 0; i < 10; ++i)
        wheel(m_view->view()->viewport(), 120);
    // Ten notches of +5 take 250 to 300, and 2^(50/50) = 2.
    QCOMPARE(m_view->zoomLevel(), 300);
    QCOMPARE(m_view->view()->transform().m11(), 2.0);
    wheel(m_view->view()->viewport(), -120);
    QCOMPARE(m_view->zoomLevel(), 295);

    m_fx.eval(QStringLiteral("pv.ZoomStep = 50; pv.zoomOut(); pv.zoomOut();"));
    // With ZoomStep 50, two zoomOut calls take 295 to 195; ZoomStep 0 then leaves zoomIn without
    // effect.
    QCOMPARE(m_view->zoomLevel(), 195);
    m_fx.eval(QStringLiteral("pv.ZoomStep = 0; pv.ZoomCenter = true; pv.zoomIn();"));
    QCOMPARE(m_view->zoomLevel(), 195);
}

void TestPhotoView::rotateResetByUrl()
{
    const QString path = writePicture(m_dir, QStringLiteral("small.png"), 100, 60);
    m_view->set_Url(path);
    m_fx.eval(QStringLiteral("pv.Rotate = 90;"));
    // A 90° rotation puts sin 90° = 1 in m12.
    QCOMPARE(m_view->view()->transform().m12(), 1.0);
    // The view turns, not the picture.
    QCOMPARE(m_view->pictureItem()->pixmap().size(), QSize(100, 60));
    // Assigning Url, even the same path, resets Rotate to 0 and removes the rotation from the
    // transform.
    m_fx.eval(QStringLiteral("pv.Url = '%1';").arg(path));
    QCOMPARE(m_fx.eval(QStringLiteral("pv.Rotate")).toInt32(), 0);
    QCOMPARE(m_view->view()->transform().m12(), 0.0);
}

void TestPhotoView::takesImagesPictureSafely()
{
    m_form.reset(m_fx.newForm());
    auto *a = m_fx.publish(new Image, QStringLiteral("a"));
    auto *b = m_fx.publish(new Image, QStringLiteral("b"));
    auto *empty = m_fx.publish(new Image, QStringLiteral("empty"));
    m_widgets << a->widget() << b->widget() << empty->widget();
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    a->set_ImgThumbnail(bytes);
    a->set_Width(200);
    a->set_Height(100);
    b->set_ImgThumbnail(bytes);
    b->set_Width(50);
    b->set_Height(25);
    QPointer<Image> aAlive(a);

    // An Image with no picture clears both the Url written just before and the shown pixmap.
    m_fx.eval(QStringLiteral("pv.Url = 'x'; pv.setImage(empty);"));
    QCOMPARE(m_view->get_Url(), QString());
    QVERIFY(m_view->pictureItem()->pixmap().isNull());

    m_fx.eval(QStringLiteral("pv.setImage(a);"));
    // a is 200 wide for a 100-pixel picture, so the view shows it at scale 2, level 300; b is 50
    // wide for 100 pixels, giving ½ and level 200, and setImage(null) keeps that level.
    QCOMPARE(m_view->zoomLevel(), 300);
    QCOMPARE(m_view->pictureItem()->pixmap().size(), QSize(100, 50));
    m_fx.eval(QStringLiteral("pv.setImage(a); pv.setImage(b); pv.setImage(null);"));
    QCOMPARE(m_view->zoomLevel(), 200);
    // The Images stay their form's controls, usable after the viewer moved on.
    QVERIFY(aAlive);
    QCOMPARE(m_fx.eval(QStringLiteral("a.Width")).toInt32(), 100);
    QVERIFY(!a->label()->pixmap(Qt::ReturnByValue).isNull());
    m_form.reset();
}

void TestPhotoView::mouseMoveOnlyWithHandler()
{
    QWidget *viewport = m_view->view()->viewport();
    auto move = [viewport]() {
        QMouseEvent event(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // With no MouseMove handler, a move logs nothing.
    move();
    QCOMPARE(m_fx.log(), QStringList());
    m_fx.eval(QStringLiteral("function onMove(s) { log.push('move ' + (s === pv)); }"
                             "function other(s) { log.push('other'); }"
                             "pv.add_MouseMove(null, onMove); pv.add_MouseMove(null, other);"));
    move();
    // Handlers run in the order they were added, each receiving pv as the sender; removing one
    // leaves the other running.
    QCOMPARE(m_fx.log(), (QStringList { "move true", "other" }));
    m_fx.clearLog();
    m_fx.eval(QStringLiteral("pv.remove_MouseMove(null, other);"));
    move();
    QCOMPARE(m_fx.log(), QStringList { QStringLiteral("move true") });
    m_fx.clearLog();
    m_fx.eval(QStringLiteral("pv.remove_MouseMove(null, onMove);"));
    move();
    QCOMPARE(m_fx.log(), QStringList());
}

QTEST_MAIN(TestPhotoView)
#include "tst_photoview.moc"
