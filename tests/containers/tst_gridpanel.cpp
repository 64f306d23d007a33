/*
 * Tests how GridPanel puts controls into its QGridLayout. A control joins the panel's list once it
 * has both a row and a column, and ensureInitialized places the listed controls into cells with
 * their spans and alignments. Box wraps a QLabel with the given alignment codes, and cellOf reads
 * back where the layout put a widget. The other cases cover a deleted control, a panel set into
 * its own cell from script, and a toolbar in a grid inside a form.
 */
#include "containers/gridpanel.h"
#include "containers/toolbar.h"
#include "containers/vpanel.h"
#include "shownform.h"

#include <QGridLayout>
#include <QLabel>
#include <QtTest>

namespace {

class Box : public Widget
{
public:
    // Both codes default to 0, which the alignment rows show as unset: no alignment flag and no
    // change to the size policy.
    Box(int hAlign = 0, int vAlign = 0)
    {
        auto *label = new QLabel(QStringLiteral("x"));
        // Preferred both ways is the baseline, so the alignment rows can see which stretch codes
        // turn a policy into Fixed or Minimum.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setWidget(label);
        set_HAlign(hAlign);
        set_VAlign(vAlign);
    }
};

struct Cell
{
    int row, column, rowSpan, columnSpan;
};

// Every field stays -1 when the widget is not in the grid, so a missing widget fails each
// comparison instead of reading stale positions.
Cell cellOf(QGridLayout *grid, QWidget *widget)
{
    Cell cell { -1, -1, -1, -1 };
    const int index = grid->indexOf(widget);
    if (index >= 0)
        grid->getItemPosition(index, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
    return cell;
}

} // namespace

Q_DECLARE_METATYPE(Qt::Alignment)
Q_DECLARE_METATYPE(QSizePolicy::Policy)

class TestGridPanel : public QObject
{
    Q_OBJECT

private slots:
    void cellsAndSpans()
    {
        GridPanel panel;
        auto *grid = static_cast<QGridLayout *>(panel.layout());
        panel.set_Spacing(12);
        panel.set_Margin(20);
        Box a, b, c, d, e;
        // The first row and column stay; a later span replaces an earlier one.
        panel.setRow(&a, 2);
        // Ignored, because only the first row and column count: cellA ends at row 2 and column 1,
        // while span 3 replaces span 2.
        panel.setRow(&a, 5);
        panel.setColumn(&a, 1);
        panel.setColumn(&a, 3);
        panel.setColumnSpan(&a, 2);
        panel.setColumnSpan(&a, 3);
        // A row alone is not enough; the column completes it later.
        panel.setRow(&b, 0);
        QCOMPARE(panel.controls()->size(), 1);
        panel.setColumn(&b, 0);
        // A span of 0 still gives a column span of 1 when placed.
        panel.setColumnSpan(&b, 0);
        // Two controls in one cell both go there.
        panel.setRow(&c, 0);
        panel.setColumn(&c, 0);
        // d gets a row but never a column, so it stays out of the list and out of the grid.
        panel.setRow(&d, 1);
        QCOMPARE(*panel.controls(), (ControlCollection() << &a << &b << &c));
        panel.ensureInitialized();

        const Cell cellA = cellOf(grid, a.widget());
        QCOMPARE(cellA.row, 2);
        QCOMPARE(cellA.column, 1);
        QCOMPARE(cellA.rowSpan, 1);
        QCOMPARE(cellA.columnSpan, 3);
        QCOMPARE(cellOf(grid, b.widget()).columnSpan, 1);
        QCOMPARE(cellOf(grid, c.widget()).row, 0);
        QCOMPARE(cellOf(grid, c.widget()).column, 0);
        QCOMPARE(grid->indexOf(d.widget()), -1);
        // A placed control overrides what the script set.
        QCOMPARE(panel.get_Spacing(), 5);
        QCOMPARE(panel.get_Margin(), 0);

        // Completing a cell after initialisation lists but does not place.
        panel.setRow(&e, 4);
        panel.setColumn(&e, 4);
        QVERIFY(panel.controls()->contains(&e));
        QCOMPARE(grid->indexOf(e.widget()), -1);
        // Takes the placed widgets out of the panel's grid before the stack objects go out of
        // scope.
        for (Box *box : { &a, &b, &c })
            box->widget()->setParent(nullptr);
    }

