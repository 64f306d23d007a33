// The data grid against a plain QTableView over a minimal model holding the
// same row list: a 5-column list assigned from a script, timed to the first
// paint and then scrolled to the end page by page; and 5,000 appends plus
// 5,000 cell edits on 100,000 rows against appends to the plain model.
//
// First paints are the best of three rounds taken in turn, so that neither
// side pays alone for the heap the first large row list makes the process
// take from the system. Both sides convert the script's row list; that
// conversion is timed on its own too, and what is left is the view's share.
#include "grid/datagrid.h"
#include "grid/numbercolumn.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "script/scriptclasses.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>

namespace {

const char *const kFields[] = { "code", "name", "price", "stock", "note" };

class PlainModel : public QAbstractTableModel
{
public:
    QVariantList rows;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        return rows.at(index.row()).toMap().value(QLatin1String(kFields[index.column()]));
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        QVariantMap map = rows.at(index.row()).toMap();
        map.insert(QLatin1String(kFields[index.column()]), value);
        rows[index.row()] = map;
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    void assign(const QVariantList &list)
    {
        beginResetModel();
        rows = list;
        endResetModel();
    }
    void append(const QVariantMap &row)
    {
        beginInsertRows(QModelIndex(), rows.size(), rows.size());
        rows.append(row);
        endInsertRows();
    }
};

QString rowsScript(int count)
{
    return QStringLiteral("var rows = []; for (var i = 0; i < %1; ++i)"
                          "  rows.push({code: 'G' + i, name: '商品' + i, price: i % 100 + 0.5, stock: i % 37,"
                          "  note: 'n' + (i % 11)});")
        .arg(count);
}

void scrollToEnd(QAbstractItemView *view)
{
    QScrollBar *bar = view->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
    }
}

struct Times
{
    double paint = 0;
    double scroll = 0;
};

Times timeGrid(QScriptEngine *engine, int count, bool scroll)
{
    engine->evaluate(rowsScript(count));
    engine->evaluate(QStringLiteral("var g = new DataGrid(); g.Name = 'g';"
                                    "['code', 'name', 'price', 'stock', 'note'].forEach(function(f, i) {"
                                    "  var c = (i == 2 || i == 3) ? new NumberColumn() : new TextColumn();"
                                    "  c.DataField = f; g.addColumn(c); });"));
    auto *grid = qobject_cast<DataGrid *>(engine->evaluate(QStringLiteral("g")).toQObject());
    grid->widget()->resize(600, 400);
    grid->ensureInitialized();
    grid->widget()->show();
    QCoreApplication::processEvents();
    // The garbage of earlier runs is collected first, so that neither side times a collection.
    engine->collectGarbage();
    Times times;
    QElapsedTimer timer;
    timer.start();
    engine->evaluate(QStringLiteral("g.DataSource = rows;"));
    grid->widget()->repaint();
    times.paint = timer.nsecsElapsed() / 1e6;
    if (scroll) {
        timer.restart();
        scrollToEnd(grid->tableWidget());
        times.scroll = timer.nsecsElapsed() / 1e6;
    }
    delete grid->widget();
    return times;
}

Times timePlain(QScriptEngine *engine, int count, bool scroll)
{
    engine->evaluate(rowsScript(count));
    QTableView view;
    PlainModel model;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    // The garbage of earlier runs is collected first, so that neither side times a collection.
    engine->collectGarbage();
    Times times;
    QElapsedTimer timer;
    timer.start();
    model.assign(engine->evaluate(QStringLiteral("rows")).toVariant().toList());
    view.repaint();
    times.paint = timer.nsecsElapsed() / 1e6;
    if (scroll) {
        timer.restart();
        scrollToEnd(&view);
        times.scroll = timer.nsecsElapsed() / 1e6;
    }
    return times;
}

// The conversion alone of the row list `rowsProgram` builds in `rows`.
double timeRowsConversion(QScriptEngine *engine, const QString &rowsProgram)
{
    engine->evaluate(rowsProgram);
    engine->collectGarbage();
    QElapsedTimer timer;
    timer.start();
    const QVariantList rows = qscriptvalue_cast<QVariantList>(engine->evaluate(QStringLiteral("rows")));
    const double elapsed = timer.nsecsElapsed() / 1e6;
    return rows.isEmpty() ? 0 : elapsed;
}

// The conversion of the script's row list alone, as both views need it.
double timeConversion(QScriptEngine *engine, int count)
{
    return timeRowsConversion(engine, rowsScript(count));
}

// The same conversion of rows that hold a date each.
double timeDateConversion(QScriptEngine *engine, int count)
{
    return timeRowsConversion(engine,
        QStringLiteral("var rows = []; for (var i = 0; i < %1; ++i)"
                       "  rows.push({code: 'G' + i, name: '商品' + i, price: i % 100 + 0.5,"
                       "  day: new Date(1990, i % 12, 1 + i % 28), note: 'n' + (i % 11)});")
            .arg(count));
}

