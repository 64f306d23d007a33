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
#include <QBitmap>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDesktopWidget>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScriptEngine>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <cmath>

#include "reporttrace.h"
#include "xvfbdisplay.h"

#include "openbox.h"
#include "shopdriver.h"
#include "xwindows.h"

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
        == QString::fromUtf8("收银 Alt+&1|商品 Alt+&2|会员 Alt+&3|预约 Alt+&4|报表 Alt+&5|注销 Alt+&L|退出 Alt+&X")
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
    // over it: the save is refused and changes nothing. A message names the
    // article and both stocks; the row reads the database's stock again and
    // keeps the owner's other edit, which the next save writes.
    const QString name = eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(1).name")).toString();
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, { stock: 99, price: 13 })"));
    SCENARIO_CHECK(db.sell(code, 2));
    const int answered = okay.messages().size();
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("保存失败")); }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == answered + 1; }));
    const QString conflict = okay.messages().last();
    SCENARIO_CHECK(conflict.contains(name) && conflict.contains(code));
    SCENARIO_CHECK(
        conflict.contains(QString::fromUtf8("库存已由 %1 变为 %2").arg(before.stock - 3).arg(before.stock - 5)));
    after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock - 5);
    SCENARIO_CHECK(qFuzzyCompare(after.price, 12.5));
    SCENARIO_CHECK(
        eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(1).stock")).toInt32() == before.stock - 5);
    SCENARIO_CHECK(qFuzzyCompare(
        eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(1).price")).toNumber(), 13.0));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 个商品"); }));
    after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock - 5 && qFuzzyCompare(after.price, 13.0));

    // 注销 asks; "不保存" gives the edits up and logs out.
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, { price: 15 })"));
    {
        QScopedPointer<MessageBoxAnswerer> no(unsavedAnswer("不保存"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(loggedOut(main));
        SCENARIO_CHECK(no->messages().size() == 1);
        SCENARIO_CHECK(no->messages().first().contains(QString::fromUtf8("商品有未保存的修改，注销前保存吗？")));
    }
    after = db.row(code);
    SCENARIO_CHECK(after.stock == before.stock - 5 && qFuzzyCompare(after.price, 13.0));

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
    SCENARIO_CHECK(table->footerText(6) == QString::number(pieces));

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
    SCENARIO_CHECK(table->footerText(6) == QString::number(pieces - db.row(doomed).stock));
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

    // Switched to WAL, so that a reader never holds the till up.
    SCENARIO_CHECK(db.value(QStringLiteral("PRAGMA journal_mode")).toString() == QStringLiteral("wal"));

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
        == QString::fromUtf8("收银 Alt+&1|会员 Alt+&3|注销 Alt+&L|退出 Alt+&X").split(QLatin1Char('|')));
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
    // A sale of several articles counts once under each: the 笔数 total is
    // the number of sales the status line gives, not the sum of the lines.
    auto *reportStatus = findIn<QLabel>(main, QStringLiteral("reportStatus"));
    SCENARIO_REQUIRE(reportStatus);
    const QRegularExpression counted(QString::fromUtf8("(\\d+) 笔销售"));
    const QRegularExpressionMatch tickets = counted.match(reportStatus->text());
    SCENARIO_CHECK(tickets.hasMatch());
    SCENARIO_CHECK(QTest::qWaitFor([&] { return best->footerText(3) == tickets.captured(1); }));
    const int lineSum = eval(host,
        QStringLiteral("PageManager.CurrentAction.bestSellers.DataSource.reduce(function (sum, row) { "
                       "return sum + Number(row.times); }, 0)"))
                            .toInt32();
    SCENARIO_CHECK(lineSum > tickets.captured(1).toInt());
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
        // Only the owner sets what a member pays.
        { "{ name: '赵新', phone: '13700001111', discount: 10 }", "折扣只有店主可以修改" },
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

    // The cashier's account sees the discount but cannot edit it in the
    // grid; a discount changed another way is refused for an existing
    // member too.
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.grid.Columns[3].IsReadOnly")).toBool());
    {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        eval(host,
            QString::fromUtf8("var page = PageManager.CurrentAction;"
                              "page.grid.modifyRowData(%1, { name: '赵新', phone: '13700001111', discount: 95 });"
                              "page.grid.modifyRowData(1, { discount: 10 });")
                .arg(added));
        QTest::mouseClick(save, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(okay.messages().first().contains(QString::fromUtf8("第 2 行")));
        SCENARIO_CHECK(okay.messages().first().contains(QString::fromUtf8("折扣只有店主可以修改")));
        SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM members WHERE discount <> 95")).toInt() == 0);
    }

    // A new member and a changed one, saved together: details and remarks
    // are the cashier's to change, the new member pays the usual price.
    eval(host,
        QString::fromUtf8("page.grid.modifyRowData(%1, { name: '赵新', phone: '13700001111', birthday: '1995-03-04', "
                          "discount: 95, remarks: '爱喝咖啡' });"
                          "page.grid.modifyRowData(1, { remarks: '只在晚上来', discount: 95 });")
            .arg(added));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 2 位会员"); }));
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("shopcheck")));
    SCENARIO_CHECK(query.exec(QStringLiteral("SELECT name, birthday, discount, remarks FROM members WHERE phone = "
                                             "'13700001111'"))
        && query.next());
    SCENARIO_CHECK(query.value(0).toString() == QString::fromUtf8("赵新")
        && query.value(1).toString() == QStringLiteral("1995-03-04") && query.value(2).toInt() == 95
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
    SCENARIO_CHECK(member->text().contains(QString::fromUtf8("九五折")));

    // The owner gives the new member a discount of 90.
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
    SCENARIO_CHECK(loggedOut(main));
    main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_REQUIRE(openPage(main, "members", "会员"));
    SCENARIO_CHECK(!eval(host, QStringLiteral("PageManager.CurrentAction.grid.Columns[3].IsReadOnly")).toBool());
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(%1, { discount: 90 })").arg(added));
    status = findIn<QLabel>(main, QStringLiteral("memberStatus"));
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("memberSaveButton")), Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 位会员"); }));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT discount FROM members WHERE phone = '13700001111'")).toInt() == 90);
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

// The grid row count of a page's grid, found by its name in the main screen.
int gridRows(Form *main, const char *grid)
{
    auto *table = findIn<QTableWidget>(main, QLatin1String(grid));
    if (!table)
        return -1;
    int rows = 0;
    while (rows < table->rowCount() && table->item(rows, 1) && !table->item(rows, 1)->text().isEmpty())
        ++rows;
    return rows;
}

// Leaving with work on three pages: a basket of three pieces at the till,
// an unsaved goods name and an unsaved members remark. Every page is asked
// before any gives anything up: a stay on the last keeps the basket and the
// goods edit that was answered 不保存; a save that fails in the database
// undoes the other page's save and keeps the basket; answers that all go
// on save both pages in one go and give the basket up.
int runLeaveAll()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    ShopDb db;
    const int salesBefore = db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt();
    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    eval(host,
        QStringLiteral("var till = PageManager.CurrentAction; till.addCode('G10002'); till.addCode('G10002'); "
                       "till.addCode('G10004');"));
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    const QString goodsName = QString::fromUtf8("两步离开的商品");
    // The fruit: an article of another category is not in the grid.
    eval(host,
        QString::fromUtf8("var goods = PageManager.CurrentAction; "
                          "goods.categories.tree.SelectedNode = goods.categories.tree.locateNode('水果');"
                          "goods.grid.modifyRowData(0, { name: '%1' });")
            .arg(goodsName));
    SCENARIO_REQUIRE(openPage(main, "members", "会员"));
    const QString remark = QString::fromUtf8("两步离开的备注");
    eval(host,
        QStringLiteral("var members = PageManager.CurrentAction; members.grid.modifyRowData(0, { remarks: '%1' });")
            .arg(remark));
    const auto basket = [&] { return eval(host, QStringLiteral("till.pieces()")).toInt32(); };
    const auto stored = [&] {
        return db.value(QStringLiteral("SELECT count(*) FROM goods WHERE name = ?"), { goodsName }).toInt()
            + db.value(QStringLiteral("SELECT count(*) FROM members WHERE remarks = ?"), { remark }).toInt();
    };
    SCENARIO_CHECK(basket() == 3);

    // The window's close (Alt+F4): the till is given up, goods not saved,
    // the members stay; nothing changes anywhere.
    {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        MessageBoxAnswerer discard(
            QString::fromUtf8("不保存"), QStringLiteral("unsavedQuestion"), QString::fromUtf8("商品有未保存的修改"));
        MessageBoxAnswerer stay(
            QString::fromUtf8("留在本页"), QStringLiteral("unsavedQuestion"), QString::fromUtf8("会员有未保存的修改"));
        main->window()->close();
        SCENARIO_CHECK(QTest::qWaitFor([&] { return stay.messages().size() == 1; }));
        QTest::qWait(200);
        SCENARIO_CHECK(yes.messages().size() == 1 && discard.messages().size() == 1);
        SCENARIO_CHECK(yes.messages().first().contains(QString::fromUtf8("还有 3 件商品未结账，退出将放弃这一单")));
        SCENARIO_CHECK(stay.messages().first().contains(QString::fromUtf8("会员有未保存的修改，退出前保存吗？")));
    }
    SCENARIO_CHECK(PageManager::mainForm() == main && main->window()->isVisible());
    SCENARIO_CHECK(basket() == 3 && gridRows(main, "basketGrid") == 2);
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.modified && members.modified")).toBool());
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.grid.getRowData(0).name")).toString() == goodsName);
    SCENARIO_CHECK(eval(host, QStringLiteral("members.grid.getRowData(0).remarks")).toString() == remark);
    SCENARIO_CHECK(stored() == 0);

    // Both pages save, but the goods save fails in the database (its bar
    // code is already another article's, found only there): the members
    // save made in the same transaction is undone, the basket stays.
    const QString taken = db.value(QStringLiteral("SELECT barcode FROM goods WHERE code = 'G10300'")).toString();
    SCENARIO_CHECK(!taken.isEmpty());
    eval(host, QStringLiteral("goods.grid.modifyRowData(0, { barcode: '%1' });").arg(taken));
    {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        MessageBoxAnswerer save(QString::fromUtf8("保存"), QStringLiteral("unsavedQuestion"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(
            okay.messages().first().contains(taken) && okay.messages().first().contains(QStringLiteral("G10300")));
        SCENARIO_CHECK(save.messages().size() == 2 && yes.messages().size() == 1);
    }
    SCENARIO_CHECK(PageManager::mainForm() == main && main->window()->isVisible());
    SCENARIO_CHECK(basket() == 3 && stored() == 0);
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.modified && members.modified")).toBool());

    // Mended, every answer goes on: both saved, the basket given up.
    eval(host, QStringLiteral("goods.grid.modifyRowData(0, { barcode: '' });"));
    {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        MessageBoxAnswerer save(QString::fromUtf8("保存"), QStringLiteral("unsavedQuestion"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(loggedOut(main));
        SCENARIO_CHECK(save.messages().size() == 2 && yes.messages().size() == 1);
    }
    SCENARIO_CHECK(stored() == 2);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt() == salesBefore);
    return 0;
}

// The category tree beside unsaved goods edits: 留在本页 keeps the edits and
// puts the tree's selection back; 不保存 reads the page again from the
// database, so that a later save has nothing of the edit to write.
int runCategories()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    ShopDb db;
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_REQUIRE(status);
    eval(host, QStringLiteral("var goods = PageManager.CurrentAction; var tree = goods.categories.tree;"));
    const auto selected = [&] {
        return eval(host, QStringLiteral("tree.SelectedNode === null ? '' : tree.SelectedNode.Text")).toString();
    };
    const auto choose = [&](const char *category) {
        eval(host, QString::fromUtf8("tree.SelectedNode = tree.locateNode('%1');").arg(QString::fromUtf8(category)));
    };
    const QString edited = QString::fromUtf8("切换分类前的修改");
    const QString original = eval(host, QStringLiteral("goods.grid.getRowData(0).name")).toString();
    choose("食品");
    SCENARIO_CHECK(selected() == QString::fromUtf8("食品"));
    const int foodRows = eval(host, QStringLiteral("goods.grid.RecordCount")).toInt32();
    eval(host, QStringLiteral("goods.grid.modifyRowData(0, { name: '%1' });").arg(edited));

    {
        QScopedPointer<MessageBoxAnswerer> stay(unsavedAnswer("留在本页"));
        choose("日用品");
        SCENARIO_CHECK(QTest::qWaitFor([&] { return stay->messages().size() == 1; }));
        SCENARIO_CHECK(stay->messages().first().contains(QString::fromUtf8("切换分类前保存吗")));
    }
    SCENARIO_CHECK(QTest::qWaitFor([&] { return selected() == QString::fromUtf8("食品"); }));
    // The row the tree highlights is the chosen one, not the one asked for.
    const auto highlighted = [&] {
        QStringList texts;
        for (QTreeView *view : main->window()->findChildren<QTreeView *>()) {
            if (view->isVisible() && view->selectionModel()) {
                for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
                    texts.append(index.data().toString());
            }
        }
        return texts;
    };
    SCENARIO_CHECK(highlighted() == QStringList(QString::fromUtf8("食品")));
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.grid.RecordCount")).toInt32() == foodRows);
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.modified")).toBool());
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.grid.getRowData(0).name")).toString() == edited);

    {
        QScopedPointer<MessageBoxAnswerer> discard(unsavedAnswer("不保存"));
        choose("全部商品");
        SCENARIO_CHECK(QTest::qWaitFor([&] { return discard->messages().size() == 1; }));
    }
    SCENARIO_CHECK(QTest::qWaitFor([&] { return selected() == QString::fromUtf8("全部商品"); }));
    SCENARIO_CHECK(!eval(host, QStringLiteral("goods.modified")).toBool());
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.grid.getRowData(0).name")).toString() == original);
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton")), Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 0 个商品"); }));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM goods WHERE name = ?"), { edited }).toInt() == 0);
    return 0;
}

// Bar codes on the goods page: each article's shows and is edited there; a
// save refuses, naming the article, a bar code that is not 8 to 14 digits
// or is another article's; a new article saved with one is sold by scanning it.
int runBarcodes()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    ShopDb db;
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    auto *table = findIn<QDataGrid>(main, QStringLiteral("goodsGrid"));
    SCENARIO_REQUIRE(save && status && table);
    eval(host, QStringLiteral("var goods = PageManager.CurrentAction;"));
    // The second column shows the first article's bar code.
    SCENARIO_CHECK(table->model()->headerData(1, Qt::Horizontal).toString() == QString::fromUtf8("条码"));
    const QString first = db.value(QStringLiteral("SELECT barcode FROM goods WHERE code = 'G10001'")).toString();
    SCENARIO_CHECK(first.size() == 13 && table->item(0, 1) && table->item(0, 1)->text() == first);
    // Another category's article: its bar code is found only in the database.
    const QString fruit = db.value(QStringLiteral("SELECT barcode FROM goods WHERE code = 'G10002'")).toString();
    const QString elsewhere
        = db.value(QStringLiteral("SELECT barcode FROM goods WHERE category_id NOT IN (2, 4, 5, 6, 7) LIMIT 1"))
              .toString();
    SCENARIO_CHECK(!elsewhere.isEmpty());
    eval(host, QString::fromUtf8("goods.categories.tree.SelectedNode = goods.categories.tree.locateNode('食品');"));
    SCENARIO_CHECK(
        QTest::qWaitFor([&] { return eval(host, QStringLiteral("goods.grid.RecordCount")).toInt32() < 360; }));

    eval(host,
        QStringLiteral("goods.addGoods(); var added = goods.grid.RecordCount - 1;"
                       "goods.grid.modifyRowData(added, { name: '扫码新品', price: 6.5, stock: 10 });"));
    const QString code = eval(host, QStringLiteral("goods.grid.getRowData(added).code")).toString();
    SCENARIO_CHECK(code.startsWith(QLatin1Char('G')));
    const struct
    {
        QString barcode;
        QString fault;
    } refused[] = {
        { QStringLiteral("1234567"), QString::fromUtf8("应为 8 到 14 位数字") },
        { QStringLiteral("123456789012345"), QString::fromUtf8("应为 8 到 14 位数字") },
        { QStringLiteral("69012341abc"), QString::fromUtf8("应为 8 到 14 位数字") },
        { fruit, QString::fromUtf8("已是“") },
        { elsewhere, QString::fromUtf8("已是“") },
    };
    const int goodsBefore = db.value(QStringLiteral("SELECT count(*) FROM goods")).toInt();
    for (const auto &bad : refused) {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        eval(host, QStringLiteral("goods.grid.modifyRowData(added, { barcode: '%1' });").arg(bad.barcode));
        QTest::mouseClick(save, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        const QString message = okay.messages().first();
        SCENARIO_CHECK(message.contains(bad.fault) && message.contains(code) && message.contains(bad.barcode));
        SCENARIO_CHECK(message.contains(QString::fromUtf8("扫码新品")));
        SCENARIO_CHECK(status->text().startsWith(QString::fromUtf8("保存失败")));
        SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM goods")).toInt() == goodsBefore);
    }
    const QString barcode = QStringLiteral("20261214000017");
    eval(host, QStringLiteral("goods.grid.modifyRowData(added, { barcode: '%1' });").arg(barcode));
    QTest::mouseClick(save, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("已保存 1 个商品")); }));
    SCENARIO_CHECK(
        db.value(QStringLiteral("SELECT code FROM goods WHERE barcode = ?"), { barcode }).toString() == code);

    // At the till, the scanner's bar code and Enter put it into the basket.
    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    auto *edit = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    SCENARIO_REQUIRE(edit);
    edit->setFocus();
    QTest::keyClicks(edit, barcode);
    QTest::keyClick(edit, Qt::Key_Return);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return gridRows(main, "basketGrid") == 1; }));
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.basket[0].code")).toString() == code);
    return 0;
}

// Shop.inTransaction: a begin that fails (another program holds the
// database's write lock), a statement that fails in the middle, and a
// rollback that fails after it. Each answers its first error, leaves no
// transaction open and changes nothing.
int runTransactions()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    ShopDb db;
    const auto members = [&] { return db.value(QStringLiteral("SELECT count(*) FROM members")).toInt(); };
    const int before = members();
    const QString addMember = QStringLiteral(
        "db.insert('members', ['name', 'phone', 'discount'], { name: '事务', phone: '13012345678', discount: 95 });");
    // Nothing is left open on the script's connection: a transaction of its
    // own begins and ends, and another program takes the write lock at once.
    const auto nothingOpen = [&] {
        const bool own
            = eval(host, QStringLiteral("Shop.inTransaction(function (db) { db.select('select 1', []); }) === null"))
                  .toBool();
        const bool other = db.exec(QStringLiteral("BEGIN IMMEDIATE")) && db.exec(QStringLiteral("ROLLBACK"));
        return own && other;
    };
    SCENARIO_CHECK(nothingOpen());

    const struct
    {
        const char *work;
        const char *error;
        bool locked;
    } cases[] = {
        { "", "beginTransaction", true },
        { "db.executeNonQuerySQL('update no_such_table set x = 1', []);", "no_such_table", false },
        { "db.rollbackTransaction(); throw '先出的错';", "先出的错", false },
    };
    for (const auto &failure : cases) {
        if (failure.locked)
            SCENARIO_CHECK(db.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const QString error = eval(host,
            QStringLiteral("Shop.errorText(Shop.inTransaction(function (db) { %1 %2 }))")
                .arg(addMember, QString::fromUtf8(failure.work)))
                                  .toString();
        if (failure.locked)
            SCENARIO_CHECK(db.exec(QStringLiteral("ROLLBACK")));
        if (!error.contains(QString::fromUtf8(failure.error)))
            qCritical("error: %s", qPrintable(error));
        SCENARIO_CHECK(error.contains(QString::fromUtf8(failure.error)));
        SCENARIO_CHECK(members() == before);
        SCENARIO_CHECK(nothingOpen());
    }
    // The work itself, when nothing fails, is written whole.
    SCENARIO_CHECK(
        eval(host, QStringLiteral("Shop.inTransaction(function (db) { %1 }) === null").arg(addMember)).toBool());
    SCENARIO_CHECK(members() == before + 1);
    return 0;
}

// A database of an older demo that cannot be brought up to date (its
// members are a view, which takes no new column): the login stops with a
// message naming the database and the reason, and the columns added before
// the failure are undone. Once the database is mended, the next login
// upgrades it and opens the main screen.
int runUpgradeFails()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    ShopDb db;
    const auto salesColumns = [&] {
        return db.texts(QStringLiteral("SELECT name FROM pragma_table_info('sales') ORDER BY cid"))
            .join(QLatin1Char(','));
    };
    const QString oldColumns = salesColumns();
    SCENARIO_CHECK(!oldColumns.contains(QStringLiteral("ticket")));
    {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        Form *login = PageManager::mainForm();
        SCENARIO_CHECK(!logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026")));
        SCENARIO_CHECK(okay.messages().size() == 1);
        const QString message = okay.messages().first();
        SCENARIO_CHECK(message.contains(QDir::current().absoluteFilePath(QStringLiteral("nimbo.db"))));
        SCENARIO_CHECK(message.contains(QStringLiteral("view")));
        SCENARIO_CHECK(PageManager::mainForm() == login);
    }
    SCENARIO_CHECK(salesColumns() == oldColumns);

    SCENARIO_CHECK(db.exec(QStringLiteral("DROP VIEW members")));
    SCENARIO_CHECK(db.exec(QStringLiteral("ALTER TABLE old_members RENAME TO members")));
    Form *main = logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(salesColumns().contains(QStringLiteral("ticket")));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT discount FROM members")).toInt() == 95);
    return 0;
}

