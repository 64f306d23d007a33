// Real drags of tiles with the X pointer.
// vesk-test: xvfb

#include "containers/metropanel.h"
#include "containers/metropanelitem.h"
#include "tileboard.h"

#include "xpointer.h"

#include <QtTest>

using XPointer::drag;

// Dragging a tile onto a tile of the same size swaps them, and the release that ends a drag must
// not count as a click on the dropped tile.
class TestMetroPanelDrag : public QObject
{
    Q_OBJECT

private slots:
    // Every test moves the real pointer through XPointer, so without xdotool the whole class is
    // skipped instead of failing.
    void initTestCase()
    {
        if (!XPointer::available())
            QSKIP("xdotool is not installed");
    }

    void dragOntoATileOfTheSameSpansSwaps()
    {
        TileBoard board;
        // The positions asserted below show a 25-pixel offset and a 110-pixel column pitch, so
        // column 2 starts at x = 25 + 2 * 110 = 245; the press at (60, 60) is inside a, and the
        // release at (280, 70) is over b.
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        MetroPanelItem *b = board.tile(QStringLiteral("b"), 0, 2);
        board.panel->addItem(a);
        board.panel->addItem(b);
        // The handler only appends to the fixture log, so an empty log proves that no click
        // reached a.
        board.fixture.eval(QStringLiteral("a.add_Click(this, function () { log.push('click a'); });"));
        QWidget *area = showFrameless(board);
        drag(area, QPoint(60, 60), QPoint(280, 70));
        QVERIFY(board.waitIdle());
        QCOMPARE(board.cells(a), QRect(2, 0, 1, 1));
        QCOMPARE(board.cells(b), QRect(0, 0, 1, 1));
        QCOMPARE(board.pos(a), QPoint(245, 25));
        QCOMPARE(board.pos(b), QPoint(25, 25));
        // The release that dropped the tile is no click on it.
        QTest::qWait(100);
        QCOMPARE(board.fixture.log(), QStringList());
        // A press and release without a drag still clicks.
        drag(area, QPoint(260, 40), QPoint(262, 41));
        // The press at (260, 40) lies inside a's new rectangle, which starts at x = 245, and a
        // 2-pixel move is still a click, so a stays where it was.
        QTRY_COMPARE(board.fixture.log(), QStringList { QStringLiteral("click a") });
        QCOMPARE(board.pos(a), QPoint(245, 25));
    }

    // Dragging the 1x1 tile at (0, 0) onto the 2x2 tile swaps their spans, so the dropped tile now
    // needs four cells without covering under at row 1, column 0, or last at column 3.
    void swapOfDifferentSpansLeavesNoOverlap()
    {
        TileBoard board;
        MetroPanelItem *small = board.tile(QStringLiteral("small"), 0, 0);
        MetroPanelItem *under = board.tile(QStringLiteral("under"), 1, 0);
        MetroPanelItem *big = board.tile(QStringLiteral("big"), 0, 1, 2, 2);
        MetroPanelItem *last = board.tile(QStringLiteral("last"), 0, 3);
        for (MetroPanelItem *tile : { small, under, big, last })
            board.panel->addItem(tile);
        QWidget *area = showFrameless(board);
        drag(area, QPoint(60, 60), QPoint(200, 100));
        QVERIFY(board.waitIdle());
        QCOMPARE(big->get_RowSpan() * big->get_ColumnSpan(), 1);
        QCOMPARE(small->get_RowSpan() * small->get_ColumnSpan(), 4);
        const QList<MetroPanelItem *> all { small, under, big, last };
        // Each pair is checked once, both in grid cells and in widget geometry, and the failure
        // message names the overlapping pair.
        for (int i = 0; i < all.size(); ++i) {
            for (int j = i + 1; j < all.size(); ++j) {
                QVERIFY2(!board.cells(all.at(i)).intersects(board.cells(all.at(j))),
                    qPrintable(all.at(i)->get_Name() + QLatin1Char('/') + all.at(j)->get_Name()));
                QVERIFY(!all.at(i)->widget()->geometry().intersects(all.at(j)->widget()->geometry()));
            }
        }
        // Sizes follow the same pitch: a 2x2 tile is 100 + 110 = 210 wide and 80 + 86 = 166 high,
        // where 86 is the row pitch seen in the last test (25 + 86 = 111).
        QCOMPARE(small->widget()->size(), QSize(210, 166));
        QCOMPARE(big->widget()->size(), QSize(100, 80));
    }

