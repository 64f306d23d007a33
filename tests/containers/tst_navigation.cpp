/*
 * Tests for NavItem and NavGroup, covering expand and collapse with their height reports, growth
 * of content up to a maximum, which title releases count as clicks, accordion closing by group
 * name, grid placement by Col, clearing a group, and the height of a group that does not scroll.
 * Items are built through ScriptFixture, which publishes each control under a name, so tests can
 * mix direct C++ calls with script evaluation against the same objects. Box and TitleParts provide
 * fixed-size widgets. fixedHeight and release are small probes: one reads a locked height, the
 * other sends a bare mouse release.
 */
#include "containers/hpanel.h"
#include "containers/navgroup.h"
#include "containers/navitem.h"
#include "containers/vpanel.h"
#include "messageboxanswerer.h"
#include "shownform.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A control of a fixed size whose height the test can change.
class Box : public Widget
{
public:
    // The frame's fixed size becomes the control's size; tests later change the height through
    // widget()->setFixedHeight.
    Box(int width, int height)
    {
        auto *frame = new QWidget;
        frame->setFixedSize(width, height);
        setWidget(frame);
    }
};

// A title strip holding a label and a push button, as application titles do.
class TitleParts : public Widget
{
public:
    // The 200x24 frame has the label at x 0 to 59, the button at x 70 to 99, and empty space after
    // that, so a test can release over either part or over nothing.
    TitleParts()
    {
        auto *frame = new QWidget;
        frame->setFixedSize(200, 24);
        label = new QLabel(QStringLiteral("商品"), frame);
        label->setGeometry(0, 0, 60, 24);
        button = new QPushButton(QStringLiteral("+"), frame);
        button->setGeometry(70, 0, 30, 24);
        setWidget(frame);
    }
    QLabel *label;
    QPushButton *button;
};

// A height counts only when minimum equals maximum; otherwise -1 comes back, and any comparison
// with a real height fails.
int fixedHeight(QWidget *widget)
{
    return widget->minimumHeight() == widget->maximumHeight() ? widget->minimumHeight() : -1;
}