// Double-clicks a cell of a grid with the real pointer, as the user opens
// its editor.
bool doubleClickCell(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item)
        return false;
    table->scrollToItem(item);
    QTest::qWait(50);
    const QPoint at = table->viewport()->mapToGlobal(table->visualItemRect(item).center());
    return XWindows::xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("--repeat"),
        QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1"),
        QStringLiteral("sleep"), QStringLiteral("0.2") });
}

// Under its own X server, from the real keyboard: the supplier column of the
// goods page takes only a supplier that exists. Typed pinyin initials pick
// the supplier; a text that names none ("zzz", Enter, Tab, 保存) is refused
// at the cell with a message naming it, the cell gets its supplier back, and
// the save keeps the supplier.
int runSupplier()
{
    const auto waitFor = [](const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); };
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(waitFor([&] { return main->window()->isActiveWindow() && XWindows::hasKeyboard(main->window()); }));
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("alt+2") }));
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    SCENARIO_CHECK(waitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("商品"); }));
    ShopDb db;
    auto *table = findIn<QDataGrid>(main, QStringLiteral("goodsGrid"));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_REQUIRE(table && save && status);
    const int column = 3;
    SCENARIO_CHECK(table->model()->headerData(column, Qt::Horizontal).toString() == QString::fromUtf8("供应商"));
    const auto supplierOf = [&](const QString &code) {
        return db.value(QStringLiteral("SELECT supplier_id FROM goods WHERE code = ?"), { code }).toInt();
    };
    const auto supplierName = [&](int id) {
        return db.value(QStringLiteral("SELECT name FROM suppliers WHERE id = ?"), { id }).toString();
    };
    const struct
    {
        const char *code;
        const char *typed;
        // The supplier the cell then holds; 0: the one it had.
        int picked;
        bool refused;
    } cases[] = {
        { "G10011", "zzz", 0, true },
        // 清泉饮品 by the initials of its pinyin, picked from the list with Enter.
        { "G10012", "qqyp", 6, false },
    };
    QMap<QString, int> expected;
    for (const auto &edit : cases) {
        const QString code = QLatin1String(edit.code);
        const int before = supplierOf(code);
        SCENARIO_CHECK(before > 0 && before != 6);
        expected.insert(code, edit.picked ? edit.picked : before);
        const int row = rowWith(host, QStringLiteral("grid"), "code", code);
        SCENARIO_REQUIRE(row >= 0);
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        SCENARIO_CHECK(doubleClickCell(table, row, column));
        SCENARIO_CHECK(waitFor([&] {
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return editor && table->isAncestorOf(editor);
        }));
        SCENARIO_CHECK(XWindows::type(QLatin1String(edit.typed)));
        SCENARIO_CHECK(XWindows::keys({ QStringLiteral("Return") }));
        if (edit.refused) {
            SCENARIO_CHECK(waitFor([&] { return okay.messages().size() == 1; }));
            SCENARIO_CHECK(okay.messages().first().contains(QStringLiteral("zzz")));
            SCENARIO_CHECK(okay.messages().first().contains(code));
            SCENARIO_CHECK(okay.messages().first().contains(supplierName(before)));
        }
        SCENARIO_CHECK(XWindows::keys({ QStringLiteral("Tab") }));
        const QString shown = supplierName(expected.value(code));
        SCENARIO_CHECK(waitFor([&] { return table->item(row, column)->text() == shown; }));
        SCENARIO_CHECK(
            eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).supplier_id").arg(row)).toInt32()
            == expected.value(code));
        QTest::qWait(200);
        SCENARIO_CHECK(okay.messages().size() == (edit.refused ? 1 : 0));
    }
    SCENARIO_CHECK(XWindows::click(save, save->rect().center()));
    SCENARIO_CHECK(waitFor([&] { return status->text().startsWith(QString::fromUtf8("已保存")); }));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        SCENARIO_CHECK(supplierOf(it.key()) == it.value());
    return 0;
}

// Chooses an item of the menu on the page tabs (their right click), as the
// user does, and waits until what it set off is over.
bool choosePageMenu(Form *main, const char *item)
{
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    if (!pages)
        return false;
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *menu = qobject_cast<QMenu *>(window);
            if (!menu || !menu->isVisible())
                continue;
            for (QAction *action : menu->actions()) {
                if (action->text() == QString::fromUtf8(item)) {
                    poll.stop();
                    chosen = true;
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
        }
    });
    poll.start(20);
    QMetaObject::invokeMethod(pages, "customContextMenuRequested", Q_ARG(QPoint, QPoint(10, 10)));
    return chosen;
}

// 关闭全部 and 关闭其他 with unsaved members, an unsaved goods name and a
// basket not yet paid: every page that would close is asked before any
// saves or gives its work up. The till answering 否 after the members said
// 保存 and the goods 不保存 changes nothing anywhere and closes nothing;
// 关闭其他 from the goods page saves the members, gives the basket up,
// closes those two pages and leaves the goods page, unasked, with its edit.
int runClosePages()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    ShopDb db;
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    SCENARIO_REQUIRE(openPage(main, "members", "会员"));
    const QString remark = QString::fromUtf8("关闭全部前的备注");
    eval(host,
        QStringLiteral("var members = PageManager.CurrentAction; members.grid.modifyRowData(0, { remarks: '%1' });")
            .arg(remark));
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    const QString goodsName = QString::fromUtf8("关闭全部前的名称");
    eval(host,
        QStringLiteral("var goods = PageManager.CurrentAction; goods.grid.modifyRowData(0, { name: '%1' });")
            .arg(goodsName));
    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    eval(host, QStringLiteral("var till = PageManager.CurrentAction; till.addCode('G10002'); till.addCode('G10004');"));
    SCENARIO_CHECK(eval(host, QStringLiteral("till.pieces()")).toInt32() == 2);
    SCENARIO_CHECK(pages->count() == 4);
    const auto remarkStored = [&] {
        return db.value(QStringLiteral("SELECT count(*) FROM members WHERE remarks = ?"), { remark }).toInt();
    };
    const auto memberQuestion = QString::fromUtf8("会员有未保存的修改");
    const auto goodsQuestion = QString::fromUtf8("商品有未保存的修改");

    QStringList questions;
    {
        MessageBoxAnswerer saveMembers(QString::fromUtf8("保存"), QStringLiteral("unsavedQuestion"), memberQuestion);
        MessageBoxAnswerer dropGoods(QString::fromUtf8("不保存"), QStringLiteral("unsavedQuestion"), goodsQuestion);
        MessageBoxAnswerer stayAtTill(QString::fromUtf8("否"), QString(), QString::fromUtf8("未结账"));
        SCENARIO_CHECK(choosePageMenu(main, "关闭全部"));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return stayAtTill.messages().size() == 1; }));
        QTest::qWait(200);
        SCENARIO_CHECK(saveMembers.messages().size() == 1 && dropGoods.messages().size() == 1);
        questions = saveMembers.messages() + stayAtTill.messages();
    }
    SCENARIO_CHECK(pages->count() == 4);
    SCENARIO_CHECK(remarkStored() == 0);
    SCENARIO_CHECK(questions.at(0).contains(QString::fromUtf8("关闭全部前保存吗")));
    SCENARIO_CHECK(questions.at(1).contains(QString::fromUtf8("还有 2 件商品未结账")));
    SCENARIO_CHECK(eval(host, QStringLiteral("members.modified && goods.modified")).toBool());
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.grid.getRowData(0).name")).toString() == goodsName);
    SCENARIO_CHECK(eval(host, QStringLiteral("members.grid.getRowData(0).remarks")).toString() == remark);
    SCENARIO_CHECK(eval(host, QStringLiteral("till.pieces()")).toInt32() == 2);

    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    {
        MessageBoxAnswerer saveMembers(QString::fromUtf8("保存"), QStringLiteral("unsavedQuestion"), memberQuestion);
        MessageBoxAnswerer goodsAsked(QString::fromUtf8("留在本页"), QStringLiteral("unsavedQuestion"), goodsQuestion);
        MessageBoxAnswerer giveUp(QString::fromUtf8("是"), QString(), QString::fromUtf8("未结账"));
        SCENARIO_CHECK(choosePageMenu(main, "关闭其他"));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == 2; }));
        QTest::qWait(200);
        SCENARIO_CHECK(saveMembers.messages().size() == 1 && giveUp.messages().size() == 1);
        SCENARIO_CHECK(goodsAsked.messages().isEmpty());
    }
    SCENARIO_CHECK(pages->tabText(1) == QString::fromUtf8("商品"));
    SCENARIO_CHECK(remarkStored() == 1);
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.modified")).toBool());
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.grid.getRowData(0).name")).toString() == goodsName);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM goods WHERE name = ?"), { goodsName }).toInt() == 0);
    return 0;
}

// A page shown again holds what the database holds now: after a sale at the
// till the goods page shows the new stock (and keeps an unsaved edit of
// another article, which its save then writes), the members page a member
// added elsewhere, and the report the new sale in its rows and totals.
int runShownAgain()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    ShopDb db;
    const auto stockOf = [&](const char *code) {
        return db.value(QStringLiteral("SELECT stock FROM goods WHERE code = ?"), { QLatin1String(code) }).toInt();
    };
    const auto shownStock = [&](const char *code) {
        const int row = rowWith(host, QStringLiteral("grid"), "code", QLatin1String(code));
        return eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).stock").arg(row)).toInt32();
    };
    const auto sell = [&](const char *code, int pieces) {
        SCENARIO_CHECK(openPage(main, "cash", "收银"));
        QString program = QStringLiteral("var till = PageManager.CurrentAction;");
        for (int i = 0; i < pieces; ++i)
            program += QStringLiteral("till.addCode('%1');").arg(QLatin1String(code));
        eval(host, program + QStringLiteral("till.startPayment(); till.confirmPayment();"));
        return 0;
    };

    SCENARIO_REQUIRE(openPage(main, "reports", "报表"));
    auto *reportStatus = findIn<QLabel>(main, QStringLiteral("reportStatus"));
    SCENARIO_REQUIRE(reportStatus);
    const QRegularExpression counted(QString::fromUtf8("(\\d+) 笔销售"));
    const auto tickets = [&] { return counted.match(reportStatus->text()).captured(1).toInt(); };
    const int ticketsBefore = tickets();
    SCENARIO_CHECK(ticketsBefore > 0);
    SCENARIO_REQUIRE(openPage(main, "members", "会员"));
    const int membersBefore = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    const int sold = stockOf("G10002");
    SCENARIO_CHECK(shownStock("G10002") == sold && sold > 3);

    // Shown again with no edits: the page reads the goods again.
    SCENARIO_CHECK(sell("G10002", 2) == 0);
    SCENARIO_CHECK(stockOf("G10002") == sold - 2);
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return shownStock("G10002") == sold - 2; }));
    SCENARIO_CHECK(!eval(host, QStringLiteral("PageManager.CurrentAction.modified")).toBool());

    // With an unsaved price of another article: the stock the user did not
    // touch follows the sale, the price stays to be saved.
    const int row = rowWith(host, QStringLiteral("grid"), "code", QStringLiteral("G10004"));
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(%1, { price: 77.5 })").arg(row));
    SCENARIO_CHECK(sell("G10002", 1) == 0);
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return shownStock("G10002") == sold - 3; }));
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.modified")).toBool());
    SCENARIO_CHECK(qFuzzyCompare(
        eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).price").arg(row)).toNumber(), 77.5));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton")), Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 个商品"); }));
    SCENARIO_CHECK(stockOf("G10002") == sold - 3);
    SCENARIO_CHECK(
        qFuzzyCompare(db.value(QStringLiteral("SELECT price FROM goods WHERE code = 'G10004'")).toDouble(), 77.5));

    // A member added at another till.
    SCENARIO_CHECK(db.exec(
        QString::fromUtf8("INSERT INTO members (name, phone, discount) VALUES ('别处加的会员', '13911112222', 95)")));
    SCENARIO_REQUIRE(openPage(main, "members", "会员"));
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        return eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == membersBefore + 1;
    }));

    // The report runs its query again.
    SCENARIO_REQUIRE(openPage(main, "reports", "报表"));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return tickets() == ticketsBefore + 2; }));
    return 0;
}

// Escape in the member field takes the member off the sale with the
// discount: the total goes back to the full price, and the sale is recorded
// without the member.
int runMemberEscape()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026"));
    SCENARIO_REQUIRE(main);
    ShopDb db;
    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *phone = findIn<QLineEdit>(main, QStringLiteral("memberPhoneEdit"));
    auto *member = findIn<QLabel>(main, QStringLiteral("memberLabel"));
    auto *total = findIn<QLabel>(main, QStringLiteral("totalLabel"));
    SCENARIO_REQUIRE(code && phone && member && total);
    const QString phoneNumber
        = db.value(QStringLiteral("SELECT phone FROM members WHERE discount = 95 ORDER BY id")).toString();
    SCENARIO_REQUIRE(!phoneNumber.isEmpty());
    const double price = db.value(QStringLiteral("SELECT price FROM goods WHERE code = 'G10002'")).toDouble();
    typeInto(code, QStringLiteral("G10002"));
    QTest::keyClick(code, Qt::Key_Return);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return gridRows(main, "basketGrid") == 1; }));
    const QString full = total->text();
    QTest::keyClick(code, Qt::Key_F2);
    QTest::keyClicks(phone, phoneNumber);
    QTest::keyClick(phone, Qt::Key_Return);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return member->text().contains(QString::fromUtf8("九五折")); }));
    SCENARIO_CHECK(total->text() != full);

    QTest::keyClick(code, Qt::Key_F2);
    QTest::keyClick(phone, Qt::Key_Escape);
    SCENARIO_CHECK(phone->text().isEmpty());
    SCENARIO_CHECK(member->text() == QString::fromUtf8("非会员"));
    SCENARIO_CHECK(total->text() == full);
    eval(host, QStringLiteral("PageManager.CurrentAction.startPayment(); PageManager.CurrentAction.confirmPayment();"));
    const QString last = QStringLiteral("SELECT %1 FROM sales WHERE id = (SELECT max(id) FROM sales)");
    SCENARIO_CHECK(db.value(last.arg(QStringLiteral("goods_code"))).toString() == QStringLiteral("G10002"));
    SCENARIO_CHECK(db.value(last.arg(QStringLiteral("member_id"))).isNull());
    SCENARIO_CHECK(qFuzzyCompare(db.value(last.arg(QStringLiteral("total"))).toDouble(), price));
    return 0;
}

// Under its own X server, from the real keyboard, with no window manager:
// another program holding nimbo.db. A reader's open transaction (a backup, a
// look with sqlite3) does not hold the till up: the sale goes through. A
// writer that holds the database longer than a write may wait: the till
// says the database is busy and what was not sold, keeps the basket and the
// payment, and Enter sells once the database is free; the goods page's save
// says so too and keeps the edit.
int runBusy()
{
    const auto waitFor = [](const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); };
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(waitFor([&] { return main->window()->isActiveWindow() && XWindows::hasKeyboard(main->window()); }));
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("alt+1") }));
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    SCENARIO_CHECK(waitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("收银"); }));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *status = findIn<QLabel>(main, QStringLiteral("cashStatus"));
    SCENARIO_REQUIRE(code && status);
    SCENARIO_CHECK(waitFor([&] { return QApplication::focusWidget() == code; }));
    ShopDb db;
    const auto sales = [&] { return db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt(); };
    const int before = sales();
    const auto sell = [&](const QStringList &codes) {
        for (const QString &article : codes) {
            if (!XWindows::type(article) || !XWindows::keys({ QStringLiteral("Return") }))
                return false;
        }
        return XWindows::keys({ QStringLiteral("F12"), QStringLiteral("Return") });
    };

    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(QStringLiteral("nimbo.db"));
        SCENARIO_CHECK(reader.open());
        {
            QSqlQuery read(reader);
            SCENARIO_CHECK(read.exec(QStringLiteral("BEGIN")));
            SCENARIO_CHECK(read.exec(QStringLiteral("SELECT count(*) FROM sales")) && read.next());
            SCENARIO_CHECK(read.value(0).toInt() == before);
            SCENARIO_CHECK(sell({ QStringLiteral("G10002") }));
            SCENARIO_CHECK(waitFor([&] { return status->text().startsWith(QString::fromUtf8("已结账")); }));
            // The reader still reads the database as it was when it began.
            SCENARIO_CHECK(read.exec(QStringLiteral("SELECT count(*) FROM sales")) && read.next());
            SCENARIO_CHECK(read.value(0).toInt() == before);
            SCENARIO_CHECK(read.exec(QStringLiteral("ROLLBACK")));
        }
        reader.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    SCENARIO_CHECK(sales() == before + 1);

    SCENARIO_CHECK(db.exec(QStringLiteral("BEGIN IMMEDIATE")));
    SCENARIO_CHECK(sell({ QStringLiteral("G10004"), QStringLiteral("G10004") }));
    SCENARIO_CHECK(waitFor([&] { return status->text().startsWith(QString::fromUtf8("数据库正忙")); }));
    SCENARIO_CHECK(
        status->text().contains(QString::fromUtf8("2 件")) && status->text().contains(QString::fromUtf8("未结账")));
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.pieces()")).toInt32() == 2);
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.paying")).toBool());
    SCENARIO_CHECK(db.exec(QStringLiteral("ROLLBACK")));
    SCENARIO_CHECK(sales() == before + 1);
    // Tried again with Enter once the database is free.
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(waitFor([&] { return status->text().startsWith(QString::fromUtf8("已结账")); }));
    SCENARIO_CHECK(sales() == before + 2);
    SCENARIO_CHECK(
        db.value(QStringLiteral("SELECT sum(quantity) FROM sales WHERE ticket = (SELECT max(ticket) FROM sales)"))
            .toInt()
        == 2);

    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("alt+2") }));
    SCENARIO_CHECK(waitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("商品"); }));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    auto *goodsStatus = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_REQUIRE(save && goodsStatus);
    const double price = db.value(QStringLiteral("SELECT price FROM goods WHERE code = 'G10003'")).toDouble();
    eval(host,
        QStringLiteral("var goods = PageManager.CurrentAction; goods.grid.modifyRowData(%1, { price: 66.5 });")
            .arg(rowWith(host, QStringLiteral("grid"), "code", QStringLiteral("G10003"))));
    SCENARIO_CHECK(db.exec(QStringLiteral("BEGIN IMMEDIATE")));
    {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        SCENARIO_CHECK(XWindows::click(save, save->rect().center()));
        SCENARIO_CHECK(waitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(okay.messages().first().contains(QString::fromUtf8("数据库正忙")));
        SCENARIO_CHECK(okay.messages().first().contains(QString::fromUtf8("未保存")));
    }
    SCENARIO_CHECK(db.exec(QStringLiteral("ROLLBACK")));
    SCENARIO_CHECK(eval(host, QStringLiteral("goods.modified")).toBool());
    SCENARIO_CHECK(
        qFuzzyCompare(db.value(QStringLiteral("SELECT price FROM goods WHERE code = 'G10003'")).toDouble(), price));
    SCENARIO_CHECK(XWindows::click(save, save->rect().center()));
    SCENARIO_CHECK(waitFor([&] { return goodsStatus->text() == QString::fromUtf8("已保存 1 个商品"); }));
    SCENARIO_CHECK(
        qFuzzyCompare(db.value(QStringLiteral("SELECT price FROM goods WHERE code = 'G10003'")).toDouble(), 66.5));
    return 0;
}

// The sales table as an older demo made it, with two old sales: one of two
// lines, one of one; and its members table, with one member.
bool makeOldSales(const QString &file, bool membersAsView = false)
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
                                            "('13500000000', '老会员', '1970-01-01')"))
            // An older demo's database kept its journal beside it.
            && query.exec(QStringLiteral("PRAGMA journal_mode = DELETE"))
            && (!membersAsView
                || (query.exec(QStringLiteral("ALTER TABLE members RENAME TO old_members"))
                    && query.exec(QStringLiteral("CREATE VIEW members AS SELECT * FROM old_members"))));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-sales"));
    return made;
}

// The shop on a kiosk: a screen of 1024x768 with no window manager, the
// keys typed on the real keyboard. Answers whether the widget lies on the
// screen, all of it.
bool onScreen(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const QRect screen = QApplication::desktop()->screenGeometry(widget);
    return screen.contains(QRect(widget->mapToGlobal(QPoint()), widget->size()));
}

// The main screen's window keeps the screen's width, and what must stay in
// reach on the till and the page shown lies on the screen.
bool keepsTheScreen(Form *main, const QStringList &names)
{
    QWidget *window = main->window();
    const QRect screen = QApplication::desktop()->screenGeometry(window);
    if (window->frameGeometry().width() > screen.width()) {
        qCritical("the main screen is %d wide", window->frameGeometry().width());
        return false;
    }
    for (const QString &name : names) {
        QWidget *widget = window->findChild<QWidget *>(name);
        if (!onScreen(widget)) {
            qCritical("%s is not on the screen", qPrintable(name));
            return false;
        }
    }
    return true;
}

// The window has the keyboard, in Qt's eyes and in X's.
bool hasTheKeyboard(QWidget *window, QWidget *control = nullptr)
{
    return QTest::qWaitFor(
        [&] {
            return window->isActiveWindow() && XWindows::hasKeyboard(window)
                && (!control || QApplication::focusWidget() == control);
        },
        10000);
}

bool pressKeys(const QStringList &keys)
{
    return XWindows::keys(keys);
}

