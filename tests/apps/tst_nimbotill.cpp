// vesk-test: xvfb
// The demo's cash desk as a cashier works it: after the login, everything
// happens through the keys, sent to whichever widget has the focus. Two
// articles go into the basket by bar code and by shop code, a quantity is
// raised up to the stock and no further, a member is found by phone, F12
// and Enter pay; the sales rows, the stock and the cleared screen are then
// checked, with the sale's ticket and member and the printed receipt. An
// article priced below zero is refused; a sale whose stock went while it
// was open is refused whole; leaving with a basket asks first. It runs in a
// copy of this program in a fresh program folder, as tst_nimbologin does.
#include "script/host.h"
#include "ui/form.h"
#include "ui/pagemanager.h"
#include "ui/uiutils.h"

#include "messageboxanswerer.h"
#include "nimbodemo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScriptEngine>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCodec>
#include <QtTest>

#include <cmath>

namespace {

// The articles of the scenario: G10002 with plenty of stock, G10003 with two
// pieces left, G10004 for the refused sale, G10005 with a price below zero.
const char kPlenty[] = "G10002";
const char kScarce[] = "G10003";
const char kOther[] = "G10004";
const char kBadPrice[] = "G10005";

QSqlDatabase shopDb()
{
    const QString name = QStringLiteral("till-check");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral("nimbo.db"));
    db.open();
    return db;
}

QVariant queryValue(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(shopDb());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

int stockOf(const char *code)
{
    return queryValue(QStringLiteral("SELECT stock FROM goods WHERE code = ?"), { QLatin1String(code) }).toInt();
}

QScriptValue eval(Host &host, const QString &program)
{
    return host.engine()->evaluate(program, QStringLiteral("scenario.js"), 1);
}

QWidget *focused(Form *form)
{
    return form->window()->focusWidget();
}

// Keys go where the focus is, as from a keyboard or a scanner.
void press(Form *form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(form), key, modifiers);
}

void typeText(Form *form, const QString &text)
{
    QTest::keyClicks(focused(form), text);
}

