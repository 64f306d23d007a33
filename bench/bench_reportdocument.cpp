// The report-data document of a print button over a 10,000-row grid (five
// columns, one of them a check box), against a QJsonDocument built directly
// over the same rows with the same members. Best of five rounds each.

#include "grid/datagrid.h"
#include "report/printbutton.h"
#include "script/scriptclasses.h"
#include "ui/form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScriptEngine>

#include <algorithm>
#include <cstdio>

namespace {

// Rows is also substituted into the script's loop, so the grid and the count printed here agree.
const int Rows = 10000;
const int Rounds = 5;

// The document as Qt's JSON classes write it: members sorted, the same values.
QByteArray qtDocument(const QVariantList &rows)
{
    // No master fields exist in this benchmark, so masters stays an empty array.
    QJsonArray masters;
    QJsonArray detailFields;
    // Each of the five columns gets name and dataField equal to the field, with size 100.
    for (const char *field : { "name", "qty", "price", "paid", "memo" })
        detailFields.append(QJsonObject { { QStringLiteral("name"), QLatin1String(field) },
            { QStringLiteral("dataField"), QLatin1String(field) }, { QStringLiteral("size"), 100 } });
    QJsonArray items;
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        QJsonObject item;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The check-box column becomes a mark chosen by value greater than zero, and every
            // other value is written as a string. For example, row 3 has paid 1 and gets "√"; row
            // 4 gets "×".
            const QString text = it.key() == QLatin1String("paid")
                ? (it.value().toInt() > 0 ? QStringLiteral("√") : QStringLiteral("×"))
                : it.value().toString();
            item.insert(it.key(), text);
        }
        items.append(item);
    }
    const QJsonObject root { { QStringLiteral("reportName"), QStringLiteral("销售") },
        { QStringLiteral("detailDataUrl"), QStringLiteral("null") }, { QStringLiteral("reportNumber"), -1 },
        { QStringLiteral("masterFields"), masters }, { QStringLiteral("detailFields"), detailFields },
        { QStringLiteral("detailData"),
            QJsonObject { { QStringLiteral("itemCount"), items.size() }, { QStringLiteral("itemList"), items } } } };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Runs work Rounds times and returns the shortest run in milliseconds. The starting value of 1e18
// makes sure the first run always replaces it.
template <typename Work>
double bestOf(Work work)
{
    double best = 1e18;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QScriptEngine engine;
    ScriptClasses::registerConversions(&engine);
    ScriptClasses::registerClasses(&engine);
    auto *form = new Form;
    form->setEngine(&engine);
    engine.globalObject().setProperty(QStringLiteral("form"), form->scriptValue());
    // Every name holds a double quote and every memo a literal backslash followed by n, so both
    // writers must escape characters in each row.
    engine.evaluate(QStringLiteral(
        "var g = new DataGrid(); var pb = new PrintButton(); pb.ReportName = '销售';"
        "function col(c, f) { c.DataField = f; c.Caption = f; g.addColumn(c); }"
        "col(new TextColumn(), 'name'); col(new NumberColumn(), 'qty'); col(new NumberColumn(), 'price');"
        "col(new CheckBoxColumn(), 'paid'); col(new TextColumn(), 'memo');"
        "form.addControl(pb); form.addControl(g);"
        "var rows = [];"
        "for (var i = 0; i < %1; ++i) rows.push({ name: '商品\"' + i, qty: i % 17, price: i * 0.25,"
        "  paid: i % 2, memo: 'C:\\\\n' + i });"
        "g.DataSource = rows;")
                        .arg(Rows));
    if (engine.hasUncaughtException()) {
        std::fprintf(stderr, "script error: %s\n", qPrintable(engine.uncaughtException().toString()));
        return 1;
    }
    form->showModaless();
    QApplication::processEvents();
    auto *button = qobject_cast<PrintButton *>(engine.globalObject().property(QStringLiteral("pb")).toQObject());
    auto *grid = qobject_cast<DataGrid *>(engine.globalObject().property(QStringLiteral("g")).toQObject());
    // The rows are read from the grid before either timing starts, so the QJsonDocument side
    // starts from the values the grid holds and saveData is not counted in its time.
    const QVariantList rows = grid->saveData();

    int ownSize = 0;
    int qtSize = 0;
    // The print button's size is a character count of its result, while the QJsonDocument size is
    // the byte count of UTF-8 output, as the printed labels say.
    const double own = bestOf([&] { ownSize = button->buildReportJson().size(); });
    const double qt = bestOf([&] { qtSize = qtDocument(rows).size(); });
    std::printf("report-data document of %d rows (5 columns)\n", Rows);
    std::printf("  print button (grid rows, JSON writer): %8.2f ms  %d characters\n", own, ownSize);
    std::printf("  QJsonDocument over the same rows:      %8.2f ms  %d bytes\n", qt, qtSize);
    std::printf("  ratio print button / QJsonDocument:    %8.2f\n", own / qt);
    return 0;
}