// Long status texts on the goods page (a stock changed meanwhile, a bar code
// another article holds) and on the till (a refusal) wrap within the page:
// the main screen keeps the screen's width and the till's total, payment,
// change and 退出 stay in reach.
int runStatusWidth()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(XWindows::movePointer(0, 0));
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(QApplication::desktop()->screenGeometry(main->window()).width() == 1024);
    SCENARIO_CHECK(hasTheKeyboard(main->window()));
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    const auto shown = [&](const char *title) {
        return QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8(title); });
    };
    const QStringList till = { QStringLiteral("totalCaption"), QStringLiteral("totalLabel"),
        QStringLiteral("paidCaption"), QStringLiteral("paidEdit"), QStringLiteral("changeLabel"),
        QStringLiteral("cashStatus"), QStringLiteral("quitButton"), QStringLiteral("logoutButton") };
    const QStringList goods
        = { QStringLiteral("goodsStatus"), QStringLiteral("goodsSaveButton"), QStringLiteral("quitButton") };
    // The till, paying: the change shows.
    const auto tillInReach = [&] {
        if (!pressKeys({ QStringLiteral("alt+1") }) || !shown("收银")) {
            qCritical("Alt+1 shows no till");
            return false;
        }
        auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
        if (!hasTheKeyboard(main->window(), code) || !XWindows::type(QStringLiteral("G10002"))
            || !pressKeys({ QStringLiteral("Return"), QStringLiteral("F12") })) {
            qCritical("the till's code field takes no keys");
            return false;
        }
        auto *change = findIn<QLabel>(main, QStringLiteral("changeLabel"));
        const bool paying = QTest::qWaitFor([&] { return change->text().startsWith(QString::fromUtf8("找零")); });
        if (!paying)
            qCritical("F12 shows no change: %s", qPrintable(change->text()));
        const bool fits = paying && keepsTheScreen(main, till);
        // Back out of the payment and give the basket up.
        eval(host, QStringLiteral("PageManager.CurrentAction.resetSale()"));
        return fits;
    };
    SCENARIO_CHECK(tillInReach());

    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+2") }) && shown("商品"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_REQUIRE(status);
    ShopDb db;
    const QString code = eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(1).code")).toString();

    // A stock counted while the till sold: the save is refused at length.
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, { stock: 99 })"));
    SCENARIO_CHECK(db.sell(code, 2));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().contains(QString::fromUtf8("期间有销售或入库")); }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
    QTest::qWait(300);
    SCENARIO_CHECK(keepsTheScreen(main, goods));
    SCENARIO_CHECK(tillInReach());

    // A bar code another article holds, found only in the database. The
    // stock edit refused above is given up with the category.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+2") }) && shown("商品"));
    QScopedPointer<MessageBoxAnswerer> discard(unsavedAnswer("不保存"));
    const QString taken = db.value(QStringLiteral("SELECT barcode FROM goods WHERE code = 'G10300'")).toString();
    eval(host,
        QString::fromUtf8("var goods = PageManager.CurrentAction; "
                          "goods.categories.tree.SelectedNode = goods.categories.tree.locateNode('水果');"
                          "goods.grid.modifyRowData(0, { barcode: '%1' });")
            .arg(taken));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().contains(taken); }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 2; }));
    QTest::qWait(300);
    SCENARIO_CHECK(keepsTheScreen(main, goods));
    SCENARIO_CHECK(tillInReach());
    return 0;
}

// The pixels of a widget as the screen shows it.
QImage shownImage(QWidget *widget)
{
    QTest::qWait(100);
    return widget->grab().toImage();
}

// How many pixels of a button became a strong blue, a frame that stands out
// from the button's own face and its text (a faint native line does not).
int markPixels(const QImage &plain, const QImage &marked)
{
    if (plain.size() != marked.size())
        return 0;
    int changed = 0;
    for (int y = 0; y < marked.height(); ++y) {
        for (int x = 0; x < marked.width(); ++x) {
            const QRgb now = marked.pixel(x, y);
            if (now != plain.pixel(x, y) && qRed(now) <= 90 && qBlue(now) >= 140 && qBlue(now) - qRed(now) >= 80)
                ++changed;
        }
    }
    return changed;
}

// Tab until the button has the focus; false when it never comes.
bool tabTo(QWidget *button, const char *key = "Tab")
{
    for (int i = 0; i < 60; ++i) {
        if (QApplication::focusWidget() == button)
            return true;
        if (!pressKeys({ QLatin1String(key) }))
            return false;
    }
    return QApplication::focusWidget() == button;
}

// Every button of the pages from the keyboard on a kiosk: the goods page
// adds and saves with the keys its buttons show, Tab marks the button it
// reaches, the till takes a typed quantity and says what F5 needs first,
// and the main screen logs out and quits by its keys.
int runKioskKeys()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(XWindows::movePointer(0, 0));
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(hasTheKeyboard(main->window()));
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    const auto shown = [&](const char *title) {
        return QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8(title); });
    };
    ShopDb db;

    // Each key is on its button.
    const struct
    {
        const char *button;
        const char *text;
    } keyed[] = {
        { "logoutButton", "注销 Alt+&L" },
        { "quitButton", "退出 Alt+&X" },
    };
    for (const auto &button : keyed) {
        auto *widget = findIn<QAbstractButton>(main, QLatin1String(button.button));
        SCENARIO_CHECK(widget && widget->text() == QString::fromUtf8(button.text));
    }

    // Tab reaches 注销 and 退出 and marks them.
    auto *logout = findIn<QAbstractButton>(main, QStringLiteral("logoutButton"));
    auto *quit = findIn<QAbstractButton>(main, QStringLiteral("quitButton"));
    for (QAbstractButton *button : { logout, quit }) {
        const QImage plain = shownImage(button);
        SCENARIO_CHECK(tabTo(button));
        const QImage marked = shownImage(button);
        const int changed = markPixels(plain, marked);
        if (changed < 2 * (button->width() + button->height()))
            qCritical("%s: %d pixels mark the focus", qPrintable(button->objectName()), changed);
        SCENARIO_CHECK(changed >= 2 * (button->width() + button->height()));
    }

    // The goods page: Alt+N adds an article, Alt+S saves it; Tab from 添加商品
    // marks 保存.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+2") }) && shown("商品"));
    auto *add = findIn<QAbstractButton>(main, QStringLiteral("goodsAddButton"));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_REQUIRE(add && save && status);
    SCENARIO_CHECK(add->text() == QString::fromUtf8("添加商品 Alt+&N"));
    SCENARIO_CHECK(save->text() == QString::fromUtf8("保存 Alt+&S"));
    const int rows = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+n") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        return eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == rows + 1;
    }));
    const QString added
        = eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).code").arg(rows)).toString();
    eval(host,
        QString::fromUtf8("PageManager.CurrentAction.grid.modifyRowData(%1, { name: '键盘新品', price: 3.5 })")
            .arg(rows));
    {
        const QImage plain = shownImage(save);
        add->setFocus(Qt::TabFocusReason);
        SCENARIO_CHECK(tabTo(save));
        SCENARIO_CHECK(markPixels(plain, shownImage(save)) >= 2 * (save->width() + save->height()));
    }
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 个商品"); }));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT name FROM goods WHERE code = ?"), { added }).toString()
        == QString::fromUtf8("键盘新品"));

    // The members page has its keys too.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+3") }) && shown("会员"));
    const int members = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+n") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        return eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == members + 1;
    }));
    eval(host,
        QString::fromUtf8(
            "PageManager.CurrentAction.grid.modifyRowData(%1, { name: '键盘会员', phone: '13711112222' })")
            .arg(members));
    auto *memberStatus = findIn<QLabel>(main, QStringLiteral("memberStatus"));
    SCENARIO_REQUIRE(memberStatus);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return memberStatus->text() == QString::fromUtf8("已保存 1 位会员"); }));

    // The till: F5 before F12 says what to press; 24 pieces are typed.
    const QString plenty = db.value(QStringLiteral("SELECT code FROM goods WHERE on_sale = 1 AND price > 0 "
                                                   "AND stock >= 30 ORDER BY code LIMIT 1"))
                               .toString();
    SCENARIO_CHECK(!plenty.isEmpty());
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+1") }) && shown("收银"));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *tillStatus = findIn<QLabel>(main, QStringLiteral("cashStatus"));
    SCENARIO_REQUIRE(code && tillStatus);
    SCENARIO_CHECK(hasTheKeyboard(main->window(), code));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("F5") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return tillStatus->text().contains(QStringLiteral("F12")); }));
    SCENARIO_CHECK(XWindows::type(plenty));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    const auto quantity = [&] {
        return eval(
            host, QStringLiteral("var b = PageManager.CurrentAction.basket; b.length == 1 ? b[0].quantity : -1"))
            .toInt32();
    };
    SCENARIO_CHECK(QTest::qWaitFor([&] { return quantity() == 1; }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("24*")));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return quantity() == 24; }));
    SCENARIO_CHECK(code->text().isEmpty());
    // The key is on the key bar.
    bool onBar = false;
    for (QLabel *label : main->window()->findChildren<QLabel *>()) {
        if (label->objectName().startsWith(QStringLiteral("hintKey")) && label->text().contains(QLatin1Char('*')))
            onBar = onScreen(label);
    }
    SCENARIO_CHECK(onBar);
    eval(host, QStringLiteral("PageManager.CurrentAction.resetSale()"));

    // 注销 and 退出 by their keys.
    SCENARIO_CHECK(hasTheKeyboard(main->window(), code));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+l") }));
    SCENARIO_CHECK(loggedOut(main));
    main = logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(hasTheKeyboard(main->window()));
    QPointer<QWidget> window = main->window();
    // Leaving asks first.
    MessageBoxAnswerer leave(QString::fromUtf8("退出 Enter"), QStringLiteral("quitQuestion"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+x") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
    SCENARIO_CHECK(leave.messages().size() == 1);
    return 0;
}

// The photo album on a screen with no window manager, so no title bar to
// close it by: Escape closes it, and so does its 关闭 button.
int runAlbum()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(XWindows::movePointer(0, 0));
    const auto album = [] {
        QWidget *shown = nullptr;
        const bool found = QTest::qWaitFor([&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->findChild<QWidget *>(QStringLiteral("photoView")))
                    shown = window;
            }
            return shown != nullptr;
        });
        return found ? shown : nullptr;
    };
    SCENARIO_CHECK(host.runFile(QStringLiteral("nimbo/photoAction/photoMainAction.js"), QString()));
    QPointer<QWidget> window = album();
    SCENARIO_REQUIRE(window);
    SCENARIO_CHECK(hasTheKeyboard(window));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));

    eval(host, QStringLiteral("PhotoMainAction.start()"));
    window = album();
    SCENARIO_REQUIRE(window);
    auto *close = window->findChild<QAbstractButton *>(QStringLiteral("closeAlbumButton"));
    SCENARIO_REQUIRE(close);
    // Clicked only once the window manager has placed the window.
    SCENARIO_CHECK(hasTheKeyboard(window));
    SCENARIO_CHECK(onScreen(close));
    SCENARIO_CHECK(XWindows::click(close, close->rect().center()));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
    return 0;
}

// The goods page refuses a bar code that another article in the grid holds
// by naming first the article the user gave it to, then the holder,
// whichever of the two comes first in the grid.
int runBarcodeNames()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    auto *save = findIn<QAbstractButton>(main, QStringLiteral("goodsSaveButton"));
    SCENARIO_REQUIRE(save);
    eval(host,
        QStringLiteral("var goods = PageManager.CurrentAction; var coded = [];"
                       "for (var i = 0; i < goods.grid.RecordCount && coded.length < 2; ++i)"
                       "  if (goods.grid.getRowData(i).barcode) coded.push(i);"));
    const auto field = [&](int which, const char *name) {
        return eval(host, QStringLiteral("String(goods.grid.getRowData(coded[%1]).%2)").arg(which).arg(name))
            .toString();
    };
    const auto article
        = [&](int which) { return QString::fromUtf8("“%1”（%2）").arg(field(which, "name"), field(which, "code")); };
    SCENARIO_CHECK(!field(1, "barcode").isEmpty());
    const QString barcodes[] = { field(0, "barcode"), field(1, "barcode") };
    // The first in the grid given the second's code, then the second the first's.
    for (int edited : { 0, 1 }) {
        const int holder = 1 - edited;
        eval(host,
            QStringLiteral("goods.grid.modifyRowData(coded[%1], { barcode: '%2' });"
                           "goods.grid.modifyRowData(coded[%3], { barcode: '%4' });")
                .arg(holder)
                .arg(barcodes[holder])
                .arg(edited)
                .arg(barcodes[holder]));
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        QTest::mouseClick(save, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        const QString expected = QString::fromUtf8("条码已被占用：%1的条码 %2 已是%3的条码")
                                     .arg(article(edited), barcodes[holder], article(holder));
        if (!okay.messages().first().startsWith(expected))
            qCritical("refused: %s", qPrintable(okay.messages().first()));
        SCENARIO_CHECK(okay.messages().first().startsWith(expected));
    }
    return 0;
}

// Status texts say the state the page is in: what a save said goes once new
// edits exist, and the till's refused payment goes with Escape.
int runStatusFollows()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    const struct
    {
        const char *key;
        const char *title;
        const char *save;
        const char *status;
        const char *edit;
        const char *saved;
    } pages[] = {
        { "goods", "商品", "goodsSaveButton", "goodsStatus", "{ price: %1 }", "已保存 1 个商品" },
        { "members", "会员", "memberSaveButton", "memberStatus", "{ remarks: '备注 %1' }", "已保存 1 位会员" },
    };
    for (const auto &page : pages) {
        SCENARIO_REQUIRE(openPage(main, page.key, page.title));
        auto *save = findIn<QAbstractButton>(main, QLatin1String(page.save));
        auto *status = findIn<QLabel>(main, QLatin1String(page.status));
        SCENARIO_REQUIRE(save && status);
        const QString edit = QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, %1)");
        eval(host, edit.arg(QString::fromUtf8(page.edit).arg(21)));
        QTest::mouseClick(save, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8(page.saved); }));
        eval(host, edit.arg(QString::fromUtf8(page.edit).arg(22)));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().isEmpty(); }));
    }

    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *paid = findIn<QLineEdit>(main, QStringLiteral("paidEdit"));
    auto *status = findIn<QLabel>(main, QStringLiteral("cashStatus"));
    SCENARIO_REQUIRE(code && paid && status);
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("G10002"));
    QTest::keyClick(code, Qt::Key_Return);
    QTest::keyClick(code, Qt::Key_F12);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return paid->hasFocus(); }));
    typeInto(paid, QStringLiteral("0.01"));
    QTest::keyClick(paid, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("实收金额不足"); }))
        qCritical("the till says: %s (paid %s)", qPrintable(status->text()), qPrintable(paid->text()));
    SCENARIO_CHECK(status->text() == QString::fromUtf8("实收金额不足"));
    QTest::keyClick(paid, Qt::Key_Escape);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return code->hasFocus(); }));
    SCENARIO_CHECK(status->text().isEmpty());
    return 0;
}

// The owner logged in on a kiosk, the main screen holding the keyboard.
Form *ownerAtTheKeyboard(Host &host)
{
    if (!host.initEngine() || !XWindows::movePointer(0, 0) || !startDemo(host))
        return nullptr;
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    return main && hasTheKeyboard(main->window()) ? main : nullptr;
}

// Opens a page with its key and waits until it is the page shown.
bool pageByKey(Form *main, const char *key, const char *title)
{
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    return pages && pressKeys({ QLatin1String(key) })
        && QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8(title); });
}

// A page of the owner's opened by its key, with its grid and status line;
// all null when a step failed.
struct OwnersPage
{
    Form *main = nullptr;
    QDataGrid *table = nullptr;
    QLabel *status = nullptr;
};

OwnersPage ownersPage(Host &host, const char *key, const char *title, const char *grid, const char *status)
{
    OwnersPage page;
    Form *main = ownerAtTheKeyboard(host);
    if (!main || !pageByKey(main, key, title))
        return page;
    page.table = findIn<QDataGrid>(main, QLatin1String(grid));
    page.status = findIn<QLabel>(main, QLatin1String(status));
    if (page.table && page.status)
        page.main = main;
    return page;
}

// The table column whose header reads the caption; -1 when none does.
int columnCaptioned(QTableWidget *table, const char *caption)
{
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->model()->headerData(column, Qt::Horizontal).toString() == QString::fromUtf8(caption))
            return column;
    }
    return -1;
}

// A cell of the page's grid made current and opened with F2, as a user does.
bool openCell(QTableWidget *table, int row, int column)
{
    const auto editing = [&] {
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && table->isAncestorOf(editor) && table->currentRow() == row && table->currentColumn() == column;
    };
    // A message just answered may still hold the keyboard; a refused cell
    // opens again by itself.
    if (!hasTheKeyboard(table->window()))
        return false;
    QTest::qWait(100);
    if (editing())
        return true;
    table->setFocus();
    table->setCurrentCell(row, column);
    return pressKeys({ QStringLiteral("F2") }) && QTest::qWaitFor(editing);
}

// A cell replaced from the keyboard: opened, Ctrl+A, the text typed, or
// pasted when it is long, and Enter.
bool replaceCell(QTableWidget *table, int row, int column, const QString &text)
{
    if (!openCell(table, row, column) || !pressKeys({ QStringLiteral("ctrl+a") }))
        return false;
    bool entered = true;
    if (text.size() > 20) {
        QApplication::clipboard()->setText(text);
        entered = pressKeys({ QStringLiteral("ctrl+v") });
    } else if (text.startsWith(QLatin1Char('-'))) {
        // xdotool would take the text for one of its options.
        entered = pressKeys({ QStringLiteral("minus") }) && XWindows::type(text.mid(1));
    } else {
        entered = XWindows::type(text);
    }
    return entered && pressKeys({ QStringLiteral("Return") });
}

// A field of a row of the page's grid, as text.
QString cellField(Host &host, int row, const char *field)
{
    return eval(host, QStringLiteral("String(PageManager.CurrentAction.grid.getRowData(%1).%2)").arg(row).arg(field))
        .toString();
}

// A cell typed over from the keyboard. A refused text brings a message
// that starts with its reason, the cell keeps what it held and opens again
// to be typed anew; a text taken shows in the cell and in its row, with no
// message.
bool typeInCell(
    Host &host, QTableWidget *table, int row, int column, const char *field, const QString &typed, const char *refused)
{
    const QString before = cellField(host, row, field);
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    // Under a window manager a message closed before it had the keyboard
    // would leave the keyboard wherever the window manager puts it.
    okay.answerOnceActive();
    if (!replaceCell(table, row, column, typed))
        return false;
    if (!refused) {
        const bool shown = QTest::qWaitFor([&] { return table->item(row, column)->text() == typed; });
        QTest::qWait(200);
        return shown && okay.messages().isEmpty() && cellField(host, row, field) == typed;
    }
    if (!QTest::qWaitFor([&] { return okay.messages().size() == 1; }))
        return false;
    if (!okay.messages().first().startsWith(QString::fromUtf8(refused))) {
        qCritical("refused: %s", qPrintable(okay.messages().first()));
        return false;
    }
    return cellField(host, row, field) == before && table->item(row, column)->text() == before && QTest::qWaitFor([&] {
        return table->currentRow() == row && table->currentColumn() == column
            && table->isAncestorOf(QApplication::focusWidget());
    });
}

// The till sells to the customer in front of it: a phone that names no
// member takes the member found before, and the discount, off the sale,
// hands the keyboard back to the code field for the next scan, and the
// database records it so. A refused code, even a page of pasted text,
// says so in one line and leaves the basket where it was.
int runTillChoices()
{
    Host host;
    Form *main = ownerAtTheKeyboard(host);
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(pageByKey(main, "alt+1", "收银"));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *status = findIn<QLabel>(main, QStringLiteral("cashStatus"));
    auto *member = findIn<QLabel>(main, QStringLiteral("memberLabel"));
    auto *basket = findIn<QDataGrid>(main, QStringLiteral("basketGrid"));
    SCENARIO_REQUIRE(code && status && member && basket);
    SCENARIO_CHECK(hasTheKeyboard(main->window(), code));
    ShopDb db;
    const int tickets = db.value(QStringLiteral("SELECT count(DISTINCT ticket) FROM sales")).toInt();
    const double price = db.row(QStringLiteral("G10002")).price;
    SCENARIO_CHECK(price > 0);

    SCENARIO_CHECK(XWindows::type(QStringLiteral("G10002")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("F2") }) && XWindows::type(QStringLiteral("13912345678"))
        && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return member->text().contains(QString::fromUtf8("陈晨")); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") })
        && XWindows::type(QStringLiteral("13999999999")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().contains(QStringLiteral("13999999999")); }));
    if (member->text() != QString::fromUtf8("非会员"))
        qCritical("after an unknown phone the till shows %s", qPrintable(member->text()));
    SCENARIO_CHECK(member->text() == QString::fromUtf8("非会员"));
    // The keyboard is back in the code field, the status line under it
    // says 非会员, and the next scan is an article, not a phone number.
    SCENARIO_CHECK(hasTheKeyboard(main->window(), code));
    SCENARIO_CHECK(status->text().contains(QString::fromUtf8("非会员")));
    auto *phone = findIn<QLineEdit>(main, QStringLiteral("memberPhoneEdit"));
    SCENARIO_CHECK(phone && phone->text().isEmpty());
    SCENARIO_CHECK(XWindows::type(QStringLiteral("G10002")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(
        QTest::qWaitFor([&] { return basket->item(0, 3) && basket->item(0, 3)->text() == QStringLiteral("2"); }));
    SCENARIO_CHECK(!status->text().contains(QStringLiteral("G10002")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("F12") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return findIn<QLineEdit>(main, QStringLiteral("paidEdit"))->hasFocus(); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor(
        [&] { return db.value(QStringLiteral("SELECT count(DISTINCT ticket) FROM sales")).toInt() == tickets + 1; }));
    const QString sale = QStringLiteral("SELECT %1 FROM sales WHERE ticket = (SELECT max(ticket) FROM sales)");
    SCENARIO_CHECK(db.value(sale.arg(QStringLiteral("member"))).toInt() == 0);
    SCENARIO_CHECK(db.value(sale.arg(QStringLiteral("member_id"))).isNull());
    SCENARIO_CHECK(db.value(sale.arg(QStringLiteral("quantity"))).toInt() == 2);
    SCENARIO_CHECK(qAbs(db.value(sale.arg(QStringLiteral("total"))).toDouble() - 2 * price) < 0.005);

    // A short refusal, then a page of digits pasted where the scanner types.
    SCENARIO_CHECK(hasTheKeyboard(main->window(), code));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("ZZZ")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().contains(QStringLiteral("ZZZ")); }));
    QTest::qWait(200);
    const int basketAt = basket->mapToGlobal(QPoint()).y();
    const int line = status->height();
    QApplication::clipboard()->setText(QStringLiteral("1234567890").repeated(50));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+v"), QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().contains(QStringLiteral("1234567890")); }));
    QTest::qWait(200);
    if (status->height() != line || basket->mapToGlobal(QPoint()).y() != basketAt)
        qCritical("the refusal takes %d pixels instead of %d: %s", status->height(), line, qPrintable(status->text()));
    SCENARIO_CHECK(status->height() == line);
    SCENARIO_CHECK(basket->mapToGlobal(QPoint()).y() == basketAt);
    return 0;
}

