// Big numbers in the demo shop read whole, on a kiosk (1024x768, no window
// manager) and under openbox: a stock and a price at the shop's limits on the
// goods page, a sale of some 25 billion in the report's rows, footers,
// status line and charts. What the screen shows is read as painted, after
// any eliding. It runs in a copy of this program in a fresh program folder,
// as tst_nimbologin does.
#include "grid/qdatagrid.h"
#include "script/host.h"
#include "script/startup.h"
#include "ui/form.h"

#include "nimbodemo.h"
#include "openbox.h"
#include "paintedtexts.h"
#include "xvfbdisplay.h"
#include "xwindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolTip>
#include <QtTest>

namespace {

const char kBigTotal[] = "24814823456.78";

bool openPage(Form *main, const char *key, const char *title)
{
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    auto *button = findIn<QAbstractButton>(main, QLatin1String(key) + QStringLiteral("Button"));
    if (!pages || !button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    const QString wanted = QString::fromUtf8(title);
    return QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == wanted; });
}

int columnCaptioned(QDataGrid *grid, const char *caption)
{
    for (int i = 0; i < grid->columnCount(); ++i) {
        if (grid->horizontalHeaderItem(i) && grid->horizontalHeaderItem(i)->text() == QString::fromUtf8(caption))
            return i;
    }
    return -1;
}

// The texts painted in one cell of the grid, as the user reads them, and
// the tip the mouse finds on it.
QStringList cellTexts(QDataGrid *grid, int row, int column, QString *tip)
{
    PaintedTexts texts(grid->viewport()->size());
    grid->viewport()->render(&texts);
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    *tip = toolTipAt(grid->viewport(), rect.center());
    return texts.stringsIn(rect);
}

// The footer under the column as painted, and the tip the mouse finds on it.
QStringList footerTexts(QDataGrid *grid, int column, QString *tip)
{
    QHeaderView *footer = grid->footer();
    PaintedTexts texts(footer->viewport()->size());
    footer->viewport()->render(&texts);
    const int section = column + 1;
    const QRect rect(footer->sectionViewportPosition(section), 0, footer->sectionSize(section), footer->height());
    *tip = toolTipAt(footer->viewport(), rect.center());
    return texts.stringsIn(rect);
}

bool onlyMarks(const QString &text)
{
    return !text.isEmpty() && text.count(QLatin1Char('#')) == text.size();
}

// A footer shows its sum whole, or says that it does not fit and gives it whole on hover.
bool footerReadsWhole(QDataGrid *grid, int column)
{
    QString tip;
    const QStringList drawn = footerTexts(grid, column, &tip);
    const QString sum = grid->footerText(column + 1);
    const bool whole = drawn == QStringList { sum } || (drawn.size() == 1 && onlyMarks(drawn.first()) && tip == sum);
    if (!whole)
        qCritical("footer %s drawn as %s, tip %s", qPrintable(sum), qPrintable(drawn.join(QLatin1Char('|'))),
            qPrintable(tip));
    return whole;
}

// A cell sized for its number shows it whole; too narrow, it says that it
// does not fit and gives the number whole on hover.
bool cellReads(QDataGrid *grid, int row, int column, const QString &text, bool sized)
{
    QString tip;
    const QStringList drawn = cellTexts(grid, row, column, &tip);
    const bool whole
        = drawn == QStringList { text } || (!sized && drawn.size() == 1 && onlyMarks(drawn.first()) && tip == text);
    if (!whole)
        qCritical("cell %d,%d drawn as %s, tip %s, holds %s", row, column, qPrintable(drawn.join(QLatin1Char('|'))),
            qPrintable(tip), qPrintable(text));
    return whole;
}

