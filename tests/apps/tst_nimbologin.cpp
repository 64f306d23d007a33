// The demo application's login, end to end: the real start script from
// nimbo.rap against the demo database, driven with keys and clicks. It runs
// in a copy of this program in a fresh program folder holding the packages
// and the database the build made, as an installation would.
#include "script/host.h"
#include "ui/form.h"
#include "ui/pagemanager.h"
#include "ui/uiutils.h"
#include "ui/widget.h"

#include "messageboxanswerer.h"
#include "nimbodemo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

namespace {

// The scenario, run in the program copy: wrong password, then the right one.
int runLogin()
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    SCENARIO_CHECK(startDemo(host));

    Form *login = PageManager::mainForm();
    SCENARIO_CHECK(login && login->get_Title() == QString::fromUtf8("nimbo 登录"));
    login->window()->activateWindow();
    SCENARIO_CHECK(QTest::qWaitForWindowActive(login->window()));
    auto *user = findIn<QLineEdit>(login, QStringLiteral("userEdit"));
    auto *password = findIn<QLineEdit>(login, QStringLiteral("passwordEdit"));
    auto *button = findIn<QAbstractButton>(login, QStringLiteral("loginButton"));
    SCENARIO_CHECK(user && password && button);
    SCENARIO_CHECK(password->echoMode() == QLineEdit::Password);