// A supplier cell emptied from the keyboard holds no supplier: the list
// shows none picked, Enter keeps the cell empty and the save writes none;
// Down then Enter picks the first. The page's word about a supplier typed
// wrong goes once a right one is picked.
int runEmptySupplier()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+2", "商品", "goodsGrid", "goodsStatus");
    SCENARIO_REQUIRE(page.main);
    QTableWidget *table = page.table;
    QLabel *status = page.status;
    const int column = columnCaptioned(table, "供应商");
    SCENARIO_CHECK(column >= 0);
    ShopDb db;
    const int first = db.value(QStringLiteral("SELECT min(id) FROM suppliers")).toInt();
    const auto supplierOf = [&](const char *code) {
        return db
            .value(QStringLiteral("SELECT coalesce(supplier_id, 0) FROM goods WHERE code = ?"), { QLatin1String(code) })
            .toInt();
    };
    const struct
    {
        const char *code;
        // Keys after the cell was emptied with Backspace.
        QStringList keys;
        int supplier;
    } cases[] = {
        { "G10011", { QStringLiteral("Return") }, 0 },
        { "G10012", { QStringLiteral("Down"), QStringLiteral("Return") }, first },
    };
    for (const auto &edit : cases) {
        SCENARIO_CHECK(supplierOf(edit.code) != 0 && supplierOf(edit.code) != first);
        const int row = rowWith(host, QStringLiteral("grid"), "code", QLatin1String(edit.code));
        SCENARIO_REQUIRE(row >= 0);
        // End, then Backspace until the box is empty, as the user does.
        SCENARIO_CHECK(openCell(table, row, column) && pressKeys({ QStringLiteral("End") }));
        SCENARIO_CHECK(XWindows::xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"),
            QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("BackSpace") }));
        QTest::qWait(300);
        SCENARIO_CHECK(pressKeys(edit.keys));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return cellField(host, row, "supplier_id").toInt() == edit.supplier; }));
        QTest::qWait(200);
        SCENARIO_CHECK(cellField(host, row, "supplier_id").toInt() == edit.supplier);
    }

    // A name that is no supplier, then the right one.
    const int row = rowWith(host, QStringLiteral("grid"), "code", QStringLiteral("G10013"));
    SCENARIO_REQUIRE(row >= 0);
    {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        SCENARIO_CHECK(replaceCell(table, row, column, QStringLiteral("zzz")));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(status->text().contains(QStringLiteral("zzz")));
    }
    SCENARIO_CHECK(replaceCell(table, row, column, QStringLiteral("qqyp")));
    SCENARIO_CHECK(
        QTest::qWaitFor([&] { return cellField(host, row, "supplier_name") == QString::fromUtf8("清泉饮品"); }));
    if (!QTest::qWaitFor([&] { return status->text().isEmpty(); }))
        qCritical("the goods page still says: %s", qPrintable(status->text()));
    SCENARIO_CHECK(status->text().isEmpty());

    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("已保存")); }));
    SCENARIO_CHECK(supplierOf("G10011") == 0);
    SCENARIO_CHECK(supplierOf("G10012") == first);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT s.name FROM goods g JOIN suppliers s ON s.id = g.supplier_id "
                                           "WHERE g.code = 'G10013'"))
                       .toString()
        == QString::fromUtf8("清泉饮品"));
    return 0;
}

// The goods cells keep only what an article can be: a stock below 0 and a
// name longer than a receipt prints are refused at the cell, the reason
// first, and never saved; a refused save names its reason first too; a
// new article is filed under a category the tree shows.
int runGoodsCells()
{
    ShopDb db;
    // An article another program named at length does not keep the page
    // from saving other edits.
    SCENARIO_CHECK(db.exec(QStringLiteral("UPDATE goods SET name = ? WHERE code = 'G10010'"),
        { QStringLiteral("Imported ").repeated(7) }));
    Host host;
    const OwnersPage page = ownersPage(host, "alt+2", "商品", "goodsGrid", "goodsStatus");
    SCENARIO_REQUIRE(page.main);
    QTableWidget *table = page.table;
    QLabel *status = page.status;
    const QString longest = QStringLiteral("Fresh ").repeated(6) + QStringLiteral("Milk");
    SCENARIO_CHECK(longest.size() == 40);
    const struct
    {
        const char *code;
        const char *column;
        const char *field;
        QString typed;
        // The reason the message starts with; none when the cell takes it.
        const char *refused;
    } cases[] = {
        { "G10003", "库存", "stock", QStringLiteral("-5"), "库存应为 0 或以上的整数" },
        { "G10003", "库存", "stock", QStringLiteral("7"), nullptr },
        { "G10004", "商品名称", "name", QStringLiteral("Fresh Milk ").repeated(46), "商品名称最多 40 个字" },
        { "G10004", "商品名称", "name", longest, nullptr },
    };
    for (const auto &edit : cases) {
        const int row = rowWith(host, QStringLiteral("grid"), "code", QLatin1String(edit.code));
        const int column = columnCaptioned(table, edit.column);
        SCENARIO_REQUIRE(row >= 0 && column >= 0);
        SCENARIO_CHECK(typeInCell(host, table, row, column, edit.field, edit.typed, edit.refused));
    }
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("已保存")); }));
    SCENARIO_CHECK(db.row(QStringLiteral("G10003")).stock == 7);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT name FROM goods WHERE code = 'G10004'")).toString() == longest);

    // A bar code another article holds, on an article with the longest name.
    {
        const QString taken = db.value(QStringLiteral("SELECT barcode FROM goods WHERE code = 'G10300'")).toString();
        const int row = rowWith(host, QStringLiteral("grid"), "code", QStringLiteral("G10004"));
        eval(host,
            QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(%1, { barcode: '%2' })").arg(row).arg(taken));
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        if (!okay.messages().first().startsWith(QString::fromUtf8("条码已被占用")))
            qCritical("refused: %s", qPrintable(okay.messages().first()));
        SCENARIO_CHECK(okay.messages().first().startsWith(QString::fromUtf8("条码已被占用")));
        SCENARIO_CHECK(
            db.value(QStringLiteral("SELECT count(*) FROM goods WHERE barcode = ?"), { taken }).toInt() == 1);
        eval(host, QStringLiteral("PageManager.CurrentAction.discard()"));
    }

    // New articles: under 全部商品 with the article the user is on, under a
    // category with that category.
    const int fruit = db.value(QString::fromUtf8("SELECT id FROM categories WHERE name = '水果'")).toInt();
    const struct
    {
        const char *category;
        const char *nextTo;
        int expected;
    } added[] = {
        { nullptr, "G10003", db.value(QStringLiteral("SELECT category_id FROM goods WHERE code = 'G10003'")).toInt() },
        { "水果", nullptr, fruit },
    };
    for (const auto &article : added) {
        SCENARIO_CHECK(article.expected > 0);
        if (article.category)
            eval(host,
                QString::fromUtf8("var goods = PageManager.CurrentAction; "
                                  "goods.categories.tree.SelectedNode = goods.categories.tree.locateNode('%1');")
                    .arg(QString::fromUtf8(article.category)));
        else
            eval(host,
                QStringLiteral("PageManager.CurrentAction.grid.SelectedRowIndex = %1")
                    .arg(rowWith(host, QStringLiteral("grid"), "code", QLatin1String(article.nextTo))));
        const int rows = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+n") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] {
            return eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == rows + 1;
        }));
        const QString code = cellField(host, rows, "code");
        eval(host,
            QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(%1, { name: 'New %2', price: 2 })")
                .arg(rows)
                .arg(code));
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] {
            return db.value(QStringLiteral("SELECT count(*) FROM goods WHERE code = ?"), { code }).toInt() == 1;
        }));
        const int category = db.value(QStringLiteral("SELECT category_id FROM goods WHERE code = ?"), { code }).toInt();
        if (category != article.expected)
            qCritical("%s was filed under %d", qPrintable(code), category);
        SCENARIO_CHECK(category == article.expected);
    }
    return 0;
}

// The members page keeps only what a member can be: a birthday that is no
// day and a name longer than a receipt prints are refused at the cell with
// the reason first; a typed birthday shows as typed and is saved so; the new
// member's card shows no other member's birthday.
int runMemberCells()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+3", "会员", "memberGrid", "memberStatus");
    SCENARIO_REQUIRE(page.main);
    QTableWidget *table = page.table;
    QLabel *status = page.status;
    auto *card = findIn<QLabel>(page.main, QStringLiteral("memberNameLabel"));
    SCENARIO_REQUIRE(card);
    const auto shownDay = [&] {
        return eval(host, QStringLiteral("Shop.dayText(PageManager.CurrentAction.calendar.getDate())")).toString();
    };
    const QString today = eval(host, QStringLiteral("Shop.dayText(new Date())")).toString();
    SCENARIO_CHECK(shownDay() == cellField(host, 0, "birthday") && shownDay() != today);
    const int row = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+n") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return card->text().startsWith(QString::fromUtf8("新会员")); }));
    if (shownDay() != today)
        qCritical("the new member's card shows %s", qPrintable(shownDay()));
    SCENARIO_CHECK(shownDay() == today);

    const struct
    {
        const char *column;
        const char *field;
        QString typed;
        // The reason the message starts with; none when the cell takes it.
        const char *refused;
    } cases[] = {
        { "姓名", "name", QStringLiteral("Li Lei ").repeated(70), "姓名最多 40 个字" },
        { "姓名", "name", QStringLiteral("Li Lei"), nullptr },
        { "手机", "phone", QStringLiteral("13711112222"), nullptr },
        { "生日", "birthday", QStringLiteral("2026-13-45"), "生日应为日期" },
        { "生日", "birthday", QStringLiteral("12ab"), "生日应为日期" },
        { "生日", "birthday", QStringLiteral("1990-05-12"), nullptr },
    };
    for (const auto &edit : cases) {
        const int column = columnCaptioned(table, edit.column);
        SCENARIO_REQUIRE(column >= 0);
        SCENARIO_CHECK(typeInCell(host, table, row, column, edit.field, edit.typed, edit.refused));
    }
    SCENARIO_CHECK(shownDay() == QStringLiteral("1990-05-12"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 位会员"); }));
    ShopDb db;
    SCENARIO_CHECK(
        db.value(QStringLiteral("SELECT name || '/' || birthday FROM members WHERE phone = '13711112222'")).toString()
        == QStringLiteral("Li Lei/1990-05-12"));
    // The page read again goes on from the member just saved.
    SCENARIO_CHECK(QTest::qWaitFor([&] { return table->currentRow() >= 0; }));
    if (cellField(host, table->currentRow(), "phone") != QStringLiteral("13711112222"))
        qCritical("after the save the current row is %d", table->currentRow());
    SCENARIO_CHECK(cellField(host, table->currentRow(), "phone") == QStringLiteral("13711112222"));
    return 0;
}

// A birthday picked on the members page's calendar: paging the calendar
// alone (here from the keyboard) changes no member, and Alt+B makes the day
// picked with the real pointer the member's birthday, to be saved by Alt+S
// like a typed one.
int runMemberPicked()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+3", "会员", "memberGrid", "memberStatus");
    SCENARIO_REQUIRE(page.main);
    QLabel *status = page.status;
    auto *card = findIn<QLabel>(page.main, QStringLiteral("memberNameLabel"));
    auto *picker = findIn<QWidget>(page.main, QStringLiteral("birthdayPicker"));
    SCENARIO_REQUIRE(card && picker);
    auto *days = picker->findChild<QTableWidget *>(QStringLiteral("datePickerTableWidget"));
    auto *next = picker->findChild<QAbstractButton *>(QStringLiteral("datePickerRightButton"));
    SCENARIO_REQUIRE(days && next);
    const auto shownDay = [&] {
        return eval(host, QStringLiteral("Shop.dayText(PageManager.CurrentAction.calendar.getDate())")).toString();
    };
    const auto modified = [&] { return eval(host, QStringLiteral("PageManager.CurrentAction.modified")).toBool(); };
    ShopDb db;
    const QString id = cellField(host, 0, "id");
    const auto saved
        = [&] { return db.value(QStringLiteral("SELECT birthday FROM members WHERE id = ?"), { id }).toString(); };
    const QString before = saved();
    SCENARIO_CHECK(!before.isEmpty() && shownDay() == before);

    // To the calendar's next-month button by Tab alone (Ctrl+Tab out of the grid).
    for (int step = 0; step < 20 && QApplication::focusWidget() != next; ++step) {
        QWidget *focus = QApplication::focusWidget();
        SCENARIO_CHECK(pressKeys(
            { focus && page.table->isAncestorOf(focus) ? QStringLiteral("ctrl+Tab") : QStringLiteral("Tab") }));
    }
    SCENARIO_REQUIRE(QApplication::focusWidget() == next);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return shownDay() != before; }));
    SCENARIO_CHECK(cellField(host, 0, "birthday") == before && !modified());
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().startsWith(QString::fromUtf8("已保存")); }));
    SCENARIO_CHECK(saved() == before);

    // Another month and another day, with the pointer, then the button's key.
    SCENARIO_CHECK(XWindows::click(next, next->rect().center()));
    QTableWidgetItem *fifteenth = nullptr;
    for (int row = 1; row < days->rowCount() && !fifteenth; ++row) {
        for (int column = 0; column < days->columnCount() && !fifteenth; ++column) {
            QTableWidgetItem *item = days->item(row, column);
            if (item && item->text() == QStringLiteral("15"))
                fifteenth = item;
        }
    }
    SCENARIO_REQUIRE(fifteenth);
    SCENARIO_CHECK(XWindows::click(days->viewport(), days->visualItemRect(fifteenth).center()));
    const QString picked = shownDay();
    SCENARIO_CHECK(picked.endsWith(QStringLiteral("-15")) && picked.left(7) != before.left(7));
    SCENARIO_CHECK(cellField(host, 0, "birthday") == before);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+b") }));
    if (!QTest::qWaitFor([&] { return cellField(host, 0, "birthday") == picked; }))
        qCritical("after Alt+B: %s, %s", qPrintable(status->text()), qPrintable(cellField(host, 0, "birthday")));
    SCENARIO_CHECK(cellField(host, 0, "birthday") == picked);
    if (!card->text().contains(picked))
        qCritical("the card says: %s", qPrintable(card->text()));
    SCENARIO_CHECK(card->text().contains(picked) && modified());
    SCENARIO_CHECK(saved() == before);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 位会员"); }));
    if (saved() != picked)
        qCritical("saved %s, picked %s", qPrintable(saved()), qPrintable(picked));
    SCENARIO_CHECK(saved() == picked);
    return 0;
}

// The printed sales list closes with a 合计 line that sums the quantities
// as the footer on screen does, and the amounts.
int runReportTotal()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    // A sale of three pieces today, so that the last seven days have one.
    SCENARIO_REQUIRE(openPage(main, "cash", "收银"));
    eval(host,
        QStringLiteral("var till = PageManager.CurrentAction; till.addCode('G10002'); till.addCode('G10002'); "
                       "till.addCode('G10004'); till.startPayment(); till.confirmPayment();"));
    SCENARIO_REQUIRE(openPage(main, "reports", "报表"));
    auto *print = findIn<QAbstractButton>(main, QStringLiteral("reportPrint"));
    SCENARIO_REQUIRE(print);
    const int pieces = eval(host,
        QStringLiteral("PageManager.CurrentAction.sales.DataSource.reduce(function (sum, row) { "
                       "return sum + Number(row.quantity); }, 0)"))
                           .toInt32();
    SCENARIO_CHECK(pieces >= 3);
    print->click();
    const QString tracePath = qEnvironmentVariable("KPRINT_TRACE");
    QStringList cells;
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        cells.clear();
        for (const TraceEntry &entry : readTrace(tracePath)) {
            if (entry.first == QLatin1String("AddCell"))
                cells.append(
                    QJsonDocument::fromJson(entry.second.toUtf8()).object().value(QLatin1String("Text")).toString());
        }
        return cells.contains(QString::fromUtf8("合计"));
    }));
    // 合计 under 单号, then 时间, 商品, 数量, 金额 and 付款.
    const int total = cells.lastIndexOf(QString::fromUtf8("合计"));
    SCENARIO_CHECK(total + 5 < cells.size());
    if (cells.at(total + 3) != QString::number(pieces))
        qCritical("the 合计 line: %s", qPrintable(cells.mid(total, 6).join(QLatin1Char('|'))));
    SCENARIO_CHECK(cells.at(total + 3) == QString::number(pieces));
    SCENARIO_CHECK(!cells.at(total + 4).isEmpty());
    return 0;
}

// A save of two pages in one transaction fails on the goods page: both
// pages say that nothing of theirs was saved.
int runRollbackAll()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    ShopDb db;
    SCENARIO_REQUIRE(openPage(main, "goods", "商品"));
    const QString taken = db.value(QStringLiteral("SELECT barcode FROM goods WHERE code = 'G10300'")).toString();
    SCENARIO_CHECK(!taken.isEmpty());
    // The fruit: the holder of the code is not in the grid.
    eval(host,
        QString::fromUtf8("var goods = PageManager.CurrentAction; "
                          "goods.categories.tree.SelectedNode = goods.categories.tree.locateNode('水果');"
                          "goods.grid.modifyRowData(0, { barcode: '%1' });")
            .arg(taken));
    SCENARIO_REQUIRE(openPage(main, "members", "会员"));
    const QString remark = QString::fromUtf8("撤回的备注");
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(0, { remarks: '%1' });").arg(remark));
    auto *goodsStatus = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    auto *memberStatus = findIn<QLabel>(main, QStringLiteral("memberStatus"));
    SCENARIO_REQUIRE(goodsStatus && memberStatus);
    {
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        MessageBoxAnswerer save(QString::fromUtf8("保存"), QStringLiteral("unsavedQuestion"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
        SCENARIO_CHECK(save.messages().size() == 2);
    }
    SCENARIO_CHECK(PageManager::mainForm() == main);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM members WHERE remarks = ?"), { remark }).toInt() == 0);
    SCENARIO_CHECK(
        goodsStatus->text().startsWith(QString::fromUtf8("保存失败")) && goodsStatus->text().contains(taken));
    if (!memberStatus->text().contains(QString::fromUtf8("未保存")))
        qCritical("the members page says: %s", qPrintable(memberStatus->text()));
    SCENARIO_CHECK(memberStatus->text().contains(QString::fromUtf8("未保存"))
        && memberStatus->text().contains(QString::fromUtf8("商品")));
    return 0;
}

// The owner and the cashier from the keyboard alone, keys typed on the real
// keyboard of a 1024x768 screen.

// The shown top-level window of that name, or null.
QWidget *shownWindow(const char *name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QLatin1String(name))
            return window;
    }
    return nullptr;
}

// Answers a question window of that name with keys typed on the real
// keyboard, once the window has the keyboard, each time it comes up while
// this lives. The question's loop runs inside the key that opened it, so
// the answer cannot wait for that key's return.
class KeyAnswerer : public QObject
{
public:
    KeyAnswerer(const char *name, const QStringList &keys)
        : m_name(name)
        , m_keys(keys)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *window = shownWindow(m_name);
            if (!window) {
                m_shown = nullptr;
                return;
            }
            if (window == m_shown || !window->isActiveWindow() || !XWindows::hasKeyboard(window)
                || m_typing.state() != QProcess::NotRunning)
                return;
            m_shown = window;
            auto *focus = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            m_focused.append(focus && window->isAncestorOf(focus) ? focus->text() : QString());
            m_typing.start(QStringLiteral("xdotool"),
                QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60") } + m_keys);
        });
        m_timer.start(20);
    }
    ~KeyAnswerer() override { m_typing.waitForFinished(); }

    // The caption of the button that had the keyboard, each time the window came up.
    QStringList focused() const { return m_focused; }

private:
    const char *m_name;
    QStringList m_keys;
    QTimer m_timer;
    QProcess m_typing;
    QPointer<QWidget> m_shown;
    QStringList m_focused;
};

// After a key that must change nothing: the events it set off have run.
void settle()
{
    QTest::qWait(400);
}

// The goods page is shown and has read its goods.
bool goodsShown(Host &host, Form *main)
{
    return QTest::qWaitFor([&] {
        auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
        return pages && pages->tabText(pages->currentIndex()) == QString::fromUtf8("商品")
            && eval(host, QStringLiteral("PageManager.CurrentAction.ready")).toBool();
    });
}

