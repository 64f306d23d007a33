/*
 * Checks how PagerStyle sizes its pager and area widgets from a frame size and a page size. Each
 * test resizes the frame widget first, then sets the page width and height, and reads the two
 * widget sizes back; the pager changes only once both page sides are set.
 */
#include "containers/pagerstyle.h"

#include <QtTest>

class TestPagerStyle : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSize>("pager");
        QTest::addColumn<QSize>("area");
        // In every row the pager is 4 larger than the area on both sides; the wider page keeps the
        // 226 width and loses height, and the taller page keeps the 306 height and loses width.
        QTest::newRow("within the reference")
            << QSize(460, 620) << QSizeF(115, 155) << QSize(226, 306) << QSize(222, 302);
        QTest::newRow("relatively wider") << QSize(230, 310) << QSizeF(400, 300) << QSize(226, 168) << QSize(222, 164);
        QTest::newRow("relatively taller") << QSize(230, 310) << QSizeF(200, 600) << QSize(99, 306) << QSize(95, 302);
    }
    void sizes()
    {
        QFETCH(QSize, frame);
        QFETCH(QSizeF, page);
        PagerStyle pager;
        pager.frameWidget()->resize(frame);
        pager.set_PagerWidth(float(page.width()));
        pager.set_PagerHeight(float(page.height()));
        QTEST(pager.pagerWidget()->size(), "pager");
        QTEST(pager.areaWidget()->size(), "area");
        QCOMPARE(pager.pagerWidget()->objectName(), QStringLiteral("pagerWidget"));
        QCOMPARE(pager.areaWidget()->objectName(), QStringLiteral("areaWidget"));
    }

    void spacesAndIncompletePages()
    {
        PagerStyle pager;
        pager.frameWidget()->resize(460, 620);
        const QSize before = pager.pagerWidget()->size();
        // Nothing fits while one side is still unset.
        pager.set_PagerWidth(115);
        QCOMPARE(pager.pagerWidget()->size(), before);
        pager.set_PagerHeight(155);
        pager.set_TopSpace(10);
        pager.set_LeftSpace(20);
        // The spaces shrink only the area: 222 − 20 = 202 wide and 302 − 10 = 292 high, while the
        // pager stays at 226 by 306.
        QCOMPARE(pager.areaWidget()->size(), QSize(202, 292));
        QCOMPARE(pager.get_LeftSpace(), 20.0f);
        QCOMPARE(pager.pagerWidget()->size(), QSize(226, 306));
    }
};

QTEST_MAIN(TestPagerStyle)
#include "tst_pagerstyle.moc"
