/*
 * Drives a Canvas through script calls and checks its picture pixel by pixel: fresh versus
 * accumulating pictures, erasing with the clear composition mode, the control's own background,
 * and a canvas made with no control. Each test starts from init's 60x40 label whose script canvas
 * `c` has a red pen of width 2 and a blue brush, and cleanup removes that label before the next
 * one.
 */
#include "controls/canvas.h"
#include "controls/label.h"

#include "shownform.h"

#include <QLabel>
#include <QTest>

namespace {

// Reads through toImage and fromRgba so the alpha is kept; untouched pixels compare with alpha 0.
QColor at(const QPixmap &picture, int x, int y)
{
    return QColor::fromRgba(picture.toImage().pixel(x, y));
}

} // namespace

class TestCanvas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clearEveryTime_data();
    void clearEveryTime();
    void eraseWithClearMode();
    void backgroundOfTheControl();
    void withoutTarget();

private:
    ScriptFixture m_fx;
    QPointer<QWidget> m_widget;
    Label *m_label = nullptr;
};

void TestCanvas::initTestCase()
{
    ScriptClasses::registerScriptClass<Label>(&m_fx.engine, "Label");
    ScriptClasses::registerScriptClass<Canvas>(&m_fx.engine, "Canvas");
    // Lets the script property lbl.Canvas create Canvas objects.
    Widget::setCanvasFactory(&Canvas::create);
}

void TestCanvas::init()
{
    m_label = m_fx.publish(new Label, QStringLiteral("lbl"));
    m_widget = m_label->widget();
    m_widget->resize(60, 40);
    m_fx.eval(QStringLiteral("var c = lbl.Canvas; c.setPen(2, 255, 0, 0, 255); c.setBrush(0, 0, 255, 255);"));
}

void TestCanvas::cleanup()
{
    // The QPointer yields null if the widget is already gone, so this delete is then a no-op;
    // flushing deferred deletes removes objects queued with deleteLater before the next test.
    delete m_widget.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestCanvas::clearEveryTime_data()
{
    QTest::addColumn<bool>("clearEveryTime");
    QTest::newRow("fresh picture each time") << true;
    QTest::newRow("accumulating") << false;
}

void TestCanvas::clearEveryTime()
{
    QFETCH(bool, clearEveryTime);

    auto *canvas = qobject_cast<Canvas *>(m_fx.eval(QStringLiteral("c")).toQObject());
    QVERIFY(canvas);
    QCOMPARE(m_fx.eval(QStringLiteral("lbl.Canvas === c")).toBool(), true);
    m_fx.eval(QStringLiteral("c.ClearEveryTime = %1; c.drawLine(0, 35, 59, 35); c.drawRect(10, 5, 20, 20);")
                  .arg(clearEveryTime ? "true" : "false"));
    const QPixmap picture = canvas->picture();
    QCOMPARE(picture.size(), QSize(60, 40));
    // The rectangle spans 10..30 by 5..25: (20,15) is inside it, in brush blue, and (10,15) lies
    // on its left edge, in pen red.
    QCOMPARE(at(picture, 20, 15), QColor(Qt::blue));
    QCOMPARE(at(picture, 10, 15), QColor(Qt::red));
    // The line at y=35 survives the rectangle only when pictures accumulate.
    QCOMPARE(at(picture, 45, 35) == QColor(Qt::red), !clearEveryTime);
    QCOMPARE(at(picture, 45, 10).alpha(), 0);

    m_fx.eval(QStringLiteral("c.clear();"));
    QCOMPARE(at(canvas->picture(), 20, 15).alpha(), 0);
    QCOMPARE(at(canvas->picture(), 45, 35).alpha(), 0);
}

void TestCanvas::eraseWithClearMode()
{
    auto *canvas = qobject_cast<Canvas *>(m_fx.eval(QStringLiteral("c")).toQObject());
    m_fx.eval(QStringLiteral("c.ClearEveryTime = false; c.drawRect(0, 0, 59, 39);"
                             "c.ClearCompositionMode = true; c.drawEllipse(20, 10, 20, 20);"));
    // The ellipse centred on (30,20) erased the filled rectangle there, while the corner (5,5)
    // outside the ellipse keeps its blue.
    QCOMPARE(at(canvas->picture(), 30, 20).alpha(), 0);
    QCOMPARE(at(canvas->picture(), 5, 5), QColor(Qt::blue));

    // A grown control keeps its accumulated picture until a fresh one.
    m_widget->resize(80, 50);
    m_fx.eval(QStringLiteral("c.ClearCompositionMode = false; c.drawLine(0, 0, 5, 5);"));
    QCOMPARE(canvas->picture().size(), QSize(60, 40));
    m_fx.eval(QStringLiteral("c.ClearEveryTime = true; c.drawLine(0, 0, 5, 5);"));
    QCOMPARE(canvas->picture().size(), QSize(80, 50));
    // A painter opened later starts in normal painting.
    QCOMPARE(at(canvas->picture(), 3, 3), QColor(Qt::red));
}

void TestCanvas::backgroundOfTheControl()
{
    m_fx.eval(QStringLiteral("c.setBrush(0, 255, 0, 255); c.setPen(1, 0, 255, 0, 255); c.drawRect(0, 0, 59, 39);"));
    // Drawing switches on the widget's auto-filled background, which is why the grab shows the
    // green.
    QVERIFY(m_widget->autoFillBackground());
    const QImage shown = m_widget->grab().toImage();
    QCOMPARE(QColor(shown.pixel(30, 20)), QColor(Qt::green));
}

void TestCanvas::withoutTarget()
{
    m_fx.eval(QStringLiteral("var free = new Canvas(); free.setPen(1, 0, 0, 0, 255);"
                             "free.drawLine(0, 0, 5, 5); free.drawRect(0, 0, 5, 5); free.drawText(1, 1, 'x');"
                             "free.clear(); free.ClearEveryTime = false; free.drawEllipse(0, 0, 3, 3);"));
    auto *canvas = qobject_cast<Canvas *>(m_fx.eval(QStringLiteral("free")).toQObject());
    QVERIFY(canvas);
    // With no control to paint on, the drawing calls leave the picture null.
    QVERIFY(canvas->picture().isNull());
    delete canvas;
}

QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