bool loginShown(QWidget *login)
{
    return login && login->isVisible() && PageManager::mainForm()
        && PageManager::mainForm()->get_Title() == QString::fromUtf8("nimbo 登录");
}

// Leaving the program asks once, from the login and from the main screen,
// with the keyboard on 退出 (Enter); Escape stays. Escape at the login (the
// first and the one 注销 brings back) leaves nothing. A page with unsaved
// work asks its own question and no second one.
int runQuitAsks()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(XWindows::movePointer(0, 0));
    SCENARIO_CHECK(startDemo(host));
    QPointer<QWidget> login = PageManager::mainForm()->window();
    SCENARIO_CHECK(hasTheKeyboard(login));
    SCENARIO_CHECK(findIn<QAbstractButton>(PageManager::mainForm(), QStringLiteral("exitButton"))->text()
        == QString::fromUtf8("退出 Alt+&X"));
    KeyAnswerer stay("quitQuestion", { QStringLiteral("Escape") });
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    settle();
    SCENARIO_CHECK(loginShown(login) && stay.focused().isEmpty());
    const QStringList asked = { QString::fromUtf8("退出 Enter") };
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+x") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return stay.focused() == asked && !shownWindow("quitQuestion"); }));
    settle();
    SCENARIO_CHECK(loginShown(login) && hasTheKeyboard(login));

    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    QPointer<QWidget> window = main->window();
    SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+x") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return stay.focused() == asked + asked && !shownWindow("quitQuestion"); }));
    settle();
    SCENARIO_CHECK(window && window->isVisible() && PageManager::mainForm() == main);

    // 注销 leaves no question; Escape at the login it brings back stays.
    SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+l") }));
    SCENARIO_CHECK(loggedOut(main));
    login = PageManager::mainForm()->window();
    SCENARIO_CHECK(hasTheKeyboard(login) && pressKeys({ QStringLiteral("Escape") }));
    settle();
    SCENARIO_CHECK(loginShown(login) && stay.focused().size() == 2);

    // Unsaved goods: their question is the only one; Escape stays, and
    // 不保存 (Tab from 保存) leaves without saving.
    main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(main);
    window = main->window();
    SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+2") }) && goodsShown(host, main));
    ShopDb db;
    const QString code = eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(1).code")).toString();
    const double price = db.row(code).price;
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(1, { price: 77 })"));
    {
        KeyAnswerer keep("unsavedQuestion", { QStringLiteral("Escape") });
        SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+x") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return keep.focused().size() == 1 && !shownWindow("unsavedQuestion"); }));
    }
    settle();
    SCENARIO_CHECK(window && window->isVisible());
    KeyAnswerer discard("unsavedQuestion", { QStringLiteral("Tab"), QStringLiteral("Return") });
    SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+x") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
    SCENARIO_CHECK(discard.focused() == QStringList { QString::fromUtf8("保存") });
    SCENARIO_CHECK(stay.focused().size() == 2);
    SCENARIO_CHECK(qFuzzyCompare(db.row(code).price, price));
    return 0;
}

// Enter on the question leaves: from the login (VESK_QUIT_FROM=login) or
// from the main screen.
int runQuitByEnter()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    SCENARIO_CHECK(XWindows::movePointer(0, 0));
    SCENARIO_CHECK(startDemo(host));
    QPointer<QWidget> window = PageManager::mainForm()->window();
    if (qEnvironmentVariable("VESK_QUIT_FROM") != QLatin1String("login")) {
        Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
        SCENARIO_REQUIRE(main);
        window = main->window();
    }
    SCENARIO_CHECK(hasTheKeyboard(window));
    KeyAnswerer leave("quitQuestion", { QStringLiteral("Return") });
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+x") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
    SCENARIO_CHECK(leave.focused() == QStringList { QString::fromUtf8("退出 Enter") });
    return 0;
}

// The demo started and the owner logged in, the main screen with the
// keyboard; null when a step failed.
Form *ownerOnTheKiosk(Host &host)
{
    if (!host.initEngine() || !XWindows::movePointer(0, 0) || !startDemo(host))
        return nullptr;
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    return main && hasTheKeyboard(main->window()) ? main : nullptr;
}

// Pixels of a cell that stand out from the cell's own background (its most
// common colour), as the table draws them.
int inkOfCell(QTableWidget *table, int row, int column)
{
    const QRect cell = table->visualRect(table->model()->index(row, column)).adjusted(1, 1, -1, -1);
    const QImage image = table->viewport()->grab(cell).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background))
            background = it.key();
    }
    int ink = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb c = it.key();
        if (qAbs(qRed(c) - qRed(background)) + qAbs(qGreen(c) - qGreen(background)) + qAbs(qBlue(c) - qBlue(background))
            > 100)
            ink += it.value();
    }
    return ink;
}

// The goods page from the keyboard: Alt+2 lands in the grid, the selected
// row shows its ✎ and ✖ as plainly as the others, Space ticks 在售 off,
// Delete asks what ✖ asks, Alt+S keeps the row, and the category tree shows
// a category reached with the arrows before Enter shows its goods.
int runGoodsKeys()
{
    Host host;
    Form *main = ownerOnTheKiosk(host);
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+2") }) && goodsShown(host, main));
    auto *table = findIn<QDataGrid>(main, QStringLiteral("goodsGrid"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_REQUIRE(table && status);
    SCENARIO_CHECK(hasTheKeyboard(main->window(), table));
    const int all = table->rowCount();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Down"), QStringLiteral("Down") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return table->currentRow() == 2; }));
    SCENARIO_CHECK(table->rowCount() == all);

    const int operations = table->columnCount() - 1;
    QTest::qWait(200);
    const int selectedInk = inkOfCell(table, 2, operations);
    const int plainInk = inkOfCell(table, 3, operations);
    if (plainInk <= 50 || selectedInk * 10 < plainInk * 9) {
        qCritical("the selected row's buttons show %d pixels, another row's %d", selectedInk, plainInk);
        return 1;
    }

    // Space on 在售 takes the article off sale; Alt+S writes it and the user
    // goes on from that row.
    ShopDb db;
    const auto rowValue = [&](int row, const char *field) {
        return eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).%2").arg(row).arg(field));
    };
    const QString code = rowValue(2, "code").toString();
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT on_sale FROM goods WHERE code = ?"), { code }).toInt() == 1);
    const int onSale = operations - 1;
    for (int i = 0; i < onSale; ++i)
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Right") }));
    SCENARIO_CHECK(table->currentColumn() == onSale);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return rowValue(2, "on_sale").toInt32() == 0; }));
    SCENARIO_CHECK(table->item(2, onSale)->checkState() == Qt::Unchecked);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 1 个商品"); }));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT on_sale FROM goods WHERE code = ?"), { code }).toInt() == 0);
    SCENARIO_CHECK(hasTheKeyboard(main->window(), table) && table->currentRow() == 2);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Down") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return table->currentRow() == 3; }));
    // Ctrl+Tab leaves the grid, whose Tab walks its cells; Shift+Tab comes back.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+Tab") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus != table && !table->isAncestorOf(focus);
    }));
    SCENARIO_CHECK(tabTo(table, "shift+Tab") && table->currentRow() == 3);

    // Delete on a row never sold: "否" keeps it, "是" takes it out, the save
    // deletes it.
    const QString doomed = rowValue(3, "code").toString();
    SCENARIO_CHECK(db.exec(QStringLiteral("DELETE FROM sales WHERE goods_code = ?"), { doomed }));
    {
        MessageBoxAnswerer no(QString::fromUtf8("否"));
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Delete") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return no.messages().size() == 1; }));
        SCENARIO_CHECK(
            no.messages().first().contains(QString::fromUtf8("删除商品“%1”吗？").arg(rowValue(3, "name").toString())));
    }
    SCENARIO_CHECK(rowValue(3, "code").toString() == doomed);
    {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        SCENARIO_CHECK(hasTheKeyboard(main->window(), table) && pressKeys({ QStringLiteral("Delete") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return yes.messages().size() == 1; }));
    }
    SCENARIO_CHECK(QTest::qWaitFor([&] { return rowValue(3, "code").toString() != doomed; }));
    SCENARIO_CHECK(hasTheKeyboard(main->window(), table) && pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("已保存 0 个商品，删除 1 个"); }));
    SCENARIO_CHECK(db.row(doomed).code.isEmpty());

    // Ctrl+Shift+Tab leaves the grid for the tree; the arrows only show
    // another category, Enter shows its goods.
    auto *tree = findIn<QTreeView>(main, QStringLiteral("categoryTree"));
    SCENARIO_REQUIRE(tree);
    const int shown = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+shift+Tab") }));
    SCENARIO_CHECK(hasTheKeyboard(main->window(), tree));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Down"), QStringLiteral("Down") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return status->text().contains(QString::fromUtf8("按 Enter 显示分类")); }));
    settle();
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() == shown);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor(
        [&] { return eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32() < shown; }));
    SCENARIO_CHECK(!status->text().contains(QString::fromUtf8("按 Enter")));
    return 0;
}

// The number of pages the main screen shows, and the title of the one shown.
QString pageShown(Form *main)
{
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    return pages ? pages->tabText(pages->currentIndex()) : QString();
}

// Pages closed from the keyboard and the appointments' days: Ctrl+W closes
// the page shown, Ctrl+F4 too, asking first where work is unsaved; the
// arrows move the chosen day, Enter lists it, Tab goes on to the months.
int runPageKeys()
{
    Host host;
    Form *main = ownerOnTheKiosk(host);
    SCENARIO_REQUIRE(main);
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    const auto shown = [&](const char *title) {
        return QTest::qWaitFor([&] { return pageShown(main) == QString::fromUtf8(title); });
    };
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+5") }) && shown("报表"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+3") }) && shown("会员"));
    const int open = pages->count();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == open - 1; }));
    SCENARIO_CHECK(pageShown(main) != QString::fromUtf8("会员"));

    // Unsaved goods: Ctrl+W asks; Escape stays, the edit kept; Ctrl+F4 asks
    // again and 不保存 closes the page.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+2") }) && goodsShown(host, main));
    eval(host, QStringLiteral("PageManager.CurrentAction.grid.modifyRowData(0, { price: 66 })"));
    {
        KeyAnswerer stay("unsavedQuestion", { QStringLiteral("Escape") });
        SCENARIO_CHECK(hasTheKeyboard(main->window()) && pressKeys({ QStringLiteral("ctrl+w") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return stay.focused().size() == 1 && !shownWindow("unsavedQuestion"); }));
    }
    settle();
    SCENARIO_CHECK(pageShown(main) == QString::fromUtf8("商品") && pages->count() == open);
    SCENARIO_CHECK(qFuzzyCompare(
        eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(0).price")).toNumber(), 66.0));
    {
        KeyAnswerer discard("unsavedQuestion", { QStringLiteral("Tab"), QStringLiteral("Return") });
        SCENARIO_CHECK(hasTheKeyboard(main->window()) && pressKeys({ QStringLiteral("ctrl+F4") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == open - 1; }));
        SCENARIO_CHECK(discard.focused().size() == 1);
    }
    // 首页 stays.
    SCENARIO_CHECK(shown("报表") && pressKeys({ QStringLiteral("ctrl+w") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == open - 2; }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
    settle();
    SCENARIO_CHECK(pages->count() == open - 2 && pageShown(main) == QString::fromUtf8("首页"));

    // The appointments open on today, chosen and with the keyboard.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+4") }) && shown("预约"));
    const QDate today = QDate::currentDate();
    // The day's button in the month shown.
    const auto day = [&](const QDate &date) {
        const QString name = QStringLiteral("day%1").arg(date.day());
        for (QAbstractButton *button : main->window()->findChildren<QAbstractButton *>(name)) {
            if (button->isVisible())
                return button;
        }
        return static_cast<QAbstractButton *>(nullptr);
    };
    SCENARIO_CHECK(hasTheKeyboard(main->window(), day(today)));
    // Right, then Down: a week later, in the next month when it falls there.
    const QDate chosen = today.addDays(8);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Right"), QStringLiteral("Down") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return QApplication::focusWidget() == day(chosen); }));
    auto *title = findIn<QLabel>(main, QStringLiteral("monthLabel"));
    SCENARIO_CHECK(title->text().startsWith(QStringLiteral("%1 年 %2 月").arg(chosen.year()).arg(chosen.month())));
    ShopDb db;
    const QStringList customers = db.texts(QStringLiteral("SELECT customer FROM appointments WHERE day = ?"),
        { chosen.toString(QStringLiteral("yyyy-MM-dd")) });
    auto *detail = findIn<QLabel>(main, QStringLiteral("dayDetailLabel"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(
        QTest::qWaitFor([&] { return detail->text().startsWith(chosen.toString(QStringLiteral("yyyy-MM-dd"))); }));
    for (const QString &customer : customers)
        SCENARIO_CHECK(detail->text().contains(customer));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Tab") }));
    SCENARIO_CHECK(
        hasTheKeyboard(main->window(), findIn<QAbstractButton>(main, QStringLiteral("previousMonthButton"))));
    // Tab comes back to the chosen day, not to the first of the month.
    SCENARIO_CHECK(tabTo(day(chosen)));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Tab") }));
    SCENARIO_CHECK(QApplication::focusWidget() != day(chosen));
    return 0;
}

// The report from the keyboard: Alt+P brings the keyboard to 打印 without
// printing, Alt+Down opens its drop-down, Enter with none of its entries
// chosen closes it without printing, and Tab leaves the sales list.
int runReportKeys()
{
    Host host;
    Form *main = ownerOnTheKiosk(host);
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+5") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pageShown(main) == QString::fromUtf8("报表"); }));
    auto *print = findIn<QPushButton>(main, QStringLiteral("reportPrint"));
    auto *sales = findIn<QDataGrid>(main, QStringLiteral("salesGrid"));
    SCENARIO_REQUIRE(print && sales);
    SCENARIO_CHECK(print->text().contains(QStringLiteral("Alt+P")) && print->text().contains(QStringLiteral("Alt+↓")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+p") }));
    SCENARIO_CHECK(hasTheKeyboard(main->window(), print));
    const auto panel = [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->inherits("QDropDownPanel"))
                return window;
        }
        return static_cast<QWidget *>(nullptr);
    };
    SCENARIO_CHECK(!panel());
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+Down") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return panel() != nullptr; }));
    QStringList entries;
    for (QAbstractButton *entry : panel()->findChildren<QAbstractButton *>())
        entries << entry->text();
    SCENARIO_CHECK(entries == QString::fromUtf8("设计 预览 导出Excel").split(QLatin1Char(' ')));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !panel(); }));
    {
        // A print would say that this till has no report library.
        MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+Down") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return panel() != nullptr; }));
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return !panel(); }));
        QTest::qWait(300);
        if (!answerer.messages().isEmpty())
            qCritical("Enter on the open drop-down: %s", qPrintable(answerer.messages().join(QLatin1Char('|'))));
        SCENARIO_CHECK(answerer.messages().isEmpty());
        SCENARIO_CHECK(hasTheKeyboard(main->window(), print));
    }

    // Tab reaches the sales list and leaves it on the next Tab, the row kept.
    SCENARIO_CHECK(tabTo(sales));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Down") }));
    const int row = sales->currentRow();
    SCENARIO_CHECK(row >= 0);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Tab") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return QApplication::focusWidget() != sales; }));
    SCENARIO_CHECK(sales->currentRow() == row);
    return 0;
}

// Escape closes an open cell editor and keeps the cell as it was: a name
// being typed, and a supplier cell opened again after the message that
// refused a typed supplier.
int runCellEscape()
{
    Host host;
    Form *main = ownerOnTheKiosk(host);
    SCENARIO_REQUIRE(main);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+2") }) && goodsShown(host, main));
    auto *table = findIn<QDataGrid>(main, QStringLiteral("goodsGrid"));
    SCENARIO_REQUIRE(table);
    const auto rowValue = [&](int row, const char *field) {
        return eval(host, QStringLiteral("PageManager.CurrentAction.grid.getRowData(%1).%2").arg(row).arg(field))
            .toString();
    };
    const auto editing = [&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && table->viewport()->isAncestorOf(focus);
    };
    const int name = 2;
    const int supplier = 3;
    const QString oldName = rowValue(1, "name");
    const QString oldSupplier = rowValue(1, "supplier_name");
    SCENARIO_CHECK(!oldSupplier.isEmpty());
    SCENARIO_CHECK(hasTheKeyboard(main->window(), table));
    SCENARIO_CHECK(
        pressKeys({ QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("F2") }));
    SCENARIO_CHECK(QTest::qWaitFor(editing));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("abc")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !editing() && QApplication::focusWidget() == table; }));
    SCENARIO_CHECK(table->currentRow() == 1 && table->currentColumn() == name);
    SCENARIO_CHECK(table->item(1, name)->text() == oldName && rowValue(1, "name") == oldName);

    // A supplier that names none is refused with a message, and the cell
    // opens again to be typed anew; it closes with Escape, its list too,
    // and keeps its supplier.
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Right"), QStringLiteral("F2") }));
    SCENARIO_CHECK(QTest::qWaitFor(editing));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("zzz")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
    SCENARIO_CHECK(hasTheKeyboard(main->window()));
    SCENARIO_CHECK(rowValue(1, "supplier_name") == oldSupplier);
    SCENARIO_CHECK(
        QTest::qWaitFor([&] { return editing() && table->currentRow() == 1 && table->currentColumn() == supplier; }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("x")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !editing() && QApplication::focusWidget() == table; }));
    SCENARIO_CHECK(table->item(1, supplier)->text() == oldSupplier && rowValue(1, "supplier_name") == oldSupplier);
    return 0;
}

// The scenario of that name from this block; -1 when it has none.
// ---- Numbers stored as typed or refused; the tab menu and the members'
// calendar from the keyboard ----

// The reason the balloon beside the field shows now; empty when none.
QString hintShown()
{
    Widget *hint = UIUtils::currentHint();
    return hint ? hint->property("Text").toString() : QString();
}

// Answers the next menu that pops up with keys typed on the real keyboard,
// once it shows; it notes the menu's items and where it opened. The menu's
// loop runs inside the key that opened it, so the answer cannot wait for
// that key's return.
class MenuAnswerer : public QObject
{
public:
    explicit MenuAnswerer(const QStringList &keys)
        : m_keys(keys)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || m_answered)
                return;
            m_answered = true;
            for (QAction *action : menu->actions())
                m_items.append(action->text());
            m_at = menu->geometry().topLeft();
            m_typing.start(QStringLiteral("xdotool"),
                QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80") } + m_keys);
        });
        m_timer.start(20);
    }
    ~MenuAnswerer() override { m_typing.waitForFinished(); }

    // Whether a menu came up and was answered, and is gone.
    bool answered() const { return m_answered && !QApplication::activePopupWidget(); }
    QStringList items() const { return m_items; }
    QPoint at() const { return m_at; }

private:
    QStringList m_keys;
    QTimer m_timer;
    QProcess m_typing;
    bool m_answered = false;
    QStringList m_items;
    QPoint m_at;
};

// A number cell or field refused what was typed, with its reason, and is
// still open with the text as typed: Enter took nothing, and nothing on the
// screen looks like a number taken.
bool refusedAsTyped(QWidget *where, const QString &typed, const char *reason)
{
    if (!QTest::qWaitFor([&] { return hintShown() == QString::fromUtf8(reason); })) {
        qCritical("after %s the hint says: %s", qPrintable(typed), qPrintable(hintShown()));
        return false;
    }
    QTest::qWait(200);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor || !where->isAncestorOf(editor) || editor->text() != typed) {
        QWidget *focus = QApplication::focusWidget();
        qCritical("after %s the keyboard is in %s holding %s", qPrintable(typed),
            editor ? qPrintable(editor->objectName()) : (focus ? focus->metaObject()->className() : "no field"),
            editor ? qPrintable(editor->text()) : "");
        return false;
    }
    return true;
}

