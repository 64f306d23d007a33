/*
 * Checks the custom scroll bar, its floating arrow bar and the scroll viewer. Table rows fix where
 * the slider region lies for given sizes and values. Tests in real windows place the arrow bar at
 * global mouse positions and then click and drag on it with synthetic mouse events. The scripted
 * test builds a form through the fixture, drives the viewer from script and checks names,
 * clamping, late-added controls and the scroll bar policy.
 */
#include "containers/controlbar.h"
#include "containers/scrollbarex.h"
#include "containers/scrollviewer.h"
#include "shownform.h"
#include "ui/uiutils.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QtTest>

namespace {

// Content of a fixed size, so a viewer has something taller or wider than itself to scroll.
class Box : public Widget
{
public:
    Box(int width, int height)
    {
        auto *label = new QLabel;
        label->setFixedSize(width, height);
        setWidget(label);
    }
};

// Sends a mouse event synchronously, with its global position mapped from the local one. This
// matters because the arrow bar's placement and dragging are checked in global coordinates.
void sendMouse(
    QWidget *widget, QEvent::Type type, const QPoint &local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestScrollViewer : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a bar height, range maximum, page step and value, and the slider length and
    // span expected along the bar. In the first row, value 450 is halfway through 0..900, so the
    // 100-long span sits halfway along the 200 pixels of free travel, at 100..200. In "long
    // region" the length equals the page, 400, and value 100 of 200 puts it at 100..500.
    void sliderRegion_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("spanStart");
        QTest::addColumn<int>("spanEnd");
        QTest::newRow("short region grows to 100") << 300 << 900 << 100 << 450 << 100 << 100 << 200;
        QTest::newRow("at the start") << 300 << 900 << 100 << 0 << 100 << 0 << 100;
        QTest::newRow("at the end") << 300 << 900 << 100 << 900 << 100 << 200 << 300;
        QTest::newRow("long region") << 600 << 200 << 400 << 100 << 400 << 100 << 500;
        QTest::newRow("bar shorter than 100") << 60 << 900 << 100 << 0 << 100 << 0 << 100;
    }
    void sliderRegion()
    {
        QFETCH(int, height);
        QFETCH(int, maximum);
        QFETCH(int, page);
        QFETCH(int, value);
        ScrollBarEx bar(Qt::Vertical, nullptr);
        bar.resize(16, height);
        bar.setRange(0, maximum);
        bar.setPageStep(page);
        bar.setValue(value);
        QTEST(bar.sliderLength(Qt::Vertical), "length");
        // A vertical bar reports no slider length for the other orientation.
        QCOMPARE(bar.sliderLength(Qt::Horizontal), 0);
        QTEST(bar.sliderSpan().first, "spanStart");
        QTEST(bar.sliderSpan().second, "spanEnd");
    }