    // The area is only 400 wide, so releasing at x = 560 lands outside it, and the tile returns to
    // its old cell and pixel position.
    void dropOutsideFliesBack()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        board.panel->addItem(a);
        board.panel->addItem(board.tile(QStringLiteral("b"), 0, 1));
        QWidget *area = showFrameless(board, 400, 300);
        drag(area, QPoint(30, 30), QPoint(560, 30));
        QVERIFY(board.waitIdle());
        QCOMPARE(board.pos(a), QPoint(25, 25));
        QCOMPARE(board.cells(a), QRect(0, 0, 1, 1));
    }

    void dropIntoAnotherGroup()
    {
        TileBoard board;
        MetroPanelItem *a = board.tile(QStringLiteral("a"), 0, 0);
        // tall covers rows 0 and 1 of column 1, so moving it away leaves that column empty.
        MetroPanelItem *tall = board.tile(QStringLiteral("tall"), 0, 1, 2, 1);
        MetroPanelItem *c = board.tile(QStringLiteral("c"), 0, 2);
        MetroPanelItem *d = board.tile(QStringLiteral("d"), 0, 4);
        for (MetroPanelItem *tile : { a, tall, c, d })
            board.panel->addItem(tile);
        board.panel->addItem(board.groupBlock(QStringLiteral("g"), 2, 40));
        board.panel->addItem(board.groupBlock(QStringLiteral("h"), 4, 40));
        QWidget *area = showFrameless(board, 900, 400);
        // Grabbed 10 pixels into the tile, dropped with its corner at (300, 111):
        // over the free cell at row 1 of the middle group.
        drag(area, QPoint(145, 35), QPoint(310, 121));
        QVERIFY(board.waitIdle());
        // It became one block there, and its old group closed the column it left.
        QCOMPARE(board.cells(tall), QRect(1, 1, 1, 1));
        QCOMPARE(board.cells(c), QRect(1, 0, 1, 1));
        QCOMPARE(board.cells(d), QRect(3, 0, 1, 1));
        // Once the empty column is closed, c, d and both group blocks each move one column to the
        // left: 2 becomes 1 and 4 becomes 3.
        QCOMPARE(board.fixture.eval(QStringLiteral("[g.ColumnIndex, h.ColumnIndex].join()")).toString(),
            QStringLiteral("1,3"));
        // Each group block at or before a tile's column adds 40 pixels to its x: tall at column 1
        // passes g, and d at column 3 passes g and h.
        QCOMPARE(tall->widget()->geometry(), QRect(25 + 110 + 40, 111, 100, 80));
        QCOMPARE(board.pos(d), QPoint(25 + 330 + 80, 25));
    }

private:
    // Drops the window frame and places the area at (40, 40) on screen, so the area coordinates
    // given to drag map to known screen points. An area whose window is never exposed is returned
    // at once, without the 100 ms pause.
    static QWidget *showFrameless(TileBoard &board, int width = 800, int height = 400)
    {
        QWidget *area = board.panel->widget();
        area->setWindowFlags(Qt::FramelessWindowHint);
        area->move(40, 40);
        board.show(width, height);
        if (!QTest::qWaitForWindowExposed(area))
            return area;
        QTest::qWait(100);
        return area;
    }
};

QTEST_MAIN(TestMetroPanelDrag)
#include "tst_metropaneldrag.moc"
