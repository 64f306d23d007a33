/*
 * Tests the tile panel MetroPanel and its items through TileBoard, which holds a script engine
 * fixture with the panel as mp, places tiles and group blocks, and reads their grid cells, names
 * and pixel positions. With the default sizes (blocks 100 by 80, margins 25, spacing 10 across and
 * 6 down) a tile in column c and row r stands at x = 25 + 110c and y = 25 + 86r, and every shown
 * group block at or before its column adds its extent. The tests check default values, this
 * layout, wheel scrolling limits and the signal it fires, lookups and grid order, removal and
 * insertion that repack the grid and glide for 300 ms, requests queued behind a running animation,
 * clearing in the middle of an animation and a drag, the drag rules, and tile content and events.
 * Local helpers send synthetic wheel and mouse events straight to a widget and test rectangles for
 * overlap.
 */
#include "containers/metropanel.h"
#include "containers/metropanelitem.h"
#include "tileboard.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Sends the event synchronously to the widget at local point (10, 10) with no pixel delta; an
// angle delta of -120 is one notch downwards.
void sendWheel(QWidget *widget, int delta)
{
    const QPoint at(10, 10);
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    // Press and move report the left button as held, and release reports no button held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(
        type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    // sendEvent delivers at once, so the test can check state right after each call.
    QCoreApplication::sendEvent(widget, &event);
}

// Compares every pair once, i from 0 and j above i, and reports whether any two rectangles
// intersect; with no rectangle or only one it returns false.
bool overlapping(const QList<QRect> &rects)
{
    for (int i = 0; i < rects.size(); ++i) {
        for (int j = i + 1; j < rects.size(); ++j) {
            if (rects.at(i).intersects(rects.at(j)))
                return true;
        }
    }
    return false;
}

} // namespace

class TestMetroPanel : public QObject
{
    Q_OBJECT

private slots:
    void startValues()
    {
        TileBoard board;
        // The defaults are read in one script expression that joins them into a single string, so
        // one comparison covers both a fresh item and the panel mp.
        QCOMPARE(board.fixture
                     .eval(QStringLiteral("var t = new MetroPanelItem(); [t.RowIndex, t.ColumnIndex,"
                                          " t.RowSpan, t.ColumnSpan, t.Spacing, t.Padding, t.IsGroupBlock,"
                                          " mp.BlockWidth, mp.BlockHeight, mp.LeftMargin, mp.TopMargin,"
                                          " mp.SpacingWidth, mp.SpacingHeight, mp.IsVScroll, mp.IsDragable,"
                                          " mp.IsShowGroup, mp.ScrollValue, mp.MaxScrollValue,"
                                          " t.Content === null].join()"))
                     .toString(),
            QStringLiteral("0,0,1,1,5,5,false,100,80,25,25,10,6,false,true,true,0,0,true"));
        // A tile nobody placed explicitly stands in the first cell, one block large.
        board.fixture.eval(QStringLiteral("mp.addItem(t);"));
        board.show();
        auto *tile = qobject_cast<MetroPanelItem *>(board.fixture.eval(QStringLiteral("t")).toQObject());
        // Cell (0,0) lies at the margins (25, 25) and has one block's size.
        QCOMPARE(tile->widget()->geometry(), QRect(25, 25, 100, 80));
    }

    void cellPositions_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("showGroup");
        // Each entry gives the column or row index of a group block and the room its gap takes.
        QTest::addColumn<QList<QPoint>>("groups"); // (index, extent)
        QTest::addColumn<QPoint>("cell"); // (column, row)
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QPoint>("firstHeader");

