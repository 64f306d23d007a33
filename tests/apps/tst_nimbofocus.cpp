// vesk-test: xvfb
// The demo's till from the real keyboard, with no window manager (a kiosk
// till) and under openbox: every key goes where X sends it, with no click
// to give a window the keyboard first. A wrong password, then the right one;
// Alt+1 right after the login; an article in the basket, then 注销, whose
// question must lie above the main screen with the keyboard, and Escape
// answers it; F2 then works at once. A supplier's list open on the goods
// page goes with the page, and the keys land in the page again when it is
// back. The till's refusals go once mended. It runs in a copy of this
// program in a fresh program folder, as tst_nimbologin does.
#include "script/host.h"
#include "ui/form.h"
#include "ui/pagemanager.h"

#include "grid/qdatagrid.h"
#include "nimbodemo.h"
#include "xvfbdisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "openbox.h"
#include "shopdriver.h"
#include "xwindows.h"

namespace {

const int kPatience = 20000;

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kPatience);
}

QWidget *shownMessageWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->property("MessageWidget").toBool() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

QString messageText(QWidget *message)
{
    QStringList texts;
    for (QLabel *label : message->findChildren<QLabel *>()) {
        if (label->isVisible())
            texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}

// The window of the form has the keyboard, in Qt's eyes and in X's, with the
// focus on that control.
bool keyboardIn(Form *form, QWidget *control)
{
    QWidget *window = form ? form->window() : nullptr;
    return window && window->isActiveWindow() && XWindows::hasKeyboard(window)
        && (!control || QApplication::focusWidget() == control);
}

// Inside a step run in a message's loop: fails the step.
#define STEP_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            qCritical("check failed: %s (line %d)", #cond, __LINE__);                                                  \
            return false;                                                                                              \
        }                                                                                                              \
    } while (0)

// Runs a step once a message shows. The script that asked waits for the
// answer in the message's own loop, and so does whatever this scenario was
// doing when the key that opened it went: the step runs inside that loop.
class WhenMessage : public QObject
{
public:
    // `find` answers the window waited for: by default the message window.
    explicit WhenMessage(
        std::function<bool(QWidget *)> step, std::function<QWidget *()> find = [] { return shownMessageWindow(); })
        : m_step(std::move(step))
        , m_find(std::move(find))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *message = m_find();
            if (!message || m_done)
                return;
            m_timer.stop();
            m_done = true;
            m_passed = m_step(message);
            // A failed step must not leave the scenario waiting for an answer.
            if (!m_passed && m_find())
                m_find()->close();
        });
        m_timer.start(50);
    }

    // Whether the step ran and passed, once the message was answered.
    bool passed() const
    {
        return waitFor([this] { return m_done && !m_find(); }) && m_passed;
    }

private:
    std::function<bool(QWidget *)> m_step;
    std::function<QWidget *()> m_find;
    QTimer m_timer;
    bool m_done = false;
    bool m_passed = false;
};

// A message shows on top of every window with the keyboard, with a text
// that holds `text`; the keys given answer it.
bool answerMessage(QWidget *message, const QString &text, const QStringList &keys)
{
    STEP_CHECK(messageText(message).contains(text));
    STEP_CHECK(waitFor([&] { return XWindows::isOnTop(message) && XWindows::hasKeyboard(message); }));
    if (Form *main = PageManager::mainForm())
        STEP_CHECK(XWindows::isAbove(message, main->window()));
    STEP_CHECK(XWindows::keys(keys));
    return true;
}

int basketRows(QTableWidget *grid)
{
    int rows = 0;
    while (rows < grid->rowCount() && grid->item(rows, 1) && !grid->item(rows, 1)->text().isEmpty())
        ++rows;
    return rows;
}