void rowOperations(QScriptEngine *engine)
{
    const int count = 100000;
    const int work = 5000;
    engine->evaluate(rowsScript(count));
    engine->evaluate(QStringLiteral("var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.ShowFooter = true;"
                                    "['code', 'name', 'price', 'stock', 'note'].forEach(function(f, i) {"
                                    "  var c = (i == 2 || i == 3) ? new NumberColumn() : new TextColumn();"
                                    "  c.DataField = f; if (i == 2) c.SummaryKind = 1; g.addColumn(c); });"
                                    "g.DataSource = rows;"));
    auto *grid = qobject_cast<DataGrid *>(engine->evaluate(QStringLiteral("g")).toQObject());
    grid->widget()->resize(600, 400);
    grid->ensureInitialized();
    grid->widget()->show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    engine->evaluate(
        QStringLiteral("for (var i = 0; i < %1; ++i) g.appendRowData({code: 'N' + i, price: 1});").arg(work));
    QCoreApplication::processEvents();
    const double appends = timer.nsecsElapsed() / 1e6;
    QDataGrid *table = grid->tableWidget();
    table->setCurrentCell(0, 2);
    timer.restart();
    for (int i = 0; i < work; ++i)
        table->model()->setData(table->model()->index((i * 19) % count, 2), QString::number(i % 50));
    QCoreApplication::processEvents();
    const double edits = timer.nsecsElapsed() / 1e6;
    delete grid->widget();

    QTableView view;
    PlainModel model;
    model.rows = engine->evaluate(QStringLiteral("rows")).toVariant().toList();
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    timer.restart();
    for (int i = 0; i < work; ++i) {
        model.append({ { QStringLiteral("code"), QStringLiteral("N%1").arg(i) }, { QStringLiteral("price"), 1 } });
        view.scrollToBottom();
    }
    QCoreApplication::processEvents();
    const double plainAppends = timer.nsecsElapsed() / 1e6;
    timer.restart();
    for (int i = 0; i < work; ++i)
        model.setData(model.index((i * 19) % count, 2), QString::number(i % 50), Qt::EditRole);
    QCoreApplication::processEvents();
    const double plainEdits = timer.nsecsElapsed() / 1e6;
    std::printf("5,000 appends on 100,000 rows: grid %.1f ms, plain %.1f ms, ratio %.1f\n", appends, plainAppends,
        appends / plainAppends);
    std::printf("5,000 cell edits on 100,000 rows: grid %.1f ms, plain %.1f ms, ratio %.1f\n", edits, plainEdits,
        edits / plainEdits);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QScriptEngine engine;
    ScriptClasses::registerConversions(&engine);
    ScriptClasses::registerScriptClass<DataGrid>(&engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&engine, "TextColumn");
    ScriptClasses::registerScriptClass<NumberColumn>(&engine, "NumberColumn");
    const int counts[] = { 10000, 100000 };
    const int rounds = 3;
    Times grid[2];
    Times plain[2];
    double conversion[2];
    for (int i = 0; i < 2; ++i) {
        grid[i].paint = plain[i].paint = conversion[i] = 1e12;
        for (int round = 0; round < rounds; ++round) {
            const bool scroll = round == rounds - 1;
            const Times g = timeGrid(&engine, counts[i], scroll);
            const Times p = timePlain(&engine, counts[i], scroll);
            grid[i].paint = qMin(grid[i].paint, g.paint);
            plain[i].paint = qMin(plain[i].paint, p.paint);
            conversion[i] = qMin(conversion[i], timeConversion(&engine, counts[i]));
            if (scroll) {
                grid[i].scroll = g.scroll;
                plain[i].scroll = p.scroll;
            }
        }
        std::printf("%d rows: grid first paint %.1f ms, scroll %.1f ms; plain view first paint %.1f ms, scroll %.1f ms;"
                    " row-list conversion %.1f ms\n",
            counts[i], grid[i].paint, grid[i].scroll, plain[i].paint, plain[i].scroll, conversion[i]);
        std::printf("%d rows without the conversion: grid first paint %.1f ms, plain view %.1f ms\n", counts[i],
            qMax(0.0, grid[i].paint - conversion[i]), qMax(0.0, plain[i].paint - conversion[i]));
    }
    std::printf("grid 100k/10k: first paint %.1f, scroll %.1f; without the conversion: first paint %.1f\n",
        grid[1].paint / grid[0].paint, grid[1].scroll / grid[0].scroll,
        qMax(0.0, grid[1].paint - conversion[1]) / qMax(0.001, grid[0].paint - conversion[0]));
    std::printf("grid/plain at 100k: first paint %.2f, scroll %.2f\n", grid[1].paint / plain[1].paint,
        grid[1].scroll / plain[1].scroll);
    double dated = 1e12;
    for (int round = 0; round < rounds; ++round)
        dated = qMin(dated, timeDateConversion(&engine, counts[1]));
    std::printf("%d rows with a date each: row-list conversion %.1f ms\n", counts[1], dated);
    rowOperations(&engine);
    return 0;
}
