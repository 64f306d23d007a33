/*
 * Tests FlowLayout's wrapping geometry directly on plain QWidget hosts, then FlowPanel and
 * FlowItem as script-published controls inside a form built by ScriptFixture. The form tests check
 * the panel's scroll-viewer naming and insert order. They also check that removing or clearing
 * items drops them from the form's control list and destroys them without turning them into
 * windows. The last tests cover FlowItem's control lookup errors and scrolling to a child. Box
 * gives every child a fixed, known size, so expected positions can be worked out from widths and
 * spacing.
 */
#include "containers/flowitem.h"
#include "containers/flowlayout.h"
#include "containers/flowpanel.h"
#include "containers/hpanel.h"
#include "shownform.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>

namespace {

// Wraps a QLabel of fixed size, so layout results can be predicted from the given width and
// height.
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

// Used to prove that a removed item's frame never shows up as a top-level window of its own.
QList<QWidget *> topLevelsNamed(const QString &name)
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name)
            found.append(widget);
    }
    return found;
}

} // namespace

class TestFlowPanel : public QObject
{
    Q_OBJECT

private slots:
    // Every item is 20 tall. In "third wraps", 100+10+100+10+100 = 320 > 300, so the third item
    // goes to y = 20+10 = 30 and the height is 50. With 201 and no spacing, 200 fits but 300 does
    // not. An item wider than the row still starts its own row at x 0.
    void wrapping_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QList<int>>("itemWidths");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        QTest::newRow("third wraps") << 300 << 10 << QList<int> { 100, 100, 100 }
                                     << QList<QPoint> { { 0, 0 }, { 110, 0 }, { 0, 30 } } << 50;
        QTest::newRow("one pixel to spare")
            << 321 << 10 << QList<int> { 100, 100, 100 } << QList<QPoint> { { 0, 0 }, { 110, 0 }, { 220, 0 } } << 20;
        QTest::newRow("wide item alone") << 300 << 10 << QList<int> { 400, 50 } << QList<QPoint> { { 0, 0 }, { 0, 30 } }
                                         << 50;
        QTest::newRow("no spacing") << 201 << 0 << QList<int> { 100, 100, 100 }
                                    << QList<QPoint> { { 0, 0 }, { 100, 0 }, { 0, 20 } } << 40;
    }
    void wrapping()
    {
        QFETCH(int, width);
        QFETCH(int, spacing);
        QFETCH(QList<int>, itemWidths);
        QFETCH(QList<QPoint>, positions);
        QWidget host;
        auto *flow = new FlowLayout(-1, spacing, spacing);
        // Margins are zeroed so the first item sits at (0,0) and the expected numbers need no
        // offset.
        flow->setContentsMargins(0, 0, 0, 0);
        host.setLayout(flow);
        QList<QLabel *> items;
        for (int itemWidth : itemWidths) {
            auto *label = new QLabel;
            label->setFixedSize(itemWidth, 20);
            flow->addWidget(label);
            items.append(label);
        }
        // heightForWidth is checked on its own, before any geometry is set.
        QTEST(flow->heightForWidth(width), "height");
        flow->setGeometry(QRect(0, 0, width, 200));
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i)->pos(), positions.at(i));
    }

    void layoutItemsAndMinimumSize()
    {
        QWidget host;
        // Spacing -1 means the value comes from the parent's style, so it reads -1 while no parent
        // exists.
        auto *flow = new FlowLayout(3, -1, -1);
        QCOMPARE(flow->itemAt(0), nullptr);
        QCOMPARE(flow->takeAt(-1), nullptr);
        // Without a parent the spacing has nothing to derive from.
        QCOMPARE(flow->horizontalSpacing(), -1);
        auto *a = new QLabel(&host);
        auto *b = new QLabel(&host);
        a->setMinimumSize(40, 10);
        b->setMinimumSize(20, 30);
        flow->addWidget(a);
        flow->addWidget(b);
        host.setLayout(flow);
        QCOMPARE(flow->count(), 2);
        // The widest minimum is 40 and the tallest is 30, each plus 3 on both sides, giving 46x36.
        QCOMPARE(flow->minimumSize(), QSize(46, 36));
        QCOMPARE(flow->horizontalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
        // One call sets both the horizontal and vertical spacing, overriding the style's value.
        flow->setSpacing(7);
        QCOMPARE(flow->horizontalSpacing(), 7);
        QCOMPARE(flow->verticalSpacing(), 7);
    }

    void panelInAForm()
    {
        ScriptFixture fixture;
        Form *form = fixture.newForm();
        auto *panel = fixture.publish(new FlowPanel, QStringLiteral("fp"));
        panel->set_Spacing(10);
        panel->set_Width(300);
        Box *a = fixture.publish(new Box(100, 20), QStringLiteral("a"));
        Box *b = fixture.publish(new Box(100, 20), QStringLiteral("b"));
        panel->addControl(a);
        panel->addControl(b);
        form->addControl(panel);
        QVERIFY(ScriptFixture::showActive(form));

        // The panel's Name reports its scroll viewer, while the inner content widget keeps the
        // published name "fp".
        QCOMPARE(panel->get_Name(), QStringLiteral("fp_ScrollViewer"));
        QCOMPARE(panel->scrollArea()->widget()->objectName(), QStringLiteral("fp"));
        QVERIFY(panel->scrollArea()->verticalScrollBar()->inherits("ScrollBarEx"));

        // A new first item comes first on screen; the others keep their order.
        Box *first = fixture.publish(new Box(100, 20), QStringLiteral("first"));
        fixture.eval(QStringLiteral("fp.insertItem(first, 0);"));
        QCOMPARE(panel->flowLayout()->itemAt(0)->widget(), first->widget());
        QCOMPARE(panel->flowLayout()->itemAt(1)->widget(), a->widget());
        QCOMPARE(panel->flowLayout()->itemAt(2)->widget(), b->widget());
        QVERIFY(form->controls()->contains(first));
        // Relayout is deferred, so the checks wait. a moves to 100 + 10 spacing = 110.
        QTRY_COMPARE(first->widget()->pos(), QPoint(0, 0));
        QTRY_COMPARE(a->widget()->pos().x(), 110);
        QCOMPARE(
            fixture.eval(QStringLiteral("fp.indexOf(a) + ',' + fp.itemCount() + ',' + fp.indexAt(2).Name")).toString(),
            QStringLiteral("1,3,b"));
        // A negative index gives null to the script, and a null control gives -1.
        QVERIFY(fixture.eval(QStringLiteral("fp.indexAt(-1)")).isNull());
        QCOMPARE(panel->indexOf(nullptr), -1);
        // An index at the count appends.
        Box *last = fixture.publish(new Box(100, 20), QStringLiteral("last"));
        // An index equal to the count (3) is accepted and appends.
        panel->insertItem(last, 3);
        QCOMPARE(panel->indexOf(last), 3);
        QCOMPARE(panel->flowLayout()->itemAt(3)->widget(), last->widget());
        delete form;
    }

    void removeItemTakesTheWholeItem()
    {
        ScriptFixture fixture;
        Form *form = fixture.newForm();
        auto *panel = fixture.publish(new FlowPanel, QStringLiteral("fp"));
        auto *item = fixture.publish(new FlowItem, QStringLiteral("item"));
        Box *inner = fixture.publish(new Box(40, 20), QStringLiteral("inner"));
        item->addControl(inner);
        panel->addControl(item);
        Box *stays = fixture.publish(new Box(40, 20), QStringLiteral("stays"));
        panel->addControl(stays);
        form->addControl(panel);
        QVERIFY(ScriptFixture::showActive(form));
        QVERIFY(form->controls()->contains(inner));
        QCOMPARE(fixture.eval(QStringLiteral("item.getControl('inner').Name")).toString(), QStringLiteral("inner"));

        QPointer<FlowItem> itemGuard(item);
        QPointer<QWidget> frame(item->widget());
        fixture.eval(QStringLiteral("fp.removeItem(item);"));
        // Nothing of the item stays findable, and it never turns into a window.
        QVERIFY(!form->controls()->contains(inner));
        QVERIFY(!form->controls()->contains(item));
        QCOMPARE(panel->itemCount(), 1);
        QCOMPARE(panel->flowLayout()->count(), 1);
        // Right after removal, the frame is not a window. It is deleted later, and the FlowItem
        // goes with it.
        QVERIFY(frame && !frame->isWindow());
        QTRY_VERIFY(!frame);
        QVERIFY(!itemGuard);
        QVERIFY(topLevelsNamed(QStringLiteral("item")).isEmpty());
        QVERIFY(form->controls()->contains(stays));

        // A control the panel does not hold only leaves the form's list.
        Box *elsewhere = fixture.publish(new Box(10, 10), QStringLiteral("elsewhere"));
        // The control is only in the form's list, not in the panel. removeItem drops it from that
        // list, leaves the item count at 1, and leaves its widget for the test to delete.
        form->registerAddedControl(elsewhere);
        panel->removeItem(elsewhere);
        QVERIFY(!form->controls()->contains(elsewhere));
        QCOMPARE(panel->itemCount(), 1);
        delete elsewhere->widget();

        // clear empties the panel and also removes its items from the form's control list.
        fixture.eval(QStringLiteral("fp.clear();"));
        QCOMPARE(panel->itemCount(), 0);
        QVERIFY(!form->controls()->contains(stays));
        delete form;
    }

    void itemErrorsAndPadding()
    {
        ScriptFixture fixture;
        auto *item = fixture.publish(new FlowItem, QStringLiteral("item"));
        item->set_Padding(4);
        QCOMPARE(item->get_Padding(), 4);
        // With true as the second argument, an unknown name gives null. Without it, the lookup
        // throws a script error naming the control.
        QVERIFY(fixture.eval(QStringLiteral("item.getControl('none', true)")).isNull());
        fixture.engine.evaluate(QStringLiteral("item.getControl('none')"));
        QVERIFY(fixture.engine.hasUncaughtException());
        QCOMPARE(fixture.engine.uncaughtException().property(QStringLiteral("message")).toString(),
            QString::fromUtf8("找不到控件 none"));
        fixture.engine.clearExceptions();
        delete item->widget();
    }

    void scrollToWidget()
    {
        ScriptFixture fixture;
        Form *form = fixture.newForm();
        auto *panel = fixture.publish(new FlowPanel, QStringLiteral("fp"));
        panel->set_Height(100);
        QList<Box *> boxes;
        // Ten 400x50 boxes in a 100-tall panel overflow it, so the vertical bar gets a range.
        for (int i = 0; i < 10; ++i) {
            boxes.append(new Box(400, 50));
            panel->addControl(boxes.last());
        }
        form->addControl(panel);
        QVERIFY(ScriptFixture::showActive(form));
        QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        panel->scrollToWidget(boxes.first());
        QCOMPARE(bar->sliderPosition(), 0);
        panel->scrollToWidget(boxes.at(4));
        // Box 4 begins at 4 × 50 = 200, and the slider position is clamped to the bar's maximum.
        QCOMPARE(bar->sliderPosition(), qMin(200, bar->maximum()));
        delete form;
    }
};

QTEST_MAIN(TestFlowPanel)
#include "tst_flowpanel.moc"
