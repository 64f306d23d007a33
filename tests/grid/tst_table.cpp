/*
 * Drives the script-facing Table, whose grid is the QTable from innerTable(), through direct C++
 * calls and through a script fixture that publishes objects under script names such as t and it.
 * The checks cover index and count errors with their messages, row heights, placing and replacing
 * items, clicks, selection, wheel glides, visible-row announcements, and rows that are built on
 * demand and later scrolled out of view and back. ShownTable puts the grid in a shown WheelCatcher
 * so that it can scroll and so that passed-on wheels can be counted. flushDeletes runs pending
 * deferred deletions, so QPointer checks see objects that were removed with deleteLater. Each test
 * deletes the inner table, or an unplaced item's widget, when it ends.
 */
#include "containers/vpanel.h"
#include "controls/label.h"
#include "grid/qtable.h"
#include "grid/table.h"
#include "grid/tableitem.h"
#include "shownform.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Counts the wheel events that reach it from its child table.
class WheelCatcher : public QWidget
{
public:
    // Number of wheel events that reach this parent, compared with the number of notches sent; a
    // match shows the table passed every wheel on, even while it glides.
    int wheels = 0;

protected:
    // Accepting ends propagation here, so a wheel goes no further than this test window.
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// Builds a wheel at the centre of the viewport with no pixel delta and only a vertical angle
// delta; the tests use -120 for one notch down.
void sendWheel(QTable *table, int delta)
{
    QWidget *viewport = table->viewport();
    const QPoint pos = viewport->rect().center();
    QWheelEvent wheel(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    // Delivered as if from the window system, so that an unaccepted wheel
    // travels on to the parent as a real one does.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Notifying the viewport directly starts delivery at the widget under the cursor, as a real
    // wheel over the cell area would.
    qApp->notify(viewport, &wheel);
}

// Delivers every pending DeferredDelete event at once, without running the rest of the event loop.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A table of 30-pixel rows in a shown parent, so that it can scroll.
struct ShownTable
{
    // Publishes the table as t for scripts, then gives it 2 columns and the given number of rows
    // at the default height of 30 pixels, so 200 rows need 6000 pixels against a 200 pixel view.
    explicit ShownTable(ScriptFixture &fixture, int rows)
    {
        table = fixture.publish(new Table, QStringLiteral("t"));
        table->set_ColumnCount(2);
        table->set_RowCount(rows);
        // Reparenting into the WheelCatcher gives the grid a window to be shown in, and makes that
        // window the next receiver of any wheel the grid does not accept.
        table->innerTable()->setParent(&parent);
        table->innerTable()->setGeometry(0, 0, 300, 200);
        parent.resize(300, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }
    // Tests delete the inner table before this goes out of scope; a deleted child leaves its
    // parent's child list, so the parent does not delete it a second time.
    WheelCatcher parent;
    Table *table = nullptr;
};

// Builds rows on demand from the script, as an application does: an item
// holding a label named "price" in the column for each row the table
// announces, kept in the arrays items and labels.
void buildRowsOnDemand(ScriptFixture &fixture, int column)
{
    // build(first, last) skips rows that already hold an item in the column and stops at RowCount,
    // so a repeated announcement never replaces items. For example, after build(0, 10) an
    // announcement of rows 10 to 16 adds only rows 11 to 16. Rows 0 to 10 are built at once, and
    // every later announcement of rows in view comes through the ItemAsy handler.
    fixture.eval(QStringLiteral("var items = [], labels = [];"
                                "function build(first, last) {"
                                "  for (var row = first; row <= last && row < t.RowCount; ++row) {"
                                "    if (t.getItem(row, %1) !== null) continue;"
                                "    var it = new TableItem(); var l = new Label(); l.Name = 'price';"
                                "    l.Text = 'row ' + row; it.addControl(l); t.addItem(row, %1, it);"
                                "    items[row] = it; labels[row] = l;"
                                "  }"
                                "}"
                                "build(0, 10); t.add_ItemAsy(this, build);")
                     .arg(column));
}

// Scrolls the view in steps of 90 pixels, as a wheel does, to the position.
void scrollInSteps(QScrollBar *bar, int end)
{
    // Each step is clamped with qMin or qMax, so the loop lands exactly on end: from 0 to 200 the
    // values are 90, 180 and 200. processEvents lets each position be announced and built before
    // the next step.
    while (bar->value() != end) {
        bar->setValue(end > bar->value() ? qMin(end, bar->value() + 90) : qMax(end, bar->value() - 90));
        QCoreApplication::processEvents();
    }
}

// The cell widgets the view holds.
int cellWidgetCount(QTable *inner)
{
    // Only the widgets that sit directly on the viewport are counted, so the controls nested
    // inside an item add nothing.
    return inner->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size();
}

} // namespace

class TestTable : public QObject
{
    Q_OBJECT

private slots:
    // Each row's program tries to add to the item something that already contains the item;
    // refused is the script name the error message must carry.
    void itemCannotHoldItsTable_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("refused");
        QTest::newRow("itself") << "item.addControl(item);"
                                << "item";
        QTest::newRow("the table it sits in") << "item.addControl(t);"
                                              << "t";
        QTest::newRow("a panel around that table") << "item.addControl(p);"
                                                   << "p";
    }
    // Builds the chain panel p, then table t, then item, so that each program closes a loop back
    // to the item.
    void itemCannotHoldItsTable()
    {
        QFETCH(QString, program);
        QFETCH(QString, refused);
        ScriptFixture fixture;
        auto *panel = fixture.publish(new VPanel, QStringLiteral("p"));
        auto *table = fixture.publish(new Table, QStringLiteral("t"));
        auto *item = fixture.publish(new TableItem, QStringLiteral("item"));
        table->set_RowCount(1);
        table->set_ColumnCount(1);
        panel->addControl(table);
        table->addItem(0, 0, item);
        const QScriptValue error = fixture.engine.evaluate(program);
        // The refusal must come out as a script exception, and its message is compared word for
        // word.
        QVERIFY2(fixture.engine.hasUncaughtException(), "the item took in what holds it");
        QCOMPARE(error.property(QStringLiteral("message")).toString(),
            QString::fromUtf8("不能把面板 %1 加入它自己或它的子面板").arg(refused));
        fixture.engine.clearExceptions();
        // A refused add leaves the item exactly as empty as before.
        QVERIFY(item->controls()->isEmpty());
        QCOMPARE(item->getControl(QStringLiteral("none"), true).isNull(), true);
        delete panel->layout();
        delete table->widget();
    }
    // New rows start at 30 pixels. set_RowHeight sets every row, and setSingleRowHeight overrides
    // one row.
    void rowAndColumnSizes()
    {
        auto *table = new Table;
        table->set_ColumnCount(3);
        table->set_RowCount(10);
        for (int row = 0; row < 10; ++row)
            QCOMPARE(table->getRowHeight(row), 30);
        table->set_RowHeight(40);
        table->setSingleRowHeight(2, 80);
        QCOMPARE(table->getRowHeight(1), 40);
        QCOMPARE(table->getRowHeight(2), 80);
        QCOMPARE(table->getRowHeight(9), 40);
        // Changing the row count sets every row back to the common height: row 2 goes from 80 to
        // 40, and the new row 11 gets 40.
        table->set_RowCount(12);
        QCOMPARE(table->getRowHeight(11), 40);
        QCOMPARE(table->getRowHeight(2), 40);
        table->setSingleColWidth(1, 77);
        QCOMPARE(table->getColumnWidth(1), 77);

        QVERIFY(!table->get_ShowHeader()); // nothing is on screen yet
        table->set_HorizontalHeaderStretch(true);
        QVERIFY(!table->get_HorizontalHeaderStretch());
        table->set_HorizontalHeaderStretch(false);
        QCOMPARE(table->innerTable()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        delete table->innerTable();
    }

    // With 5 rows and 3 columns, valid rows are 0 to 4 and valid columns 0 to 2. Each message
    // carries the given index and the count as its upper bound. An empty error means the call must
    // succeed and return null.
    void cellChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("row past the end")
            << "t.addItem(5, 0, it)" << QString::fromUtf8("当前行号:5,行号应大于-1且小于5");
        QTest::newRow("negative row") << "t.getItem(-1, 0)" << QString::fromUtf8("当前行号:-1,行号应大于-1且小于5");
        QTest::newRow("column past the end")
            << "t.addItem(0, 3, it)" << QString::fromUtf8("当前列号:3,列号应大于-1且小于3");
        QTest::newRow("no item") << "t.addItem(0, 0, null)" << QString::fromUtf8("参数 item 不能为空");
        QTest::newRow("empty cell") << "t.getItem(4, 2)" << QString();
        QTest::newRow("height of a missing row")
            << "t.setSingleRowHeight(5, 40)" << QString::fromUtf8("当前行号:5,行号应大于-1且小于5");
        QTest::newRow("height of a negative row")
            << "t.setSingleRowHeight(-1, 40)" << QString::fromUtf8("当前行号:-1,行号应大于-1且小于5");
        QTest::newRow("width of a missing column")
            << "t.setSingleColWidth(3, 40)" << QString::fromUtf8("当前列号:3,列号应大于-1且小于3");
        QTest::newRow("width of a negative column")
            << "t.setSingleColWidth(-1, 40)" << QString::fromUtf8("当前列号:-1,列号应大于-1且小于3");
    }
    // Whether a call fails or succeeds, no row height may change and no cell may gain a widget.
    void cellChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, error);
        ScriptFixture fixture;
        auto *table = fixture.publish(new Table, QStringLiteral("t"));
        auto *item = fixture.publish(new TableItem, QStringLiteral("it"));
        table->set_RowCount(5);
        table->set_ColumnCount(3);
        const QScriptValue result = fixture.engine.evaluate(code);
        for (int row = 0; row < 5; ++row)
            QCOMPARE(table->getRowHeight(row), 30);
        if (error.isEmpty()) {
            QVERIFY(!fixture.engine.hasUncaughtException());
            QVERIFY(result.isNull());
        } else {
            QVERIFY(fixture.engine.hasUncaughtException());
            QCOMPARE(fixture.engine.uncaughtException().property(QStringLiteral("message")).toString(), error);
        }
        // The item is prepared all the same, but nothing was placed.
        if (code.contains(QLatin1String(", it)")))
            QVERIFY(item->isInitialized());
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col)
                QVERIFY(!table->innerTable()->cellWidget(row, col));
        }
        // The item was never placed in a cell, so its widget is deleted here on its own.
        delete item->widget();
        delete table->innerTable();
    }

    // The table allocates for every cell at once: counts it cannot hold are
    // refused and leave the table as it was.
    void countLimits_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        // The rows imply a cap of one million for either count, and ten million cells in all. For
        // example, 100 rows allow 100000 columns and 1000 columns allow 10000 rows. rows and
        // columns are the counts expected afterwards: a refused assignment keeps the earlier
        // value, while a statement before it in the same script still takes effect.
        QTest::newRow("largest int of columns")
            << "t.ColumnCount = 2147483647" << QString::fromUtf8("当前列数:2147483647,列数应大于-1且不大于1000000") << 5
            << 3;
        QTest::newRow("negative columns")
            << "t.ColumnCount = -1" << QString::fromUtf8("当前列数:-1,列数应大于-1且不大于1000000") << 5 << 3;
        QTest::newRow("largest int of rows")
            << "t.RowCount = 2147483647" << QString::fromUtf8("当前行数:2147483647,行数应大于-1且不大于1000000") << 5
            << 3;
        QTest::newRow("negative rows") << "t.RowCount = -5"
                                       << QString::fromUtf8("当前行数:-5,行数应大于-1且不大于1000000") << 5 << 3;
        QTest::newRow("columns beyond the cells of 100 rows")
            << "t.RowCount = 100; t.ColumnCount = 100001"
            << QString::fromUtf8("当前列数:100001,列数应大于-1且不大于100000") << 100 << 3;
        QTest::newRow("rows beyond the cells of 1000 columns")
            << "t.ColumnCount = 1000; t.RowCount = 10001"
            << QString::fromUtf8("当前行数:10001,行数应大于-1且不大于10000") << 5 << 1000;
        QTest::newRow("none") << "t.RowCount = 0; t.ColumnCount = 0" << QString() << 0 << 0;
        QTest::newRow("many columns") << "t.RowCount = 100; t.ColumnCount = 1000" << QString() << 100 << 1000;
    }
    // Every case starts from 5 rows and 3 columns; an exception must be raised exactly when the
    // row names an error.
    void countLimits()
    {
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(int, rows);
        QFETCH(int, columns);
        ScriptFixture fixture;
        auto *table = fixture.publish(new Table, QStringLiteral("t"));
        table->set_RowCount(5);
        table->set_ColumnCount(3);
        fixture.engine.evaluate(code);
        QCOMPARE(fixture.engine.hasUncaughtException(), !error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(fixture.engine.uncaughtException().property(QStringLiteral("message")).toString(), error);
        QCOMPARE(table->get_RowCount(), rows);
        QCOMPARE(table->get_ColumnCount(), columns);
        delete table->innerTable();
    }

    // Places a, moves it, replaces items and clears, checking through QPointer which of them still
    // live.
    void placingItems()
    {
        ScriptFixture fixture;
        ScriptClasses::registerClasses(&fixture.engine);
        fixture.eval(QStringLiteral("var t = new Table(); t.ColumnCount = 2; t.RowCount = 3;"
                                    "var a = new TableItem(); var l = new Label(); l.Name = 'price'; a.addControl(l);"
                                    "var b = new TableItem(); t.addItem(0, 0, a);"));
        auto *table = qobject_cast<Table *>(fixture.eval(QStringLiteral("t")).toQObject());
        QPointer<QObject> a = fixture.eval(QStringLiteral("a")).toQObject();
        QPointer<QObject> b = fixture.eval(QStringLiteral("b")).toQObject();
        QVERIFY(fixture.eval(QStringLiteral("t.getItem(0, 0) === a")).toBool());
        QVERIFY(fixture.eval(QStringLiteral("a.getControl('price') === l")).toBool());
        QVERIFY(fixture.eval(QStringLiteral("a.getControl('none', true) === null")).toBool());

        // Moved to another cell, the item survives a new item in its old cell.
        fixture.eval(QStringLiteral("t.addItem(1, 1, a); t.addItem(0, 0, b);"));
        // Deletions are checked only after deferred deletes have run, so the check holds whether
        // the table deletes at once or through deleteLater.
        flushDeletes();
        QVERIFY(a);
        QVERIFY(fixture.eval(QStringLiteral("t.getItem(1, 1) === a && t.getItem(0, 0) === b")).toBool());

        // A new item in an occupied cell deletes the one that stood there.
        fixture.eval(QStringLiteral("t.addItem(0, 0, new TableItem());"));
        flushDeletes();
        QVERIFY(b.isNull());
        fixture.eval(QStringLiteral("t.clear();"));
        flushDeletes();
        QVERIFY(a.isNull());
        // clear() removes every row and its items but keeps the 2 columns.
        QCOMPARE(table->get_RowCount(), 0);
        QCOMPARE(table->get_ColumnCount(), 2);
        delete table->innerTable();
    }

    // A click on the item's own background raises the item's click.
    void itemClick()
    {
        // ensureInitialized creates the item's widget without a table; the click lands at the
        // middle of its 120 by 60 area.
        ScriptFixture fixture;
        auto *item = fixture.publish(new TableItem, QStringLiteral("it"));
        item->ensureInitialized();
        QWidget *content = item->widget();
        content->resize(120, 60);
        fixture.eval(QStringLiteral("it.add_Click(this, function (sender) { log.push(sender === it); });"));
        QTest::mouseClick(content, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
        // QTRY waits because the click may reach the script through the event loop.
        QTRY_COMPARE(fixture.log(), QStringList({ "true" }));
        QTest::qWait(100);
        // After another 100 milliseconds there is still one entry, so one click raises the handler
        // only once.
        QCOMPARE(fixture.log().size(), 1);
        // The unplaced content has no parent that would delete it.
        delete content;
    }

    // SelectedIndxes takes a list of {Row, Col} objects and raises SelectedChanged with the cells
    // selected so far.
    void selectionRoundTrip()
    {
        ScriptFixture fixture;
        auto *table = fixture.publish(new Table, QStringLiteral("t"));
        table->set_RowCount(5);
        table->set_ColumnCount(3);
        fixture.eval(QStringLiteral("t.add_SelectedChanged(this, function (cells) { log.push(cells.length); });"
                                    "t.SelectedIndxes = [{Row: 1, Col: 2}, {Row: 3, Col: 0}];"));
        // Read back, each cell lists Col before Row.
        QCOMPARE(fixture.eval(QStringLiteral("JSON.stringify(t.SelectedIndxes)")).toString(),
            QStringLiteral("[{\"Col\":2,\"Row\":1},{\"Col\":0,\"Row\":3}]"));
        // The handler runs once per added cell, first with 1 cell and then with 2.
        QCOMPARE(fixture.log(), QStringList({ "1", "2" }));
        QVERIFY(table->innerTable()->selectionModel()->isSelected(table->innerTable()->model()->index(3, 0)));
        QCOMPARE(table->innerTable()->selectionModel()->selectedIndexes().size(), 2);

        fixture.clearLog();
        fixture.eval(QStringLiteral("t.SelectedIndxes = [{Col: 1}];"));
        // Setting clears the old selection first, so the handler sees 0 cells, and then 1. A cell
        // given without Row reads back as row 0.
        QCOMPARE(fixture.log(), QStringList({ "0", "1" }));
        QCOMPARE(fixture.eval(QStringLiteral("JSON.stringify(t.SelectedIndxes)")).toString(),
            QStringLiteral("[{\"Col\":1,\"Row\":0}]"));
        delete table->innerTable();
    }

    void wheelGlide_data()
    {
        // notches are the vertical angle deltas sent one after another; steps are the differences
        // between successive scroll-bar values.
        QTest::addColumn<QList<int>>("notches");
        QTest::addColumn<QList<int>>("steps");
        // One notch glides 100 pixels in 20 steps of 5. Two quick notches glide 200 pixels in 20
        // steps of 10. A wheel with no vertical delta does not move the bar.
        QTest::newRow("one notch down") << QList<int> { -120 } << QVector<int>(20, 5).toList();
        QTest::newRow("two quick notches") << QList<int> { -120, -120 } << QVector<int>(20, 10).toList();
        QTest::newRow("no vertical delta") << QList<int> { 0 } << QList<int>();
    }
    void wheelGlide()
    {
        QFETCH(QList<int>, notches);
        QFETCH(QList<int>, steps);
        ScriptFixture fixture;
        ShownTable shown(fixture, 200);
        QTable *inner = shown.table->innerTable();
        QScrollBar *bar = inner->verticalScrollBar();
        // 200 rows of 30 pixels give 6000 pixels of content, so the maximum passes 1000 once the
        // view has its layout.
        QTRY_VERIFY(bar->maximum() > 1000);
        QSignalSpy moves(bar, &QScrollBar::valueChanged);
        for (int delta : notches)
            sendWheel(inner, delta);
        // The glide has ended when the bar has not moved for a while.
        QTest::qWait(50);
        QTRY_COMPARE_WITH_TIMEOUT(moves.size(), steps.size(), 2000);
        // A second wait after the count matches makes sure no further step arrives.
        QTest::qWait(50);
        QCOMPARE(moves.size(), steps.size());
        int previous = 0;
        QList<int> seen;
        for (const QList<QVariant> &move : moves) {
            // The bar starts at 0, so the first difference is the first value itself.
            seen.append(move.first().toInt() - previous);
            previous = move.first().toInt();
        }
        QCOMPARE(seen, steps);
        // Every wheel reaches the parent, including one with no vertical delta.
        QCOMPARE(shown.parent.wheels, notches.size());
        delete inner;
    }

    void wheelWithNothingToScroll()
    {
        ScriptFixture fixture;
        // Two rows of 30 pixels fit in 200 pixels, so the bar has nothing to scroll.
        ShownTable shown(fixture, 2);
        QTable *inner = shown.table->innerTable();
        QCOMPARE(inner->verticalScrollBar()->maximum(), 0);
        sendWheel(inner, -120);
        QTest::qWait(30);
        QCOMPARE(inner->verticalScrollBar()->value(), 0);
        // The wheel that moved nothing is still passed on to the parent.
        QCOMPARE(shown.parent.wheels, 1);
        delete inner;
    }

    // Rows coming into view are announced after the scroll, from the event loop.
    void rowsIntoView()
    {
        // Position 300 divided by 30 pixels per row puts row 10 at the top of the view.
        ScriptFixture fixture;
        ShownTable shown(fixture, 100);
        QTable *inner = shown.table->innerTable();
        QTRY_VERIFY(inner->verticalScrollBar()->maximum() > 0);
        fixture.eval(QStringLiteral("t.add_ItemAsy(this, function (first, last) { log.push(first + '-' + last); });"
                                    "t.add_VScrollChanged(this, function (s, pos) { log.push('a' + pos); });"
                                    "function other(s, pos) { log.push('b' + pos); }"
                                    "t.add_VScrollChanged(this, other);"
                                    "t.VSrollPosition = 300;"));
        // Both VScrollChanged handlers run inside the assignment, in the order they were added,
        // before any ItemAsy announcement.
        QCOMPARE(fixture.log(), QStringList({ "a300", "b300" }));
        int first = 0;
        int last = 0;
        inner->visibleRows(&first, &last);
        QCOMPARE(first, 10);
        QVERIFY(last > first);
        // The third entry is the ItemAsy announcement, which arrives later from the event loop
        // with the first and last rows in view.
        QTRY_COMPARE(fixture.log().size(), 3);
        QCOMPARE(fixture.log().last(), QStringLiteral("%1-%2").arg(first).arg(last));

        fixture.clearLog();
        // Only other is removed, so only handler a logs the move back to 0.
        fixture.eval(QStringLiteral("t.remove_VScrollChanged(this, other); t.VSrollPosition = 0;"));
        QCOMPARE(fixture.log(), QStringList({ "a0" }));
        QTRY_COMPARE(fixture.log().size(), 2);
        // The same number of rows is in view, so the span shifts by 10 and ends at last minus 10.
        QCOMPARE(fixture.log().last(), QStringLiteral("0-%1").arg(last - 10));
        delete inner;
    }

    // Rows built on demand and scrolled far out of view and back keep the
    // very items and controls the script holds, while the viewport holds
    // widgets only for the rows near the view however many rows were built.
    void rowsScrolledOutAndBack()
    {
        ScriptFixture fixture;
        ScriptClasses::registerClasses(&fixture.engine);
        // 300 rows of 30 pixels; the items go into column 1, and column 0 stays empty.
        ShownTable shown(fixture, 300);
        QTable *inner = shown.table->innerTable();
        QTRY_VERIFY(inner->verticalScrollBar()->maximum() > 0);
        buildRowsOnDemand(fixture, 1);
        QPointer<QObject> firstLabel = fixture.eval(QStringLiteral("labels[0]")).toQObject();
        QVERIFY(firstLabel);
        // A plain pointer to items[0]'s content is kept only to test whether the viewport holds
        // it; firstLabel guards against its deletion.
        QWidget *firstContent = qobject_cast<Widget *>(fixture.eval(QStringLiteral("items[0]")).toQObject())->widget();

        const auto cellWidgets = [inner] { return cellWidgetCount(inner); };
        QScrollBar *bar = inner->verticalScrollBar();
        // Stepping to the bottom announces every row on the way, so all 300 rows get built.
        scrollInSteps(bar, bar->maximum());
        flushDeletes();
        QVERIFY(fixture.eval(QStringLiteral("items.length === 300 && t.getItem(299, 1) === items[299]")).toBool());
        // Some twenty rows near the view out of 300 built.
        QVERIFY2(cellWidgets() < 40, qPrintable(QString::number(cellWidgets())));
        QVERIFY(!inner->viewport()->isAncestorOf(firstContent));
        // Out of view, the script still reaches the item and its controls.
        QVERIFY(fixture
                    .eval(QStringLiteral("t.getItem(0, 1) === items[0] && t.getItem(0, 0) === null"
                                         " && items[0].getControl('price') === labels[0]"
                                         " && labels[0].Text === 'row 0'"))
                    .toBool());

        // The move back and the text change run in one script call, before the event loop runs.
        fixture.eval(QStringLiteral("t.VSrollPosition = 0; labels[0].Text = 'first';"));
        QCoreApplication::processEvents();
        flushDeletes();
        QVERIFY(firstLabel);
        QVERIFY(fixture
                    .eval(QStringLiteral("t.getItem(0, 1) === items[0] && labels[0].Text === 'first'"
                                         " && items[0].getControl('price') === labels[0]"))
                    .toBool());
        // Back in view, the viewport holds the same content widget as before; no new one was
        // built.
        QVERIFY(inner->viewport()->isAncestorOf(firstContent));
        QVERIFY(firstContent->isVisible());
        QVERIFY2(cellWidgets() < 40, qPrintable(QString::number(cellWidgets())));

        // Scrolled while hidden, or made taller, the view shows the items of
        // its new rows.
        const auto shownItem = [&fixture, inner](int row) {
            const QString code = QStringLiteral("items[%1]").arg(row);
            QWidget *content = qobject_cast<Widget *>(fixture.eval(code).toQObject())->widget();
            return inner->viewport()->isAncestorOf(content) && content->isVisible();
        };
        // Position 4500 divided by 30 puts row 150 at the top. A 200 pixel view shows only about 7
        // rows, so row 170 stays out of view until the height of 800 pixels brings about 27 rows
        // into view.
        shown.parent.hide();
        fixture.eval(QStringLiteral("t.VSrollPosition = 4500;"));
        shown.parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.parent));
        QVERIFY(shownItem(150));
        QVERIFY(!shownItem(170));
        // The inner table has a fixed geometry in its parent, so it is resized as well as the
        // window.
        shown.parent.resize(300, 800);
        inner->resize(300, 800);
        QTRY_VERIFY(shownItem(170));

        // Items of rows out of view go as those in view do: replaced, or
        // with their rows.
        QPointer<QObject> farItem = fixture.eval(QStringLiteral("items[250]")).toQObject();
        QPointer<QObject> lastItem = fixture.eval(QStringLiteral("items[299]")).toQObject();
        // Replacing row 250's item deletes the old one although it is off screen, and cutting the
        // count to 280 deletes the items of rows 280 to 299.
        fixture.eval(QStringLiteral("t.addItem(250, 1, new TableItem()); t.RowCount = 280;"));
        flushDeletes();
        QVERIFY(farItem.isNull());
        QVERIFY(lastItem.isNull());
        QVERIFY(
            fixture.eval(QStringLiteral("t.getItem(250, 1) !== null && t.getItem(279, 1) === items[279]")).toBool());
        fixture.eval(QStringLiteral("t.clear();"));
        flushDeletes();
        // clear() deletes row 0's item along with its label.
        QVERIFY(firstLabel.isNull());
        delete inner;
    }

    // Rows scrolled out and back again: their items still go when the script
    // frees or replaces them, or with their rows, and the view keeps only the
    // rows near it.
    void rowsBackInViewStillGo()
    {
        ScriptFixture fixture;
        ScriptClasses::registerClasses(&fixture.engine);
        // The items go into column 0 this time, and the table is scrolled down, up and down again,
        // so rows leave the view and come back more than once.
        ShownTable shown(fixture, 200);
        QTable *inner = shown.table->innerTable();
        QTRY_VERIFY(inner->verticalScrollBar()->maximum() > 0);
        buildRowsOnDemand(fixture, 0);
        QScrollBar *bar = inner->verticalScrollBar();
        const auto scrollTo = [bar](int end) { scrollInSteps(bar, end); };
        scrollTo(bar->maximum());
        scrollTo(0);
        scrollTo(bar->maximum());
        flushDeletes();
        QVector<QPointer<QObject>> items;
        for (int row = 0; row < 4; ++row)
            items.append(fixture.eval(QStringLiteral("items[%1]").arg(row)).toQObject());
        QPointer<QObject> farItem = fixture.eval(QStringLiteral("items[150]")).toQObject();
        QVERIFY(items[0] && items[1] && items[2] && items[3] && farItem);

        // Straight back into view, before the event loop comes round.
        fixture.eval(
            QStringLiteral("t.VSrollPosition = 0; items[0].free(); t.addItem(1, 0, new TableItem()); t.RowCount = 3;"));
        // items[0] was freed and items[1] replaced, and cutting the count to 3 removes rows 3 and
        // 150, all before the view settles after its jump to 0.
        flushDeletes();
        QVERIFY(items[0].isNull());
        QVERIFY(items[1].isNull());
        QVERIFY(items[2]);
        QVERIFY(items[3].isNull());
        QVERIFY(farItem.isNull());
        QVERIFY(fixture
                    .eval(QStringLiteral("t.getItem(0, 0) === null && t.getItem(1, 0) !== null"
                                         " && t.getItem(2, 0) === items[2]"))
                    .toBool());
        const int cellWidgets = cellWidgetCount(inner);
        // Three rows are left, with items in one column, so the viewport holds only a few widgets.
        QVERIFY2(cellWidgets < 10, qPrintable(QString::number(cellWidgets)));
        delete inner;
    }
};

// Creates the application and runs each private slot in order; slots with a _data function run
// once per data row.
QTEST_MAIN(TestTable)
#include "tst_table.moc"