// A whole number given a fraction and numbers longer than their cells are
// refused at the key with their reason, never stored cut or run together
// (1.5 as 15, 99999999999 as 999999999); Alt+S with the cell still open,
// and again once it is given up, saves nothing. The
// till's 实收 refuses a digit past the amount it can take, with its reason,
// and keeps the amount it had, which Enter then pays.
int runNumbersRefused()
{
    ShopDb db;
    Host host;
    const OwnersPage page = ownersPage(host, "alt+2", "商品", "goodsGrid", "goodsStatus");
    SCENARIO_REQUIRE(page.main);
    QTableWidget *table = page.table;
    const int row = rowWith(host, QStringLiteral("grid"), "code", QStringLiteral("G10003"));
    const int stock = columnCaptioned(table, "库存");
    const int price = columnCaptioned(table, "单价");
    SCENARIO_REQUIRE(row >= 0 && stock >= 0 && price >= 0);
    const GoodsRow before = db.row(QStringLiteral("G10003"));
    SCENARIO_REQUIRE(before.code == QStringLiteral("G10003"));
    const struct
    {
        int column;
        const char *typed;
        const char *reason;
    } cases[] = {
        { stock, "1.5", "只能输入整数" },
        { stock, "2,75", "只能输入整数" },
        { stock, "99999999999", "最多只能输入 9 位" },
        { price, "12345678901", "最多只能输入 9 位" },
    };
    // Alt+S, then the goods row as it was read.
    const auto savedUnchanged = [&](const char *typed, const char *when) {
        if (!pressKeys({ QStringLiteral("alt+s") }))
            return false;
        QTest::qWait(300);
        const GoodsRow after = db.row(QStringLiteral("G10003"));
        if (after.stock == before.stock && qFuzzyCompare(after.price, before.price))
            return true;
        qCritical("%s stored stock %d, price %g %s", typed, after.stock, after.price, when);
        return false;
    };
    for (const auto &c : cases) {
        UIUtils::hideHint();
        SCENARIO_CHECK(replaceCell(table, row, c.column, QLatin1String(c.typed)));
        SCENARIO_CHECK(refusedAsTyped(table, QLatin1String(c.typed), c.reason));
        SCENARIO_CHECK(savedUnchanged(c.typed, "with the cell open"));
        // The page goes back to its row after the save, which ends the edit
        // as a click elsewhere does: the cell keeps its value, with the reason.
        SCENARIO_CHECK(QTest::qWaitFor([&] { return hintShown() == QString::fromUtf8(c.reason); }));
        if (qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return table->hasFocus(); }));
        SCENARIO_CHECK(savedUnchanged(c.typed, "once given up"));
    }

    // A member's discount is a whole number too.
    SCENARIO_CHECK(pageByKey(page.main, "alt+3", "会员"));
    auto *members = findIn<QDataGrid>(page.main, QStringLiteral("memberGrid"));
    SCENARIO_REQUIRE(members);
    const int discount = columnCaptioned(members, "折扣（%）");
    SCENARIO_REQUIRE(discount >= 0);
    const QString id = cellField(host, 0, "id");
    const int discountBefore = db.value(QStringLiteral("SELECT discount FROM members WHERE id = ?"), { id }).toInt();
    UIUtils::hideHint();
    SCENARIO_CHECK(replaceCell(members, 0, discount, QStringLiteral("8.5")));
    SCENARIO_CHECK(refusedAsTyped(members, QStringLiteral("8.5"), "只能输入整数"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape"), QStringLiteral("alt+s") }));
    QTest::qWait(300);
    SCENARIO_CHECK(
        db.value(QStringLiteral("SELECT discount FROM members WHERE id = ?"), { id }).toInt() == discountBefore);

    // 实收 takes no more than a sale can come to: 14 nines stay as typed,
    // refused with the reason, and Enter pays nothing; the last taken back,
    // Enter pays the 13.
    SCENARIO_CHECK(pageByKey(page.main, "alt+1", "收银"));
    auto *paid = findIn<QLineEdit>(page.main, QStringLiteral("paidEdit"));
    auto *code = findIn<QLineEdit>(page.main, QStringLiteral("codeEdit"));
    SCENARIO_REQUIRE(paid && code);
    const int sales = db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt();
    SCENARIO_CHECK(hasTheKeyboard(page.main->window(), code));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("G10002")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("F12") }));
    SCENARIO_CHECK(hasTheKeyboard(page.main->window(), paid));
    UIUtils::hideHint();
    const QString tooMuch = QStringLiteral("9").repeated(14);
    SCENARIO_CHECK(XWindows::type(tooMuch));
    SCENARIO_CHECK(refusedAsTyped(paid->window(), tooMuch, "不能大于 9999999999999"));
    auto *said = findIn<QLabel>(page.main, QStringLiteral("cashStatus"));
    SCENARIO_REQUIRE(said);
    SCENARIO_CHECK(said->text().startsWith(QString::fromUtf8("实收最多 13 位整数")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(refusedAsTyped(paid->window(), tooMuch, "不能大于 9999999999999"));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt() == sales);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("BackSpace") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return said->text().isEmpty(); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(
        QTest::qWaitFor([&] { return db.value(QStringLiteral("SELECT count(*) FROM sales")).toInt() > sales; }));
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT count(*) FROM sales WHERE paid = 9999999999999")).toInt() == 1);
    return 0;
}

// The menu of the page tabs opens by Shift+F10 and the Menu key under the
// page shown, and its 关闭其他 and 关闭全部 work from the keyboard; Alt+3
// on the members page shown lands in its grid; Tab reaches the calendar's
// days, the arrows move the day and Enter makes it the member's birthday.
int runMenuAndCalendar()
{
    Host host;
    Form *main = ownerOnTheKiosk(host);
    SCENARIO_REQUIRE(main);
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    SCENARIO_CHECK(pageByKey(main, "alt+3", "会员") && pageByKey(main, "alt+2", "商品") && goodsShown(host, main));
    const int open = pages->count();
    SCENARIO_CHECK(open == 3);
    const QRect tab = pages->tabBar()->tabRect(pages->currentIndex());
    const QPoint underTab = pages->tabBar()->mapToGlobal(tab.bottomLeft());
    const QStringList items = QString::fromUtf8("关闭|关闭其他|关闭全部").split(QLatin1Char('|'));
    for (const char *key : { "shift+F10", "Menu" }) {
        MenuAnswerer escape({ QStringLiteral("Escape") });
        SCENARIO_CHECK(hasTheKeyboard(main->window()) && pressKeys({ QLatin1String(key) }));
        if (!QTest::qWaitFor([&] { return escape.answered(); }))
            qCritical("%s opened no menu", key);
        SCENARIO_CHECK(escape.answered() && escape.items() == items);
        // Under the tab of the page shown, where the pointer is not.
        SCENARIO_CHECK((escape.at() - underTab).manhattanLength() < 40);
        settle();
        SCENARIO_CHECK(pages->count() == open);
    }
    // 关闭其他 takes the members page away, the goods page stays.
    {
        MenuAnswerer others({ QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("shift+F10") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return others.answered() && pages->count() == 2; }));
        SCENARIO_CHECK(pageShown(main) == QString::fromUtf8("商品"));
    }
    // 关闭全部, the last item, by the Menu key: 首页 stays.
    {
        MenuAnswerer all({ QStringLiteral("Up"), QStringLiteral("Return") });
        SCENARIO_CHECK(hasTheKeyboard(main->window()) && pressKeys({ QStringLiteral("Menu") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return all.answered() && pages->count() == 1; }));
        SCENARIO_CHECK(pageShown(main) == QString::fromUtf8("首页"));
    }

    // Alt+3 again on the members page shown brings the keyboard to its grid.
    SCENARIO_CHECK(pageByKey(main, "alt+3", "会员"));
    auto *grid = findIn<QDataGrid>(main, QStringLiteral("memberGrid"));
    auto *picker = findIn<QWidget>(main, QStringLiteral("birthdayPicker"));
    SCENARIO_REQUIRE(grid && picker);
    auto *days = picker->findChild<QTableWidget *>(QStringLiteral("datePickerTableWidget"));
    SCENARIO_REQUIRE(days);
    const auto inGrid = [&] { return grid->isAncestorOf(QApplication::focusWidget()); };
    SCENARIO_CHECK(QTest::qWaitFor(inGrid));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+Tab"), QStringLiteral("Tab") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !inGrid(); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+3") }));
    if (!QTest::qWaitFor(inGrid) && QApplication::focusWidget())
        qCritical("Alt+3 left the keyboard on %s", qPrintable(QApplication::focusWidget()->objectName()));
    SCENARIO_CHECK(inGrid());

    // The calendar's days by Tab (Ctrl+Tab out of the grid), the day by the
    // arrows, Enter takes it.
    const auto shownDay = [&] {
        return eval(host, QStringLiteral("Shop.dayText(PageManager.CurrentAction.calendar.getDate())")).toString();
    };
    const int row = eval(host, QStringLiteral("PageManager.CurrentAction.grid.SelectedRowIndex")).toInt32();
    SCENARIO_REQUIRE(row >= 0);
    const QString before = cellField(host, row, "birthday");
    const QString member = cellField(host, row, "id");
    for (int step = 0; step < 20 && QApplication::focusWidget() != days; ++step)
        SCENARIO_CHECK(pressKeys({ inGrid() ? QStringLiteral("ctrl+Tab") : QStringLiteral("Tab") }));
    if (QApplication::focusWidget() != days)
        qCritical("Tab never reached the calendar's days");
    SCENARIO_REQUIRE(QApplication::focusWidget() == days);
    const QDate start = QDate::fromString(shownDay(), QStringLiteral("yyyy-MM-dd"));
    SCENARIO_REQUIRE(start.isValid());
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down") }));
    const QString wanted = start.addDays(15).toString(QStringLiteral("yyyy-MM-dd"));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return shownDay() == wanted; }));
    // Choosing the day changes no member; Enter does.
    SCENARIO_CHECK(cellField(host, row, "birthday") == before && days->hasFocus());
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    if (!QTest::qWaitFor([&] { return cellField(host, row, "birthday") == wanted; }))
        qCritical("after Enter the birthday is %s, the day %s", qPrintable(cellField(host, row, "birthday")),
            qPrintable(wanted));
    SCENARIO_CHECK(cellField(host, row, "birthday") == wanted);
    SCENARIO_CHECK(eval(host, QStringLiteral("PageManager.CurrentAction.modified")).toBool());
    // The unsaved question shows its keys; N answers 不保存.
    {
        KeyAnswerer discard("unsavedQuestion", { QStringLiteral("n") });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == 1; }));
        SCENARIO_CHECK(discard.focused().size() == 1);
    }
    ShopDb db;
    SCENARIO_CHECK(
        db.value(QStringLiteral("SELECT birthday FROM members WHERE id = ?"), { member }).toString() != wanted);
    return 0;
}

// The report's 从 holds the day typed: one the calendar does not have
// (2023-02-29) is said to be none, and the report does not run from another
// day, whether 查询 comes by its key with the keyboard still in the field or
// after the field was left; put right, the report runs from the day typed.
int runReportDayRefused()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+5", "报表", "salesGrid", "reportStatus");
    SCENARIO_REQUIRE(page.main);
    QWidget *from = findIn<QDateEdit>(page.main, QStringLiteral("reportFrom"));
    QLineEdit *line = from ? from->findChild<QLineEdit *>() : nullptr;
    SCENARIO_REQUIRE(line);
    const auto fromText = [&] { return eval(host, QStringLiteral("PageManager.CurrentAction.from.Text")).toString(); };
    const auto refused = [&] {
        const QString status = page.status->text();
        if (!status.contains(QString::fromUtf8("“2023-02-29”不是日期"))
            || status.contains(QStringLiteral("2023-02-28")))
            qCritical("the status says %s", qPrintable(status));
        return status.contains(QString::fromUtf8("“2023-02-29”不是日期"))
            && !status.contains(QStringLiteral("2023-02-28"));
    };
    SCENARIO_CHECK(tabTo(from));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+a") }) && XWindows::type(QStringLiteral("2023-02-29")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+c") }));
    SCENARIO_CHECK(QTest::qWaitFor(refused));
    SCENARIO_CHECK(fromText() == QStringLiteral("2023-02-29"));
    // Left, the field keeps the text and says why it is no day.
    UIUtils::hideHint();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Tab") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        Widget *hint = UIUtils::currentHint();
        return hint && hint->property("Text").toString().contains(QString::fromUtf8("“2023-02-29”不是日期"));
    }));
    SCENARIO_CHECK(line->text() == QStringLiteral("2023-02-29") && fromText() == QStringLiteral("2023-02-29"));
    page.status->clear();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+c") }));
    SCENARIO_CHECK(QTest::qWaitFor(refused));
    // Put right, the report runs from that day.
    SCENARIO_CHECK(tabTo(from));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+a") }) && XWindows::type(QStringLiteral("2023-02-27")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+c") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return page.status->text().startsWith(QStringLiteral("2023-02-27 ")); }));
    return 0;
}

// The goods page on a 1024x768 screen: a day that does not exist typed
// into 上架日期, its right-most column, is refused with a balloon that lies
// wholly on the screen and points at the cell; Escape gives the typing up
// and takes the balloon with it, and no other comes in its place.
int runDateRefusedAtTheScreenEdge()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+2", "商品", "goodsGrid", "goodsStatus");
    SCENARIO_REQUIRE(page.main);
    QDataGrid *table = page.table;
    const int row = rowWith(host, QStringLiteral("grid"), "code", QStringLiteral("G10003"));
    const int listed = columnCaptioned(table, "上架日期");
    SCENARIO_REQUIRE(row >= 0 && listed >= 0);
    const QString before = cellField(host, row, "listed");
    for (const char *typed : { "2023-02-29", "2024-02-30" }) {
        // The date editor itself holds the focus, not a line edit in it.
        SCENARIO_CHECK(hasTheKeyboard(table->window()));
        table->setFocus();
        table->setCurrentCell(row, listed);
        SCENARIO_CHECK(pressKeys({ QStringLiteral("F2") }) && QTest::qWaitFor([&] { return table->isEditing(); }));
        SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+a") }) && XWindows::type(QString::fromLatin1(typed)));
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return hintShown().contains(QLatin1String(typed)); }));
        QPointer<Widget> hint = UIUtils::currentHint();
        SCENARIO_REQUIRE(hint && hint->widget());
        QWidget *balloon = hint->widget();
        SCENARIO_CHECK(QTest::qWaitFor([&] { return balloon->isVisible(); }));
        const QRect shown = balloon->mask().boundingRect().translated(balloon->geometry().topLeft());
        const QRect screen = balloon->screen()->availableGeometry();
        const QRect cell(table->viewport()->mapToGlobal(table->visualRect(table->currentIndex()).topLeft()),
            table->visualRect(table->currentIndex()).size());
        if (!screen.contains(shown) || shown.left() > cell.left() + 12 || shown.right() < cell.left() + 12)
            qCritical("the balloon lies at %d,%d %dx%d for the cell at %d,%d on a screen %dx%d", shown.x(), shown.y(),
                shown.width(), shown.height(), cell.x(), cell.y(), screen.width(), screen.height());
        SCENARIO_CHECK(screen.contains(shown));
        SCENARIO_CHECK(shown.left() <= cell.left() + 12 && shown.right() >= cell.left() + 12);
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return !table->isEditing() && !hint; }));
        QTest::qWait(200);
        if (UIUtils::currentHint())
            qCritical("after Escape the hint says: %s", qPrintable(hintShown()));
        SCENARIO_CHECK(!UIUtils::currentHint());
        SCENARIO_CHECK(cellField(host, row, "listed") == before);
    }
    return 0;
}

int runNumberScenario(const QString &name)
{
    if (name == QLatin1String("numbersRefused"))
        return runNumbersRefused();
    if (name == QLatin1String("reportDayRefused"))
        return runReportDayRefused();
    if (name == QLatin1String("menuAndCalendar"))
        return runMenuAndCalendar();
    if (name == QLatin1String("dateAtTheScreenEdge"))
        return runDateRefusedAtTheScreenEdge();
    return -1;
}

int runKeyboardScenario(const QString &name)
{
    if (name == QLatin1String("quitAsks"))
        return runQuitAsks();
    if (name == QLatin1String("quitByEnter"))
        return runQuitByEnter();
    if (name == QLatin1String("goodsKeys"))
        return runGoodsKeys();
    if (name == QLatin1String("pageKeys"))
        return runPageKeys();
    if (name == QLatin1String("reportKeys"))
        return runReportKeys();
    if (name == QLatin1String("cellEscape"))
        return runCellEscape();
    return -1;
}

// Typing not yet entered in a cell is unsaved work wherever leaving asks
// about it (Ctrl+W, Alt+X, Alt+L), and one answer to stay keeps the
// program, the page and the text; a cell refused and given up leaves
// nothing to ask about. Each typed on the real keyboard, on a kiosk and
// under openbox, and read back from the database.

// A cell opened from the keyboard and typed over, without Enter.
bool typeOver(QTableWidget *table, int row, int column, const QString &text)
{
    if (!openCell(table, row, column) || !pressKeys({ QStringLiteral("ctrl+a") }))
        return false;
    // xdotool would take a leading minus for one of its options.
    if (text.startsWith(QLatin1Char('-')))
        return pressKeys({ QStringLiteral("minus") }) && XWindows::type(text.mid(1));
    return XWindows::type(text);
}

// The price typed into the row is still on the page: in the cell's open
// editor, or taken into the row.
bool priceKept(Host &host, QTableWidget *table, int row, double typed)
{
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (editor && table->isAncestorOf(editor))
        return qFuzzyCompare(editor->text().toDouble(), typed);
    return qFuzzyCompare(
        eval(host, QStringLiteral("Number(PageManager.CurrentAction.grid.getRowData(%1).price)").arg(row)).toNumber(),
        typed);
}

// The goods page with the price of 精选橙子 typed over, not entered.
struct TypedPrice
{
    Form *main = nullptr;
    QDataGrid *table = nullptr;
    int row = -1;
    QString code;
    double stored = 0;
};

TypedPrice typePrice(Host &host, const QString &typed)
{
    TypedPrice price;
    const OwnersPage page = ownersPage(host, "alt+2", "商品", "goodsGrid", "goodsStatus");
    if (!page.main)
        return price;
    const int row = rowWith(host, QStringLiteral("grid"), "name", QString::fromUtf8("精选橙子"));
    const int column = columnCaptioned(page.table, "单价");
    if (row < 0 || column < 0)
        return price;
    price.code = cellField(host, row, "code");
    ShopDb db;
    price.stored = db.row(price.code).price;
    if (qFuzzyCompare(price.stored, typed.toDouble()) || !typeOver(page.table, row, column, typed))
        return price;
    price.main = page.main;
    price.table = page.table;
    price.row = row;
    return price;
}

// Ctrl+W with a price typed: 留在本页 keeps the page and the typing, 保存
// writes it; a remark typed on the members page likewise.
int runTypedClose()
{
    Host host;
    const TypedPrice price = typePrice(host, QStringLiteral("3.33"));
    SCENARIO_REQUIRE(price.main);
    Form *main = price.main;
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    const int open = pages->count();
    ShopDb db;
    {
        KeyAnswerer stay("unsavedQuestion", { QStringLiteral("Escape") });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return stay.focused().size() == 1 && !shownWindow("unsavedQuestion"); }));
    }
    settle();
    SCENARIO_CHECK(pages->count() == open && pageShown(main) == QString::fromUtf8("商品"));
    SCENARIO_CHECK(priceKept(host, price.table, price.row, 3.33));
    SCENARIO_CHECK(qFuzzyCompare(db.row(price.code).price, price.stored));
    {
        KeyAnswerer save("unsavedQuestion", { QStringLiteral("Return") });
        SCENARIO_CHECK(hasTheKeyboard(main->window()) && pressKeys({ QStringLiteral("ctrl+w") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == open - 1; }));
        SCENARIO_CHECK(save.focused() == QStringList { QString::fromUtf8("保存") });
    }
    SCENARIO_CHECK(qFuzzyCompare(db.row(price.code).price, 3.33));

    SCENARIO_CHECK(pageByKey(main, "alt+3", "会员"));
    auto *members = findIn<QDataGrid>(main, QStringLiteral("memberGrid"));
    SCENARIO_REQUIRE(members);
    const QString id = eval(host, QStringLiteral("String(PageManager.CurrentAction.grid.getRowData(0).id)")).toString();
    SCENARIO_CHECK(typeOver(members, 0, columnCaptioned(members, "备注"), QStringLiteral("likes oranges")));
    {
        KeyAnswerer save("unsavedQuestion", { QStringLiteral("Return") });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == open - 1; }));
        SCENARIO_CHECK(save.focused().size() == 1);
    }
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT remarks FROM members WHERE id = ?"), { id }).toString()
        == QStringLiteral("likes oranges"));

    return 0;
}

// A cell refused and given up with Escape leaves the page with nothing to
// ask at Ctrl+W: a stock of -5, a pasted name too long, whose message names
// the article as it is stored. A -5 still being typed is refused at Ctrl+W
// with its reason and keeps the page.
int runRefusedClose()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+2", "商品", "goodsGrid", "goodsStatus");
    SCENARIO_REQUIRE(page.main);
    Form *main = page.main;
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_REQUIRE(pages);
    const int open = pages->count();
    ShopDb db;
    const QString code
        = cellField(host, rowWith(host, QStringLiteral("grid"), "name", QString::fromUtf8("精选橙子")), "code");
    const QString article = QString::fromUtf8("“精选橙子”（%1）").arg(code);
    const int stock = db.row(code).stock;
    const struct
    {
        const char *column;
        QString typed;
        bool entered;
        const char *reason;
    } refusals[] = {
        { "库存", QStringLiteral("-5"), true, "库存应为 0 或以上的整数：" },
        { "商品名称", QStringLiteral("Fresh Oranges ").repeated(4), true, "商品名称最多 40 个字，输入了 56 个字：" },
        { "库存", QStringLiteral("-5"), false, "库存应为 0 或以上的整数：" },
    };
    for (const auto &refusal : refusals) {
        SCENARIO_CHECK(pageByKey(main, "alt+2", "商品") && goodsShown(host, main));
        auto *goods = findIn<QDataGrid>(main, QStringLiteral("goodsGrid"));
        SCENARIO_REQUIRE(goods);
        const int row = rowWith(host, QStringLiteral("grid"), "code", code);
        const int column = columnCaptioned(goods, refusal.column);
        KeyAnswerer asked("unsavedQuestion", { QStringLiteral("Escape") });
        {
            MessageBoxAnswerer okay(QString::fromUtf8("确定"));
            okay.answerOnceActive();
            if (refusal.entered) {
                SCENARIO_CHECK(replaceCell(goods, row, column, refusal.typed));
            } else {
                SCENARIO_CHECK(typeOver(goods, row, column, refusal.typed));
                SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
            }
            SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
            const QString told = okay.messages().first();
            if (!told.startsWith(QString::fromUtf8(refusal.reason) + article))
                qCritical("refused: %s", qPrintable(told));
            SCENARIO_CHECK(told.startsWith(QString::fromUtf8(refusal.reason) + article));
            settle();
        }
        SCENARIO_CHECK(pages->count() == open && pageShown(main) == QString::fromUtf8("商品"));
        // Given up: Escape closes the cell opened again.
        SCENARIO_CHECK(hasTheKeyboard(main->window()) && pressKeys({ QStringLiteral("Escape") }));
        settle();
        SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == open - 1; }));
        SCENARIO_CHECK(asked.focused().isEmpty());
    }
    SCENARIO_CHECK(db.row(code).stock == stock);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT name FROM goods WHERE code = ?"), { code }).toString()
        == QString::fromUtf8("精选橙子"));
    return 0;
}

