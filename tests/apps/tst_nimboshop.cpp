// The demo shop as its two accounts work it: the owner's goods page beside the
// cash desk's sales, unsaved goods and members edits when leaving (save,
// discard or stay), prices, deletions, retirements and the stock footer of
// the goods page, sales that keep the article's name and code as sold, the
// members page beside the till's look-up by phone, and what the cashier's
// account may open. Each scenario runs the real start script from nimbo.rap in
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
    // The first column of the first row a statement gives; an invalid value
    // when it gives none.
    QVariant value(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec() || !query.next())
            return QVariant();
        return query.value(0);
    }
    // The first column of every row, as text.
    QStringList texts(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        QStringList texts;
        if (query.exec()) {
            while (query.next())
                texts.append(query.value(0).toString());
        }
        return texts;
    }
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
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

// Opens a screen with its tool-bar button and waits for its page.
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

// Logged out: the login screen is the main form again.
bool loggedOut(Form *main)
{
    return QTest::qWaitFor([&] {
        Form *login = PageManager::mainForm();
        return login && login != main && login->get_Title() == QString::fromUtf8("nimbo 登录");
    });
}

// The index of the grid row whose field holds the value, in the page shown; -1 when none does.
int rowWith(Host &host, const QString &grid, const char *field, const QString &value)
{
    return eval(host,
        QStringLiteral("(function (rows) { for (var i = 0; i < rows.length; ++i) if (String(rows[i].%1) == '%2') "
                       "return i; return -1; })(PageManager.CurrentAction.%3.DataSource || [])")
            .arg(QLatin1String(field), value, grid))
        .toInt32();
}

// The question a screen asks about unsaved work, answered with one of its buttons.
MessageBoxAnswerer *unsavedAnswer(const char *button)
{
    return new MessageBoxAnswerer(QString::fromUtf8(button), QStringLiteral("unsavedQuestion"));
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

    // 注销 asks; "不保存" gives the edits up and logs out.
    {
        QScopedPointer<MessageBoxAnswerer> no(unsavedAnswer("不保存"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(loggedOut(main));
        SCENARIO_CHECK(no->messages().size() == 1);
        SCENARIO_CHECK(no->messages().first().contains(QString::fromUtf8("商品有未保存的修改，注销前保存吗？")));
    }
    after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock - 5 && qFuzzyCompare(after.price, 12.5));

    // 退出 asks too; "保存" saves the edits before the program goes.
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
        QScopedPointer<MessageBoxAnswerer> yes(unsavedAnswer("保存"));
        QPointer<QWidget> window = main->window();
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("quitButton")), Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
        SCENARIO_CHECK(yes->messages().size() == 1);
        SCENARIO_CHECK(yes->messages().first().contains(QString::fromUtf8("商品有未保存的修改，退出前保存吗？")));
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
    // An article with sales is retired instead (the retire scenario): this
    // one is made one that was never sold.
    SCENARIO_CHECK(
        db.exec(QStringLiteral("DELETE FROM sales WHERE goods_code = ?"), { rowValue(5, "code").toString() }));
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

// A database of an older demo, whose sales have neither a ticket, a member id
// nor the article's name, and whose members have no discount, remarks or
// photo, is brought up to date when the till opens: each old sale's lines
// share the number its receipt showed (its first line's id) and name the
// article as the goods table does, the next sale goes on after the highest,
// and an old member pays the usual member price.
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
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM sales s JOIN goods g ON g.code = s.goods_code "
                                           "WHERE s.goods_name = g.name"))
                       .toInt()
        == 4);

    auto *member = findIn<QLabel>(main, QStringLiteral("memberLabel"));
    SCENARIO_REQUIRE(member);
    eval(host, QStringLiteral("till.phone.Text = '13500000000'; till.findMember();"));
    SCENARIO_CHECK(
        member->text().contains(QString::fromUtf8("老会员")) && member->text().contains(QString::fromUtf8("九五折")));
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

