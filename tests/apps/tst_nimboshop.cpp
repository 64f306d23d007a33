// The demo shop as its two accounts work it: the owner's goods page beside the
// cash desk's sales, unsaved goods edits when leaving, prices, deletions and
// the stock footer of the goods page, and what the cashier's account may
// open. Each scenario runs the real start script from nimbo.rap in
// a copy of this program in a fresh program folder with the demo database.
#include "grid/qdatagrid.h"
#include "script/host.h"
#include "ui/form.h"
#include "ui/pagemanager.h"
#include "ui/uiutils.h"
#include "ui/widget.h"

#include "messageboxanswerer.h"
#include "nimbodemo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScriptEngine>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

namespace {

// Stops the scenario when a step that returns a form or a flag failed.
#define SCENARIO_REQUIRE(value)                                                                                        \
    do {                                                                                                               \
        if (!(value)) {                                                                                                \
            qCritical("step failed: %s (line %d)", #value, __LINE__);                                                  \
            return 1;                                                                                                  \
        }                                                                                                              \
    } while (0)

// The visible buttons' captions of a main-screen bar, in their order.
QStringList buttonTexts(QWidget *bar, const QString &namePrefix = QString())
{
    QStringList texts;
    if (!bar)
        return texts;
    const QList<QAbstractButton *> buttons = bar->findChildren<QAbstractButton *>();
    QList<QAbstractButton *> shown;
    for (QAbstractButton *button : buttons) {
        if (!button->isHidden() && button->objectName().startsWith(namePrefix))
            shown.append(button);
    }
    std::sort(shown.begin(), shown.end(), [](QAbstractButton *a, QAbstractButton *b) {
        const QPoint pa = a->mapToGlobal(QPoint()), pb = b->mapToGlobal(QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (QAbstractButton *button : shown)
        texts.append(button->text());
    return texts;
}

struct GoodsRow
{
    QString code;
    int stock = 0;
    double price = 0;
};

// The shop's database as another part of the program sees it.
class ShopDb
{
public:
    ShopDb()
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shopcheck"));
        m_db.setDatabaseName(QStringLiteral("nimbo.db"));
        m_db.open();
    }
    ~ShopDb()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("shopcheck"));
    }
    GoodsRow row(const QString &code)
    {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("select code, stock, price from goods where code = ?"));
        query.addBindValue(code);
        GoodsRow row;
        if (query.exec() && query.next()) {
            row.code = query.value(0).toString();
            row.stock = query.value(1).toInt();
            row.price = query.value(2).toDouble();
        }
        return row;
    }
    // What the cash desk writes for a sale of that many pieces.
    bool sell(const QString &code, int count)
    {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("update goods set stock = stock - ? where code = ?"));
        query.addBindValue(count);
        query.addBindValue(code);
        return query.exec() && query.numRowsAffected() == 1;
    }

private:
    QSqlDatabase m_db;
};

QScriptValue eval(Host &host, const QString &program)
{
    return host.engine()->evaluate(program, QStringLiteral("scenario.js"), 1);
}