// Only a release is sent, with no press before it, and it is delivered synchronously through
// sendEvent. The button state is NoButton because the left button has just been let go.
void release(QWidget *widget, const QPoint &pos)
{
    QMouseEvent event(
        QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

    // An item built as scripts build it: a title panel and, when
    // contentHeight > 0, a panel with one box of that height.
    NavItem *makeItem(ScriptFixture &fixture, const QString &name, int titleHeight, int contentHeight,
        const QString &group = QString())
    {
        // Each part is published under a name derived from the item's name (Title, Caption,
        // Content, Box), so later script lookups such as getControl('goodsBox') can find them.
        auto *item = fixture.publish(new NavItem, name);
        item->set_TitleHeight(titleHeight);
        item->set_GroupName(group);
        auto *title = fixture.publish(new HPanel, name + QLatin1String("Title"));
        title->addControl(fixture.publish(new Box(80, 20), name + QLatin1String("Caption")));
        // addTitle and addContent are called through script evaluation, so the path a script takes
        // to add parts is what gets tested.
        fixture.eval(name + QLatin1String(".addTitle(") + name + QLatin1String("Title);"));
        if (contentHeight > 0) {
            auto *content = fixture.publish(new VPanel, name + QLatin1String("Content"));
            content->addControl(fixture.publish(new Box(80, contentHeight), name + QLatin1String("Box")));
            fixture.eval(name + QLatin1String(".addContent(") + name + QLatin1String("Content);"));
        }
        return item;
    }

private slots:
    // A closed item is exactly as high as its title. Opening it emits one expandChangeHeight with
    // the positive growth, and closing it emits the same amount negated.
    void closedItemOpensAndClosesWithHeightReports()
    {
        ScriptFixture fixture;
        NavItem *item = makeItem(fixture, QStringLiteral("goods"), 30, 120);
        QSignalSpy heights(item, &NavItem::expandChangeHeight);
        item->ensureInitialized();
        QCOMPARE(fixedHeight(item->rootWidget()), 30);
        QVERIFY(item->contentArea()->isHidden());
        // The item names its widgets from its own name plus _Title and _Content, not from the
        // names of the published panels.
        QCOMPARE(item->titleWidget()->objectName(), QStringLiteral("goods_Title"));
        QCOMPARE(item->contentArea()->objectName(), QStringLiteral("goods_Content"));
        QVERIFY(item->rootWidget()->property("NavItem").toBool());
        QVERIFY(item->titleWidget()->property("NavItemTitle").toBool());
        QVERIFY(item->contentArea()->property("NavItemContent").toBool());

        // The property write from script goes through the same setter as set_IsExpanded, and the
        // signal is emitted before eval returns.
        fixture.eval(QStringLiteral("goods.IsExpanded = true;"));
        QCOMPARE(heights.count(), 1);
        const int opened = heights.takeFirst().at(0).toInt();
        QVERIFY(opened >= 50);
        QCOMPARE(opened, item->contentArea()->height());
        QVERIFY(!item->contentArea()->isHidden());
        QCOMPARE(fixedHeight(item->rootWidget()), 30 + opened);

        // Writing the same value again is no change.
        item->set_IsExpanded(true);
        QCOMPARE(heights.count(), 0);

        item->set_IsExpanded(false);
        QCOMPARE(heights.count(), 1);
        QCOMPARE(heights.takeFirst().at(0).toInt(), -opened);
        QCOMPARE(fixedHeight(item->rootWidget()), 30);
        QVERIFY(item->contentArea()->isHidden());
        delete item->rootWidget();
    }

    // With the title hidden, the closed height is 0, but closing after an open leaves the title
    // height of 30. Each report is the real difference between two fixed heights.
    void hiddenTitleItemReportsItsRealChange()
    {
        ScriptFixture fixture;
        NavItem *item = makeItem(fixture, QStringLiteral("side"), 30, 60);
        item->set_IsVisibleTitle(false);
        QSignalSpy heights(item, &NavItem::expandChangeHeight);
        QSignalSpy expanded(item, &NavItem::expanded);
        item->set_GroupName(QStringLiteral("A"));
        item->ensureInitialized();
        QCOMPARE(fixedHeight(item->rootWidget()), 0);

        item->set_IsExpanded(true);
        const int h = item->contentArea()->height();
        QCOMPARE(fixedHeight(item->rootWidget()), h);
        QCOMPARE(heights.takeFirst().at(0).toInt(), h);
        // The item has the group name A but belongs to no NavGroup, and expanded is not emitted
        // here.
        QCOMPARE(expanded.count(), 0);

        item->set_IsExpanded(false);
        QCOMPARE(fixedHeight(item->rootWidget()), 30);
        QCOMPARE(heights.takeFirst().at(0).toInt(), -h);
        // From the title height that closing leaves, opening adds h - 30.
        item->set_IsExpanded(true);
        QCOMPARE(heights.takeFirst().at(0).toInt(), h - 30);
        delete item->rootWidget();
    }

    // The item is built without content, and the content is added from C++ with zero margin, so
    // the area's height follows the box alone.
    void contentGrowsTheOpenAreaUpToItsMaximum()
    {
        ScriptFixture fixture;
        NavItem *item = makeItem(fixture, QStringLiteral("grow"), 30, 0);
        auto *content = fixture.publish(new VPanel, QStringLiteral("growContent"));
        auto *box = fixture.publish(new Box(80, 40), QStringLiteral("growBox"));
        content->set_Margin(0);
        content->addControl(box);
        item->addContent(content->scriptValue());
        item->set_IsExpanded(true);
        item->ensureInitialized();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(item->rootWidget(), 0, Qt::AlignTop);
        window.resize(300, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        box->widget()->setFixedHeight(300);
        // With a 300-pixel box, the area's minimum height settles at 302 and the root at 30 + 302
        // = 332. QTRY is used because the new height arrives through the event loop.
        QTRY_COMPARE(item->contentArea()->minimumHeight(), 302);
        QCOMPARE(fixedHeight(item->rootWidget()), 332);

        item->set_MaxContentHeight(500);
        box->widget()->setFixedHeight(6000);
        // MaxContentHeight caps the area: a 6000-pixel box gives an area of 500 and a root of 30 +
        // 500 = 530.
        QTRY_COMPARE(item->contentArea()->minimumHeight(), 500);
        QCOMPARE(fixedHeight(item->rootWidget()), 530);
    }

    // A release on the title strip clicks unless it lands on the label or outside the strip; a
    // release on the button or on empty strip space clicks.
    void titleReleaseClicksExceptOnALabel()
    {
        ScriptFixture fixture;
        auto *item = fixture.publish(new NavItem, QStringLiteral("clicky"));
        auto *title = fixture.publish(new HPanel, QStringLiteral("clickyTitle"));
        auto *parts = fixture.publish(new TitleParts, QStringLiteral("clickyParts"));
        title->set_Margin(0);
        title->addControl(parts);
        item->addTitle(title);
        item->ensureInitialized();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(item->rootWidget(), 0, Qt::AlignTop);
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(item, &Widget::OnClick);
        QWidget *strip = item->titleWidget();

        // The position is mapped from label coordinates into strip coordinates, because release
        // expects positions relative to the widget it is sent to.
        release(strip, parts->label->mapTo(strip, QPoint(5, 5)));
        // The position is 5 pixels beyond the strip's right edge, so the event reaches the strip
        // while lying outside it.
        release(strip, QPoint(strip->width() + 5, 5));
        QTest::qWait(120);
        QCOMPARE(clicks.count(), 0);

        release(strip, parts->button->mapTo(strip, QPoint(5, 5)));
        QTRY_COMPARE(clicks.count(), 1);
        release(strip, QPoint(strip->width() - 5, 5));
        QTRY_COMPARE(clicks.count(), 2);

        // With a double-click handler one release is still one click, not a double one.
        fixture.eval(QStringLiteral("clicky.add_DoubleClick(null, function () { log.push('double'); });"));
        // The 400 ms wait gives a pending double-click time to show up; the count of 3 and the
        // empty log prove that a single release stays a single click.
        release(strip, QPoint(strip->width() - 5, 5));
        QTest::qWait(400);
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(fixture.log(), QStringList());
    }

    // Items sharing a non-empty GroupName close one another when one of them opens; items of other
    // groups, and items with no group, are left alone.
    void accordionByGroupName()
    {
        ScriptFixture fixture;
        auto *group = fixture.publish(new NavGroup, QStringLiteral("nav"));
        NavItem *a1 = makeItem(fixture, QStringLiteral("a1"), 30, 40, QStringLiteral("A"));
        NavItem *a2 = makeItem(fixture, QStringLiteral("a2"), 30, 40, QStringLiteral("A"));
        NavItem *b1 = makeItem(fixture, QStringLiteral("b1"), 30, 40, QStringLiteral("B"));
        NavItem *free1 = makeItem(fixture, QStringLiteral("free1"), 30, 40);
        NavItem *free2 = makeItem(fixture, QStringLiteral("free2"), 30, 40);
        // A second add of a1 and an add of null follow the five distinct items; the count of 5
        // below shows that both are ignored.
        fixture.eval(QStringLiteral("[a1, a2, b1, free1, free2].forEach(function (i) { nav.addNavItem(i); });"
                                    "nav.addNavItem(a1); nav.addNavItem(null);"));
        group->ensureInitialized();
        QCOMPARE(fixture.eval(QStringLiteral("nav.getItems().length")).toInt32(), 5);

        b1->set_IsExpanded(true);
        free1->set_IsExpanded(true);
        a1->set_IsExpanded(true);
        QVERIFY(a1->get_IsExpanded());
        a2->set_IsExpanded(true);
        // Opening a2 closed a1, its only partner in group A, and also hid a1's content area.
        QVERIFY(!a1->get_IsExpanded());
        QVERIFY(a1->contentArea()->isHidden());
        QVERIFY(a2->get_IsExpanded() && b1->get_IsExpanded() && free1->get_IsExpanded());
        // Items without a group never close others, nor each other.
        free2->set_IsExpanded(true);
        QVERIFY(free1->get_IsExpanded() && a2->get_IsExpanded() && b1->get_IsExpanded());
        delete group->widget();
    }

    // Items fill the grid row by row, with Col cells per row: with 3 columns, item 3 goes to 1,0.
    // Col 1 and Col 0 both give one item per row.
    void gridCells_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("cells");
        QTest::newRow("three columns") << 3 << QStringLiteral("0,0 0,1 0,2 1,0 1,1 1,2 2,0");
        QTest::newRow("one column") << 1 << QStringLiteral("0,0 1,0 2,0 3,0 4,0 5,0 6,0");
        QTest::newRow("zero columns") << 0 << QStringLiteral("0,0 1,0 2,0 3,0 4,0 5,0 6,0");
    }
    void gridCells()
    {
        QFETCH(int, col);
        ScriptFixture fixture;
        auto *group = fixture.publish(new NavGroup, QStringLiteral("nav"));
        group->set_Col(col);
        QList<NavItem *> items;
        // Seven items are added, and the group is initialised after the fifth, so the expected
        // cells show that items placed at once follow the same layout as those placed during
        // initialisation.
        for (int i = 0; i < 7; ++i) {
            items.append(makeItem(fixture, QStringLiteral("n%1").arg(i), 30, 0));
            group->addNavItem(items.last());
            // The last ones arrive after initialisation and are placed at once.
            if (i == 4)
                group->ensureInitialized();
        }
        QStringList cells;
        for (NavItem *item : qAsConst(items)) {
            int row, column, rowSpan, columnSpan;
            // The cell is read back from the grid itself, through the index of each item's root
            // widget.
            group->groupGrid()->getItemPosition(
                group->groupGrid()->indexOf(item->rootWidget()), &row, &column, &rowSpan, &columnSpan);
            cells.append(QStringLiteral("%1,%2").arg(row).arg(column));
        }
        QTEST(cells.join(QLatin1Char(' ')), "cells");
        delete group->widget();
    }

    // clear deletes the old grid at once and installs a new one as the group widget's layout; the
    // old items go later, and new items start again at cell 0,0.
    void clearPlacesNewItemsInTheNewGrid()
    {
        ScriptFixture fixture;
        auto *group = fixture.publish(new NavGroup, QStringLiteral("nav"));
        group->set_Col(2);
        QPointer<NavItem> first = makeItem(fixture, QStringLiteral("first"), 30, 40);
        group->addNavItem(first);
        group->addNavItem(makeItem(fixture, QStringLiteral("second"), 30, 40));
        group->addNavItem(makeItem(fixture, QStringLiteral("third"), 30, 40));
        group->ensureInitialized();
        QPointer<QGridLayout> oldGrid = group->groupGrid();

        fixture.eval(QStringLiteral("nav.clear();"));
        QVERIFY(!oldGrid);
        QCOMPARE(group->groupWidget()->layout(), group->groupGrid());
        QCOMPARE(fixture.eval(QStringLiteral("nav.getItems().length")).toInt32(), 0);
        // QTRY is needed because the cleared item is deleted later, through the event loop, not
        // inside clear.
        QTRY_VERIFY(!first);

        NavItem *next = makeItem(fixture, QStringLiteral("next"), 30, 40);
        fixture.eval(QStringLiteral("nav.addNavItem(next);"));
        const int index = group->groupGrid()->indexOf(next->rootWidget());
        QVERIFY(index >= 0);
        int row, column, rowSpan, columnSpan;
        group->groupGrid()->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(column, row), QPoint(0, 0));
        // The new item's root widget must be a child of the group widget, not left with the parent
        // it had in the old grid.
        QCOMPARE(next->rootWidget()->parentWidget(), group->groupWidget());
        delete group->widget();
    }

    void groupWithoutScrollingFollowsItsItems()
    {
        ScriptFixture fixture;
        Form *form = fixture.newForm();
        auto *group = fixture.publish(new NavGroup, QStringLiteral("nav"));
        group->set_IsScroll(false);
        NavItem *first = makeItem(fixture, QStringLiteral("n1"), 30, 120);
        group->addNavItem(first);
        group->addNavItem(makeItem(fixture, QStringLiteral("n2"), 30, 0));
        group->addNavItem(makeItem(fixture, QStringLiteral("n3"), 80, 0));
        form->addControl(group);
        QVERIFY(ScriptFixture::showActive(form));
        // Without scrolling, the group is as high as its item titles plus 8 per item: 30 + 8 + 30
        // + 8 + 80 + 8 = 164.
        QCOMPARE(group->get_Height(), 30 + 8 + 30 + 8 + 80 + 8);
        QCOMPARE(group->groupScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        QSignalSpy heights(first, &NavItem::expandChangeHeight);
        first->set_IsExpanded(true);
        // first() reads the reported growth without removing it from the spy, and that growth is
        // added to the 164 base below.
        const int opened = heights.first().at(0).toInt();
        QVERIFY(opened >= 50);
        QTRY_COMPARE(group->get_Height(), 164 + opened);
        first->set_IsExpanded(false);
        QTRY_COMPARE(group->get_Height(), 164);
        delete form;
    }

    // A lookup that fails throws a script exception whose message text is compared exactly.
    // Content that is not a control is refused through a message box and leaves the item without
    // content.
    void lookupsAndTheirErrors()
    {
        ScriptFixture fixture;
        auto *group = fixture.publish(new NavGroup, QStringLiteral("nav"));
        NavItem *item = makeItem(fixture, QStringLiteral("导航"), 30, 40);
        group->addNavItem(item);
        group->ensureInitialized();
        QCOMPARE(fixture.eval(QStringLiteral("nav.getItem('导航').Name")).toString(), QStringLiteral("导航"));
        // getControl on an item finds the controls of its content, here the Box that makeItem
        // published.
        QCOMPARE(fixture.eval(QStringLiteral("导航.getControl('导航Box').Name")).toString(), QStringLiteral("导航Box"));

        struct Case
        {
            const char *code;
            const char *message;
        };
        const Case cases[] = {
            { "nav.getItem('报表')", "找不到组控件 报表" },
            { "导航.getControl('报表')", "导航组 找不到控件 报表" },
        };
        for (const Case &c : cases) {
            // The fixture's engine is called directly, not through eval, so the uncaught exception
            // can be inspected and then cleared before the next case runs.
            const QScriptValue result = fixture.engine.evaluate(QString::fromUtf8(c.code));
            QVERIFY(fixture.engine.hasUncaughtException());
            QCOMPARE(result.property(QStringLiteral("message")).toString(), QString::fromUtf8(c.message));
            fixture.engine.clearExceptions();
        }

        // The answerer is given the button text to press, and its messages() list is compared with
        // the single expected message box text.
        MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
        fixture.eval(QStringLiteral("导航.addContent({});"));
        QCOMPARE(answerer.messages(), QStringList(QString::fromUtf8("悲剧了,Content初始化失败！")));
        QVERIFY(!item->hasContent());
        delete group->widget();
    }

    // An item, or a group holding it, as the item's own content would hold
    // itself: it is refused as any content that cannot be shown.
    void contentHoldingTheItemIsRefused()
    {
        // Each case gets a new fixture, so a refusal in the first case cannot affect the second.
        // The content is either the item itself or the group that holds it.
        for (const char *content : { "self", "nav" }) {
            ScriptFixture fixture;
            auto *group = fixture.publish(new NavGroup, QStringLiteral("nav"));
            NavItem *item = makeItem(fixture, QStringLiteral("self"), 30, 0);
            group->addNavItem(item);
            group->ensureInitialized();
            MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
            fixture.eval(QStringLiteral("self.addContent(%1);").arg(QLatin1String(content)));
            QCOMPARE(answerer.messages(), QStringList(QString::fromUtf8("悲剧了,Content初始化失败！")));
            QVERIFY2(!item->hasContent(), content);
            // The group is shown and events are processed for 20 ms after the refusal, before
            // everything is deleted.
            group->widget()->show();
            QTest::qWait(20);
            delete group->widget();
        }
    }

    // Removing content with null collapses the item by the open height, and the removed controls
    // can no longer be found by name.
    void removedContentLeavesNoControlBehind()
    {
        ScriptFixture fixture;
        NavItem *item = makeItem(fixture, QStringLiteral("shop"), 30, 40);
        item->ensureInitialized();
        item->set_IsExpanded(true);
        // A QPointer is kept to the content's box, so the second pass can wait until the deferred
        // deletion has actually happened.
        QPointer<Control> box
            = qobject_cast<Control *>(fixture.eval(QStringLiteral("shop.getControl('shopBox')")).toQObject());
        QVERIFY(box);
        QSignalSpy heights(item, &NavItem::expandChangeHeight);
        const int opened = item->contentArea()->height();

        fixture.eval(QStringLiteral("shop.addContent(null);"));
        QCOMPARE(heights.count(), 1);
        QCOMPARE(heights.first().at(0).toInt(), -opened);
        QCOMPARE(fixedHeight(item->rootWidget()), 30);
        // Neither while the old area waits for its deletion nor after it.
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 runs while the old area still exists and is waiting for deletion; pass 1 runs
            // only after the box has been deleted.
            if (pass == 1)
                QTRY_VERIFY(!box);
            for (const char *name : { "shopBox", "shopContent" }) {
                fixture.engine.evaluate(QStringLiteral("shop.getControl('%1')").arg(QLatin1String(name)));
                QVERIFY2(fixture.engine.hasUncaughtException(), name);
                fixture.engine.clearExceptions();
            }
        }
        // The title's controls stay reachable.
        QCOMPARE(fixture.eval(QStringLiteral("shop.getControl('shopCaption').Name")).toString(),
            QStringLiteral("shopCaption"));

        // New content on an initialised item replaces the old and opens.
        auto *content = fixture.publish(new VPanel, QStringLiteral("fresh"));
        // The content is published under the new name fresh and added to an item that is already
        // initialised, so the item must show it right away.
        content->addControl(fixture.publish(new Box(80, 30), QStringLiteral("freshBox")));
        fixture.eval(QStringLiteral("shop.addContent(fresh);"));
        QVERIFY(item->get_IsExpanded());
        QVERIFY(!item->contentArea()->isHidden());
        QCOMPARE(
            fixture.eval(QStringLiteral("shop.getControl('freshBox').Name")).toString(), QStringLiteral("freshBox"));
        delete item->rootWidget();
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
