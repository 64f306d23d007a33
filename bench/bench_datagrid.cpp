// The data grid against a plain QTableView over a minimal model holding the
// same row list: a 5-column list assigned from a script, timed to the first
// paint and then scrolled to the end page by page, a page of each view in
// turn; and 5,000 appends plus 5,000 cell edits on 100,000 rows against the
// same on the plain model, both with a footer that shows the sum of the price
// column. The plain view shows what the grid shows: its font and row height,
// and the numbers with two decimals, right aligned, blank for zero.
//
// "bench_datagrid edits" and "bench_datagrid scroll [rows]" run one part alone.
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
#include <QHeaderView>
#include <QLabel>
#include <QScriptEngine>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace {

const char *const kFields[] = { "code", "name", "price", "stock", "note" };

class PlainModel : public QAbstractTableModel
{
public:
    QVariantList rows;
    // The footer's price sum, kept as rows come and change and shown once per turn of the event loop.
    QLabel *footer = nullptr;
    double priceSum = 0;
    bool footerPending = false;

    static double price(const QVariant &row) { return row.toMap().value(QLatin1String(kFields[2])).toDouble(); }
    void addToSum(double delta)
    {
        priceSum += delta;
        if (!footer || footerPending)
            return;
        footerPending = true;
        QTimer::singleShot(0, footer, [this] {
            footerPending = false;
            footer->setText(QString::asprintf("%0.2f", priceSum));
        });
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    // Shown as the grid shows them: price and stock with two decimals, right
    // aligned, and blank for zero.
    static bool isNumber(int column) { return column == 2 || column == 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return int((isNumber(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return QVariant();
        const QVariant value = rows.at(index.row()).toMap().value(QLatin1String(kFields[index.column()]));
        if (!isNumber(index.column()))
            return value;
        const double number = value.toDouble();
        return number == 0 ? QString() : QString::number(number, 'f', 2);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        const double before = price(rows.at(index.row()));
        QVariantMap map = rows.at(index.row()).toMap();
        map.insert(QLatin1String(kFields[index.column()]), value);
        rows[index.row()] = map;
        if (index.column() == 2)
            addToSum(price(map) - before);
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
        addToSum(price(row));
    }
};

QString rowsScript(int count)
{
    return QStringLiteral("var rows = []; for (var i = 0; i < %1; ++i)"
                          "  rows.push({code: 'G' + i, name: '商品' + i, price: i % 100 + 0.5, stock: i % 37,"
                          "  note: 'n' + (i % 11)});")
        .arg(count);
}

DataGrid *makeGrid(QScriptEngine *engine)
{
    engine->evaluate(QStringLiteral("var g = new DataGrid(); g.Name = 'g';"
                                    "['code', 'name', 'price', 'stock', 'note'].forEach(function(f, i) {"
                                    "  var c = (i == 2 || i == 3) ? new NumberColumn() : new TextColumn();"
                                    "  c.DataField = f; g.addColumn(c); });"));
    auto *grid = qobject_cast<DataGrid *>(engine->evaluate(QStringLiteral("g")).toQObject());
    grid->widget()->resize(600, 400);
    grid->ensureInitialized();
    grid->widget()->show();
    return grid;
}

double timeGrid(QScriptEngine *engine, int count)
{
    engine->evaluate(rowsScript(count));
    DataGrid *grid = makeGrid(engine);
    QCoreApplication::processEvents();
    // The garbage of earlier runs is collected first, so that neither side times a collection.
    engine->collectGarbage();
    QElapsedTimer timer;
    timer.start();
    engine->evaluate(QStringLiteral("g.DataSource = rows;"));
    grid->widget()->repaint();
    const double paint = timer.nsecsElapsed() / 1e6;
    delete grid->widget();
    return paint;
}

// The font and row height of the grid's table.
void lookLikeGrid(QTableView *view)
{
    QFont font = view->font();
    font.setPointSize(11);
    view->setFont(font);
    view->verticalHeader()->setDefaultSectionSize(30);
}

double timePlain(QScriptEngine *engine, int count)
{
    engine->evaluate(rowsScript(count));
    QTableView view;
    lookLikeGrid(&view);
    PlainModel model;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    // The garbage of earlier runs is collected first, so that neither side times a collection.
    engine->collectGarbage();
    QElapsedTimer timer;
    timer.start();
    model.assign(engine->evaluate(QStringLiteral("rows")).toVariant().toList());
    view.repaint();
    return timer.nsecsElapsed() / 1e6;
}

struct ScrollTimes
{
    double grid = 0;
    double plain = 0;
};

// One page down. Each view has a function of its own that calls it, so that
// a run under callgrind counts each view's instructions apart:
//   valgrind --tool=callgrind bench_datagrid scroll 3000
// and callgrind_annotate --inclusive=yes shows scrollGridPage and
// scrollPlainPage side by side.
Q_NEVER_INLINE void scrollOnePage(QScrollBar *bar)
{
    bar->setValue(bar->value() + bar->pageStep());
    QCoreApplication::processEvents();
}

Q_NEVER_INLINE void scrollGridPage(QScrollBar *bar)
{
    scrollOnePage(bar);
}

Q_NEVER_INLINE void scrollPlainPage(QScrollBar *bar)
{
    scrollOnePage(bar);
}

// Each view is scrolled to the end a page at a time in turn, each page
// timed for its own view: a slow spell of the shared machine then falls on
// all alike instead of on whichever ran during it.
ScrollTimes scrollSideBySide(QScriptEngine *engine, int count)
{
    engine->evaluate(rowsScript(count));
    DataGrid *grid = makeGrid(engine);
    engine->evaluate(QStringLiteral("g.DataSource = rows;"));
    const QVariantList rows = engine->evaluate(QStringLiteral("rows")).toVariant().toList();
    QTableView view;
    lookLikeGrid(&view);
    PlainModel model;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    model.assign(rows);
    QCoreApplication::processEvents();
    engine->collectGarbage();
    ScrollTimes times;
    struct Side
    {
        QScrollBar *bar;
        void (*scroll)(QScrollBar *);
        double *time;
    };
    const Side sides[] = { { grid->tableWidget()->verticalScrollBar(), scrollGridPage, &times.grid },
        { view.verticalScrollBar(), scrollPlainPage, &times.plain } };
    const int sideCount = int(sizeof sides / sizeof *sides);
    QElapsedTimer timer;
    // Which view goes first changes each turn, so none always finds the
    // caches as another left them.
    for (int turn = 0, moved = 1; moved; ++turn) {
        moved = 0;
        for (int i = 0; i < sideCount; ++i) {
            const auto &side = sides[(turn + i) % sideCount];
            if (side.bar->value() >= side.bar->maximum())
                continue;
            moved = 1;
            timer.start();
            side.scroll(side.bar);
            *side.time += timer.nsecsElapsed() / 1e6;
        }
    }
    delete grid->widget();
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

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *view = new QTableView(&window);
    lookLikeGrid(view);
    layout->addWidget(view);
    PlainModel model;
    model.footer = new QLabel(&window);
    model.footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(model.footer);
    model.rows = engine->evaluate(QStringLiteral("rows")).toVariant().toList();
    for (const QVariant &row : qAsConst(model.rows))
        model.addToSum(PlainModel::price(row));
    view->setModel(&model);
    window.resize(600, 400);
    window.show();
    QCoreApplication::processEvents();
    timer.restart();
    for (int i = 0; i < work; ++i) {
        model.append({ { QStringLiteral("code"), QStringLiteral("N%1").arg(i) }, { QStringLiteral("price"), 1 } });
        view->scrollToBottom();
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
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only == QLatin1String("edits")) {
        rowOperations(&engine);
        return 0;
    }
    if (only == QLatin1String("scroll")) {
        const int rows = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 100000;
        const ScrollTimes scrolled = scrollSideBySide(&engine, rows);
        std::printf("%d rows scrolled: grid %.1f ms, plain %.1f ms, ratio %.2f\n", rows, scrolled.grid, scrolled.plain,
            scrolled.grid / scrolled.plain);
        return 0;
    }
    const int counts[] = { 10000, 100000 };
    const int rounds = 3;
    double gridPaint[2];
    double plainPaint[2];
    ScrollTimes scrolled[2];
    double conversion[2];
    for (int i = 0; i < 2; ++i) {
        gridPaint[i] = plainPaint[i] = conversion[i] = 1e12;
        for (int round = 0; round < rounds; ++round) {
            gridPaint[i] = qMin(gridPaint[i], timeGrid(&engine, counts[i]));
            plainPaint[i] = qMin(plainPaint[i], timePlain(&engine, counts[i]));
            conversion[i] = qMin(conversion[i], timeConversion(&engine, counts[i]));
        }
        scrolled[i] = scrollSideBySide(&engine, counts[i]);
        std::printf("%d rows: grid first paint %.1f ms, scroll %.1f ms; plain view first paint %.1f ms, scroll %.1f ms;"
                    " row-list conversion %.1f ms\n",
            counts[i], gridPaint[i], scrolled[i].grid, plainPaint[i], scrolled[i].plain, conversion[i]);
        std::printf("%d rows without the conversion: grid first paint %.1f ms, plain view %.1f ms\n", counts[i],
            qMax(0.0, gridPaint[i] - conversion[i]), qMax(0.0, plainPaint[i] - conversion[i]));
    }
    std::printf("grid 100k/10k: first paint %.1f, scroll %.1f; without the conversion: first paint %.1f\n",
        gridPaint[1] / gridPaint[0], scrolled[1].grid / scrolled[0].grid,
        qMax(0.0, gridPaint[1] - conversion[1]) / qMax(0.001, gridPaint[0] - conversion[0]));
    std::printf("grid/plain at 100k: first paint %.2f, scroll %.2f\n", gridPaint[1] / plainPaint[1],
        scrolled[1].grid / scrolled[1].plain);
    double dated = 1e12;
    for (int round = 0; round < rounds; ++round)
        dated = qMin(dated, timeDateConversion(&engine, counts[1]));
    std::printf("%d rows with a date each: row-list conversion %.1f ms\n", counts[1], dated);
    rowOperations(&engine);
    return 0;
}