    void alignment_data()
    {
        QTest::addColumn<int>("hAlign");
        QTest::addColumn<int>("vAlign");
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::addColumn<QSizePolicy::Policy>("horizontal");
        QTest::addColumn<QSizePolicy::Policy>("vertical");
        // Short names keep the table rows on one line.
        const auto P = QSizePolicy::Preferred, F = QSizePolicy::Fixed, M = QSizePolicy::Minimum;
        QTest::newRow("left top") << 10 << 1 << Qt::Alignment(Qt::AlignLeft | Qt::AlignTop) << P << P;
        QTest::newRow("center center") << 20 << 2 << Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter) << P << P;
        QTest::newRow("right bottom") << 30 << 3 << Qt::Alignment(Qt::AlignRight | Qt::AlignBottom) << P << P;
        // A vertical code of 4 adds no vertical flag; in this row the horizontal policy becomes
        // Fixed and the vertical one Minimum.
        QTest::newRow("right stretch") << 30 << 4 << Qt::Alignment(Qt::AlignRight) << F << M;
        QTest::newRow("stretch bottom") << 40 << 3 << Qt::Alignment(Qt::AlignBottom) << M << F;
        // With both codes at stretch, no flag is left and both policies become Minimum.
        QTest::newRow("stretch stretch") << 40 << 4 << Qt::Alignment() << M << M;
        QTest::newRow("left unset") << 10 << 0 << Qt::Alignment() << P << P;
        // 15 is none of the horizontal codes 10, 20, 30 or 40, and the top flag is dropped along
        // with it, leaving no alignment at all.
        QTest::newRow("unnamed top") << 15 << 1 << Qt::Alignment() << P << P;
    }
    void alignment()
    {
        QFETCH(int, hAlign);
        QFETCH(int, vAlign);
        GridPanel panel;
        Box box(hAlign, vAlign);
        panel.setRow(&box, 0);
        panel.setColumn(&box, 0);
        panel.ensureInitialized();
        auto *grid = static_cast<QGridLayout *>(panel.layout());
        QTEST(grid->itemAt(grid->indexOf(box.widget()))->alignment(), "alignment");
        QTEST(box.widget()->sizePolicy().horizontalPolicy(), "horizontal");
        QTEST(box.widget()->sizePolicy().verticalPolicy(), "vertical");
        box.widget()->setParent(nullptr);
    }

    void freedControlIsNotPlaced()
    {
        GridPanel panel;
        auto *box = new Box;
        panel.setRow(box, 0);
        panel.setColumn(box, 0);
        // Deleting only the label, not the Box, is enough for the control to leave the list.
        delete box->widget();
        QVERIFY(panel.controls()->isEmpty());
        panel.ensureInitialized();
        QCOMPARE(panel.layout()->count(), 0);
    }

    void panelInItsOwnCellIsRefused()
    {
        ScriptFixture fixture;
        Form *form = fixture.newForm();
        auto *outer = fixture.publish(new VPanel, QStringLiteral("outer"));
        auto *panel = fixture.publish(new GridPanel, QStringLiteral("g"));
        outer->addControl(panel);
        form->addControl(outer);
        QVERIFY(ScriptFixture::showActive(form));
        // Placing the panel into its own cell throws in the script and leaves its list empty.
        fixture.engine.evaluate(QStringLiteral("g.setRow(g, 0); g.setColumn(g, 0);"));
        QVERIFY(fixture.engine.hasUncaughtException());
        fixture.engine.clearExceptions();
        QVERIFY(panel->controls()->isEmpty());
        // Removing it walks its subtree, which must end.
        QPointer<GridPanel> guard(panel);
        fixture.eval(QStringLiteral("outer.removeControl(g);"));
        QVERIFY(guard.isNull());
        delete form;
    }

    void toolBarInAFormGrid()
    {
        ScriptFixture fixture;
        Form *form = fixture.newForm();
        auto *outer = new VPanel;
        auto *panel = new GridPanel;
        auto *bar = new ToolBar;
        panel->setRow(bar, 0);
        panel->setColumn(bar, 0);
        outer->addControl(panel);
        form->addControl(outer);
        QVERIFY(ScriptFixture::showActive(form));
        QLayout *main = form->mainPanelLayout();
        QCOMPARE(main->spacing(), 0);
        QCOMPARE(main->contentsMargins(), QMargins(0, 0, 0, 0));
        // Only the bottom margin of the first nested layout is narrowed, to 1.
        QCOMPARE(main->itemAt(0)->layout()->contentsMargins(), QMargins(11, 11, 11, 1));
        QVERIFY(bar->widget()->isVisible());
        delete form;
    }
};

QTEST_MAIN(TestGridPanel)
#include "tst_gridpanel.moc"
