// A Table of 5,000 rows scrolled from top to bottom in 120-pixel steps,
// whose script handler builds a container (a TableItem holding a label) for
// every row that the table announces. Two handlers: one that builds every
// announced row again, one that skips rows already built. Reports the time,
// the containers built and the widgets still alive at the end. Then the time
// a new table takes to get many rows of RowHeight. The plain-Qt side does the
// same visible job with a QTableWidget and a pool of containers (a widget
// holding a label) for the rows in view, moved and relabelled on each step.

#include "grid/qtable.h"
#include "grid/table.h"
#include "script/scriptclasses.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVector>
#include <QScriptEngine>
#include <QScrollBar>

#include <cstdio>

namespace {

const int Rows = 5000;

// Steps the bar to its end as the table's own loop would: each step's events,
// then the widgets let go of during it (a running event loop deletes those
// before it waits again). Gives the steps taken.
int scrollToEnd(QScrollBar *bar)
{
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 120);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++steps;
    }
    return steps;
}

// Plain Qt scrolls item views an item at a time unless told otherwise; the
// table glides by the pixel, and so must the programs it is compared with.
void scrollByPixel(QTableWidget *table, int rowHeight)
{
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
}

struct Result
{
    qint64 ms = 0;
    int announced = 0;
    int built = 0;
    int liveWidgets = 0;
    int rowHeight = 0;
    int steps = 0;
};

Result run(bool skipBuilt)
{
    const int widgetsBefore = QApplication::allWidgets().size();
    Result result;
    {
        QScriptEngine engine;
        ScriptClasses::registerConversions(&engine);
        ScriptClasses::registerClasses(&engine);
        engine.globalObject().setProperty(QStringLiteral("skipBuilt"), skipBuilt);
        engine.evaluate(
            QStringLiteral("var announced = 0, built = 0;"
                           "var t = new Table(); t.ColumnCount = 1; t.RowCount = %1;"
                           "t.add_ItemAsy(this, function (first, last) {"
                           "  ++announced;"
                           "  for (var row = first; row <= last && row < t.RowCount; ++row) {"
                           "    if (skipBuilt && t.getItem(row, 0) !== null) continue;"
                           "    var it = new TableItem(); var l = new Label(); l.Text = 'row ' + row; it.addControl(l);"
                           "    t.addItem(row, 0, it); ++built;"
                           "  }"
                           "});")
                .arg(Rows));
        if (engine.hasUncaughtException()) {
            std::fprintf(stderr, "script error: %s\n", qPrintable(engine.uncaughtException().toString()));
            return result;
        }
        auto *table = qobject_cast<Table *>(engine.globalObject().property(QStringLiteral("t")).toQObject());
        QTable *inner = table->innerTable();
        result.rowHeight = inner->rowHeight(0);
        inner->resize(400, 600);
        inner->show();
        QApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        result.steps = scrollToEnd(inner->verticalScrollBar());
        result.ms = clock.elapsed();
        result.announced = engine.globalObject().property(QStringLiteral("announced")).toInt32();
        result.built = engine.globalObject().property(QStringLiteral("built")).toInt32();
        result.liveWidgets = QApplication::allWidgets().size() - widgetsBefore;
        delete inner;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}

// Shows the table with its rows in view placed, then times the scroll to
// its end, placing the rows in view at each step.
template<typename Place> qint64 timeScroll(QTableWidget &table, const Place &place, int *steps)
{
    QObject::connect(table.verticalScrollBar(), &QScrollBar::valueChanged, place);
    table.show();
    place();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    *steps = scrollToEnd(table.verticalScrollBar());
    return clock.elapsed();
}

// The plain-Qt program: the same rows, the same view size and steps; the
// containers of a pool sized to the view show the rows in view.
qint64 runPool(int rowHeight, int *steps)
{
    QTableWidget table(Rows, 1);
    scrollByPixel(&table, rowHeight);
    table.resize(400, 600);
    QVector<QWidget *> pool;
    QVector<QLabel *> labels;
    const int inView = 600 / rowHeight + 2;
    for (int i = 0; i < inView; ++i) {
        auto *container = new QWidget(table.viewport());
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(container);
        layout->addWidget(label);
        pool.append(container);
        labels.append(label);
    }
    const auto place = [&] {
        const int first = table.rowAt(0);
        for (int i = 0; i < pool.size(); ++i) {
            const int row = first + i;
            if (first < 0 || row >= Rows) {
                pool[i]->hide();
                continue;
            }
            labels[i]->setText(QStringLiteral("row %1").arg(row));
            pool[i]->setGeometry(0, table.rowViewportPosition(row), table.columnWidth(0), rowHeight);
            pool[i]->show();
        }
    };
    return timeScroll(table, place, steps);
}

// The plain-Qt program that builds like the script: a container for each
// row as it comes into view (QTableWidget::setCellWidget), freed as it
// leaves, so only the rows in view have widgets.
qint64 runBuildInView(int rowHeight, int *steps)
{
    QTableWidget table(Rows, 1);
    scrollByPixel(&table, rowHeight);
    table.resize(400, 600);
    int firstBuilt = 0, lastBuilt = -1;
    const auto place = [&] {
        const int first = qMax(0, table.rowAt(0));
        int last = table.rowAt(table.viewport()->height() - 1);
        if (last < 0)
            last = Rows - 1;
        for (int row = firstBuilt; row <= lastBuilt; ++row) {
            if (row < first || row > last)
                table.removeCellWidget(row, 0);
        }
        for (int row = first; row <= last; ++row) {
            if (row >= firstBuilt && row <= lastBuilt)
                continue;
            auto *container = new QWidget;
            auto *layout = new QHBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new QLabel(QStringLiteral("row %1").arg(row), container));
            table.setCellWidget(row, 0, container);
        }
        firstBuilt = first;
        lastBuilt = last;
    };
    return timeScroll(table, place, steps);
}