QString cell(QTableWidget *grid, int row, int column)
{
    QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

int basketRows(QTableWidget *grid)
{
    int rows = 0;
    while (rows < grid->rowCount() && !cell(grid, rows, 1).isEmpty())
        ++rows;
    return rows;
}

int runTill()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    SCENARIO_CHECK(startDemo(host));
    Form *login = PageManager::mainForm();
    SCENARIO_CHECK(login);
    login->window()->activateWindow();
    SCENARIO_CHECK(QTest::qWaitForWindowActive(login->window()));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_CHECK(main);
    main->window()->activateWindow();
    SCENARIO_CHECK(QTest::qWaitForWindowActive(main->window()));
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_CHECK(pages);
    // Alt+1, the first button of the tool bar, opens the till from the keyboard.
    SCENARIO_CHECK(focused(main));
    press(main, Qt::Key_1, Qt::AltModifier);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("收银"); }));
    const int pageCount = pages->count();

    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *paid = findIn<QLineEdit>(main, QStringLiteral("paidEdit"));
    auto *grid = findIn<QTableWidget>(main, QStringLiteral("basketGrid"));
    auto *total = findIn<QLabel>(main, QStringLiteral("totalLabel"));
    auto *status = findIn<QLabel>(main, QStringLiteral("cashStatus"));
    auto *member = findIn<QLabel>(main, QStringLiteral("memberLabel"));
    auto *kind = findIn<QLabel>(main, QStringLiteral("payKindLabel"));
    SCENARIO_CHECK(code && paid && grid && total && status && member && kind);
    // The page opens with the focus in the code field.
    SCENARIO_CHECK(QTest::qWaitFor([&] { return focused(main) == code; }));

    const QString barcode
        = queryValue(QStringLiteral("SELECT barcode FROM goods WHERE code = ?"), { QLatin1String(kPlenty) }).toString();
    SCENARIO_CHECK(barcode.size() == 13);
    const double plentyPrice
        = queryValue(QStringLiteral("SELECT price FROM goods WHERE code = ?"), { QLatin1String(kPlenty) }).toDouble();
    const double scarcePrice
        = queryValue(QStringLiteral("SELECT price FROM goods WHERE code = ?"), { QLatin1String(kScarce) }).toDouble();
    const int plentyStock = stockOf(kPlenty);
    const int salesBefore = queryValue(QStringLiteral("SELECT count(*) FROM sales")).toInt();
    const int lastTicket = queryValue(QStringLiteral("SELECT max(ticket) FROM sales")).toInt();

    // An article priced below zero is refused by name and never reaches the basket.
    typeText(main, QString::fromLatin1(kBadPrice));
    press(main, Qt::Key_Return);
    SCENARIO_CHECK(status->text().contains(QString::fromUtf8("不能销售")));
    SCENARIO_CHECK(status->text().startsWith(
        queryValue(QStringLiteral("SELECT name FROM goods WHERE code = ?"), { QLatin1String(kBadPrice) }).toString()));
    SCENARIO_CHECK(basketRows(grid) == 0);

    // A scan, a typed code in lower case, the first scan again.
    typeText(main, barcode);
    press(main, Qt::Key_Return);
    typeText(main, QString::fromLatin1(kScarce).toLower());
    press(main, Qt::Key_Return);
    typeText(main, barcode);
    press(main, Qt::Key_Return);
    SCENARIO_CHECK(basketRows(grid) == 2);
    SCENARIO_CHECK(cell(grid, 0, 0) == barcode && cell(grid, 0, 3) == QStringLiteral("2"));
    SCENARIO_CHECK(cell(grid, 1, 3) == QStringLiteral("1"));
    SCENARIO_CHECK(focused(main) == code && code->text().isEmpty());

    // An unknown code is named and changes nothing.
    typeText(main, QStringLiteral("X999"));
    press(main, Qt::Key_Return);
    SCENARIO_CHECK(status->text().contains(QStringLiteral("X999")));
    SCENARIO_CHECK(basketRows(grid) == 2);

    // + on the second line up to its stock of two; one more is refused.
    press(main, Qt::Key_Down);
    SCENARIO_CHECK(grid->currentRow() == 1);
    press(main, Qt::Key_Plus);
    SCENARIO_CHECK(cell(grid, 1, 3) == QStringLiteral("2"));
    press(main, Qt::Key_Plus);
    SCENARIO_CHECK(cell(grid, 1, 3) == QStringLiteral("2"));
    SCENARIO_CHECK(status->text().startsWith(QString::fromUtf8("库存不足")));
    // - and + again, then Del removes a line and the scan brings it back.
    press(main, Qt::Key_Minus);
    SCENARIO_CHECK(cell(grid, 1, 3) == QStringLiteral("1"));
    press(main, Qt::Key_Plus);
    press(main, Qt::Key_Up);
    press(main, Qt::Key_Delete);
    SCENARIO_CHECK(basketRows(grid) == 1 && cell(grid, 0, 3) == QStringLiteral("2"));
    typeText(main, barcode);
    press(main, Qt::Key_Return);
    typeText(main, barcode);
    press(main, Qt::Key_Return);
    SCENARIO_CHECK(basketRows(grid) == 2);

    // A phone no member has is named, the sale is without a member, and
    // the keyboard goes back to the code field.
    auto *phone = findIn<QLineEdit>(main, QStringLiteral("memberPhoneEdit"));
    SCENARIO_CHECK(phone);
    press(main, Qt::Key_F2);
    SCENARIO_CHECK(focused(main) == phone);
    typeText(main, QStringLiteral("13999990000"));
    press(main, Qt::Key_Return);
    SCENARIO_CHECK(status->text().contains(QStringLiteral("13999990000")));
    SCENARIO_CHECK(focused(main) == code);
    SCENARIO_CHECK(status->text().contains(QString::fromUtf8("非会员")));
    SCENARIO_CHECK(phone->text().isEmpty() && member->text() == QString::fromUtf8("非会员"));

    // The member, by phone: the total drops to 95 per cent.
    press(main, Qt::Key_F2);
    SCENARIO_CHECK(focused(main) != code);
    typeText(main, QStringLiteral("13800138000"));
    press(main, Qt::Key_Return);
    SCENARIO_CHECK(member->text().contains(QString::fromUtf8("王丽")));
    SCENARIO_CHECK(focused(main) == code);
    const double plentyLine = std::round(plentyPrice * 2 * 95) / 100;
    const double scarceLine = std::round(scarcePrice * 2 * 95) / 100;
    const double due = std::round((plentyLine + scarceLine) * 100) / 100;
    SCENARIO_CHECK(total->text() == QStringLiteral("¥%1").arg(due, 0, 'f', 2));

    // F12 goes to the paid field with the amount due; the cashier types the
    // note handed over and Enter confirms.
    press(main, Qt::Key_F12);
    SCENARIO_CHECK(focused(main) == paid);
    SCENARIO_CHECK(paid->text() == QString::number(due, 'f', 2));
    // Selected, so the note typed replaces it.
    SCENARIO_CHECK(QTest::qWaitFor([&] { return paid->selectedText() == paid->text(); }));
    SCENARIO_CHECK(kind->text().contains(QString::fromUtf8("现金")));
    const double given = std::ceil(due / 100) * 100;
    typeText(main, QString::number(given, 'f', 0));
    press(main, Qt::Key_Return);
    QTest::qWait(200);

    // Two sales rows in one sale, the stock taken off, the change kept
    // for the cashier to read.
    QSqlQuery rows(shopDb());
    SCENARIO_CHECK(rows.exec(QStringLiteral("SELECT goods_code, quantity, member, total, paid, pay_kind, ticket, "
                                            "member_id FROM sales WHERE id > %1 ORDER BY id")
                                 .arg(salesBefore)));
    const int memberId
        = queryValue(QStringLiteral("SELECT id FROM members WHERE phone = ?"), { QStringLiteral("13800138000") })
              .toInt();
    SCENARIO_CHECK(memberId > 0);
    QStringList lines;
    double totals = 0;
    double paidSum = 0;
    while (rows.next()) {
        lines << rows.value(0).toString() + QLatin1Char('x') + rows.value(1).toString();
        SCENARIO_CHECK(rows.value(2).toInt() == 1 && rows.value(5).toString() == QString::fromUtf8("现金"));
        // Both lines keep the sale's own number, the next one, and the member.
        SCENARIO_CHECK(rows.value(6).toInt() == lastTicket + 1 && rows.value(7).toInt() == memberId);
        totals += rows.value(3).toDouble();
        paidSum += rows.value(4).toDouble();
    }
    SCENARIO_CHECK(lines == QStringList({ QStringLiteral("G10003x2"), QStringLiteral("G10002x2") }));
    SCENARIO_CHECK(qAbs(totals - due) < 0.001 && qAbs(paidSum - given) < 0.001);
    SCENARIO_CHECK(stockOf(kPlenty) == plentyStock - 2 && stockOf(kScarce) == 0);
    // The receipt names the ticket, the member and the discount.
    QFile printed(QStringLiteral("receipt.prn"));
    SCENARIO_CHECK(printed.open(QIODevice::ReadOnly));
    const QString receipt = QTextCodec::codecForName("GBK")->toUnicode(printed.readAll());
    SCENARIO_CHECK(receipt.contains(QString::fromUtf8("单号：%1-%2")
                                        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                                        .arg(lastTicket + 1)));
    SCENARIO_CHECK(receipt.contains(QString::fromUtf8("会员：王丽 138****8000 九五折")));
    const double full = std::round((plentyPrice + scarcePrice) * 2 * 100) / 100;
    SCENARIO_CHECK(receipt.contains(QString::fromUtf8("会员优惠：%1").arg(full - due, 0, 'f', 2)));
    SCENARIO_CHECK(receipt.count(QString::fromUtf8("九五折")) == 3);
    auto *last = findIn<QLabel>(main, QStringLiteral("lastSaleLabel"));
    SCENARIO_CHECK(last && last->text().contains(QStringLiteral("¥%1").arg(given - due, 0, 'f', 2)));

    // The screen is ready for the next customer; Enter stayed on the page.
    SCENARIO_CHECK(basketRows(grid) == 0);
    SCENARIO_CHECK(total->text() == QStringLiteral("¥0.00"));
    SCENARIO_CHECK(member->text() == QString::fromUtf8("非会员"));
    SCENARIO_CHECK(kind->text() == QString::fromUtf8("付款方式：现金"));
    SCENARIO_CHECK(!paid->isEnabled());
    SCENARIO_CHECK(focused(main) == code);
    SCENARIO_CHECK(pages->count() == pageCount);
    SCENARIO_CHECK(pages->tabText(pages->currentIndex()) == QString::fromUtf8("收银"));

    // The stock of one line goes while the sale is open (another till sold
    // it): the whole sale is refused, nothing is recorded, the basket stays.
    const int otherStock = stockOf(kOther);
    typeText(main, QString::fromLatin1(kOther));
    press(main, Qt::Key_Return);
    typeText(main, QString::fromLatin1(kPlenty));
    press(main, Qt::Key_Return);
    SCENARIO_CHECK(basketRows(grid) == 2);
    QSqlQuery(shopDb()).exec(QStringLiteral("UPDATE goods SET stock = 0 WHERE code = '%1'").arg(kPlenty));
    press(main, Qt::Key_F12);
    press(main, Qt::Key_F5);
    SCENARIO_CHECK(kind->text().contains(QString::fromUtf8("微信")));
    press(main, Qt::Key_Return);
    QTest::qWait(200);
    SCENARIO_CHECK(status->text().startsWith(QString::fromUtf8("库存不足")));
    SCENARIO_CHECK(status->text().contains(QString::fromUtf8("整单未结账")));
    SCENARIO_CHECK(queryValue(QStringLiteral("SELECT count(*) FROM sales")).toInt() == salesBefore + 2);
    SCENARIO_CHECK(stockOf(kOther) == otherStock && stockOf(kPlenty) == 0);
    SCENARIO_CHECK(basketRows(grid) == 2);
    SCENARIO_CHECK(focused(main) == code);
    SCENARIO_CHECK(pages->count() == pageCount);
    SCENARIO_CHECK(answerer.messages().isEmpty());

    // Alt and a number open the other screens; none of them makes the main
    // screen wider than the screen, and Alt+1 comes back to the sale.
    const int screenWidth = UIUtils::availableScreenArea().width();
    const struct
    {
        Qt::Key key;
        const char *title;
    } screens[] = { { Qt::Key_2, "商品" }, { Qt::Key_3, "会员" }, { Qt::Key_4, "预约" }, { Qt::Key_5, "报表" } };
    for (const auto &screen : screens) {
        press(main, screen.key, Qt::AltModifier);
        const QString wanted = QString::fromUtf8(screen.title);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == wanted; }));
    }
    // On this 1024 wide screen every column of the sales list shows whole,
    // and the goods page shows 在售 and the row buttons without scrolling.
    const auto columnsShown = [&](const char *gridName, int fromColumn) {
        auto *grid = findIn<QTableWidget>(main, QLatin1String(gridName));
        if (!grid || grid->columnCount() == 0)
            return false;
        const int right = grid->viewport()->width();
        for (int column = fromColumn; column < grid->columnCount(); ++column) {
            const int end = grid->columnViewportPosition(column) + grid->columnWidth(column);
            if (grid->isColumnHidden(column) || grid->columnViewportPosition(column) < 0 || end > right) {
                qCritical("%s: column %d ends at %d, the grid shows %d", gridName, column, end, right);
                return false;
            }
        }
        return true;
    };
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QTest::qWait(100);
        SCENARIO_CHECK(main->window()->frameGeometry().width() <= screenWidth);
        if (pages->tabText(i) == QString::fromUtf8("报表"))
            SCENARIO_CHECK(QTest::qWaitFor([&] { return columnsShown("salesGrid", 0); }));
        if (pages->tabText(i) == QString::fromUtf8("商品"))
            SCENARIO_CHECK(QTest::qWaitFor([&] { return columnsShown("goodsGrid", 7); }));
    }
    press(main, Qt::Key_1, Qt::AltModifier);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("收银"); }));
    SCENARIO_CHECK(basketRows(grid) == 2);
    const int openPages = pages->count();

    // With articles in the basket, 注销, the window's close button and the
    // page's own close ask first; "否" keeps the customer's sale as it was.
    {
        MessageBoxAnswerer no(QString::fromUtf8("否"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return no.messages().size() == 1; }));
        main->window()->close();
        SCENARIO_CHECK(QTest::qWaitFor([&] { return no.messages().size() == 2; }));
        eval(host, QStringLiteral("PageManager.CurrentAction.form.close()"));
        SCENARIO_CHECK(QTest::qWaitFor([&] { return no.messages().size() == 3; }));
        QTest::qWait(100);
        for (const QString &message : no.messages())
            SCENARIO_CHECK(message.contains(QString::fromUtf8("还有 2 件商品未结账")));
        SCENARIO_CHECK(PageManager::mainForm() == main && main->window()->isVisible());
        SCENARIO_CHECK(pages->count() == openPages && basketRows(grid) == 2);
    }
    // "是" gives the sale up, records nothing and logs out.
    {
        MessageBoxAnswerer yes(QString::fromUtf8("是"));
        QTest::mouseClick(findIn<QAbstractButton>(main, QStringLiteral("logoutButton")), Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] {
            Form *login = PageManager::mainForm();
            return login && login != main && login->get_Title() == QString::fromUtf8("nimbo 登录");
        }));
        SCENARIO_CHECK(yes.messages().size() == 1);
    }
    SCENARIO_CHECK(queryValue(QStringLiteral("SELECT count(*) FROM sales")).toInt() == salesBefore + 2);
    SCENARIO_CHECK(stockOf(kOther) == otherStock);
    return 0;
}

} // namespace