int runScenario()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    // Away from every window: no key may reach a window for lying under it.
    SCENARIO_CHECK(XWindows::movePointer(0, 0));
    SCENARIO_CHECK(startDemo(host));
    Form *login = PageManager::mainForm();
    SCENARIO_CHECK(login && login->get_Title() == QString::fromUtf8("nimbo 登录"));
    auto *user = findIn<QLineEdit>(login, QStringLiteral("userEdit"));
    auto *password = findIn<QLineEdit>(login, QStringLiteral("passwordEdit"));
    SCENARIO_CHECK(user && password);

    // 1. The login takes keys at once; a wrong password's message comes on
    // top with the keyboard, Return closes it and the password field has the
    // keyboard again.
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(login, user); }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("admin")));
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("Tab") }));
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(login, password); }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("wrong")));
    {
        WhenMessage refused([](QWidget *message) {
            return answerMessage(message, QString::fromUtf8("用户名或密码不正确"), { QStringLiteral("Return") });
        });
        SCENARIO_CHECK(XWindows::keys({ QStringLiteral("Return") }));
        SCENARIO_CHECK(refused.passed());
    }
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(login, password); }));
    SCENARIO_CHECK(password->text().isEmpty());
    SCENARIO_CHECK(XWindows::type(QStringLiteral("nimbo2026")));
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(waitFor([&] {
        Form *main = PageManager::mainForm();
        return main && main != login && main->get_Title() == QStringLiteral("nimbo");
    }));
    Form *main = PageManager::mainForm();

    // 2. Alt+1 with no click opens the till, its code field takes the keys.
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(main, nullptr); }));
    SCENARIO_CHECK(XWindows::isOnTop(main->window()));
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_CHECK(pages);
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("alt+1") }));
    SCENARIO_CHECK(waitFor([&] { return pages->tabText(pages->currentIndex()) == QString::fromUtf8("收银"); }));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *phone = findIn<QLineEdit>(main, QStringLiteral("memberPhoneEdit"));
    auto *grid = findIn<QTableWidget>(main, QStringLiteral("basketGrid"));
    auto *logout = findIn<QAbstractButton>(main, QStringLiteral("logoutButton"));
    SCENARIO_CHECK(code && phone && grid && logout);
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(main, code); }));

    // 3. An article, then 注销: the question is the top window and has the
    // keyboard; Escape answers it, and the sale stays.
    SCENARIO_CHECK(XWindows::type(QStringLiteral("G10002")));
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(waitFor([&] { return basketRows(grid) == 1; }));
    {
        WhenMessage question([](QWidget *message) {
            return answerMessage(message, QString::fromUtf8("未结账"), { QStringLiteral("Escape") });
        });
        SCENARIO_CHECK(XWindows::click(logout, logout->rect().center()));
        SCENARIO_CHECK(question.passed());
    }
    SCENARIO_CHECK(PageManager::mainForm() == main && basketRows(grid) == 1);
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(main, code); }));

    // 4. F2 then goes to the member's phone, with no click.
    SCENARIO_CHECK(XWindows::keys({ QStringLiteral("F2") }));
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(main, phone); }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("138")));
    SCENARIO_CHECK(waitFor([&] { return phone->text() == QStringLiteral("138"); }));

    // The question once more, answered "是" from the keyboard (Tab from "否"
    // to "是", Space presses it): the login comes back with the keyboard.
    {
        WhenMessage question([](QWidget *message) {
            return answerMessage(
                message, QString::fromUtf8("未结账"), { QStringLiteral("Tab"), QStringLiteral("space") });
        });
        SCENARIO_CHECK(XWindows::click(logout, logout->rect().center()));
        SCENARIO_CHECK(question.passed());
    }
    SCENARIO_CHECK(waitFor([&] {
        Form *again = PageManager::mainForm();
        return again && again != main && again->get_Title() == QString::fromUtf8("nimbo 登录");
    }));
    Form *again = PageManager::mainForm();
    SCENARIO_CHECK(waitFor([&] { return keyboardIn(again, findIn<QLineEdit>(again, QStringLiteral("userEdit"))); }));
    return 0;
}

bool pressKeys(const QStringList &keys)
{
    if (!XWindows::keys(keys))
        return false;
    QTest::qWait(150);
    return true;
}

// The owner logged in from the keyboard, the main screen with the keyboard.
Form *ownerAtTheKeyboard(Host &host)
{
    if (!host.initEngine() || !XWindows::movePointer(0, 0) || !startDemo(host))
        return nullptr;
    Form *login = PageManager::mainForm();
    auto *user = login ? findIn<QLineEdit>(login, QStringLiteral("userEdit")) : nullptr;
    if (!user || !waitFor([&] { return keyboardIn(login, user); }))
        return nullptr;
    if (!XWindows::type(QStringLiteral("admin")) || !XWindows::keys({ QStringLiteral("Tab") })
        || !XWindows::type(QStringLiteral("nimbo2026")) || !XWindows::keys({ QStringLiteral("Return") }))
        return nullptr;
    if (!waitFor([&] {
            Form *main = PageManager::mainForm();
            return main && main != login && main->get_Title() == QStringLiteral("nimbo") && keyboardIn(main, nullptr);
        }))
        return nullptr;
    return PageManager::mainForm();
}