// Alt+X with a price typed asks about the page first, and only that:
// 留在本页 keeps the program, the page and the typing; 保存 writes the
// price and leaves.
int runTypedQuit()
{
    Host host;
    const TypedPrice price = typePrice(host, QStringLiteral("6.66"));
    SCENARIO_REQUIRE(price.main);
    QPointer<QWidget> window = price.main->window();
    ShopDb db;
    KeyAnswerer quitAsked("quitQuestion", { QStringLiteral("Escape") });
    {
        KeyAnswerer stay("unsavedQuestion", { QStringLiteral("Escape") });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+x") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return stay.focused().size() == 1 && !shownWindow("unsavedQuestion"); }));
    }
    settle();
    SCENARIO_CHECK(window && window->isVisible() && PageManager::mainForm() == price.main);
    SCENARIO_CHECK(pageShown(price.main) == QString::fromUtf8("商品"));
    SCENARIO_CHECK(priceKept(host, price.table, price.row, 6.66));
    SCENARIO_CHECK(qFuzzyCompare(db.row(price.code).price, price.stored));
    {
        KeyAnswerer save("unsavedQuestion", { QStringLiteral("Return") });
        SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+x") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
        SCENARIO_CHECK(save.focused().size() == 1);
    }
    SCENARIO_CHECK(quitAsked.focused().isEmpty());
    SCENARIO_CHECK(qFuzzyCompare(db.row(price.code).price, 6.66));
    return 0;
}

// Alt+L with a price typed asks first: 留在本页 keeps the session, 保存
// writes the price and logs out, and no page of the session stays behind
// to ask again when the next session leaves.
int runTypedLogout()
{
    Host host;
    const TypedPrice price = typePrice(host, QStringLiteral("7.77"));
    SCENARIO_REQUIRE(price.main);
    QPointer<QWidget> window = price.main->window();
    ShopDb db;
    {
        KeyAnswerer stay("unsavedQuestion", { QStringLiteral("Escape") });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+l") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return stay.focused().size() == 1 && !shownWindow("unsavedQuestion"); }));
    }
    settle();
    SCENARIO_CHECK(window && window->isVisible() && PageManager::mainForm() == price.main);
    SCENARIO_CHECK(pageShown(price.main) == QString::fromUtf8("商品"));
    SCENARIO_CHECK(priceKept(host, price.table, price.row, 7.77));
    SCENARIO_CHECK(qFuzzyCompare(db.row(price.code).price, price.stored));
    {
        KeyAnswerer save("unsavedQuestion", { QStringLiteral("Return") });
        SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+l") }));
        SCENARIO_CHECK(loggedOut(price.main));
        SCENARIO_CHECK(save.focused().size() == 1);
    }
    SCENARIO_CHECK(qFuzzyCompare(db.row(price.code).price, 7.77));
    SCENARIO_CHECK(QTest::qWaitFor([] { return PageManager::mdiForms().isEmpty(); }));

    Form *again = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_REQUIRE(again);
    window = again->window();
    KeyAnswerer asked("unsavedQuestion", { QStringLiteral("Escape") });
    KeyAnswerer leave("quitQuestion", { QStringLiteral("Return") });
    SCENARIO_CHECK(hasTheKeyboard(window) && pressKeys({ QStringLiteral("alt+x") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !window || !window->isVisible(); }));
    SCENARIO_CHECK(leave.focused().size() == 1 && asked.focused().isEmpty());
    SCENARIO_CHECK(qFuzzyCompare(db.row(price.code).price, 7.77));
    return 0;
}

// ---- The keyboard stays with the work: 留在本页 keeps the cell being
// typed, a refused save opens the cell it names, a member's discount is
// judged at its cell ----

// The line editor of the grid's open cell that has the keyboard; null when
// no cell is open.
QLineEdit *openEditor(QTableWidget *table)
{
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return editor && table->viewport()->isAncestorOf(editor) ? editor : nullptr;
}

// Ctrl+W answered 留在本页 with Escape: the question came once and went.
bool stayOnCtrlW()
{
    KeyAnswerer stay("unsavedQuestion", { QStringLiteral("Escape") });
    if (!pressKeys({ QStringLiteral("ctrl+w") })
        || !QTest::qWaitFor([&] { return stay.focused().size() == 1 && !shownWindow("unsavedQuestion"); }))
        return false;
    settle();
    return true;
}

// 留在本页 keeps the cell being typed in open, its text and its cursor where
// they were: the typing goes on and the whole of it is saved. A price typed
// `4.2` with the cursor moved back before the 2, then `5`, is 4.52; a
// member's remark `vip` then `x` is `vipx`.
int runStayTypesOn()
{
    Host host;
    const TypedPrice price = typePrice(host, QStringLiteral("4.2"));
    SCENARIO_REQUIRE(price.main);
    ShopDb db;
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Left") }) && stayOnCtrlW());
    QLineEdit *editor = openEditor(price.table);
    if (!editor)
        qCritical("after 留在本页 the keyboard is on %s",
            qPrintable(
                QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing"));
    SCENARIO_REQUIRE(editor);
    SCENARIO_CHECK(editor->text() == QStringLiteral("4.2") && editor->cursorPosition() == 2);
    SCENARIO_CHECK(XWindows::type(QStringLiteral("5")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !openEditor(price.table); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return qFuzzyCompare(db.row(price.code).price, 4.52); }));

    SCENARIO_CHECK(pageByKey(price.main, "alt+3", "会员"));
    auto *members = findIn<QDataGrid>(price.main, QStringLiteral("memberGrid"));
    SCENARIO_REQUIRE(members);
    const QString id = eval(host, QStringLiteral("String(PageManager.CurrentAction.grid.getRowData(0).id)")).toString();
    SCENARIO_CHECK(typeOver(members, 0, columnCaptioned(members, "备注"), QStringLiteral("vip")) && stayOnCtrlW());
    SCENARIO_CHECK(openEditor(members) && openEditor(members)->text() == QStringLiteral("vip"));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("x")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    const QString remarks = QStringLiteral("SELECT remarks FROM members WHERE id = ?");
    SCENARIO_CHECK(QTest::qWaitFor([&] { return db.value(remarks, { id }).toString() == QStringLiteral("vipx"); }));
    return 0;
}

// A save refused shows one message and opens the cell it names, so that
// what the user types next mends it: a member's phone of 3 digits, an
// article's price of 0, a stock of -5 still being typed when Alt+S comes
// (refused by the rule its cell keeps at Enter). What is typed then is
// saved, and nothing else of the row changes.
int runRefusedSaveOpensTheCell()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+3", "会员", "memberGrid", "memberStatus");
    SCENARIO_REQUIRE(page.main);
    Form *main = page.main;
    ShopDb db;
    const struct
    {
        const char *key;
        const char *title;
        const char *grid;
        const char *column;
        const char *field;
        QString typed;
        bool entered;
        const char *reason;
        QString mended;
        const char *table;
    } cases[] = {
        { "alt+3", "会员", "memberGrid", "手机", "phone", QStringLiteral("123"), true, "手机号应为 5 到 15 位数字",
            QStringLiteral("13711113333"), "members" },
        { "alt+2", "商品", "goodsGrid", "单价", "price", QStringLiteral("0"), true, "单价必须大于 0",
            QStringLiteral("2.5"), "goods" },
        { "alt+2", "商品", "goodsGrid", "库存", "stock", QStringLiteral("-5"), false, "库存应为 0 或以上的整数",
            QStringLiteral("77"), "goods" },
    };
    for (const auto &refused : cases) {
        SCENARIO_CHECK(pageByKey(main, refused.key, refused.title));
        auto *table = findIn<QDataGrid>(main, QLatin1String(refused.grid));
        SCENARIO_REQUIRE(table);
        const int row = 1;
        const int column = columnCaptioned(table, refused.column);
        SCENARIO_REQUIRE(column >= 0);
        const QString id = cellField(host, row, "id");
        const QString name = cellField(host, row, "name");
        const QString field = QString::fromLatin1(refused.field);
        const QString read = QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(field, QLatin1String(refused.table));
        const QString stored = db.value(read, { id }).toString();
        {
            MessageBoxAnswerer okay(QString::fromUtf8("确定"));
            okay.answerOnceActive();
            SCENARIO_CHECK(refused.entered ? replaceCell(table, row, column, refused.typed)
                                           : typeOver(table, row, column, refused.typed));
            SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
            SCENARIO_CHECK(QTest::qWaitFor([&] { return okay.messages().size() == 1; }));
            if (!okay.messages().first().startsWith(QString::fromUtf8(refused.reason)))
                qCritical("refused: %s", qPrintable(okay.messages().first()));
            SCENARIO_CHECK(okay.messages().first().startsWith(QString::fromUtf8(refused.reason)));
            if (!QTest::qWaitFor([&] { return openEditor(table); }))
                qCritical("after the refusal of %s the current cell is %d/%d, the keyboard on %s", refused.column,
                    table->currentRow(), table->currentColumn(),
                    QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
            SCENARIO_CHECK(QTest::qWaitFor(
                [&] { return openEditor(table) && table->currentRow() == row && table->currentColumn() == column; }));
            settle();
            SCENARIO_CHECK(okay.messages().size() == 1);
        }
        SCENARIO_CHECK(db.value(read, { id }).toString() == stored);
        SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+a") }) && XWindows::type(refused.mended)
            && pressKeys({ QStringLiteral("Return"), QStringLiteral("alt+s") }));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return db.value(read, { id }).toString() == refused.mended; }));
        SCENARIO_CHECK(
            db.value(QStringLiteral("SELECT name FROM %1 WHERE id = ?").arg(QLatin1String(refused.table)), { id })
                .toString()
            == name);
    }
    return 0;
}

// A member's discount is refused at its cell by the rule the save keeps
// (10 to 100), with its reason, and the card never shows a refused one; a
// new member saved stays the member selected; the cashier's discount cell
// says it is the owner's and takes no key.
int runMemberDiscount()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+3", "会员", "memberGrid", "memberStatus");
    SCENARIO_REQUIRE(page.main);
    QDataGrid *table = page.table;
    auto *card = findIn<QLabel>(page.main, QStringLiteral("memberNameLabel"));
    SCENARIO_REQUIRE(card);
    const int discount = columnCaptioned(table, "折扣（%）");
    SCENARIO_REQUIRE(discount >= 0);
    ShopDb db;
    const QString id = cellField(host, 0, "id");
    const QString read = QStringLiteral("SELECT discount FROM members WHERE id = ?");
    const int stored = db.value(read, { id }).toInt();
    const struct
    {
        QString typed;
        const char *refused;
        // What the member's card must not say meanwhile.
        const char *notShown;
    } cases[] = {
        { QStringLiteral("150"), "折扣应为 10 到 100", "原价" },
        { QStringLiteral("9"), "折扣应为 10 到 100", "〇九折" },
        { QStringLiteral("80"), nullptr, nullptr },
    };
    for (const auto &typed : cases) {
        const bool asWanted = typeInCell(host, table, 0, discount, "discount", typed.typed, typed.refused);
        if (!asWanted)
            qCritical("typed %s: the cell shows %s, the row holds %s, the current cell is %d/%d",
                qPrintable(typed.typed), qPrintable(table->item(0, discount)->text()),
                qPrintable(cellField(host, 0, "discount")), table->currentRow(), table->currentColumn());
        SCENARIO_CHECK(asWanted);
        if (typed.notShown && card->text().contains(QString::fromUtf8(typed.notShown)))
            qCritical("the card says %s", qPrintable(card->text()));
        SCENARIO_CHECK(!typed.notShown || !card->text().contains(QString::fromUtf8(typed.notShown)));
        SCENARIO_CHECK(db.value(read, { id }).toInt() == stored);
    }
    SCENARIO_CHECK(card->text().contains(QString::fromUtf8("八折")));

    // A new member, the phone still being typed at Alt+S.
    const int added = eval(host, QStringLiteral("PageManager.CurrentAction.grid.RecordCount")).toInt32();
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+n") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return openEditor(table) && table->currentRow() == added; }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("Li Lei")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("13722223333")) && pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return page.status->text() == QString::fromUtf8("已保存 2 位会员"); }));
    SCENARIO_CHECK(db.value(read, { id }).toInt() == 80);
    SCENARIO_CHECK(db.value(QStringLiteral("SELECT name FROM members WHERE phone = '13722223333'")).toString()
        == QStringLiteral("Li Lei"));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return table->currentRow() >= 0; }));
    if (cellField(host, table->currentRow(), "phone") != QStringLiteral("13722223333"))
        qCritical("after the save the current row is %d", table->currentRow());
    SCENARIO_CHECK(cellField(host, table->currentRow(), "phone") == QStringLiteral("13722223333"));
    SCENARIO_CHECK(card->text().startsWith(QStringLiteral("Li Lei")));

    // The cashier's turn: the discount cell takes no key and says whose it is.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+l") }) && loggedOut(page.main));
    Form *main = logIn(QStringLiteral("cashier"), QStringLiteral("cashier2026"));
    SCENARIO_REQUIRE(main && hasTheKeyboard(main->window()));
    SCENARIO_CHECK(pageByKey(main, "alt+3", "会员"));
    table = findIn<QDataGrid>(main, QStringLiteral("memberGrid"));
    auto *status = findIn<QLabel>(main, QStringLiteral("memberStatus"));
    SCENARIO_REQUIRE(table && status);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return hasTheKeyboard(main->window(), table); }));
    SCENARIO_CHECK(table->currentRow() == 0 && table->currentColumn() == 0);
    for (int column = 0; column < discount; ++column)
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Right") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return table->currentColumn() == discount; }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("13")) && pressKeys({ QStringLiteral("F2") }));
    settle();
    if (!status->text().contains(QString::fromUtf8("折扣只有店主可以修改")))
        qCritical("the cashier's discount cell says \"%s\"", qPrintable(status->text()));
    SCENARIO_CHECK(status->text().contains(QString::fromUtf8("折扣只有店主可以修改")));
    SCENARIO_CHECK(!openEditor(table) && table->currentRow() == 0 && table->currentColumn() == discount);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    settle();
    SCENARIO_CHECK(db.value(read, { id }).toInt() == 80);
    return 0;
}

// The goods grid's column chooser, open with the keyboard in it: the box
// that has the keys, or null when it is not open or the keys are elsewhere.
QCheckBox *chooserBox(QDataGrid *table)
{
    QFrame *chooser = table->chooserPanel();
    auto *box = qobject_cast<QCheckBox *>(QApplication::focusWidget());
    return chooser && chooser->isVisible() && box && chooser->isAncestorOf(box) ? box : nullptr;
}

// Keys pressed in the chooser until the box named so has the keyboard.
bool chooserOn(QDataGrid *table, const QString &key, const QString &name)
{
    for (int i = 0; i <= table->columnCount() + 1; ++i) {
        if (!QTest::qWaitFor([&] { return chooserBox(table); }))
            return false;
        if (chooserBox(table)->objectName() == name)
            return true;
        if (!pressKeys({ key }))
            return false;
    }
    return false;
}

int shownColumns(QTableWidget *table)
{
    int shown = 0;
    for (int column = 0; column < table->columnCount(); ++column)
        shown += table->isColumnHidden(column) ? 0 : 1;
    return shown;
}

// Ctrl+A on the goods grid opens its column chooser with the keyboard in
// it. 在售 hidden there under the cursor takes no key: Space and Alt+S leave
// the article on sale in the database. The last column shown cannot be
// hidden, 全部清除 keeps the first, 全部选中 brings them all back.
int runHiddenColumn()
{
    Host host;
    const OwnersPage page = ownersPage(host, "alt+2", "商品", "goodsGrid", "goodsStatus");
    SCENARIO_REQUIRE(page.main);
    QDataGrid *table = page.table;
    const int onSale = columnCaptioned(table, "在售");
    SCENARIO_REQUIRE(onSale > 0);
    ShopDb db;
    const QString code = cellField(host, 2, "code");
    const QString onSaleSql = QStringLiteral("SELECT on_sale FROM goods WHERE code = ?");
    SCENARIO_CHECK(db.value(onSaleSql, { code }).toInt() == 1);
    SCENARIO_CHECK(hasTheKeyboard(page.main->window(), table));
    table->setCurrentCell(2, onSale);

    // The keys are the chooser's at once: Down walks to 在售, Space hides it.
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+a") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return chooserBox(table); }));
    SCENARIO_CHECK(chooserBox(table)->objectName() == QStringLiteral("0"));
    SCENARIO_CHECK(chooserOn(table, QStringLiteral("Down"), QString::number(onSale)));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return table->isColumnHidden(onSale); }));
    SCENARIO_CHECK(table->currentRow() == 2 && !table->isColumnHidden(table->currentColumn()));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !table->chooserPanel(); }));
    SCENARIO_CHECK(hasTheKeyboard(page.main->window(), table));

    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    settle();
    SCENARIO_CHECK(cellField(host, 2, "on_sale") == QStringLiteral("1"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return page.status->text().startsWith(QString::fromUtf8("已保存")); }));
    if (db.value(onSaleSql, { code }).toInt() != 1)
        qCritical("a hidden 在售 was changed: %s", qPrintable(page.status->text()));
    SCENARIO_CHECK(db.value(onSaleSql, { code }).toInt() == 1);

    // 全部清除 keeps the first column, whose box then refuses to clear it;
    // 全部选中 shows them all again, and Enter closes the list.
    SCENARIO_CHECK(hasTheKeyboard(page.main->window(), table) && pressKeys({ QStringLiteral("ctrl+a") }));
    SCENARIO_CHECK(chooserOn(table, QStringLiteral("Home"), QStringLiteral("selectAll")));
    SCENARIO_CHECK(chooserBox(table)->text() == QString::fromUtf8("全部选中"));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return shownColumns(table) == table->columnCount(); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return shownColumns(table) == 1; }));
    SCENARIO_CHECK(!table->isColumnHidden(0) && table->currentColumn() == 0);
    SCENARIO_CHECK(chooserOn(table, QStringLiteral("Down"), QStringLiteral("0")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    settle();
    SCENARIO_CHECK(chooserBox(table) && chooserBox(table)->isChecked() && !table->isColumnHidden(0));
    SCENARIO_CHECK(chooserOn(table, QStringLiteral("Up"), QStringLiteral("selectAll")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("space") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return shownColumns(table) == table->columnCount(); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !table->chooserPanel(); }));
    SCENARIO_CHECK(hasTheKeyboard(page.main->window(), table));
    return 0;
}

// ---- The shop's runs: keys in, screens, messages and rows out ----

const char kStockG10002[] = "SELECT stock FROM goods WHERE code = 'G10002'";
const char kSales[] = "SELECT count(*) FROM sales";
const char kTickets[] = "SELECT count(DISTINCT ticket) FROM sales";
// A field of the last sale's lines.
#define LAST_SALE(what) "SELECT " what " FROM sales WHERE ticket = (SELECT max(ticket) FROM sales)"