    // A wrong password is refused with a message and clears the field.
    typeInto(user, QStringLiteral("admin"));
    typeInto(password, QStringLiteral("wrong-password"));
    QTest::mouseClick(button, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return answerer.messages().size() == 1; }));
    if (answerer.messages().first() != QString::fromUtf8("用户名或密码不正确"))
        qCritical("message: %s", qPrintable(answerer.messages().first()));
    SCENARIO_CHECK(answerer.messages().first() == QString::fromUtf8("用户名或密码不正确"));
    SCENARIO_CHECK(password->text().isEmpty());
    SCENARIO_CHECK(PageManager::mainForm() == login);

    // An empty user name is caught before the database is asked: a balloon
    // points at the field, and no message window opens.
    typeInto(user, QString());
    typeInto(password, QStringLiteral("nimbo2026"));
    QTest::mouseClick(button, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return UIUtils::currentHint() != nullptr; }));
    SCENARIO_CHECK(UIUtils::currentHint()->property("Text").toString() == QString::fromUtf8("请输入“用户名”"));
    SCENARIO_CHECK(UIUtils::currentHint()->widget()->parentWidget() == user);
    SCENARIO_CHECK(answerer.messages().size() == 1);

    // The right password, confirmed with Return, opens the main form.
    typeInto(user, QStringLiteral("admin"));
    typeInto(password, QStringLiteral("nimbo2026"));
    QTest::keyClick(password, Qt::Key_Return);
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        Form *main = PageManager::mainForm();
        return main && main != login && main->get_Title() == QStringLiteral("nimbo");
    }));
    Form *main = PageManager::mainForm();
    auto *greeting = findIn<QLabel>(main, QStringLiteral("greetingLabel"));
    SCENARIO_CHECK(greeting && greeting->text().contains(QString::fromUtf8("店长")));
    SCENARIO_CHECK(answerer.messages().size() == 1);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return !login || !login->window() || !login->window()->isVisible(); }));

    // The page area starts on the home page; the tool bar opens the shop's
    // screens as pages, and a screen already open is brought forward instead
    // of opened twice.
    auto *pages = findIn<QTabWidget>(main, QStringLiteral("pagePanel"));
    auto *goods = findIn<QAbstractButton>(main, QStringLiteral("goodsButton"));
    auto *members = findIn<QAbstractButton>(main, QStringLiteral("membersButton"));
    SCENARIO_CHECK(pages && goods && members);
    SCENARIO_CHECK(pages->count() == 1 && pages->tabText(0) == QString::fromUtf8("首页"));
    QTest::mouseClick(goods, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == 2 && pages->currentIndex() == 1; }));
    SCENARIO_CHECK(pages->tabText(1) == QString::fromUtf8("商品"));
    QTest::mouseClick(members, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == 3 && pages->currentIndex() == 2; }));
    SCENARIO_CHECK(pages->tabText(2) == QString::fromUtf8("会员"));
    QTest::mouseClick(goods, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->currentIndex() == 1; }));
    SCENARIO_CHECK(pages->count() == 3);

    // The side bar opens the other screens; the reports show the sales of
    // the last seven days with their footer sums.
    const struct
    {
        const char *button;
        const char *title;
    } screens[]
        = { { "navButton_cashier", "收银" }, { "navButton_appointments", "预约" }, { "navButton_reports", "报表" } };
    for (const auto &screen : screens) {
        auto *open = findIn<QAbstractButton>(main, QLatin1String(screen.button));
        SCENARIO_CHECK(open);
        const int before = pages->count();
        QTest::mouseClick(open, Qt::LeftButton);
        SCENARIO_CHECK(QTest::qWaitFor([&] { return pages->count() == before + 1; }));
        SCENARIO_CHECK(pages->tabText(pages->currentIndex()) == QString::fromUtf8(screen.title));
    }
    auto *status = findIn<QLabel>(main, QStringLiteral("reportStatus"));
    SCENARIO_CHECK(status && status->text().contains(QString::fromUtf8(" 笔销售，合计金额 ")));
    // A sale of several articles counts once, however many lines it has;
    // the amount reads whole in the status line, whatever room its footer has.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report-check"));
        db.setDatabaseName(QStringLiteral("nimbo.db"));
        SCENARIO_CHECK(db.open());
        QSqlQuery query(db);
        const QDate today = QDate::currentDate();
        SCENARIO_CHECK(query.exec(QStringLiteral("SELECT count(*), count(DISTINCT ticket), sum(total) FROM sales "
                                                 "WHERE sold_at BETWEEN '%1 00:00:00' AND '%2 23:59:59'")
                                      .arg(today.addDays(-6).toString(Qt::ISODate), today.toString(Qt::ISODate)))
            && query.next());
        const int lines = query.value(0).toInt();
        const int tickets = query.value(1).toInt();
        SCENARIO_CHECK(tickets > 0 && lines > tickets);
        const QString amount = QString::number(query.value(2).toDouble(), 'f', 2);
        SCENARIO_CHECK(status->text().endsWith(
            QString::fromUtf8("：%1 行，%2 笔销售，合计金额 %3").arg(lines).arg(tickets).arg(amount)));
    }

    // The main screen's tool bar logs out back to a fresh login screen.
    auto *logout = findIn<QAbstractButton>(main, QStringLiteral("logoutButton"));
    SCENARIO_CHECK(logout && findIn<QAbstractButton>(main, QStringLiteral("quitButton")));
    auto *toolBar = findIn<QWidget>(main, QStringLiteral("toolBarWidget"));
    SCENARIO_CHECK(toolBar && toolBar->isAncestorOf(logout));
    QTest::mouseClick(logout, Qt::LeftButton);
    SCENARIO_CHECK(QTest::qWaitFor([&] {
        Form *again = PageManager::mainForm();
        return again && again != main && again->get_Title() == QString::fromUtf8("nimbo 登录");
    }));
    Form *again = PageManager::mainForm();
    SCENARIO_CHECK(QTest::qWaitFor([&] { return again->window() && again->window()->isVisible(); }));
    SCENARIO_CHECK(findIn<QLineEdit>(again, QStringLiteral("userEdit")));
    return 0;
}

} // namespace

class TestNimboLogin : public QObject
{
    Q_OBJECT
private slots:
    void loginRefusesWrongPasswordAndAcceptsRightOne()
    {
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        const QString failure = folder.run("VESK_LOGIN_SCENARIO", QStringLiteral("1"), 60000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The failed and the successful login are in the application log.
        QString text;
        QVERIFY(folder.readLog(&text));
        QVERIFY(text.contains(QString::fromUtf8("WARN  - 登录失败：admin")));
        QVERIFY(text.contains(QString::fromUtf8("INFO  - 登录成功：admin")));
        QVERIFY(!text.contains(QStringLiteral("nimbo2026")));
        // No screen met an uncaught script error on the way.
        QVERIFY2(!text.contains(QStringLiteral("ERROR")), qPrintable(text.left(3000)));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VESK_LOGIN_SCENARIO"))
        return runLogin();
    TestNimboLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nimbologin.moc"
