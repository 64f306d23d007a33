// A Table of 5,000 rows scrolled from top to bottom in 120-pixel steps,
// whose script handler builds a container (a TableItem holding a label) for
// every row that the table announces. Two handlers: one that builds every
// announced row again, one that skips rows already built. Reports the time,
// the containers built and the widgets still alive at the end. Then the time
// a new table takes to get many rows of RowHeight.

#include "grid/qtable.h"
#include "grid/table.h"
#include "script/scriptclasses.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QScrollBar>

#include <cstdio>

namespace {

const int Rows = 5000;

struct Result
{
    qint64 ms = 0;
    int announced = 0;
    int built = 0;
    int liveWidgets = 0;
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
        inner->resize(400, 600);
        inner->show();
        QApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        QScrollBar *bar = inner->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + 120);
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        result.ms = clock.elapsed();
        result.announced = engine.globalObject().property(QStringLiteral("announced")).toInt32();
        result.built = engine.globalObject().property(QStringLiteral("built")).toInt32();
        result.liveWidgets = QApplication::allWidgets().size() - widgetsBefore;
        delete inner;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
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
    for (bool skipBuilt : { false, true }) {
        const Result r = run(skipBuilt);
        std::printf("  %-26s %6lld ms  %5d announcements  %6d containers built  %6d widgets alive at the end\n",
            skipBuilt ? "handler skips built rows:" : "handler builds every row:", static_cast<long long>(r.ms),
            r.announced, r.built, r.liveWidgets);
    }
    std::printf("  widgets alive after the table was deleted: %d\n", QApplication::allWidgets().size());
    std::printf("New table of 10 columns given its rows\n");
    for (int rows : { 10000, 100000, 1000000 })
        std::printf("  %8d rows: %6lld ms\n", rows, static_cast<long long>(fillRows(rows)));
    return 0;
}