        const QList<QPoint> none;
        const QList<QPoint> oneGroup { { 3, 40 } };
        const QList<QPoint> twoGroups { { 3, 40 }, { 6, 30 } };
        // Column 2, row 1 with no group: 25 + 2*110 = 245 and 25 + 86 = 111.
        QTest::newRow("plain") << false << true << none << QPoint(2, 1) << QPoint(245, 111) << QPoint();
        QTest::newRow("before the group")
            << false << true << oneGroup << QPoint(2, 0) << QPoint(245, 25) << QPoint(350, 25);
        // A group at column 3 moves that column's tiles too: 25 + 330 + 40 = 395, while column 2
        // stays at 245.
        QTest::newRow("group pushes its own column")
            << false << true << oneGroup << QPoint(3, 0) << QPoint(395, 25) << QPoint(350, 25);
        // With the groups hidden, column 3 closes up to 25 + 330 = 355 and the block widget is
        // hidden.
        QTest::newRow("groups hidden") << false << false << oneGroup << QPoint(3, 0) << QPoint(355, 25) << QPoint();
        QTest::newRow("second group sums both")
            << false << true << twoGroups << QPoint(6, 1) << QPoint(25 + 660 + 70, 111) << QPoint(350, 25);
        QTest::newRow("between two groups")
            << false << true << twoGroups << QPoint(5, 0) << QPoint(25 + 550 + 40, 25) << QPoint(350, 25);
        // With IsVScroll the groups push rows instead of columns: row 2 is at 25 + 2*86 + 20, and
        // x stays 25 + 110 = 135.
        QTest::newRow("vertical group") << true << true << QList<QPoint> { { 2, 20 } } << QPoint(1, 2)
                                        << QPoint(135, 25 + 172 + 20) << QPoint(25, 217 - 3 - 20);
    }
    void cellPositions()
    {
        QFETCH(bool, vertical);
        QFETCH(bool, showGroup);
        QFETCH(QList<QPoint>, groups);
        QFETCH(QPoint, cell);
        QFETCH(QPoint, position);
        QFETCH(QPoint, firstHeader);
        TileBoard board;
        board.panel->set_IsVScroll(vertical);
        board.panel->set_IsShowGroup(showGroup);
        // board.tile takes the row before the column, so the column is cell.x() and the row is
        // cell.y().
        MetroPanelItem *probe = board.tile(QStringLiteral("probe"), cell.y(), cell.x());
        board.panel->addItem(probe);
        QList<MetroPanelItem *> blocks;
        for (const QPoint &group : groups) {
            blocks.append(board.groupBlock(QStringLiteral("g%1").arg(group.x()), group.x(), group.y()));
            board.panel->addItem(blocks.last());
        }
        board.show();
        QCOMPARE(board.pos(probe), position);
        QCOMPARE(probe->widget()->size(), QSize(100, 80));
        if (!blocks.isEmpty()) {
            QCOMPARE(blocks.first()->widget()->isVisible(), showGroup);
            if (showGroup)
                QCOMPARE(board.pos(blocks.first()), firstHeader);
        }
    }

    void spansAndGroupsAddedLater()
    {
        TileBoard board;
        MetroPanelItem *big = board.tile(QStringLiteral("big"), 0, 0, 2, 2);
        board.panel->addItem(big);
        board.show();
        // A 2x2 span covers the spacing between its blocks: 2*100 + 10 = 210 and 2*80 + 6 = 166.
        QCOMPARE(big->widget()->size(), QSize(210, 166));
        MetroPanelItem *late = board.tile(QStringLiteral("late"), 0, 4);
        board.panel->addItem(late);
        // A tile added after show is placed at once, in column 4 at 25 + 4*110.
        QCOMPARE(board.pos(late), QPoint(25 + 440, 25));
        // A group block added after the tiles opens its gap at once for tiles added later.
        board.panel->addItem(board.groupBlock(QStringLiteral("g"), 4, 40));
        board.panel->addItem(board.tile(QStringLiteral("after"), 1, 4));
        QCOMPARE(board.fixture.eval(QStringLiteral("mp.getItem('after').RowIndex")).toInt32(), 1);
        // 'after' shares column 4 with the late group, so it is pushed by 40 and sits in row 1 at
        // y 111.
        QCOMPARE(
            qobject_cast<MetroPanelItem *>(board.fixture.eval(QStringLiteral("after")).toQObject())->widget()->pos(),
            QPoint(25 + 440 + 40, 111));
        // Turning the groups off closes the gap with an animation.
        board.panel->set_IsShowGroup(false);
        // waitIdle lets the closing animation finish before the position is read.
        QVERIFY(board.waitIdle());
        QCOMPARE(board.pos(late), QPoint(25 + 440, 25));
    }

    void wheel()
    {
        TileBoard board;
        // With no left margin and blocks 90 wide, column 5 starts at x 5*(90 + 10) = 500.
        board.panel->set_LeftMargin(0);
        board.panel->set_BlockWidth(90);
        board.panel->addItem(board.tile(QStringLiteral("a"), 0, 0));
        MetroPanelItem *farTile = board.tile(QStringLiteral("far"), 0, 5);
        board.panel->addItem(farTile);
        board.show(300, 200);
        // The maximum is the far tile's left edge, 500, since its right edge 590 minus the view
        // width 300 gives only 290.
        QCOMPARE(board.panel->get_MaxScrollValue(), 500);
        board.fixture.eval(QStringLiteral("mp.add_ScrollValueChanged(this, function (sender, value) {"
                                          " log.push(sender.Name + ':' + value); });"));
        // Setting the value directly also fires ScrollValueChanged, with the panel's name and the
        // new value.
        board.panel->set_ScrollValue(450);
        QCOMPARE(board.fixture.log(), QStringList { QStringLiteral("mp:450") });
        board.fixture.clearLog();
        QWidget *area = board.panel->widget();
        // One notch down from 450 would pass the maximum, so it stops at 500 and the far tile
        // reaches x 0.
        sendWheel(area, -120);
        QCOMPARE(board.panel->get_ScrollValue(), 500);
        QCOMPARE(board.pos(farTile), QPoint(0, 25));
        QCOMPARE(board.fixture.log(), QStringList { QStringLiteral("mp:500") });
        // At the maximum a further notch changes nothing and fires no second signal.
        sendWheel(area, -120);
        QCOMPARE(board.panel->get_ScrollValue(), 500);
        QCOMPARE(board.fixture.log().size(), 1);
        board.panel->set_ScrollValue(50);
        board.fixture.clearLog();
        // One notch up from 50 stops at 0.
        sendWheel(area, 120);
        QCOMPARE(board.panel->get_ScrollValue(), 0);
        QCOMPARE(board.fixture.log(), QStringList { QStringLiteral("mp:0") });
        // A script may scroll beyond the wheel's limit; the same value again says nothing.
        board.fixture.clearLog();
        board.fixture.eval(QStringLiteral("mp.ScrollValue = 10000; mp.ScrollValue = 10000;"));
        QCOMPARE(board.panel->get_ScrollValue(), 10000);
        QCOMPARE(board.fixture.log().size(), 1);
        // An item's scroll value is its x minus the scroll value: 500 - 10000; null gives 0.
        QCOMPARE(board.fixture.eval(QStringLiteral("mp.getItemScrollValue(far)")).toInt32(), 500 - 10000);
        QCOMPARE(board.fixture.eval(QStringLiteral("mp.getItemScrollValue(null)")).toInt32(), 0);
        // Scrolled past every tile: none is visible.
        QVERIFY(board.fixture.eval(QStringLiteral("mp.getZeroPointItem()")).isNull());
        board.panel->set_ScrollValue(100);
        // At 100 tile 'a', which spans 0 to 90, is scrolled out, so the far tile is the first one
        // visible.
        QCOMPARE(board.fixture.eval(QStringLiteral("mp.getZeroPointItem().Name")).toString(), QStringLiteral("far"));
        // A narrower view needs a longer way to the far tile's end only when the tile is wider.
        board.panel->widget()->resize(60, 200);
        // Now the right edge rules: 500 + 90 - 60 = 530 is more than the left edge 500.
        QCOMPARE(board.panel->get_MaxScrollValue(), 530);
    }

    void lookupsAndOrder()
    {
        TileBoard board;
        board.panel->addItem(board.tile(QStringLiteral("big"), 0, 2, 2, 2));
        board.panel->addItem(board.tile(QStringLiteral("low"), 1, 0));
        board.panel->addItem(board.tile(QStringLiteral("top"), 0, 0));
        board.panel->addItem(board.groupBlock(QStringLiteral("g"), 2, 40));
        // Any cell that a span covers finds the spanning tile: (1,3) lies inside big's rows 0 to 1
        // and columns 2 to 3.
        QCOMPARE(board.fixture.eval(QStringLiteral("mp.getItem(1, 3).Name")).toString(), QStringLiteral("big"));
        QVERIFY(board.fixture.eval(QStringLiteral("mp.getItem(2, 2)")).isNull());
        QCOMPARE(board.fixture.eval(QStringLiteral("mp.getItem('low').ColumnIndex")).toInt32(), 0);
        QVERIFY(board.fixture.eval(QStringLiteral("mp.getItem('nobody')")).isNull());
        // Removal by an empty cell, by an unknown name or by null removes nothing and returns
        // null.
        QVERIFY(board.fixture.eval(QStringLiteral("mp.removeItem(5, 5)")).isNull());
        QVERIFY(board.fixture.eval(QStringLiteral("mp.removeItemByName('nobody', false)")).isNull());
        QVERIFY(board.fixture.eval(QStringLiteral("mp.removeItem(null)")).isNull());
        // Grid order: by column, the group block before the tiles of its column, then by row.
        QCOMPARE(board.names(), QStringLiteral("top,low,g,big"));
    }

    void addingATileTwiceKeepsOneEntry()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        // Adding a tile that the panel already holds, before or after show, leaves it listed once.
        board.fixture.eval(QStringLiteral("mp.addItem(a); mp.addItem(a);"));
        board.show();
        board.fixture.eval(QStringLiteral("mp.addItem(a);"));
        QCOMPARE(board.names(), QStringLiteral("a"));
        QPointer<QWidget> widget = a->widget();
        // removeItem returns the removed item, and its widget is deleted later, as QTRY below
        // waits for.
        QCOMPARE(board.fixture.eval(QStringLiteral("mp.removeItem(a, false).Name")).toString(), QStringLiteral("a"));
        QCOMPARE(board.names(), QString());
        QTRY_VERIFY(!widget);
        // The freed cell (0,0) takes a new tile as usual.
        board.panel->addItem(board.tile(QStringLiteral("b"), 0, 0));
        QCOMPARE(board.names(), QStringLiteral("b"));
    }

    void freedTileLeavesThePanel()
    {
        TileBoard board;
        board.panel->addItem(board.tile(QStringLiteral("a"), 0, 0));
        board.panel->addItem(board.tile(QStringLiteral("b"), 0, 1));
        board.show();
        // free is called on the tile, not on the panel, yet the panel drops it, later rather than
        // at once.
        board.fixture.eval(QStringLiteral("a.free();"));
        QTRY_COMPARE(board.names(), QStringLiteral("b"));
        board.fixture.eval(QStringLiteral("mp.removeItem(b);"));
        QVERIFY(board.waitIdle());
        QCOMPARE(board.names(), QString());
    }

    void removalRepacksTheGroup()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        MetroPanelItem *b = board.tile(QStringLiteral("b"), 0, 1);
        MetroPanelItem *c = board.tile(QStringLiteral("c"), 1, 1);
        MetroPanelItem *d = board.tile(QStringLiteral("d"), 0, 3);
        for (MetroPanelItem *tile : { a, b, c, d })
            board.panel->addItem(tile);
        board.show();
        const QPoint cOld = board.pos(c);
        const QPoint dOld = board.pos(d);
        QPointer<QWidget> bWidget = b->widget();

        QElapsedTimer clock;
        clock.start();
        // The grid is repacked as soon as the call returns: c moves from column 1 to column 0
        // under a, and d from column 3 to column 1.
        board.fixture.eval(QStringLiteral("mp.removeItem(b);"));
        QCOMPARE(board.cells(a), QRect(0, 0, 1, 1));
        QCOMPARE(board.cells(c), QRect(0, 1, 1, 1));
        QCOMPARE(board.cells(d), QRect(1, 0, 1, 1));
        // The tiles glide: they have not arrived yet when the call returns.
        QVERIFY(board.panel->isAnimating());
        QCOMPARE(board.pos(c), cOld);
        QCOMPARE(board.pos(d), dOld);
        QVERIFY(board.waitIdle());
        // 300 ms of movement, with room for a slow machine above it but none below.
        QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
        // The final pixels follow the new cells: c at (25, 25 + 86) and d at (25 + 110, 25).
        QCOMPARE(board.pos(a), QPoint(25, 25));
        QCOMPARE(board.pos(c), QPoint(25, 111));
        QCOMPARE(board.pos(d), QPoint(135, 25));
        // The removed tile's widget goes only after its removal has been served.
        QTRY_VERIFY(!bWidget);
    }

    void removingAFullLineClosesIt()
    {
        TileBoard board;
        MetroPanelItem *left = board.tile(QStringLiteral("left"), 1, 1);
        // big fills columns 2 and 3 in both rows, so removing it empties both columns.
        MetroPanelItem *big = board.tile(QStringLiteral("big"), 0, 2, 2, 2);
        MetroPanelItem *right = board.tile(QStringLiteral("right"), 1, 5);
        for (MetroPanelItem *tile : { left, big, right })
            board.panel->addItem(tile);
        board.panel->addItem(board.groupBlock(QStringLiteral("g"), 4, 40));
        board.show();
        // Without animation the tiles jump at once.
        board.fixture.eval(QStringLiteral("mp.removeItem(0, 3, false);"));
        QVERIFY(!board.panel->isAnimating());
        QCOMPARE(board.cells(left), QRect(1, 1, 1, 1));
        // Emptied columns close: right moves from column 5 to 3 and the group block from 4 to 2,
        // while left in column 1 stays.
        QCOMPARE(board.cells(right), QRect(3, 1, 1, 1));
        QCOMPARE(board.fixture.eval(QStringLiteral("g.ColumnIndex")).toInt32(), 2);
        // right is now behind the group at column 2: 25 + 3*110 + 40.
        QCOMPARE(board.pos(right), QPoint(25 + 330 + 40, 111));
        QCOMPARE(board.pos(left), QPoint(135, 111));
    }

    void groupBlocksInsertedAndRemoved()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        MetroPanelItem *b = board.tile(QStringLiteral("b"), 0, 3);
        board.panel->addItem(a);
        board.panel->addItem(b);
        board.panel->addItem(board.groupBlock(QStringLiteral("g"), 2, 40));
        board.show();
        QCOMPARE(board.pos(b), QPoint(25 + 330 + 40, 25));
        // A second block where one stands is dropped.
        MetroPanelItem *twin = board.groupBlock(QStringLiteral("twin"), 2, 60);
        QPointer<QWidget> twinWidget = twin->widget();
        // insertItem with a group block at a column that already has one drops the newcomer and
        // deletes its widget.
        board.panel->insertItem(twin);
        QTRY_VERIFY(!twinWidget);
        QCOMPARE(board.names(), QStringLiteral("a,g,b"));
        QCOMPARE(board.pos(b), QPoint(25 + 330 + 40, 25));
        // Removing the group block closes its gap; grid indices stay.
        board.fixture.eval(QStringLiteral("mp.removeItemByName('g');"));
        QVERIFY(board.waitIdle());
        // Without the block, b closes up to 25 + 330 but keeps column 3.
        QCOMPARE(board.pos(b), QPoint(25 + 330, 25));
        QCOMPARE(board.cells(b), QRect(3, 0, 1, 1));
        // Inserting one opens a gap again, with animation.
        board.panel->insertItem(board.groupBlock(QStringLiteral("h"), 1, 30));
        // Unlike the duplicate block, a new block at column 1 starts an animation to open its gap.
        QVERIFY(board.panel->isAnimating());
        QVERIFY(board.waitIdle());
        QCOMPARE(board.pos(b), QPoint(25 + 330 + 30, 25));
        QCOMPARE(board.pos(a), QPoint(25, 25));
        // The last plain tile behind the last block goes: the block alone is no panel.
        board.fixture.eval(QStringLiteral("mp.removeItem(b, false); mp.removeItem(a, false);"));
        QCOMPARE(board.names(), QString());
        QCOMPARE(board.panel->get_MaxScrollValue(), 0);
    }

    void insertionShiftsTheLinesBehind()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 2);
        MetroPanelItem *b = board.tile(QStringLiteral("b"), 1, 4);
        board.panel->addItem(a);
        board.panel->addItem(b);
        board.show();
        MetroPanelItem *wide = board.tile(QStringLiteral("wide"), 0, 3, 1, 2);
        // insertItem shifts the columns from 3 on by the new tile's width of 2: a in column 2
        // stays, and b moves from column 4 to 6.
        board.panel->insertItem(wide);
        QCOMPARE(board.cells(a), QRect(2, 0, 1, 1));
        QCOMPARE(board.cells(b), QRect(6, 1, 1, 1));
        QVERIFY(board.waitIdle());
        QCOMPARE(board.pos(b), QPoint(25 + 660, 111));
        // The wide tile spans two blocks and one spacing: 25 + 330 and 2*100 + 10 = 210.
        QCOMPARE(wide->widget()->geometry(), QRect(25 + 330, 25, 210, 80));
    }

    void requestsWaitForTheRunningAnimation()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        MetroPanelItem *b = board.tile(QStringLiteral("b"), 0, 1);
        board.panel->addItem(a);
        board.panel->addItem(b);
        board.show();
        QElapsedTimer clock;
        clock.start();
        board.fixture.eval(QStringLiteral("mp.removeItem(a);"));
        QVERIFY(board.panel->isAnimating());
        MetroPanelItem *x = board.tile(QStringLiteral("x"), 0, 0);
        // y and z are made only so that the script can see them by name; the C++ pointers are not
        // needed.
        board.tile(QStringLiteral("y"), 0, 0);
        board.tile(QStringLiteral("z"), 0, 0);
        board.fixture.eval(QStringLiteral("mp.insertItem(x); mp.insertItem(y); mp.insertItem(z);"));
        // The insertions wait behind a's removal, so right after the call only b is listed.
        QCOMPARE(board.names(), QStringLiteral("b"));
        // Oldest first: each one inserted at column 0 pushes the earlier ones on.
        QTRY_COMPARE(board.names(), QStringLiteral("z,y,x,b"));
        QVERIFY(board.waitIdle());
        // One animation after the other: the removal and three insertions.
        QVERIFY2(clock.elapsed() >= 4 * 300 - 20, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(board.pos(b), QPoint(25 + 330, 25));

        // A removal without animation waits too, then the next request follows at once.
        board.fixture.eval(QStringLiteral("mp.removeItem(z);"));
        // removeItem(y, false) waits behind z's animated removal even though it needs no
        // animation; the two size changes queue behind it.
        board.fixture.eval(QStringLiteral("mp.removeItem(y, false); x.changeSize(2, 1); x.changeSize(1, 3);"));
        // z has already left the list while y's removal is still waiting.
        QCOMPARE(board.names(), QStringLiteral("y,x,b"));
        QTRY_VERIFY(!board.names().contains(QLatin1String("y")));
        // x is now 1 column wide and 2 rows high, from changeSize(2, 1), whose first argument is
        // the rows.
        QCOMPARE(board.cells(x).size(), QSize(1, 2));
        QVERIFY(board.waitIdle());
        // The second change of the same tile was never served.
        QCOMPARE(board.cells(x).size(), QSize(1, 2));
        // Two rows high: 2*80 + 6 = 166.
        QCOMPARE(x->widget()->size(), QSize(100, 166));
        QVERIFY(!overlapping({ board.cells(x), board.cells(b) }));
    }

    void clearDuringAnimationAndDrag()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        MetroPanelItem *b = board.tile(QStringLiteral("b"), 0, 1);
        MetroPanelItem *c = board.tile(QStringLiteral("c"), 0, 2);
        for (MetroPanelItem *tile : { a, b, c })
            board.panel->addItem(tile);
        board.show();
        QWidget *area = board.panel->widget();
        // A drag on its way...
        sendMouse(area, QEvent::MouseButtonPress, QPoint(150, 40));
        sendMouse(area, QEvent::MouseMove, QPoint(190, 60));
        sendMouse(area, QEvent::MouseMove, QPoint(200, 70));
        QVERIFY(board.panel->isDragging());
        // ...an animation running, requests waiting...
        board.fixture.eval(QStringLiteral("mp.removeItem(a);"));
        QVERIFY(board.panel->isAnimating());
        board.tile(QStringLiteral("waiting"), 0, 0);
        // Three requests now wait behind the running removal.
        board.fixture.eval(QStringLiteral("mp.insertItem(waiting); mp.removeItem(c); b.changeSize(2, 2);"));
        // ...and everything goes.
        QPointer<QWidget> cWidget = c->widget();
        // clear ends the drag, resets the scroll and its range to 0, deletes the tiles and drops
        // every waiting request.
        board.fixture.eval(QStringLiteral("mp.clear();"));
        QVERIFY(!board.panel->isDragging());
        QCOMPARE(board.panel->get_ScrollValue(), 0);
        QCOMPARE(board.panel->get_MaxScrollValue(), 0);
        QTRY_VERIFY(!cWidget);
        QVERIFY(board.waitIdle());
        QCOMPARE(board.names(), QString());
        // The panel goes on working: wheel, release and new tiles.
        sendWheel(area, -120);
        MetroPanelItem *fresh = board.tile(QStringLiteral("fresh"), 0, 0);
        board.panel->addItem(fresh);
        // A release with no drag running leaves the new tile in its cell.
        sendMouse(fresh->widget(), QEvent::MouseButtonRelease, QPoint(5, 5));
        QCOMPARE(board.pos(fresh), QPoint(25, 25));
        QCOMPARE(board.names(), QStringLiteral("fresh"));
        // Requests made before the clear never come back.
        board.fixture.eval(QStringLiteral("mp.removeItem(fresh);"));
        QVERIFY(board.waitIdle());
        // qWait gives any request left over from before the clear time to run; the panel must stay
        // empty.
        QTest::qWait(50);
        QCOMPARE(board.names(), QString());
    }

    void groupBlocksCannotBeDragged()
    {
        TileBoard board;
        board.panel->addItem(board.tile(QStringLiteral("a"), 0, 0));
        board.panel->addItem(board.groupBlock(QStringLiteral("g"), 1, 40));
        board.panel->addItem(board.tile(QStringLiteral("b"), 0, 1));
        board.show();
        QWidget *area = board.panel->widget();
        // The block stands at x 130..170.
        sendMouse(area, QEvent::MouseButtonPress, QPoint(150, 40));
        sendMouse(area, QEvent::MouseMove, QPoint(190, 80));
        sendMouse(area, QEvent::MouseMove, QPoint(200, 90));
        QVERIFY(!board.panel->isDragging());
        // Pressing on the block starts no drag and leaves its width and position as they were.
        QCOMPARE(board.fixture.eval(QStringLiteral("g.Width")).toInt32(), 40);
        QCOMPARE(qobject_cast<MetroPanelItem *>(board.fixture.eval(QStringLiteral("g")).toQObject())->widget()->pos(),
            QPoint(130, 25));
        // With dragging off not even a plain tile moves.
        board.panel->set_IsDragable(false);
        // (30, 30) lies on tile a; with IsDragable false, pressing and moving there starts no
        // drag.
        sendMouse(area, QEvent::MouseButtonPress, QPoint(30, 30));
        sendMouse(area, QEvent::MouseMove, QPoint(90, 90));
        QVERIFY(!board.panel->isDragging());
    }

    void tileContentAndEvents()
    {
        TileBoard board;
        board.fixture.eval(QStringLiteral("var p = new VPanel(); var l = new Label(); l.Name = 'caption';"
                                          " l.Text = '会员'; p.addControl(l);"));
        // The tile is 1 row high and 2 columns wide, hence 210 by 80.
        MetroPanelItem *tile = board.tile(QStringLiteral("t"), 0, 0, 1, 2);
        board.fixture.eval(QStringLiteral("t.Content = p; t.add_Click(this, function (s) { log.push('click ' +"
                                          " s.Name); }); t.mouseButtonRelease.connect(function () {"
                                          " log.push('release'); }); t.sizeChange.connect(function (r, c) {"
                                          " log.push('size ' + r + 'x' + c); });"));
        // Before the tile joins the panel, this lookup with true gives null.
        QVERIFY(board.fixture.eval(QStringLiteral("t.getControl('caption', true)")).isNull());
        board.panel->addItem(tile);
        board.show();
        QCOMPARE(
            board.fixture.eval(QStringLiteral("t.getControl('caption').Text")).toString(), QString::fromUtf8("会员"));
        // evaluate is used instead of eval, so the uncaught exception stays in the engine to be
        // read, and clearExceptions then removes it so that later evals work.
        board.fixture.engine.evaluate(QStringLiteral("t.getControl('nobody')"));
        QVERIFY(board.fixture.engine.hasUncaughtException());
        QCOMPARE(board.fixture.engine.uncaughtException().toString(), QString::fromUtf8("Error: 找不到控件 nobody"));
        board.fixture.engine.clearExceptions();
        // The content does not change the tile's size.
        QCOMPARE(tile->widget()->size(), QSize(210, 80));

        // A right-button release fires mouseButtonRelease but no Click.
        sendMouse(tile->widget(), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton);
        QCOMPARE(board.fixture.log(), QStringList { QStringLiteral("release") });
        board.fixture.clearLog();
        sendMouse(tile->widget(), QEvent::MouseButtonRelease, QPoint(5, 5));
        QCOMPARE(board.fixture.log(), QStringList { QStringLiteral("release") });
        // Click comes later than the release signal, so QTRY waits for it.
        QTRY_COMPARE(board.fixture.log(), (QStringList { QStringLiteral("release"), QStringLiteral("click t") }));

        board.fixture.clearLog();
        // The first call asks for the size the tile already has, so only the second fires
        // sizeChange.
        board.fixture.eval(QStringLiteral("t.changeSize(1, 2); t.changeSize(2, 2);"));
        QCOMPARE(board.fixture.log(), QStringList { QStringLiteral("size 2x2") });
        QVERIFY(board.waitIdle());
        // Like the content, the size change is served after waitIdle, and the widget then measures
        // 2*100 + 10 by 2*80 + 6.
        QCOMPARE(tile->widget()->size(), QSize(210, 166));

        // The slot panel: built hidden first, shown at the top-right corner next.
        board.fixture.eval(QStringLiteral("var slot = t.showPanel(); var b = new Button(); b.Text = 'x';"
                                          " slot.addControl(b);"));
        QWidget *slot = nullptr;
        const QList<QWidget *> children
            = tile->widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            // The slot panel is told apart from the content by its slotPanel property, among the
            // direct children only.
            if (child->property("slotPanel").toBool())
                slot = child;
        }
        QVERIFY(slot);
        QVERIFY(!slot->isVisible());
        // Each call to showPanel returns the same panel, and this second call makes it visible.
        QVERIFY(board.fixture.eval(QStringLiteral("t.showPanel() === slot")).toBool());
        QVERIFY(slot->isVisible());
        // QRect's topRight is x + width - 1, so 209 means the panel ends at the tile's right edge;
        // it follows when the width becomes 300.
        QCOMPARE(slot->geometry().topRight(), QPoint(209, 0));
        tile->set_Width(300);
        QCOMPARE(slot->geometry().topRight(), QPoint(299, 0));
        board.fixture.eval(QStringLiteral("t.hidePanel();"));
        QVERIFY(!slot->isVisible());
    }
};

QTEST_MAIN(TestMetroPanel)
#include "tst_metropanel.moc"