    // The window is offset into the available screen area so that the arrow bar, placed in global
    // coordinates, lands on screen.
    void arrowBarPlacementAndClicks()
    {
        QWidget window;
        const QRect screen = UIUtils::availableScreenArea();
        auto *bar = new ScrollBarEx(Qt::Vertical, &window);
        bar->setGeometry(100, 0, 16, 300);
        window.setGeometry(screen.x() + 50, screen.y() + 50, 200, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->setRange(0, 900);
        bar->setPageStep(100);
        bar->setValue(450);
        ControlBar *arrows = bar->controlBar();
        // Setting a range and value alone does not show the arrow bar; only placeControlBar does.
        QVERIFY(!arrows->isVisible());

        // Off the slider region nothing shows.
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        // With value 450 the slider region spans 100..200, so y 20 lies above it.
        bar->placeControlBar(origin + QPoint(8, 20));
        QVERIFY(!arrows->isVisible());
        // On it, the bar shows right of the scroll bar, centred on the mouse.
        bar->placeControlBar(origin + QPoint(8, 150));
        QVERIFY(arrows->isVisible());
        // Its left edge is at the bar's width, 16, and its top at the mouse y minus 32.
        QCOMPARE(arrows->pos(), origin + QPoint(16, 150 - 32));
        // Near the region's end it stays inside the region.
        bar->placeControlBar(origin + QPoint(8, 195));
        // At y 195, centring would push it past the region's end at 200, so its top is pulled up
        // to 200 - 65.
        QCOMPARE(arrows->pos().y(), origin.y() + 200 - 65);

        // A click on the upper half pages back, on the lower half forward.
        sendMouse(arrows, QEvent::MouseButtonPress, QPoint(6, 10), Qt::LeftButton, Qt::LeftButton);
        // Pressing only changes the image; the page step applies on release, taking 450 to 350.
        QCOMPARE(arrows->imageIndex(), int(ControlBar::Up));
        sendMouse(arrows, QEvent::MouseButtonRelease, QPoint(6, 10), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(bar->value(), 350);
        QCOMPARE(arrows->imageIndex(), int(ControlBar::VNormal));
        sendMouse(arrows, QEvent::MouseButtonPress, QPoint(6, 50), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(arrows->imageIndex(), int(ControlBar::Down));
        sendMouse(arrows, QEvent::MouseButtonRelease, QPoint(6, 50), Qt::LeftButton, Qt::NoButton);
        // A press at y 50 lies in the lower half and pages forward by the step of 100, back to
        // 450.
        QCOMPARE(bar->value(), 450);

        // Dragging moves the bar and the slider with it; no click follows.
        sendMouse(arrows, QEvent::MouseButtonPress, QPoint(6, 32), Qt::LeftButton, Qt::LeftButton);
        // A press at y 32 followed by a 100-pixel move is a drag, not a click.
        sendMouse(arrows, QEvent::MouseMove, QPoint(6, 132), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(arrows->imageIndex(), int(ControlBar::VDrag));
        QVERIFY(bar->value() > 450);
        const int dragged = bar->value();
        sendMouse(arrows, QEvent::MouseButtonRelease, QPoint(6, 32), Qt::LeftButton, Qt::NoButton);
        // Releasing after a drag leaves the value where the drag put it rather than paging.
        QCOMPARE(bar->value(), dragged);

        // An empty range never shows the arrow bar.
        arrows->hide();
        bar->setRange(0, 0);
        bar->placeControlBar(origin + QPoint(8, 50));
        QVERIFY(!arrows->isVisible());
    }

    // The window's right edge touches the screen's right edge, so there is no room for the arrow
    // bar right of the scroll bar and it is expected 13 pixels left of the bar.
    void arrowBarLeftOfABarAtTheScreenEdge()
    {
        const QRect screen = UIUtils::availableScreenArea();
        QWidget window;
        auto *bar = new ScrollBarEx(Qt::Vertical, &window);
        bar->setGeometry(184, 0, 16, 300);
        window.setGeometry(screen.right() + 1 - 200, screen.y() + 10, 200, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->setRange(0, 900);
        bar->setPageStep(100);
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        bar->placeControlBar(origin + QPoint(8, 50));
        QVERIFY(bar->controlBar()->isVisible());
        QCOMPARE(bar->controlBar()->pos().x(), origin.x() - 13);
    }

    // The fixture's publish returns the control it is given, so each one can be named for script
    // and added in a single expression.
    void scrollViewerInAForm()
    {
        ScriptFixture fixture;
        Form *form = fixture.newForm();
        auto *viewer = fixture.publish(new ScrollViewer, QStringLiteral("sv"));
        viewer->set_Height(100);
        viewer->addControl(fixture.publish(new Box(300, 600), QStringLiteral("tall")));
        form->addControl(viewer);
        fixture.eval(QStringLiteral("sv.add_OnScroll(null, function(dx, dy) { log.push(dx + ',' + dy); });"));
        QVERIFY(ScriptFixture::showActive(form));

        // The script name "sv" stays on the inner content widget, while the viewer and its
        // vertical bar get suffixed names.
        QCOMPARE(viewer->get_Name(), QStringLiteral("sv_ScrollViewer"));
        QCOMPARE(viewer->scrollArea()->widget()->objectName(), QStringLiteral("sv"));
        QVERIFY(viewer->scrollArea()->verticalScrollBar()->inherits("ScrollBarEx"));
        QCOMPARE(viewer->scrollArea()->verticalScrollBar()->objectName(), QStringLiteral("sv_VScrollBar"));

        // Absolute positions, clamped to the content.
        const int bottom = viewer->scrollArea()->verticalScrollBar()->maximum();
        QVERIFY(bottom > 0);
        // A target far past the content is clamped to the bar's maximum, and OnScroll then reports
        // that clamped offset once, as "dx,dy".
        fixture.eval(QStringLiteral("sv.scrollTo(0, 100000);"));
        QCOMPARE(viewer->scrollArea()->verticalScrollBar()->value(), bottom);
        QCOMPARE(fixture.log(), QStringList { QStringLiteral("0,%1").arg(bottom) });

        // A control added once the form shows is laid out and found.
        Box *late = fixture.publish(new Box(20, 20), QStringLiteral("late"));
        viewer->addControl(late);
        QVERIFY(form->controls()->contains(late));
        QTRY_VERIFY(late->widget()->isVisible());
        // clear() run from script also removes the viewer's controls from the form's list.
        fixture.eval(QStringLiteral("sv.clear();"));
        QVERIFY(!form->controls()->contains(late));

        // Hiding the bars and showing them again both apply.
        viewer->set_IsHideScrollBar(true);
        QCOMPARE(viewer->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        viewer->set_IsHideScrollBar(false);
        QCOMPARE(viewer->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(!viewer->get_IsHideScrollBar());
        // The form goes before the engine its events are wrapped by.
        delete form;
    }
};

QTEST_MAIN(TestScrollViewer)
#include "tst_scrollviewer.moc"