class TestNimboTill : public QObject
{
    Q_OBJECT
private slots:
    void cashierSellsFromTheKeyboard()
    {
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        {
            // Two pieces of the scarce article are left.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("till-setup"));
            db.setDatabaseName(folder.filePath("nimbo.db"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(
                query.exec(QStringLiteral("UPDATE goods SET stock = 2, on_sale = 1 WHERE code = '%1'").arg(kScarce)));
            QVERIFY(query.exec(QStringLiteral("UPDATE goods SET stock = 50, on_sale = 1 WHERE code IN ('%1', '%2')")
                                   .arg(kPlenty, kOther)));
            QVERIFY(query.exec(QStringLiteral("UPDATE goods SET stock = 50, on_sale = 1, price = -5 WHERE code = '%1'")
                                   .arg(kBadPrice)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("till-setup"));
        // The till's receipt printer writes into receipt.prn of the folder.
        QVERIFY(QDir().mkpath(folder.filePath("device")));
        QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/device/posini.ini"), folder.filePath("device/posini.ini")));

        QByteArray printed;
        const QString failure = folder.run("VESK_TILL_SCENARIO", QStringLiteral("1"), 90000, &printed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // No screen met an uncaught script error on the way.
        QString text;
        QVERIFY(folder.readLog(&text));
        QVERIFY2(!text.contains(QStringLiteral("ERROR")), qPrintable(text.left(3000)));
        // A sale's receipt says nothing on the terminal; the log has it.
        QVERIFY(text.contains(QStringLiteral("readFile success~")));
        QVERIFY2(!printed.contains("readFile success~"), printed.constData());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VESK_TILL_SCENARIO"))
        return runTill();
    TestNimboTill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nimbotill.moc"