// The owner: both bars list every screen in one order; a goods save during a
// sale keeps the sale's stock change, a stale stock edit is refused, and
// 注销 and 退出 ask about unsaved goods edits.
int runOwner()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    // The main screen takes the whole work area.
    SCENARIO_CHECK(
        QTest::qWaitFor([&] { return main->window()->geometry().size() == UIUtils::availableScreenArea().size(); }));
    SCENARIO_CHECK(buttonTexts(findIn<QWidget>(main, QStringLiteral("toolBarWidget")))
        == QString::fromUtf8("收银 Alt+&1|商品 Alt+&2|会员 Alt+&3|预约 Alt+&4|报表 Alt+&5|注销|退出")
               .split(QLatin1Char('|')));
    SCENARIO_CHECK(buttonTexts(main->window(), QStringLiteral("navButton_"))
        == QString::fromUtf8("首页 收银 商品 会员 预约 报表").split(QLatin1Char(' ')));

    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_CHECK(pages);
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("goodsButton")), Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("商品"); }));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_CHECK(save && status);

    ShopDb db;
    // The demo's first article is sold out; the second has stock to sell.
    const QString code = eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(1).code")).toString();
    const GoodsRow before = db.row(code);
    SCENARIO_CHECK(!code.isEmpty() && before.code == code && before.stock > 10);

    // A sale while the page is open, then a price edit saved: the price is
    // written, the sale's stock change stays.
    SCENARIO_CHECK(db.sell(code, 3));
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, { price: 12.5 })"));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("已保存")); }));
    GoodsRow after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock - 3);
    SCENARIO_CHECK(qFuzzyCompare(after.price, 12.5));
    SCENARIO_CHECK(status->text() == QString::fromUtf8("已保存 1 个商品"));

    // A stock counted here while another sale went through is not written
    // over it: the save is refused and changes nothing.
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, { stock: 99, price: 13 })"));
    SCENARIO_CHECK(db.sell(code, 2));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("保存失败")); }));
    after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock - 5);
    SCENARIO_CHECK(qFuzzyCompare(after.price, 12.5));

    // 注销 asks; "否" gives the edits up and logs out.
    {
        MessageBoxAnswerer no(QString::fromUtf8("否"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] {
            Form *login = PageManager::mainForm();
            return login && login != main && login->get_Title() == QString::fromUtf8("nimbo 登录");
        }));
        SCENARIO_CHECK(no.messages().size() == 1);
        SCENARIO_CHECK(no.messages().first().contains(QString::fromUtf8("商品有未保存的修改，注销前保存吗？")));
    }
    after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock - 5 && qFuzzyCompare(after.price, 12.5));

    // 退出 asks too; "是" saves the edits before the program goes.
    main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("goodsButton")), Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("商品"); }));
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(1).code")).toString() == code);
    // A stock-in counted on a freshly read page is written with the price.
    eval(host,
        QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, { price: 14, stock: %1 })")
            .arg(before.stock - 5 + 20));
    {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        QPointer<QWidget> window = main->window();
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("quitButton")), Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
        SCENARIO_CHECK(yes.messages().size() == 1);
        SCENARIO_CHECK(yes.messages().first().contains(QString::fromUtf8("商品有未保存的修改，退出前保存吗？")));
    }
    after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock + 15 && qFuzzyCompare(after.price, 14.0));
    return 0;
}

// The goods page refuses a price that is not above zero, naming the article;
// its stock footer counts pieces; a row is deleted only once the user agrees,
// and the selection stays where the row was.
int runGoods()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("goodsButton")), Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("商品"); }));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    auto *table = findIn<QDataGrid>(main, QStringLiteral("goodsGrid"));
    SCENARIO_REQUIRE(save && status && table);
    ShopDb db;
    const auto rowValue = [&](int row, const char *field) {
        return eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).%2").arg(row).arg(field));
    };

    // The footer under the stock column: the pieces of every article, whole.
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("shopcheck")));
    SCENARIO_CHECK(query.exec(QStringLiteral("select sum(stock) from goods")) && query.next());
    const int pieces = query.value(0).toInt();
    // An open read would keep the page's save from committing.
    query.finish();
    SCENARIO_CHECK(table->footerText(5) == QString::number(pieces));

    const QString code = rowValue(2, "code").toString();
    const QString name = rowValue(2, "name").toString();
    const double price = db.row(code).price;
    SCENARIO_CHECK(price > 0);
    for (const char *bad : { "-5", "0" }) {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(2, { price: %1 })").arg(bad));
        QTest::mouseClick(save, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(okay.messages().first().contains(name) && okay.messages().first().contains(code));
        SCENARIO_CHECK(okay.messages().first().contains(QString::fromUtf8("单价必须大于 0")));
        SCENARIO_CHECK(status->text().startsWith(QString::fromUtf8("保存失败")));
        SCENARIO_CHECK(qFuzzyCompare(db.row(code).price, price));
    }
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(2, { price: %1 })").arg(price));

    // The row's delete button: "否" keeps the row, "是" takes it out and
    // leaves the next row selected; the save deletes it from the database.
    const int rows = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
    const QString deleteRow = QStringLiteral("PageManager.CurrentAction.rowButton(null, { ButtonIndex: 1, "
                                             "RowIndex: 5, RowData: PageManager.CurrentAction.grid.getRowData(5) })");
    const QString doomed = rowValue(5, "code").toString();
    const QString next = rowValue(6, "code").toString();
    {
        MessageBoxAnswerer no(QString::fromUtf8("否"));
        eval(host, deleteRow);
        SCENARIO_CHECK(no.messages().size() == 1 && no.messages().first().contains(rowValue(5, "name").toString()));
        SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == rows);
    }
    {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        eval(host, deleteRow);
        SCENARIO_CHECK(yes.messages().size() == 1);
    }
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == rows - 1);
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.grid.SelectedRowIndex")).toInt32() == 5);
    SCENARIO_CHECK(table->currentRow() == 5 && rowValue(5, "code").toString() == next);
    // What the footer counts goes with the row.
    SCENARIO_CHECK(table->footerText(5) == QString::number(pieces - db.row(doomed).stock));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("已保存")); }));
    SCENARIO_CHECK(status->text() == QString::fromUtf8("已保存 0 个商品，删除 1 个"));
    SCENARIO_CHECK(db.row(doomed).code.isEmpty() && qFuzzyCompare(db.row(code).price, price));
    return 0;
}