// Sales keep the article's name and code as sold. An article sold at the till
// and renamed keeps its old name in the sale; asked to delete it, the goods
// page says it has sales and retires it instead; an article sold between its
// deletion in the grid and the save is retired too. The till refuses a
// retired article, and the reports still name its sales, with its code.
int runRetire()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    ShopDb db;
    // Articles on sale that nothing has sold yet.
    const QStringList unsold
        = db.texts(QStringLiteral("SELECT code FROM goods WHERE on_sale = 1 AND price > 0 AND stock > 5 "
                                  "AND code NOT IN (SELECT goods_code FROM sales) ORDER BY code LIMIT 3"));
    SCENARIO_REQUIRE(unsold.size() == 3);
    const QString sold = unsold.at(0);
    const QString soldName = db.value(QStringLiteral("SELECT name FROM goods WHERE code = ?"), { sold }).toString();

    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    eval(host,
        QStringLiteral("var till = PageManager.CurrentAction; till.addCode('%1'); till.startPayment(); "
                       "till.confirmPayment();")
            .arg(sold));
    const QString lastSale = QStringLiteral("SELECT %1 FROM sales WHERE id = (SELECT max(id) FROM sales)");
    SCENARIO_CHECK(db.value(lastSale.arg(QStringLiteral("goods_code"))).toString() == sold);
    SCENARIO_CHECK(db.value(lastSale.arg(QStringLiteral("goods_name"))).toString() == soldName);

    // A rename after the sale leaves the sale as it was.
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_REQUIRE(save && status);
    const QString renamed = QString::fromUtf8("改名后的商品");
    eval(host,
        QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(%1, { name: '%2' })")
            .arg(rowWith(host, QStringLiteral("grid"), "code", sold))
            .arg(renamed));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 个商品"); }));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT name FROM goods WHERE code = ?"), { sold }).toString() == renamed);
    SCENARIO_CHECK(db.value(lastSale.arg(QStringLiteral("goods_name"))).toString() == soldName);

    // The delete button on each article, answered "是". One that has sales is
    // asked about as such and stays, retired; one sold only after its row
    // went from the grid is retired at the save.
    const struct
    {
        QString code;
        bool soldAfterDelete;
        const char *question;
        bool rowStays;
    } deletions[] = {
        { sold, false, "已有销售记录，不能删除", true },
        { unsold.at(1), false, "删除商品", false },
        { unsold.at(2), true, "删除商品", false },
    };
    const QString deleteRow = QStringLiteral("PageManager.CurrentAction.rowButton(null, { ButtonIndex: 1, "
                                             "RowIndex: %1, RowData: PageManager.CurrentAction.grid.getRowData(%1) })");
    for (const auto &deletion : deletions) {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        eval(host, deleteRow.arg(rowWith(host, QStringLiteral("grid"), "code", deletion.code)));
        SCENARIO_CHECK(yes.messages().size() == 1);
        SCENARIO_CHECK(yes.messages().first().contains(QString::fromUtf8(deletion.question)));
        const int row = rowWith(host, QStringLiteral("grid"), "code", deletion.code);
        SCENARIO_CHECK((row >= 0) == deletion.rowStays);
        if (deletion.rowStays) {
            SCENARIO_CHECK(yes.messages().first().contains(deletion.code));
            SCENARIO_CHECK(
                eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).on_sale").arg(row)).toInt32()
                == 0);
            SCENARIO_CHECK(status->text().contains(QString::fromUtf8("停售")));
        }
        if (deletion.soldAfterDelete) {
            SCENARIO_CHECK(db.exec(QString::fromUtf8("INSERT INTO sales (ticket, sold_at, goods_code, goods_name, "
                                                     "quantity, unit_price, member, total, paid, pay_kind) "
                                                     "SELECT 9999, datetime('now', 'localtime'), code, name, 1, price, "
                                                     "0, price, price, '现金' FROM goods WHERE code = ?"),
                { deletion.code }));
        }
    }
    {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        QTest::mouseClick(save, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(okay.messages().first().contains(unsold.at(2))
            && okay.messages().first().contains(QString::fromUtf8("停售")));
    }
    SCENARIO_CHECK(status->text().startsWith(QString::fromUtf8("已保存 1 个商品，删除 1 个；")));
    for (const auto &deletion : deletions) {
        const QVariant onSale = db.value(QStringLiteral("SELECT on_sale FROM goods WHERE code = ?"), { deletion.code });
        SCENARIO_CHECK(deletion.rowStays || deletion.soldAfterDelete ? onSale == QVariant(0) : onSale.isNull());
    }

    // A retired article is not sold at the till.
    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    const int salesBefore = db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt();
    eval(host, QStringLiteral("PageManager.CurrentAction.addCode('%1')").arg(sold));
    auto *tillStatus = findIn<QLabel>(main, QStringLiteral("cashStatus"));
    SCENARIO_CHECK(tillStatus && tillStatus->text().contains(QString::fromUtf8("已停售")));
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.basket.length")).toInt32() == 0);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt() == salesBefore);

    // The reports name the sale as it was sold, with the article's code, in
    // the sales list (what the export writes) and the per-article list.
    SCENARIO_REQUIRE(openPage(main, "reports", "报表"));
    int line = rowWith(host, QStringLiteral("sales"), "goods_code", sold);
    SCENARIO_CHECK(line >= 0);
    SCENARIO_CHECK(
        eval(host, QStringLiteral("PageManager.CurrentAction.sales.DataSource[%1].goods_name").arg(line)).toString()
        == soldName);
    line = rowWith(host, QStringLiteral("bestSellers"), "goods_code", sold);
    SCENARIO_CHECK(line >= 0);
    SCENARIO_CHECK(
        eval(host, QStringLiteral("PageManager.CurrentAction.bestSellers.DataSource[%1].goods_name").arg(line))
            .toString()
        == soldName);
    auto *best = findIn<QDataGrid>(main, QStringLiteral("bestSellersGrid"));
    SCENARIO_CHECK(best && best->model()->headerData(0, Qt::Horizontal).toString() == QString::fromUtf8("编码"));
    return 0;
}