int runBigNumbers()
{
    // The font the program starts with: the widths are the shop's for it.
    Startup::installApplicationFont();
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(XWindows::movePointer(0, 0));
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_CHECK(main);

    // Prices and stocks of five whole digits fit their columns; the first
    // article, at the shop's limits of nine digits, gives them on hover.
    SCENARIO_CHECK(openPage(main, "goods", "商品"));
    auto *goods = findIn<QDataGrid>(main, QStringLiteral("goodsGrid"));
    SCENARIO_CHECK(goods);
    const int price = columnCaptioned(goods, "单价");
    const int stock = columnCaptioned(goods, "库存");
    SCENARIO_CHECK(price >= 0 && stock >= 0);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return goods->item(0, stock) && !goods->item(0, stock)->text().isEmpty(); }));
    SCENARIO_CHECK(cellReads(goods, 0, price, QStringLiteral("999999999.00"), false));
    SCENARIO_CHECK(cellReads(goods, 0, stock, QStringLiteral("999999999"), false));
    SCENARIO_CHECK(cellReads(goods, 1, price, QStringLiteral("99999.99"), true));
    SCENARIO_CHECK(cellReads(goods, 1, stock, QStringLiteral("99999"), true));
    SCENARIO_CHECK(footerReadsWhole(goods, stock));

    // The report: a sale of some 25 billion in the last seven days.
    SCENARIO_CHECK(openPage(main, "reports", "报表"));
    auto *sales = findIn<QDataGrid>(main, QStringLiteral("salesGrid"));
    auto *best = findIn<QDataGrid>(main, QStringLiteral("bestSellersGrid"));
    auto *status = findIn<QLabel>(main, QStringLiteral("reportStatus"));
    SCENARIO_CHECK(sales && best && status);
    const int salesTotal = columnCaptioned(sales, "金额");
    const int bestTotal = columnCaptioned(best, "金额");
    SCENARIO_CHECK(salesTotal >= 0 && bestTotal >= 0);
    // Cells are made only for the rows in view: the row is found in the list.
    const int bigRow = host.engine()
                           ->evaluate(QStringLiteral("PageManager.CurrentAction.sales.DataSource.map(function (row) { "
                                                     "return Number(row.total).toFixed(2); }).indexOf('%1')")
                                          .arg(QLatin1String(kBigTotal)))
                           .toInt32();
    SCENARIO_CHECK(bigRow >= 0);
    sales->scrollTo(sales->model()->index(bigRow, salesTotal));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return sales->item(bigRow, salesTotal) != nullptr; }));
    SCENARIO_CHECK(cellReads(sales, bigRow, salesTotal, QLatin1String(kBigTotal), false));
    SCENARIO_CHECK(cellReads(best, 0, bestTotal, best->item(0, bestTotal)->text(), false));
    SCENARIO_CHECK(cellReads(best, 1, bestTotal, best->item(1, bestTotal)->text(), true));
    SCENARIO_CHECK(footerReadsWhole(sales, salesTotal));
    SCENARIO_CHECK(footerReadsWhole(best, bestTotal));
    // The amount in full where the owner reads the state of the page.
    SCENARIO_CHECK(status->text().contains(QString::fromUtf8("合计金额 ") + sales->footerText(salesTotal + 1)));

    // The charts write their values whole, with no exponent, inside the chart.
    for (const char *name : { "bestSellersChart", "payKindsChart" }) {
        auto *chart = findIn<QWidget>(main, QLatin1String(name));
        SCENARIO_CHECK(chart);
        QWidget *surface = chart->findChildren<QWidget *>().value(0, chart);
        for (QWidget *child : chart->findChildren<QWidget *>()) {
            if (child->width() * child->height() > surface->width() * surface->height())
                surface = child;
        }
        PaintedTexts texts(surface->size());
        surface->render(&texts);
        bool whole = false;
        for (const PaintedTexts::Text &text : texts.texts()) {
            if (text.text.contains(QLatin1String("e+")))
                qCritical("%s writes %s", name, qPrintable(text.text));
            SCENARIO_CHECK(!text.text.contains(QLatin1String("e+")));
            // The amounts are in whole yuan: the big one has eleven digits.
            whole = whole || QRegularExpression(QStringLiteral("^248\\d{8}$")).match(text.text).hasMatch();
            const int right = int(text.at.x()) + surface->fontMetrics().horizontalAdvance(text.text);
            if (text.at.x() < 0 || right > surface->width())
                qCritical("%s writes %s from %d to %d of %d", name, qPrintable(text.text), int(text.at.x()), right,
                    surface->width());
            SCENARIO_CHECK(text.at.x() >= 0 && right <= surface->width());
        }
        SCENARIO_CHECK(whole);
    }
    return 0;
}

// Puts every article at five whole digits of price and stock, the first at
// the shop's limits, and one sale of the last days at some 25 billion.
bool makeBigNumbers(const QString &file)
{
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("big-numbers"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        made = db.open() && query.exec(QStringLiteral("UPDATE goods SET stock = 99999, price = 99999.99"))
            && query.exec(QStringLiteral("UPDATE goods SET stock = 999999999, price = 999999999 WHERE code = "
                                         "(SELECT min(code) FROM goods)"))
            && query.exec(
                QStringLiteral("UPDATE sales SET quantity = 25, total = %1 WHERE id = "
                               "(SELECT max(id) FROM sales WHERE sold_at >= date('now', 'localtime', '-3 days'))")
                    .arg(QLatin1String(kBigTotal)))
            && query.numRowsAffected() == 1;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("big-numbers"));
    return made;
}

} // namespace

class TestNimboScreen : public QObject
{
    Q_OBJECT
private slots:
    void bigNumbersReadWhole_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("kiosk") << false;
        QTest::newRow("openbox") << true;
    }

    void bigNumbersReadWhole()
    {
        QFETCH(bool, windowManager);
        if (!XWindows::available())
            QSKIP("needs xdotool");
        if (windowManager && !Openbox::available())
            QSKIP("needs openbox");
        XvfbDisplay display(QStringLiteral("1024x768x24"));
        QVERIFY(display.isValid());
        QScopedPointer<Openbox> openbox(windowManager ? new Openbox(display) : nullptr);
        QVERIFY(!openbox || openbox->isReady());
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        QVERIFY(QDir().mkpath(folder.filePath("skin")));
        QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/skin/nimbo.qss"), folder.filePath("skin/nimbo.qss")));
        QVERIFY(makeBigNumbers(folder.filePath("nimbo.db")));
        QByteArray printed;
        const QString failure
            = folder.run("VESK_SCREEN_SCENARIO", QStringLiteral("bigNumbers"), 150000, display.environment(), &printed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QString::fromLocal8Bit(printed.right(3000))));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariable("VESK_SCREEN_SCENARIO") == QLatin1String("bigNumbers"))
        return runBigNumbers();
    TestNimboScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nimboscreen.moc"