// A database of an older demo, whose sales have neither a ticket nor a member
// id, is brought up to date when the till opens: each old sale's lines share
// the number its receipt showed (its first line's id), and the next sale
// goes on after the highest.
int runUpgrade()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026"));
    SCENARIO_REQUIRE(main);
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("cashButton")), Qt::LeftButton);
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("收银"); }));
    eval(host,
        QStringLiteral("var till = PageManager.CurrentAction; till.addCode('G10002'); till.startPayment(); "
                       "till.confirmPayment();"));
    SCENARIO_CHECK(okay.messages().isEmpty());

    ShopDb db;
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("shopcheck")));
    SCENARIO_CHECK(query.exec(QStringLiteral("SELECT id, ticket, member_id FROM sales ORDER BY id")));
    QList<QPair<int, int>> tickets;
    while (query.next()) {
        SCENARIO_CHECK(query.value(2).isNull());
        tickets.append({ query.value(0).toInt(), query.value(1).toInt() });
    }
    // Rows 1 and 2 were one old sale, row 3 another; row 4 is the new one.
    SCENARIO_CHECK(tickets.size() == 4);
    SCENARIO_CHECK(tickets.at(0).second == 1 && tickets.at(1).second == 1 && tickets.at(2).second == 3);
    SCENARIO_CHECK(tickets.at(3).second == 4);
    return 0;
}