QString pageShown(Form *main)
{
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    return pages ? pages->tabText(pages->currentIndex()) : QString();
}

bool pageByKey(Form *main, const char *key, const char *title)
{
    return pressKeys({ QLatin1String(key) })
        && waitFor([&] { return pageShown(main) == QString::fromUtf8(title) && keyboardIn(main, nullptr); });
}

// The goods grid's keyboard on the cell, from its first cell by the arrows.
bool goToCell(QTableWidget *grid, int row, int column)
{
    QStringList moves { QStringLiteral("ctrl+Home") };
    for (int i = 0; i < row; ++i)
        moves << QStringLiteral("Down");
    for (int i = 0; i < column; ++i)
        moves << QStringLiteral("Right");
    return pressKeys(moves) && waitFor([&] { return grid->currentRow() == row && grid->currentColumn() == column; });
}

// The cell's editor, when one is open in the grid and has the keyboard.
QLineEdit *openEditor(QTableWidget *grid)
{
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return editor && grid->viewport()->isAncestorOf(editor) && XWindows::hasKeyboard(grid->window()) ? editor : nullptr;
}

// A look-up's list shown on the screen.
QWidget *shownList()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QDropDownPanel") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

const int kSupplier = 3;

// A supplier's list open in its cell goes with its page: Alt+1 leaves no
// list over the till, whose code field takes the scan; back on the goods
// page the keys land in its grid again; a page's own key (Ctrl+W) finds the
// list gone before it acts.
int runListGoesWithItsPage()
{
    Host host;
    Form *main = ownerAtTheKeyboard(host);
    SCENARIO_CHECK(main && pageByKey(main, "alt+2", "商品"));
    auto *grid = findIn<QTableWidget>(main, QStringLiteral("goodsGrid"));
    SCENARIO_CHECK(grid);
    SCENARIO_CHECK(goToCell(grid, 1, kSupplier) && XWindows::type(QStringLiteral("hl")));
    SCENARIO_CHECK(waitFor([] { return shownList(); }));

    SCENARIO_CHECK(pageByKey(main, "alt+1", "收银"));
    SCENARIO_CHECK(waitFor([] { return !shownList(); }));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    auto *basket = findIn<QTableWidget>(main, QStringLiteral("basketGrid"));
    SCENARIO_CHECK(code && basket && waitFor([&] { return keyboardIn(main, code); }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("G10004")) && pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(waitFor([&] { return basketRows(basket) == 1; }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Delete") }) && waitFor([&] { return basketRows(basket) == 0; }));

    // Back on the goods page the arrows and the typing go to its grid. The
    // supplier the list left in its cell is saved.
    SCENARIO_CHECK(pageByKey(main, "alt+2", "商品"));
    SCENARIO_CHECK(waitFor([&] { return grid->hasFocus() || openEditor(grid); }));
    auto *saved = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_CHECK(saved && pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(waitFor([&] { return saved->text() == QString::fromUtf8("已保存 1 个商品"); }));
    // `h` lists two suppliers and picks neither.
    SCENARIO_CHECK(goToCell(grid, 2, kSupplier) && XWindows::type(QStringLiteral("h")));
    SCENARIO_CHECK(waitFor([&] { return openEditor(grid) && openEditor(grid)->text() == QStringLiteral("h"); }));
    SCENARIO_CHECK(waitFor([] { return shownList(); }));
    // The page's key acts with the list gone, the cell's typing kept, and
    // the shop says once why it may not stay as typed.
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_CHECK(status);
    {
        WhenMessage told([](QWidget *message) {
            STEP_CHECK(!shownList());
            return answerMessage(message, QString::fromUtf8("“h”对应 2 个供应商"), { QStringLiteral("Return") });
        });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+w") }));
        SCENARIO_CHECK(told.passed());
    }
    SCENARIO_CHECK(pageShown(main) == QString::fromUtf8("商品"));
    SCENARIO_CHECK(waitFor([&] { return openEditor(grid) && openEditor(grid)->text() == QStringLiteral("h"); }));
    SCENARIO_CHECK(status->text() == QString::fromUtf8("“h”对应 2 个供应商，未改动"));
    return 0;
}

// A number nimbo.db holds now, read by a connection of the scenario's own.
int storedCount(const QString &sql)
{
    const QString name = QStringLiteral("focus-check");
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral("nimbo.db"));
    if (!db.isOpen() && !db.open())
        return -1;
    QSqlQuery query(db);
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

// The till's refusals go once what they name is mended, and a payment left
// for another page has the keyboard when the till is back: "实收金额不足" once
// 实收 is enough; a 14th digit of 实收 is refused with its reason and stays
// as typed, with no decimals nobody typed: Enter pays nothing until it is
// taken back, and then takes the 13.
const ShopRun kTillRefusalsGoOnceMended = { "the till's refusals go once mended",
    { keys("alt+1"), onPage("收银"), keyboardAt("codeEdit"), type("G10002"), keys("Return F12"), keyboardAt("paidEdit"),
        keys("alt+3"), onPage("会员"), keys("alt+1"), onPage("收银"), keyboardAt("paidEdit"), type("0.5"),
        keys("Return"), statusSays("cashStatus", "实收金额不足"), keys("ctrl+a"), type("100"),
        statusSays("changeLabel", "找零 ¥99.13"), statusSays("cashStatus", ""), keys("ctrl+a"), type("12345678901234"),
        statusSays("cashStatus", "实收最多 13 位整数…"), fieldShows("paidEdit", "12345678901234"), keys("Return"),
        pause(), unchanged("SELECT count(*) FROM sales"), keys("BackSpace"), statusSays("cashStatus", ""),
        fieldShows("paidEdit", "1234567890123"), keys("Return"), grownBy("SELECT count(*) FROM sales", 1),
        stored("SELECT count(*) FROM sales WHERE paid = 1234567890123", "1") } };

// A text nimbo.db holds now, read by the scenario's own connection.
QString storedText(const QString &sql)
{
    storedCount(QStringLiteral("SELECT 0"));
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("focus-check")));
    return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("(none)");
}

const int kName = 2;
const int kStock = 5;
const int kListed = 6;
const int kOnSale = 7;

QLabel *goodsStatus(Form *main)
{
    return findIn<QLabel>(main, QStringLiteral("goodsStatus"));
}

// A stock the till sold from while the goods page held another for it: the
// save is refused with the stock read again, and the keyboard goes to that
// stock's cell, open, wherever the cursor had moved on to, so that what the
// owner types next mends it; the refusal leaves the status line once it is
// mended.
int runConflictOpensTheCell()
{
    Host host;
    Form *main = ownerAtTheKeyboard(host);
    SCENARIO_CHECK(main && pageByKey(main, "alt+2", "商品"));
    auto *grid = findIn<QTableWidget>(main, QStringLiteral("goodsGrid"));
    auto *status = goodsStatus(main);
    SCENARIO_CHECK(grid && status);
    const QString stock = QStringLiteral("SELECT stock FROM goods WHERE code = 'G10003'");
    const QString listed = storedText(QStringLiteral("SELECT listed FROM goods WHERE code = 'G10003'"));
    SCENARIO_CHECK(storedText(stock) == QStringLiteral("106"));
    SCENARIO_CHECK(goToCell(grid, 2, kStock) && XWindows::type(QStringLiteral("500")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(waitFor([&] { return grid->currentRow() == 2 && grid->currentColumn() == kListed; }));

    SCENARIO_CHECK(pageByKey(main, "alt+1", "收银"));
    auto *code = findIn<QLineEdit>(main, QStringLiteral("codeEdit"));
    SCENARIO_CHECK(code && waitFor([&] { return keyboardIn(main, code); }));
    SCENARIO_CHECK(XWindows::type(QStringLiteral("G10003"))
        && pressKeys({ QStringLiteral("Return"), QStringLiteral("F12"), QStringLiteral("Return") }));
    SCENARIO_CHECK(waitFor([&] { return storedText(stock) == QStringLiteral("105"); }));

    SCENARIO_CHECK(pageByKey(main, "alt+2", "商品"));
    {
        WhenMessage conflict([](QWidget *message) {
            STEP_CHECK(messageText(message).contains(QString::fromUtf8("变为 105")));
            return answerMessage(message, QString::fromUtf8("库存已变动"), { QStringLiteral("Return") });
        });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
        SCENARIO_CHECK(conflict.passed());
    }
    SCENARIO_CHECK(
        waitFor([&] { return openEditor(grid) && grid->currentRow() == 2 && grid->currentColumn() == kStock; }));
    SCENARIO_CHECK(status->text().contains(QString::fromUtf8("库存已变动")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+a") }) && XWindows::type(QStringLiteral("90")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    SCENARIO_CHECK(waitFor([&] { return status->text().isEmpty(); }));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(waitFor([&] { return storedText(stock) == QStringLiteral("90"); }));
    SCENARIO_CHECK(storedText(QStringLiteral("SELECT listed FROM goods WHERE code = 'G10003'")) == listed);
    SCENARIO_CHECK(status->text() == QString::fromUtf8("已保存 1 个商品"));
    return 0;
}

// The status line says what holds now. A name refused as the click on 保存
// takes it keeps its refusal there, beside a save that stored nothing, on
// the goods page and on the members page; a stock refused by Alt+S says so
// until 60 is typed over it and entered, and Alt+S then stores 60.
int runStatusSaysWhatHolds()
{
    Host host;
    Form *main = ownerAtTheKeyboard(host);
    SCENARIO_CHECK(main);
    const struct
    {
        const char *key;
        const char *title;
        const char *grid;
        const char *status;
        const char *save;
        int row;
        int column;
        const char *reason;
        const char *stored;
    } pages[] = {
        { "alt+2", "商品", "goodsGrid", "goodsStatus", "goodsSaveButton", 3, kName, "商品名称最多 40 个字",
            "SELECT name FROM goods WHERE code = 'G10004'" },
        { "alt+3", "会员", "memberGrid", "memberStatus", "memberSaveButton", 0, 0, "姓名最多 40 个字",
            "SELECT name FROM members ORDER BY id LIMIT 1" },
    };
    for (const auto &page : pages) {
        SCENARIO_CHECK(pageByKey(main, page.key, page.title));
        auto *grid = findIn<QTableWidget>(main, QLatin1String(page.grid));
        auto *status = findIn<QLabel>(main, QLatin1String(page.status));
        auto *save = findIn<QAbstractButton>(main, QLatin1String(page.save));
        SCENARIO_CHECK(grid && status && save);
        const QString nameBefore = storedText(QLatin1String(page.stored));
        const QString reason = QString::fromUtf8(page.reason);
        SCENARIO_CHECK(goToCell(grid, page.row, page.column) && XWindows::type(QStringLiteral("a").repeated(41)));
        {
            WhenMessage tooLong(
                [&](QWidget *message) { return answerMessage(message, reason, { QStringLiteral("Return") }); });
            SCENARIO_CHECK(XWindows::click(save, save->rect().center()));
            SCENARIO_CHECK(tooLong.passed());
        }
        SCENARIO_CHECK(XWindows::movePointer(0, 0));
        QTest::qWait(300);
        if (!status->text().startsWith(reason))
            qCritical("the status line of %s says: %s", page.title, qPrintable(status->text()));
        SCENARIO_CHECK(status->text().startsWith(reason));
        SCENARIO_CHECK(storedText(QLatin1String(page.stored)) == nameBefore);
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    }

    SCENARIO_CHECK(pageByKey(main, "alt+2", "商品"));
    auto *grid = findIn<QTableWidget>(main, QStringLiteral("goodsGrid"));
    auto *status = goodsStatus(main);
    SCENARIO_CHECK(grid && status);
    const QString stock = QStringLiteral("SELECT stock FROM goods WHERE code = 'G10004'");
    SCENARIO_CHECK(goToCell(grid, 3, kStock) && XWindows::type(QStringLiteral("-5")));
    {
        WhenMessage minus([](QWidget *message) {
            return answerMessage(message, QString::fromUtf8("库存应为 0 或以上的整数"), { QStringLiteral("Return") });
        });
        SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
        SCENARIO_CHECK(minus.passed());
    }
    SCENARIO_CHECK(waitFor([&] { return openEditor(grid) && grid->currentColumn() == kStock; }));
    SCENARIO_CHECK(status->text().startsWith(QString::fromUtf8("库存应为 0 或以上的整数")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("ctrl+a") }) && XWindows::type(QStringLiteral("60")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Return") }));
    if (!waitFor([&] { return status->text().isEmpty(); }))
        qCritical("the status line still says: %s", qPrintable(status->text()));
    SCENARIO_CHECK(status->text().isEmpty());
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(waitFor([&] { return storedText(stock) == QStringLiteral("60"); }));
    SCENARIO_CHECK(status->text() == QString::fromUtf8("已保存 1 个商品"));

    // A typing the grid cannot take, given up with Escape: what was said of
    // it goes with it.
    SCENARIO_CHECK(goToCell(grid, 3, kStock) && XWindows::type(QStringLiteral("1.5")));
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    const QString notTaken = QString::fromUtf8("未保存：单元格里输入的内容还不能采用");
    if (!waitFor([&] { return status->text() == notTaken; }))
        qCritical("after a save over 1.5 the status line says: %s", qPrintable(status->text()));
    SCENARIO_CHECK(status->text() == notTaken);
    SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    if (!waitFor([&] { return status->text().isEmpty(); }))
        qCritical("after Escape the status line still says: %s", qPrintable(status->text()));
    SCENARIO_CHECK(status->text().isEmpty());
    SCENARIO_CHECK(storedText(stock) == QStringLiteral("60"));
    return 0;
}

// The goods grid's column list, opened by Ctrl+A.
QFrame *columnList(QTableWidget *grid)
{
    auto *table = qobject_cast<QDataGrid *>(grid);
    QFrame *list = table ? table->chooserPanel() : nullptr;
    return list && list->isVisible() ? list : nullptr;
}

bool openColumnList(Form *main, QTableWidget *grid)
{
    return waitFor([&] { return keyboardIn(main, grid); }) && pressKeys({ QStringLiteral("ctrl+a") })
        && waitFor([&] { return columnList(grid); });
}

// The page's keys act with the goods grid's column list open as with it
// closed, the list going as Escape takes it: Alt+S saves 在售 changed by
// Space, Alt+1 shows the till, Ctrl+W closes the page, Alt+X asks before
// quitting, Alt+L logs out.
int runKeysPastTheColumnList()
{
    Host host;
    Form *main = ownerAtTheKeyboard(host);
    SCENARIO_CHECK(main && pageByKey(main, "alt+2", "商品"));
    auto *grid = findIn<QTableWidget>(main, QStringLiteral("goodsGrid"));
    auto *status = goodsStatus(main);
    SCENARIO_CHECK(grid && status);
    const QString onSale = QStringLiteral("SELECT on_sale FROM goods WHERE code = 'G10002'");
    SCENARIO_CHECK(storedText(onSale) == QStringLiteral("1"));
    SCENARIO_CHECK(goToCell(grid, 1, kOnSale) && pressKeys({ QStringLiteral("space") }));
    SCENARIO_CHECK(openColumnList(main, grid) && pressKeys({ QStringLiteral("alt+s") }));
    SCENARIO_CHECK(waitFor([&] { return storedText(onSale) == QStringLiteral("0"); }));
    SCENARIO_CHECK(!columnList(grid) && status->text() == QString::fromUtf8("已保存 1 个商品"));

    SCENARIO_CHECK(openColumnList(main, grid) && pageByKey(main, "alt+1", "收银"));
    SCENARIO_CHECK(!columnList(grid));
    SCENARIO_CHECK(pageByKey(main, "alt+2", "商品"));
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    SCENARIO_CHECK(pages);
    const int open = pages->count();
    SCENARIO_CHECK(openColumnList(main, grid) && pressKeys({ QStringLiteral("ctrl+w") }));
    SCENARIO_CHECK(waitFor([&] { return pages->count() == open - 1 && pageShown(main) != QString::fromUtf8("商品"); }));

    SCENARIO_CHECK(pageByKey(main, "alt+2", "商品"));
    grid = findIn<QTableWidget>(main, QStringLiteral("goodsGrid"));
    SCENARIO_CHECK(grid);
    {
        WhenMessage quit(
            [](QWidget *question) {
                // Typed as the question's loop runs on: its form must not
                // close under a loop of this step's own.
                STEP_CHECK(waitFor([&] { return XWindows::hasKeyboard(question); }));
                return QProcess::startDetached(
                    QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
            },
            [] {
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    if (window->isVisible() && window->objectName() == QLatin1String("quitQuestion"))
                        return window;
                }
                return static_cast<QWidget *>(nullptr);
            });
        SCENARIO_CHECK(openColumnList(main, grid) && pressKeys({ QStringLiteral("alt+x") }));
        SCENARIO_CHECK(quit.passed());
    }
    SCENARIO_CHECK(!columnList(grid) && PageManager::mainForm() == main);
    SCENARIO_CHECK(openColumnList(main, grid) && pressKeys({ QStringLiteral("alt+l") }));
    SCENARIO_CHECK(waitFor([&] {
        Form *login = PageManager::mainForm();
        return login && login != main && login->get_Title() == QString::fromUtf8("nimbo 登录");
    }));
    return 0;
}

// The shop's supplier rule holds at every door of the cell: a supplier's
// initials (`hl`, 华联批发) are taken by Enter, Tab, a click elsewhere and
// Alt+S alike, and `zzq`, which names none, is refused at each of them
// (Enter, Tab, a click elsewhere, Alt+S, Ctrl+W, Alt+X) with the shop's
// own message, once, the page and the program staying and the article
// keeping its supplier.
int runSupplierAtEveryDoor()
{
    Host host;
    Form *main = ownerAtTheKeyboard(host);
    SCENARIO_CHECK(main && pageByKey(main, "alt+2", "商品"));
    auto *grid = findIn<QTableWidget>(main, QStringLiteral("goodsGrid"));
    auto *status = findIn<QLabel>(main, QStringLiteral("goodsStatus"));
    SCENARIO_CHECK(grid && status);
    const auto supplierOf = [](int row) {
        return storedCount(QStringLiteral("SELECT supplier_id FROM goods WHERE code = 'G%1'").arg(10001 + row));
    };
    // A click on another article's name, with the real pointer.
    const auto clickElsewhere = [&] {
        const QRect cell = grid->visualItemRect(grid->item(0, kName));
        return XWindows::click(grid->viewport(), cell.center()) && XWindows::movePointer(0, 0);
    };
    const char *doors[] = { "Return", "Tab", "click", "alt+s", "ctrl+w", "alt+x" };

    const int refused = 2;
    const int before = supplierOf(refused);
    SCENARIO_CHECK(before > 0);
    for (const char *door : doors) {
        SCENARIO_CHECK(goToCell(grid, refused, kSupplier) && XWindows::type(QStringLiteral("zzq")));
        SCENARIO_CHECK(waitFor([&] { return openEditor(grid) && openEditor(grid)->text() == QStringLiteral("zzq"); }));
        {
            WhenMessage told([](QWidget *message) {
                return answerMessage(
                    message, QString::fromUtf8("没有名称或简码为“zzq”的供应商"), { QStringLiteral("Return") });
            });
            SCENARIO_CHECK(qstrcmp(door, "click") == 0 ? clickElsewhere() : pressKeys({ QLatin1String(door) }));
            if (!told.passed())
                qCritical("no message at %s; the status line says %s", door, qPrintable(status->text()));
            SCENARIO_CHECK(told.passed());
        }
        QTest::qWait(400);
        SCENARIO_CHECK(!shownMessageWindow());
        SCENARIO_CHECK(PageManager::mainForm() == main && pageShown(main) == QString::fromUtf8("商品"));
        SCENARIO_CHECK(status->text() == QString::fromUtf8("没有名称或简码为“zzq”的供应商，未改动"));
        SCENARIO_CHECK(supplierOf(refused) == before);
        // The keyboard is in the cell again, to mend it there: a save's
        // refusal keeps the typing, an edit that ended opens anew.
        if (!waitFor([&] { return openEditor(grid) && grid->currentRow() == refused; }))
            qCritical("after %s the editor is %s", door, openEditor(grid) ? "open elsewhere" : "closed");
        SCENARIO_CHECK(openEditor(grid) && grid->currentRow() == refused && grid->currentColumn() == kSupplier);
        SCENARIO_CHECK(pressKeys({ QStringLiteral("Escape") }));
    }
    SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
    QTest::qWait(400);
    SCENARIO_CHECK(!shownMessageWindow() && supplierOf(refused) == before);

    const int huaLian = 11;
    const char *takers[] = { "Return", "Tab", "click", "alt+s" };
    int row = 4;
    for (const char *door : takers) {
        SCENARIO_CHECK(supplierOf(row) != huaLian);
        SCENARIO_CHECK(goToCell(grid, row, kSupplier) && XWindows::type(QStringLiteral("hl")));
        SCENARIO_CHECK(waitFor([] { return shownList(); }));
        SCENARIO_CHECK(qstrcmp(door, "click") == 0 ? clickElsewhere() : pressKeys({ QLatin1String(door) }));
        if (qstrcmp(door, "alt+s") != 0)
            SCENARIO_CHECK(pressKeys({ QStringLiteral("alt+s") }));
        if (!waitFor([&] { return supplierOf(row) == huaLian; }))
            qCritical("%s: the status line says %s", door, qPrintable(status->text()));
        SCENARIO_CHECK(supplierOf(row) == huaLian);
        SCENARIO_CHECK(!shownMessageWindow() && status->text() == QString::fromUtf8("已保存 1 个商品"));
        ++row;
    }
    return 0;
}

} // namespace

class TestNimboFocus : public QObject
{
    Q_OBJECT
private slots:
    void tillFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("no window manager") << false;
        QTest::newRow("openbox") << true;
    }

    void tillFromTheKeyboard()
    {
        QFETCH(bool, windowManager);
        run(QStringLiteral("1"), windowManager);
    }

    void listGoesWithItsPage_data() { tillFromTheKeyboard_data(); }

    void listGoesWithItsPage()
    {
        QFETCH(bool, windowManager);
        run(QStringLiteral("listGoesWithItsPage"), windowManager);
    }

    void tillRefusalsGoOnceMended_data() { tillFromTheKeyboard_data(); }

    void tillRefusalsGoOnceMended()
    {
        QFETCH(bool, windowManager);
        run(QStringLiteral("tillRefusalsGoOnceMended"), windowManager);
    }

    void supplierAtEveryDoor_data() { tillFromTheKeyboard_data(); }

    void supplierAtEveryDoor()
    {
        QFETCH(bool, windowManager);
        run(QStringLiteral("supplierAtEveryDoor"), windowManager);
    }

    void conflictOpensTheCell_data() { tillFromTheKeyboard_data(); }

    void conflictOpensTheCell()
    {
        QFETCH(bool, windowManager);
        run(QStringLiteral("conflictOpensTheCell"), windowManager);
    }

    void statusSaysWhatHolds_data() { tillFromTheKeyboard_data(); }

    void statusSaysWhatHolds()
    {
        QFETCH(bool, windowManager);
        run(QStringLiteral("statusSaysWhatHolds"), windowManager);
    }

    void keysPastTheColumnList_data() { tillFromTheKeyboard_data(); }

    void keysPastTheColumnList()
    {
        QFETCH(bool, windowManager);
        run(QStringLiteral("keysPastTheColumnList"), windowManager);
    }

private:
    void run(const QString &scenario, bool windowManager)
    {
        if (!XWindows::available())
            QSKIP("needs xdotool");
        // The suite's own display has no window manager; openbox gets a
        // display of its own.
        QScopedPointer<XvfbDisplay> display;
        QScopedPointer<Openbox> openbox;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (windowManager) {
            if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
                QSKIP("needs openbox");
            display.reset(new XvfbDisplay);
            QVERIFY(display->isValid());
            openbox.reset(new Openbox(*display));
            QVERIFY(openbox->isReady());
            env = display->environment(env);
        }
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        QByteArray printed;
        const QString failure = folder.run("VESK_FOCUS_SCENARIO", scenario, 150000, env, &printed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Nothing the program asks of X fails (a window it no longer has).
        // Under openbox the server may still refuse Qt's own position query
        // while the manager destroys a closing window's frame.
        if (!windowManager)
            QVERIFY2(!printed.contains("XCB error"), printed.constData());
        QString text;
        QVERIFY(folder.readLog(&text));
        QVERIFY2(!text.contains(QStringLiteral("ERROR")), qPrintable(text.left(3000)));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QByteArray scenario = qgetenv("VESK_FOCUS_SCENARIO");
    if (scenario == "listGoesWithItsPage")
        return runListGoesWithItsPage();
    if (scenario == "tillRefusalsGoOnceMended")
        return ShopDriver().play(kTillRefusalsGoOnceMended);
    if (scenario == "supplierAtEveryDoor")
        return runSupplierAtEveryDoor();
    if (scenario == "conflictOpensTheCell")
        return runConflictOpensTheCell();
    if (scenario == "statusSaysWhatHolds")
        return runStatusSaysWhatHolds();
    if (scenario == "keysPastTheColumnList")
        return runKeysPastTheColumnList();
    if (!scenario.isEmpty())
        return runScenario();
    TestNimboFocus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nimbofocus.moc"