const ShopRun kRuns[] = {
    // After a save the keyboard stays on the cell it was in: a save reads
    // the rows anew, and went back to the row's first cell, where F2 opens
    // nothing and the digit typed next is lost.
    { "Alt+S keeps the goods cell, and what is typed next in it is stored",
        { keys("alt+2"), onPage("商品"), keyboardAt("goodsGrid"), keys("Down Right Right Right Right Right"),
            currentColumn("goodsGrid", "库存"), keys("alt+s"), statusSays("goodsStatus", "已保存 0 个商品"),
            currentColumn("goodsGrid", "库存"), notEditing("goodsGrid"), keys("F2"), type("8"), keys("Return"),
            currentColumn("goodsGrid", "上架日期"), keys("alt+s"), stored(kStockG10002, "8"),
            statusSays("goodsStatus", "已保存 1 个商品"), currentColumn("goodsGrid", "上架日期"),
            notEditing("goodsGrid") } },
    { "Alt+S keeps the members cell, and what is typed next in it is stored",
        { keys("alt+3"), onPage("会员"), keyboardAt("memberGrid"), keys("Down Right Right Right"),
            currentColumn("memberGrid", "折扣（%）"), keys("alt+s"), statusSays("memberStatus", "已保存 0 位会员"),
            currentColumn("memberGrid", "折扣（%）"), notEditing("memberGrid"), keys("F2"), type("90"),
            keys("Return alt+s"), stored("SELECT discount FROM members WHERE phone = '13912345678'", "90"),
            stored("SELECT name FROM members WHERE phone = '13912345678'", "陈晨"),
            statusSays("memberStatus", "已保存 1 位会员") } },
    // 实收 shows what was typed, never a point or decimals nobody typed; an
    // amount past what it takes is refused at the key, at Enter and at F12,
    // with the same reason on the status line, and pays once mended.
    { "实收 given 15 digits keeps them, Enter and F12 pay nothing and say why",
        { keys("alt+1"), onPage("收银"), keyboardAt("codeEdit"), type("G10002"), keys("Return F12"),
            keyboardAt("paidEdit"), type("123456789012345"), fieldShows("paidEdit", "123456789012345"),
            hintSays("不能大于 9999999999999"),
            statusSays("cashStatus", "实收最多 13 位整数（不能大于 9999999999999），请删去多输入的数字"),
            keys("Return"), hintSays("不能大于 9999999999999"), keyboardAt("paidEdit"), unchanged(kSales), keys("F12"),
            statusSays("cashStatus", "实收最多 13 位整数…"), keyboardAt("paidEdit"), unchanged(kSales),
            fieldShows("paidEdit", "123456789012345"), keys("BackSpace BackSpace"),
            fieldShows("paidEdit", "1234567890123"), statusSays("cashStatus", ""), keys("Return"),
            stored("SELECT count(*) FROM sales WHERE paid = 1234567890123", "1"), keyboardAt("codeEdit") } },
    // A stock typed down to a minus sign and saved by Alt+S: the save
    // refuses the typing and says why, and the database keeps the stock,
    // never 0.
    { "a stock typed down to a minus is not saved by Alt+S",
        { keys("alt+2"), onPage("商品"), keyboardAt("goodsGrid"), keys("Down Right Right Right Right Right"),
            currentCell("goodsGrid", 1, "库存"), stored(kStockG10002, "53"), keys("F2 ctrl+a minus"),
            editorShows("goodsGrid", "-"), keys("alt+s"), pause(), stored(kStockG10002, "53"),
            hintSays("“-”不是整数…") } },
    // Enter walks the goods' cells in the order the columns show: from 库存 to
    // 上架日期, and from there to 在售. The stock typed is saved.
    { "Enter from 库存 to 上架日期 and 在售",
        { keys("alt+2"), onPage("商品"), keyboardAt("goodsGrid"), keys("Down Right Right Right Right Right"),
            currentCell("goodsGrid", 1, "库存"), keys("F2"), editing("goodsGrid"), keys("ctrl+a"), type("61"),
            keys("Return"), noLineEditor("goodsGrid"), currentCell("goodsGrid", 1, "上架日期"), keys("F2"),
            editing("goodsGrid"), keys("Return"), currentCell("goodsGrid", 1, "在售"), keys("alt+s"),
            stored(kStockG10002, "61") } },
    // F2 at the till selects the member's number already there: the next one
    // typed replaces it, finds that member, and the sale is recorded with them
    // and their discount.
    { "F2 then the next member's number: that member and discount",
        { stored("SELECT discount BETWEEN 1 AND 99 FROM members WHERE phone = '13912345678'", "1"),
            stored("SELECT price > 0 FROM goods WHERE code = 'G10002'", "1"), keys("alt+1"), onPage("收银"),
            keyboardAt("codeEdit"), type("G10002"), keys("Return F2"), type("13800138000"), keys("Return"),
            statusSays("memberLabel", "…王丽…"), keyboardAt("codeEdit"), fieldShows("memberPhoneEdit", "13800138000"),
            keys("F2"), keyboardAt("memberPhoneEdit"), type("13912345678"), keys("Return"),
            statusSays("memberLabel", "…13912345678…"), fieldShows("memberPhoneEdit", "13912345678"), keys("F12"),
            keyboardAt("paidEdit"), keys("Return"), grownBy("SELECT count(DISTINCT ticket) FROM sales", 1),
            stored("SELECT member FROM sales WHERE ticket = (SELECT max(ticket) FROM sales)", "1"),
            stored("SELECT member_id = (SELECT id FROM members WHERE phone = '13912345678') FROM sales "
                   "WHERE ticket = (SELECT max(ticket) FROM sales)",
                "1"),
            stored("SELECT abs(total - round((SELECT price FROM goods WHERE code = 'G10002') * (SELECT discount "
                   "FROM members WHERE phone = '13912345678')) / 100.0) < 0.005 FROM sales "
                   "WHERE ticket = (SELECT max(ticket) FROM sales)",
                "1") } },
    // 实收 takes what the till can sell and shows what is stored: the most of
    // an article at the highest price the goods page takes, paid in cash with
    // more, where a quantity that takes the sale past what 实收 holds is
    // refused; then a sale paid by WeChat, where digits typed into 实收 do not
    // stand for the exact amount due that is stored.
    { "a cash sale of 9999999990000.00, a WeChat sale paid exactly",
        { beforeStart("UPDATE goods SET price = 999999999, stock = 9999, on_sale = 1 "
                      "WHERE code IN ('G10002', 'G10004')"),
            beforeStart("UPDATE goods SET price = 12.34, stock = 5, on_sale = 1 WHERE code = 'G10003'"), keys("alt+1"),
            onPage("收银"), keyboardAt("codeEdit"), type("G10002"), keys("Return"),
            cellShows("basketGrid", 0, "数量", "1"), type("9999*"), cellShows("basketGrid", 0, "数量", "9999"),
            type("G10004"), keys("Return"), cellShows("basketGrid", 1, "数量", "1"), type("10*"),
            statusSays("cashStatus", "本单应收不能超过…"), cellShows("basketGrid", 1, "数量", "1"), keys("F12"),
            keyboardAt("paidEdit"), fieldShows("paidEdit", "9999999990000.00"), type("9999999999999"), keys("Return"),
            grownBy(kTickets, 1), stored(LAST_SALE("sum(total) = 9999999990000"), "1"),
            stored(LAST_SALE("sum(paid) = 9999999999999"), "1"), stored(LAST_SALE("min(pay_kind)"), "现金"),
            stored(kStockG10002, "0"), keyboardAt("codeEdit"), type("G10003"), keys("Return"),
            cellShows("basketGrid", 0, "数量", "1"), keys("F12 F5"), statusSays("payKindLabel", "…微信…"),
            keyboardAt("paidEdit"), type("100"), pause(), fieldShows("paidEdit", "12.34"), keys("Return"),
            grownBy(kTickets, 2), stored(LAST_SALE("abs(paid - 12.34) < 0.001"), "1"),
            stored(LAST_SALE("pay_kind"), "微信") } },
    // A timer of less than a millisecond is refused and never runs.
    { "every timer the demo asks for while the pages are worked runs",
        { watchTimers(), keys("alt+1"), onPage("收银"), keyboardAt("codeEdit"), keys("alt+2"), onPage("商品"),
            keys("alt+3"), onPage("会员"), keys("alt+4"), onPage("预约"), keys("alt+5"), onPage("报表"), keys("alt+1"),
            onPage("收银"), keyboardAt("codeEdit"), type("G10002"), keys("Return F12"), keyboardAt("paidEdit"),
            keys("Return"), keyboardAt("codeEdit"), timersKept() } },
};

} // namespace

class TestNimboShop : public QObject
{
    Q_OBJECT
private slots:
    // From the keyboard alone on a kiosk: a screen of 1024x768 with no window
    // manager and under openbox, the keys typed on the real keyboard.
    void keyboardOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("quitFrom");
        QTest::newRow("leaving asks once, Escape at the login stays")
            << QStringLiteral("quitAsks") << false << QString();
        QTest::newRow("leaving asks once, under openbox") << QStringLiteral("quitAsks") << true << QString();
        QTest::newRow("Enter on the question leaves the login")
            << QStringLiteral("quitByEnter") << false << QStringLiteral("login");
        QTest::newRow("Enter on the question leaves the main screen")
            << QStringLiteral("quitByEnter") << false << QStringLiteral("main");
        QTest::newRow("the goods page: Delete, Space on 在售, the row kept by Alt+S, the tree")
            << QStringLiteral("goodsKeys") << false << QString();
        QTest::newRow("Ctrl+W and Ctrl+F4 close pages, the days move with the arrows")
            << QStringLiteral("pageKeys") << false << QString();
        QTest::newRow("pages and days under openbox") << QStringLiteral("pageKeys") << true << QString();
        QTest::newRow("the report's drop-down by its keys, Tab leaves its list")
            << QStringLiteral("reportKeys") << false << QString();
        QTest::newRow("the report's drop-down by its keys, under openbox")
            << QStringLiteral("reportKeys") << true << QString();
        QTest::newRow("Escape closes a cell's editor, also after a message")
            << QStringLiteral("cellEscape") << false << QString();
    }

    void keyboardOnly()
    {
        QFETCH(QString, name);
        QFETCH(bool, windowManager);
        QFETCH(QString, quitFrom);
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
        // The row buttons' pictures, as installed.
        QVERIFY(QDir().mkpath(folder.filePath("resource/goods")));
        for (const char *picture : { "resource/goods/edit.png", "resource/goods/delete.png" })
            QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/") + QLatin1String(picture), folder.filePath(picture)));
        QProcessEnvironment env = display.environment();
        env.insert(QStringLiteral("VESK_QUIT_FROM"), quitFrom);
        QByteArray printed;
        const QString failure = folder.run("VESK_SHOP_SCENARIO", name, 150000, env, &printed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QString::fromLocal8Bit(printed.right(3000))));
        // Only a login writes the log.
        QString text;
        QVERIFY(folder.readLog(&text) || quitFrom == QLatin1String("login"));
        QVERIFY2(!text.contains(QStringLiteral("ERROR")), qPrintable(text.left(3000)));
    }

    // The demo database the build's generator makes: no two articles share a
    // name, every sale names its article as the goods table does, every
    // member has a discount a till can use.
    void demoDatabase()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("nimbo.db"));
        const QString unmade = makeDemoDatabase(file);
        QVERIFY2(unmade.isEmpty(), qPrintable(unmade));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-check"));
            db.setDatabaseName(file);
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
            // A reader of the file never holds the till's writes up.
            QSqlQuery mode(db);
            QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
            QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
            mode.finish();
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
        QTest::newRow("every page asked before any gives its work up") << QStringLiteral("leaveAll");
        QTest::newRow("a category click answered stay or discard") << QStringLiteral("categories");
        QTest::newRow("bar codes edited, refused, sold by scanning") << QStringLiteral("barcodes");
        QTest::newRow("transactions that fail change nothing") << QStringLiteral("transactions");
        QTest::newRow("a failed upgrade stops the login, the next one upgrades") << QStringLiteral("upgradeFails");
        QTest::newRow("关闭全部 and 关闭其他 ask every page first") << QStringLiteral("closePages");
        QTest::newRow("pages shown again read the database again") << QStringLiteral("shownAgain");
        QTest::newRow("Escape in the member field takes the member off") << QStringLiteral("memberEscape");
    }

    void scenario()
    {
        QFETCH(QString, name);
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        if (name == QLatin1String("upgrade") || name == QLatin1String("upgradeFails"))
            QVERIFY(makeOldSales(folder.filePath("nimbo.db"), name == QLatin1String("upgradeFails")));
        // A begin waits up to 30 s for a write lock another program holds.
        const QString failure = folder.run("VESK_SHOP_SCENARIO", name, 120000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // Only the failures a scenario makes are logged as errors.
        QString text;
        QVERIFY(folder.readLog(&text));
        const bool failing = name == QLatin1String("transactions") || name == QLatin1String("upgradeFails");
        QVERIFY2(failing || !text.contains(QStringLiteral("ERROR")), qPrintable(text.left(3000)));
        if (name == QLatin1String("upgradeFails"))
            QVERIFY(text.contains(QString::fromUtf8("nimbo.db：升级失败")));
        if (name == QLatin1String("transactions"))
            QVERIFY(text.contains(QString::fromUtf8("nimbo.db：回滚失败")));
    }

    // On a kiosk: a screen of 1024x768 with no window manager, the keys
    // typed on the real keyboard.
    void onTheKiosk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("long status texts keep the main screen on the screen") << QStringLiteral("statusWidth") << false;
        QTest::newRow("every button has a key, Tab marks it, a quantity is typed")
            << QStringLiteral("kioskKeys") << false;
        QTest::newRow("the photo album closes with Escape or its button") << QStringLiteral("album") << false;
        QTest::newRow("a typed supplier that names none is refused at the cell") << QStringLiteral("supplier") << false;
        QTest::newRow("the till and the goods page while another program holds nimbo.db")
            << QStringLiteral("busy") << false;
        // The window manager gives the album's window the keyboard, but no
        // control in it.
        QTest::newRow("the photo album under openbox") << QStringLiteral("album") << true;
    }

    void onTheKiosk()
    {
        QFETCH(QString, name);
        QFETCH(bool, windowManager);
        if (!XWindows::available())
            QSKIP("needs xdotool");
        if (windowManager && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("needs openbox");
        XvfbDisplay display(QStringLiteral("1024x768x24"));
        QVERIFY(display.isValid());
        QScopedPointer<Openbox> openbox(windowManager ? new Openbox(display) : nullptr);
        QVERIFY(!openbox || openbox->isReady());
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        // The shop's look, the focus mark among it, as installed.
        QVERIFY(QDir().mkpath(folder.filePath("skin")));
        QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/skin/nimbo.qss"), folder.filePath("skin/nimbo.qss")));
        QByteArray printed;
        const QString failure = folder.run("VESK_SHOP_SCENARIO", name, 150000, display.environment(), &printed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QString::fromLocal8Bit(printed.right(3000))));
        // The album writes no log of its own when it has no photos to show.
        QString text;
        QVERIFY(folder.readLog(&text) || name == QLatin1String("album"));
        QVERIFY2(!text.contains(QStringLiteral("ERROR")), qPrintable(text.left(3000)));
        if (name == QLatin1String("busy"))
            QVERIFY(text.contains(QString::fromUtf8("数据库正忙")));
    }

    // Only what the user chose is saved, each typed on the kiosk's keyboard
    // and checked against the database: the till's member, an emptied
    // supplier, stock, names and birthdays refused at their cells, the
    // category of a new article.
    void savedWhenChosen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("an unknown phone takes the member off; a pasted code is one line")
            << QStringLiteral("tillChoices") << false;
        QTest::newRow("an unknown phone hands the keyboard back to the scan, under openbox")
            << QStringLiteral("tillChoices") << true;
        QTest::newRow("an emptied supplier cell is no supplier") << QStringLiteral("emptySupplier") << false;
        QTest::newRow("stock and names refused at the cell, new goods in a category")
            << QStringLiteral("goodsCells") << false;
        QTest::newRow("birthdays and names refused at the cell, shown as typed")
            << QStringLiteral("memberCells") << false;
        QTest::newRow("a birthday picked on the calendar, not by paging it") << QStringLiteral("memberPicked") << false;
    }

    void savedWhenChosen() { onTheKiosk(); }

    // Numbers typed are stored as typed or refused with their reason at the
    // key; the tab menu, the members' calendar and the unsaved question work
    // from the keyboard alone; on a kiosk and under openbox.
    void numbersAndMenuKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        for (bool windowManager : { false, true }) {
            const char *where = windowManager ? "openbox" : "kiosk";
            QTest::addRow("a fraction or a long number refused at the key, %s", where)
                << QStringLiteral("numbersRefused") << windowManager;
            QTest::addRow("the tab menu and the calendar's day by keys, %s", where)
                << QStringLiteral("menuAndCalendar") << windowManager;
            QTest::addRow("a day not in the calendar in the report's 从, %s", where)
                << QStringLiteral("reportDayRefused") << windowManager;
            QTest::addRow("a wrong date refused in the right-most column, %s", where)
                << QStringLiteral("dateAtTheScreenEdge") << windowManager;
        }
    }

    void numbersAndMenuKeys() { onTheKiosk(); }

    // What the pages say and print: a refused bar code names the article
    // edited first, status texts follow the state, the printed 合计 line
    // sums the quantities, and every page of a save undone says so.
    void pagesSayTheState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a taken bar code names the article edited, then the holder") << QStringLiteral("barcodeNames");
        QTest::newRow("status texts go once they are no longer true") << QStringLiteral("statusFollows");
        QTest::newRow("the printed 合计 line sums the quantities") << QStringLiteral("reportTotal");
        QTest::newRow("every page of a save undone says so") << QStringLiteral("rollbackAll");
    }

    // Typing not yet entered in a cell is unsaved work for Ctrl+W, Alt+X
    // and Alt+L, stay keeps everything, a refused cell leaves nothing: on a
    // kiosk and under openbox, read back from the database.
    void typingIsUnsaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        const struct
        {
            const char *row;
            const char *name;
        } cases[] = {
            { "Ctrl+W with a price typed, a remark typed", "typedClose" },
            { "Ctrl+W after cells refused and given up: no question, the article as stored", "refusedClose" },
            { "Alt+X with a price typed: stay, then save", "typedQuit" },
            { "Alt+L with a price typed: stay, then save, no page left", "typedLogout" },
        };
        for (const auto &row : cases) {
            QTest::newRow(row.row) << QString::fromLatin1(row.name) << false;
            QTest::newRow(qPrintable(QLatin1String(row.row) + QStringLiteral(", under openbox")))
                << QString::fromLatin1(row.name) << true;
        }
    }

    void typingIsUnsaved() { onTheKiosk(); }

    // No key changes what the user cannot see: a column hidden in the goods
    // grid's chooser takes no key (the till's F2 starting the next member's
    // number afresh is a run of the driver). On a kiosk and under openbox,
    // read back from the database.
    void keysChangeWhatIsShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        for (bool windowManager : { false, true }) {
            const char *where = windowManager ? "openbox" : "kiosk";
            QTest::addRow("Space on 在售 hidden by Ctrl+A's chooser, Alt+S: still on sale, %s", where)
                << QStringLiteral("hiddenColumn") << windowManager;
        }
    }

    void keysChangeWhatIsShown() { onTheKiosk(); }

    // The keyboard stays with the work: 留在本页 keeps the cell being typed,
    // a refused save opens the cell it names, a member's discount is judged
    // at its cell (the cashier's says whose it is); Enter walking the goods'
    // columns is a run of the driver. On a kiosk and under openbox, read
    // back from the database.
    void keyboardStaysWithTheWork_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        for (bool windowManager : { false, true }) {
            const char *where = windowManager ? "openbox" : "kiosk";
            QTest::addRow("留在本页, then the typing goes on, %s", where)
                << QStringLiteral("stayTypesOn") << windowManager;
            QTest::addRow("a refused save opens the cell it names, %s", where)
                << QStringLiteral("refusedSaveOpensTheCell") << windowManager;
            QTest::addRow("a discount refused at its cell, the cashier's the owner's, %s", where)
                << QStringLiteral("memberDiscount") << windowManager;
        }
    }

    void keyboardStaysWithTheWork() { onTheKiosk(); }

    // The runs of the shop's driver, each on a kiosk and under openbox.
    void keysInRowsOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowManager");
        for (int i = 0; i < int(std::size(kRuns)); ++i) {
            for (bool windowManager : { false, true }) {
                QTest::addRow("%s, %s", kRuns[i].name, windowManager ? "openbox" : "kiosk")
                    << QStringLiteral("run:%1").arg(i) << windowManager;
            }
        }
    }

    void keysInRowsOut() { onTheKiosk(); }

    void pagesSayTheState()
    {
        QFETCH(QString, name);
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (name == QLatin1String("reportTotal")) {
            QVERIFY(placeReportLibrary(QFileInfo(folder.filePath("nimbo.db")).absolutePath()));
            env.insert(QStringLiteral("KPRINT_TRACE"), folder.filePath("trace.txt"));
            // No print server: a print can only find no printer.
            env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:9"));
        }
        const QString failure = folder.run("VESK_SHOP_SCENARIO", name, 120000, env);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString scenario = qEnvironmentVariable("VESK_SHOP_SCENARIO");
    const int keyboardOnly = runKeyboardScenario(scenario);
    if (keyboardOnly >= 0)
        return keyboardOnly;
    if (scenario.startsWith(QLatin1String("run:"))) {
        const int run = scenario.mid(4).toInt();
        return run >= 0 && run < int(std::size(kRuns)) ? ShopDriver().play(kRuns[run]) : 1;
    }
    const int numbers = runNumberScenario(scenario);
    if (numbers >= 0)
        return numbers;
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
    if (scenario == QLatin1String("leaveAll"))
        return runLeaveAll();
    if (scenario == QLatin1String("categories"))
        return runCategories();
    if (scenario == QLatin1String("barcodes"))
        return runBarcodes();
    if (scenario == QLatin1String("transactions"))
        return runTransactions();
    if (scenario == QLatin1String("upgradeFails"))
        return runUpgradeFails();
    if (scenario == QLatin1String("supplier"))
        return runSupplier();
    if (scenario == QLatin1String("closePages"))
        return runClosePages();
    if (scenario == QLatin1String("shownAgain"))
        return runShownAgain();
    if (scenario == QLatin1String("memberEscape"))
        return runMemberEscape();
    if (scenario == QLatin1String("busy"))
        return runBusy();
    if (scenario == QLatin1String("statusWidth"))
        return runStatusWidth();
    if (scenario == QLatin1String("kioskKeys"))
        return runKioskKeys();
    if (scenario == QLatin1String("album"))
        return runAlbum();
    if (scenario == QLatin1String("barcodeNames"))
        return runBarcodeNames();
    if (scenario == QLatin1String("statusFollows"))
        return runStatusFollows();
    if (scenario == QLatin1String("tillChoices"))
        return runTillChoices();
    if (scenario == QLatin1String("emptySupplier"))
        return runEmptySupplier();
    if (scenario == QLatin1String("goodsCells"))
        return runGoodsCells();
    if (scenario == QLatin1String("memberCells"))
        return runMemberCells();
    if (scenario == QLatin1String("memberPicked"))
        return runMemberPicked();
    if (scenario == QLatin1String("reportTotal"))
        return runReportTotal();
    if (scenario == QLatin1String("rollbackAll"))
        return runRollbackAll();
    if (scenario == QLatin1String("typedClose"))
        return runTypedClose();
    if (scenario == QLatin1String("refusedClose"))
        return runRefusedClose();
    if (scenario == QLatin1String("typedQuit"))
        return runTypedQuit();
    if (scenario == QLatin1String("typedLogout"))
        return runTypedLogout();
    if (scenario == QLatin1String("hiddenColumn"))
        return runHiddenColumn();
    if (scenario == QLatin1String("stayTypesOn"))
        return runStayTypesOn();
    if (scenario == QLatin1String("refusedSaveOpensTheCell"))
        return runRefusedSaveOpensTheCell();
    if (scenario == QLatin1String("memberDiscount"))
        return runMemberDiscount();
    TestNimboShop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nimboshop.moc"