// The cashier: only the cash desk and the members are offered, and a screen
// of the owner's asked for another way is refused.
int runCashier()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(buttonTexts(findIn<QWidget>(main, QStringLiteral("toolBarWidget")))
        == QString::fromUtf8("收银 Alt+&1|会员 Alt+&3|注销|退出").split(QLatin1Char('|')));
    SCENARIO_CHECK(buttonTexts(main->window(), QStringLiteral("navButton_"))
        == QString::fromUtf8("首页 收银 会员").split(QLatin1Char(' ')));
    QStringList tiles;
    for (QLabel *label : main->window()->findChildren<QLabel *>()) {
        if (label->objectName().endsWith(QStringLiteral("TileCaption")))
            tiles.append(label->text());
    }
    tiles.sort();
    QStringList expected = QString::fromUtf8("收银 会员").split(QLatin1Char(' '));
    expected.sort();
    SCENARIO_CHECK(tiles == expected);

    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_CHECK(pages && pages->count() == 1);
    const struct
    {
        const char *file;
        const char *action;
        const char *title;
    } refused[] = { { "nimbo/goodsAction/goodsAction.js", "GoodsAction", "商品" },
        { "nimbo/appointAction/appointAction.js", "AppointAction", "预约" },
        { "nimbo/reportAction/reportAction.js", "ReportAction", "报表" } };
    for (const auto &screen : refused) {
        const int answered = okay.messages().size();
        eval(host,
            QStringLiteral("PageManager.showPage(\"%1\", \"%2\")")
                .arg(QLatin1String(screen.file), QLatin1String(screen.action)));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == answered + 1; }));
        SCENARIO_CHECK(
            okay.messages().last() == QString::fromUtf8("当前账号无权打开“%1”").arg(QString::fromUtf8(screen.title)));
        SCENARIO_CHECK(pages->count() == 1);
    }

    // A screen has the owner's key: Alt+3 is 会员 here as well, and Alt+2
    // (the owner's 商品) opens nothing.
    main->window()->activateWindow();
    SCENARIO_CHECK(QTest::qWaitForWindowActive(main->window()));
    QWidget *keys = main->window()->focusWidget() ? main->window()->focusWidget() : main->window();
    QTest::keyClick(keys, Qt::Key_2, Qt::AltModifier);
    QTest::keyClick(keys, Qt::Key_3, Qt::AltModifier);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == 2; }));
    SCENARIO_CHECK(pages->tabText(1) == QString::fromUtf8("会员"));
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("cashButton")), Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == 3; }));
    SCENARIO_CHECK(pages->tabText(2) == QString::fromUtf8("收银"));
    return 0;
}

// The sales table as an older demo made it, with two old sales: one of two
// lines, one of one.
bool makeOldSales(const QString &file)
{
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-sales"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        made = db.open() && query.exec(QStringLiteral("DROP TABLE sales"))
            && query.exec(
                QStringLiteral("CREATE TABLE sales (id INTEGER PRIMARY KEY, sold_at TEXT NOT NULL, "
                               "goods_code TEXT NOT NULL, quantity INTEGER NOT NULL, unit_price REAL NOT NULL, "
                               "member INTEGER NOT NULL, total REAL NOT NULL, paid REAL NOT NULL, "
                               "pay_kind TEXT NOT NULL)"))
            && query.exec(QString::fromUtf8("INSERT INTO sales (sold_at, goods_code, quantity, unit_price, member, "
                                            "total, paid, pay_kind) VALUES "
                                            "('2026-01-05 10:00:00', 'G10002', 1, 2.5, 1, 2.38, 3, '现金'), "
                                            "('2026-01-05 10:00:00', 'G10003', 1, 4, 1, 3.8, 3.8, '现金'), "
                                            "('2026-01-05 11:00:00', 'G10004', 2, 1, 0, 2, 2, '微信')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-sales"));
    return made;
}

} // namespace

class TestNimboShop : public QObject
{
    Q_OBJECT
private slots:
    void scenario_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("goods save during a sale, unsaved edits on leaving") << QStringLiteral("owner");
        QTest::newRow("cashier reaches the till and the members only") << QStringLiteral("cashier");
        QTest::newRow("goods prices above zero, deletions asked") << QStringLiteral("goods");
        QTest::newRow("sales of an older database get tickets") << QStringLiteral("upgrade");
    }

    void scenario()
    {
        QFETCH(QString, name);
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        if (name == QLatin1String("upgrade"))
            QVERIFY(makeOldSales(folder.filePath("nimbo.db")));
        const QString failure = folder.run("VESK_SHOP_SCENARIO", name, 60000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QString text;
        QVERIFY(folder.readLog(&text));
        QVERIFY2(!text.contains(QStringLiteral("ERROR")), qPrintable(text.left(3000)));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString scenario = qEnvironmentVariable("VESK_SHOP_SCENARIO");
    if (scenario == QLatin1String("owner"))
        return runOwner();
    if (scenario == QLatin1String("cashier"))
        return runCashier();
    if (scenario == QLatin1String("goods"))
        return runGoods();
    if (scenario == QLatin1String("upgrade"))
        return runUpgrade();
    TestNimboShop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nimboshop.moc"