// RowCount on a new table gives every row RowHeight.
qint64 fillRows(int rows)
{
    auto *table = new Table;
    table->set_ColumnCount(10);
    QElapsedTimer clock;
    clock.start();
    table->set_RowCount(rows);
    const qint64 ms = clock.elapsed();
    // The control goes with its table.
    delete table->innerTable();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("Table scroll over %d rows, 120 px a step, one container (item + label) per announced row\n", Rows);
    qint64 skippingMs = 0;
    int rowHeight = 30;
    for (bool skipBuilt : { false, true }) {
        const Result r = run(skipBuilt);
        std::printf("  %-26s %6lld ms  %5d steps  %5d announcements  %6d containers built  %6d widgets alive at the "
                    "end\n",
            skipBuilt ? "handler skips built rows:" : "handler builds every row:", static_cast<long long>(r.ms),
            r.steps, r.announced, r.built, r.liveWidgets);
        if (skipBuilt)
            skippingMs = r.ms;
        if (r.rowHeight > 0)
            rowHeight = r.rowHeight;
    }
    int steps = 0;
    const qint64 poolMs = runPool(rowHeight, &steps);
    std::printf("  %-26s %6lld ms  %5d steps  (QTableWidget, a pool of containers for the rows in view)\n",
        "plain Qt:", static_cast<long long>(poolMs), steps);
    const qint64 buildMs = runBuildInView(rowHeight, &steps);
    std::printf("  %-26s %6lld ms  %5d steps  (QTableWidget, a container built for each row coming into view, "
                "freed as it leaves)\n",
        "plain Qt, building:", static_cast<long long>(buildMs), steps);
    if (poolMs > 0 && buildMs > 0)
        std::printf("  ratio, handler skipping built rows / plain Qt: %.2f (reused pool), %.2f (building)\n",
            double(skippingMs) / double(poolMs), double(skippingMs) / double(buildMs));
    std::printf("  widgets alive after the table was deleted: %d\n", QApplication::allWidgets().size());
    std::printf("New table of 10 columns given its rows\n");
    for (int rows : { 10000, 100000, 1000000 })
        std::printf("  %8d rows: %6lld ms\n", rows, static_cast<long long>(fillRows(rows)));
    return 0;
}