// The members page reads and writes the members table: a member added and
// one changed there are saved, a row that cannot be saved is refused by name,
// and the till finds the new member by phone (F2) with the member's discount.
int runMembers()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026"));
    SCENARIO_REQUIRE(main);
    ShopDb db;
    SCENARIO_REQUIRE(openPage(main, "members", "会员"));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("memberSaveButton"));
    auto *status = findIn<QLabel>(main, QStringLiteral("memberStatus"));
    SCENARIO_REQUIRE(save && status);
    const QStringList names = db.texts(QStringLiteral("SELECT name FROM members ORDER BY id"));
    SCENARIO_CHECK(names.size() >= 3);
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == names.size());
    SCENARIO_CHECK(rowWith(host, QStringLiteral("grid"), "name", names.last()) == names.size() - 1);

    // Rows that cannot be saved: the first fault is named and nothing is written.
    const struct
    {
        const char *row;
        const char *fault;
    } refused[] = {
        { "{ name: '', phone: '13700001111' }", "没有姓名" },
        { "{ name: '赵新', phone: '13800138000' }", "手机号与" },
        { "{ name: '赵新', phone: '137-0000' }", "应为 5 到 15 位数字" },
        { "{ name: '赵新', phone: '13700001111', discount: 5 }", "折扣应为 10 到 100" },
    };
    eval(host, QStringLiteral("PageManager.CurrentAction.addMember()"));
    const int added = names.size();
    for (const auto &bad : refused) {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        eval(host,
            QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(%1, %2)")
                .arg(added)
                .arg(QString::fromUtf8(bad.row)));
        QTest::mouseClick(save, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(okay.messages().first().contains(QString::fromUtf8(bad.fault)));
        SCENARIO_CHECK(status->text().startsWith(QString::fromUtf8("保存失败")));
        SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM members")).toInt() == names.size());
    }

    // A new member and a changed one, saved together.
    eval(host,
        QString::fromUtf8("var page = PageManager.CurrentAction;"
                          "page.grid.modifyRowData(%1, { name: '赵新', phone: '13700001111', birthday: '1995-03-04', "
                          "discount: 90, remarks: '爱喝咖啡' });"
                          "page.grid.modifyRowData(1, { remarks: '只在晚上来', discount: 88 });")
            .arg(added));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 2 位会员"); }));
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("shopcheck")));
    SCENARIO_CHECK(query.exec(QStringLiteral("SELECT name, birthday, discount, remarks FROM members WHERE phone = "
                                             "'13700001111'"))
        && query.next());
    SCENARIO_CHECK(query.value(0).toString() == QString::fromUtf8("赵新")
        && query.value(1).toString() == QStringLiteral("1995-03-04") && query.value(2).toInt() == 90
        && query.value(3).toString() == QString::fromUtf8("爱喝咖啡"));
    query.finish();
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT remarks FROM members WHERE name = ?"), { names.at(1) }).toString()
        == QString::fromUtf8("只在晚上来"));

    // The till finds the new member by phone, with the member's discount.
    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *phone = findIn<QLineEdit>(main, QStringLiteral("memberPhoneEdit"));
    auto *member = findIn<QLabel>(main, QStringLiteral("memberLabel"));
    SCENARIO_REQUIRE(code && phone && member);
    QTest::keyClick(code, Qt::Key_F2);
    QTest::keyClicks(phone, QStringLiteral("13700001111"));
    QTest::keyClick(phone, Qt::Key_Return);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return member->text().contains(QString::fromUtf8("赵新")); }));
    SCENARIO_CHECK(member->text().contains(QString::fromUtf8("九折")));
    return 0;
}

// Unsaved goods or members edits when 注销 is pressed: the question offers
// to save, to discard or to stay, and each does what it says.
int runLeaving()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    ShopDb db;
    const struct
    {
        const char *key;
        const char *title;
        const char *question;
        const char *edit;
        const char *stored;
    } pages[] = {
        { "goods", "商品", "商品有未保存的修改，注销前保存吗？",
            "PageManager.CurrentAction.grid.modifyRowData(0, { name: '%1' })",
            "SELECT count(*) FROM goods WHERE name = ?" },
        { "members", "会员", "会员有未保存的修改，注销前保存吗？",
            "PageManager.CurrentAction.grid.modifyRowData(0, { remarks: '%1' })",
            "SELECT count(*) FROM members WHERE remarks = ?" },
    };
    const struct
    {
        const char *button;
        bool loggedOut;
        bool saved;
    } answers[] = { { "留在本页", false, false }, { "不保存", true, false }, { "保存", true, true } };
    Form *main = nullptr;
    for (const auto &page : pages) {
        for (const auto &answer : answers) {
            if (!main)
                main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
            SCENARIO_REQUIRE(main);
            SCENARIO_REQUIRE(openPage(main, page.key, page.title));
            const QString text
                = QString::fromUtf8("%1：%2").arg(QLatin1String(page.key), QString::fromUtf8(answer.button));
            eval(host, QString::fromUtf8(page.edit).arg(text));
            QScopedPointer<MessageBoxAnswerer> answerer(unsavedAnswer(answer.button));
            QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
            SCENARIO_CHECK(QTest::qWaitFor([&] { return answerer->messages().size() == 1; }));
            SCENARIO_CHECK(answerer->messages().first().contains(QString::fromUtf8(page.question)));
            if (answer.loggedOut) {
                SCENARIO_CHECK(loggedOut(main));
                main = nullptr;
            } else {
                // Still on the page, the edit still in the grid and unsaved.
                QTest::qWait(200);
                SCENARIO_CHECK(PageManager::mainForm() == main && main->window()->isVisible());
                SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.modified")).toBool());
                SCENARIO_CHECK(
                    rowWith(host, QStringLiteral("grid"), page.key == QLatin1String("goods") ? "name" : "remarks", text)
                    == 0);
            }
            SCENARIO_CHECK(db.value(QLatin1String(page.stored), { text }).toInt() == (answer.saved ? 1 : 0));
        }
    }
    return 0;
}

// The sales table as an older demo made it, with two old sales: one of two
// lines, one of one; and its members table, with one member.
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
                                            "('2026-01-05 11:00:00', 'G10004', 2, 1, 0, 2, 2, '微信')"))
            && query.exec(QStringLiteral("DROP TABLE members"))
            && query.exec(QStringLiteral("CREATE TABLE members (id INTEGER PRIMARY KEY, phone TEXT NOT NULL UNIQUE, "
                                         "name TEXT NOT NULL, birthday TEXT)"))
            && query.exec(QString::fromUtf8("INSERT INTO members (phone, name, birthday) VALUES "
                                            "('13500000000', '老会员', '1970-01-01')"));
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
    // The demo database the build made: no two articles share a name, every
    // sale names its article as the goods table does, every member has a
    // discount a till can use.
    void demoDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-check"));
            db.setDatabaseName(QStringLiteral(VESK_BIN_DIR "/nimbo.db"));
            QVERIFY(db.open());
            const auto count = [&](const char *sql) {
                QSqlQuery query(db);
                return query.exec(QLatin1String(sql)) && query.next() ? query.value(0).toInt() : -1;
            };
            QCOMPARE(count("SELECT count(*) FROM goods"), 360);
            QCOMPARE(count("SELECT count(*) FROM (SELECT name FROM goods GROUP BY name HAVING count(*) > 1)"), 0);
            QCOMPARE(count("SELECT count(*) FROM goods WHERE category_id = 0"), 0);
            QVERIFY(count("SELECT count(*) FROM sales") > 100);
            QCOMPARE(count("SELECT count(*) FROM sales s LEFT JOIN goods g ON g.code = s.goods_code "
                           "WHERE s.goods_name IS NOT g.name"),
                0);
            QVERIFY(count("SELECT count(*) FROM members") >= 3);
            QCOMPARE(count("SELECT count(*) FROM members WHERE discount NOT BETWEEN 10 AND 100"), 0);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("demo-check"));
    }

    void scenario_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("goods save during a sale, unsaved edits on leaving") << QStringLiteral("owner");
        QTest::newRow("cashier reaches the till and the members only") << QStringLiteral("cashier");
        QTest::newRow("goods prices above zero, deletions asked") << QStringLiteral("goods");
        QTest::newRow("sales of an older database get tickets") << QStringLiteral("upgrade");
        QTest::newRow("a sold article keeps its sales, is retired, not deleted") << QStringLiteral("retire");
        QTest::newRow("members added and changed on the page, found at the till") << QStringLiteral("members");
        QTest::newRow("unsaved goods and members on 注销: save, discard, stay") << QStringLiteral("leaving");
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
    if (scenario == QLatin1String("retire"))
        return runRetire();
    if (scenario == QLatin1String("members"))
        return runMembers();
    if (scenario == QLatin1String("leaving"))
        return runLeaving();
    TestNimboShop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nimboshop.moc"
