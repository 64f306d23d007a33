// The MDI page panel with a real host: action files come from the fixture
// package "mdiapp" beside the program, as in an installation.
#include "containers/mdipanel.h"
#include "hostscript.h"
#include "messageboxanswerer.h"
#include "ownprogramfolder.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

// Tests the MDI page panel against a real script host, where each test builds one main window
// holding one panel through the script helper makeShell and drives it from script and from C++.
// The panel's SelectedChange, PageAdded and PageRemoved signals are recorded into the script array
// events, which init empties before every test. cleanup closes the window and flushes deferred
// deletes, so no tab or MDI registration carries over into the next test. The tests cover page
// names and keys derived from action data, pages opened through PageManager, failing action files,
// the single MDI container rule, lookup of actions by exact name, sliding between pages, and the
// tab header and clear behaviour. main starts the suite inside its own program folder, so the
// fixture package mdiapp lies beside the executable.
class TestMdiPanel : public QObject
{
    Q_OBJECT

    HostScript m_script;

    // Every script call in the suite goes through the one HostScript, so globals such as shell,
    // pages and events persist from test to test until cleanup resets them.
    QScriptValue eval(const QString &program) { return m_script.eval(program); }
    // Returns null when the global holds no MDIPanel, so each test guards the result with QVERIFY
    // before using it.
    MDIPanel *panel(const char *name) const { return qobject_cast<MDIPanel *>(m_script.global(name).toQObject()); }
    // The host writes its log to data/vesk.elf under the program folder.
    QString appLog() const
    {
        QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/data/vesk.elf"));
        // An unreadable file yields an empty string, so log checks fail with the printed log
        // instead of crashing.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        // initEngine must succeed before any script runs, because every later eval depends on the
        // engine it sets up.
        m_script.reset(new Host);
        QVERIFY2(m_script.host()->initEngine(), "the library package must lie in the program folder");
        // shell(isMdi, build): a main window holding one panel; build fills the
        // panel before the window initialises it.
        eval(QStringLiteral(
            "var shell = null; var events = [];"
            "function titleOf(page) { return page ? page.Title : String(page); }"
            "function makeShell(isMdi, build) {"
            "    var form = new Form(); form.Title = 'shell';"
            "    var p = new MDIPanel(); p.IsMDI = isMdi;"
            "    p.add_SelectedChange(this, function (s, page) { events.push('selected:' + titleOf(page)); });"
            "    p.add_PageAdded(this, function (s, page) { events.push('added:' + titleOf(page)); });"
            "    p.add_PageRemoved(this, function (s, page) { events.push('removed:' + titleOf(page)); });"
            "    if (build) build(p);"
            "    form.addControl(p); form.showModaless(); shell = form; pages = p; return p; }"
            "var pages = null;"));
    }

    // Without this reset, events.join in one test would also show signals fired by earlier tests.
    void init() { eval(QStringLiteral("events = [];")); }

    void cleanup()
    {
        // Closing the window and clearing the globals releases the panel, so no MDI registration
        // survives into the next test.
        eval(QStringLiteral("if (shell) shell.close(); shell = null; pages = null;"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The second pass picks up deletions that objects destroyed in the first pass queued in
        // their turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each row gives the page name (url + "_" + type + "_") and the page key (url + "/" + type),
    // and both take ",name:value" for every parameter; the ActionTitle value appears in neither.
    void pageTexts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // QVariantMap iterates in key order, so id comes before k: {id:7, k:x} gives the suffix
        // ",id:7,k:x".
        const QVariantMap orders { { QStringLiteral("id"), 7 }, { QStringLiteral("k"), QStringLiteral("x") } };
        QTest::newRow("parameters") << "a/b.js" << orders << "a/b.js_Orders_,id:7,k:x"
                                    << "a/b.js/Orders,id:7,k:x";
        QTest::newRow("none") << "a/b.js" << QVariantMap() << "a/b.js_Orders_"
                              << "a/b.js/Orders";
        // Placeholders inside the arguments stay as they are.
        QTest::newRow("percent") << "a/%1.js" << QVariantMap { { QStringLiteral("p"), QStringLiteral("%2") } }
                                 << "a/%1.js_Orders_,p:%2"
                                 << "a/%1.js/Orders,p:%2";
    }

    void pageTexts()
    {
        QFETCH(QString, url);
        QFETCH(QVariantMap, params);
        QFETCH(QString, name);
        QFETCH(QString, key);
        // PageParams is nested as a map inside the action data, the same shape that showPage
        // receives from script.
        const QVariantMap data { { QStringLiteral("ActionTitle"), QStringLiteral("mdi") },
            { QStringLiteral("ActionUrl"), url }, { QStringLiteral("ActionType"), QStringLiteral("Orders") },
            { QStringLiteral("PageParams"), params } };
        QCOMPARE(MDIPanel::actionPageName(data), name);
        QCOMPARE(MDIPanel::pageKey(data), key);
    }

    void pagesOpenThroughThePageManager()
    {
        eval(QStringLiteral("makeShell(true);"));
        MDIPanel *mdi = panel("pages");
        QVERIFY(mdi && mdi->get_IsMDI());

        // The tab title comes from the form that the action file builds, not from any ActionTitle.
        QCOMPARE(eval(QStringLiteral("PageManager.showPage('mdiapp/orders.js', 'Orders', { id: 7, k: 'x' })")).toBool(),
            true);
        QCOMPARE(mdi->get_Count(), 1);
        QCOMPARE(mdi->get_SelectedTabText(), QString::fromUtf8("订单7"));
        // The key follows the pageTexts rule: "mdiapp/orders.js" + "/Orders" + ",id:7,k:x".
        QCOMPARE(mdi->indexOfPage(QStringLiteral("mdiapp/orders.js/Orders,id:7,k:x")), 0);
        // selected is recorded before added, so PageAdded fires after the new page is already
        // selected.
        QCOMPARE(eval(QStringLiteral("events.join('|')")).toString(), QString::fromUtf8("selected:订单7|added:订单7"));

        // A form shown on its own afterwards takes none of the action's data.
        eval(QStringLiteral("var plain = new Form(); plain.Title = 'plain'; plain.showMDI();"));
        QCOMPARE(mdi->get_Count(), 2);
        QWidget *plainPage = mdi->tabWidget()->widget(1);
        // A form shown with showMDI is not opened through PageManager, so it carries no PageName,
        // no PageData and no page key.
        QVERIFY(!plainPage->property("PageName").isValid());
        QVERIFY(!plainPage->property("PageData").isValid());
        QVERIFY(PageUserData::keyOf(plainPage).isNull());
        // CurrentAction still names the orders action even though the plain form opened later.
        QCOMPARE(eval(QStringLiteral("PageManager.CurrentAction.form.Title")).toString(), QString::fromUtf8("订单7"));

        // The page found by address hands its own action back.
        QCOMPARE(eval(QStringLiteral("PageManager.showAction('mdiapp/orders.js', 'Orders', { id: 9 }).form.Title"))
                     .toString(),
            QString::fromUtf8("订单7"));
        // The lookup also selects the found page, which is tab 0.
        QCOMPARE(mdi->get_SelectedIndex(), 0);
    }

    void failingActionsAreReportedAndLeaveNoKey()
    {
        eval(QStringLiteral("makeShell(true);"));
        MDIPanel *mdi = panel("pages");
        QVERIFY(mdi);
        // open catches exceptions and records them in threw, so a failure can end up either as
        // false in results or as threw set to true.
        eval(QStringLiteral("var results = []; var threw = false;"
                            "function open(url, type, params) {"
                            "    try { results.push(PageManager.showPage(url, type, params || {})); }"
                            "    catch (e) { threw = true; } }"
                            "open('mdiapp/broken.js', 'Broken', { id: 1 });"
                            "open('mdiapp/broken.js', 'Broken', { id: 1 });"
                            "open('mdiapp/broken.js', 'BrokenExec');"
                            "open('mdiapp/none.js', 'None');"));
        // All four calls return false and none throws: a constructor that fails, a repeated
        // failure, an executeMDI that fails, and a file that is not there.
        QCOMPARE(eval(QStringLiteral("results.join(',') + ' ' + threw")).toString(),
            QStringLiteral("false,false,false,false false"));
        // No failure leaves a pending exception in the engine to break the next eval.
        QVERIFY(!m_script.engine()->hasUncaughtException());
        QCOMPARE(mdi->indexOfPage(QStringLiteral("mdiapp/broken.js/Broken,id:1")), -1);
        // The page its executeMDI showed before failing carries no key.
        QCOMPARE(mdi->get_Count(), 1);
        // BrokenExec's form still occupies tab 0, but it is not registered under its key, so
        // looking up that key finds nothing.
        QCOMPARE(mdi->indexOfPage(QStringLiteral("mdiapp/broken.js/BrokenExec")), -1);
        QVERIFY(PageUserData::keyOf(mdi->tabWidget()->widget(0)).isNull());

        const QString log = appLog();
        // broken.js runs its constructor on each of the two attempts, so an earlier failure is not
        // remembered.
        QCOMPARE(log.count(QStringLiteral("broken constructor")), 2);
        QVERIFY2(log.contains(QStringLiteral("broken executeMDI")), qPrintable(log));
        // The loader names the last path it tried, relative to the calling script.
        QVERIFY2(log.contains(QRegularExpression(QString::fromUtf8("Error: 文件不存在：\\S*mdiapp/none\\.js"))),
            qPrintable(log));
    }

    void onlyOneMdiContainer()
    {
        eval(QStringLiteral("makeShell(true);"));
        // The answerer closes each message box by pressing the button with the given text and
        // keeps the box's text for the check below.
        MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
        // Both assignments together produce one message: the second panel's request is refused,
        // and setting IsMDI to false on the registered panel leaves it true.
        eval(QStringLiteral("var second = new MDIPanel(); second.IsMDI = true; pages.IsMDI = false;"));
        QCOMPARE(answerer.messages(), QStringList { QString::fromUtf8("MDI容器已经存在") });
        QCOMPARE(eval(QStringLiteral("second.IsMDI + ' ' + pages.IsMDI")).toString(), QStringLiteral("false true"));
        // Asking the registered panel again reports nothing.
        eval(QStringLiteral("pages.IsMDI = true; second.free();"));
        QCOMPARE(answerer.messages().size(), 1);
    }

    void actionsAreFoundByTheirExactName()
    {
        // Adding the same name 'plain' a second time adds no tab, so the build leaves two tabs.
        eval(QStringLiteral("makeShell(false, function (p) {"
                            "    p.addAction('plain', 'mdiapp/sheet.js', 'Sheet');"
                            "    p.addAction('param', 'mdiapp/sheet.js', 'Sheet', { n: 1 });"
                            "    p.addAction('plain', 'mdiapp/sheet.js', 'Sheet');"
                            "    p.SelectedIndex = 1; });"));
        MDIPanel *mdi = panel("pages");
        QVERIFY(mdi);
        QCOMPARE(mdi->get_Count(), 2);
        // showAction takes a tab index and returns the action, whose PageParams are those given to
        // addAction.
        QCOMPARE(eval(QStringLiteral("pages.showAction(1).PageParams.n")).toInt32(), 1);
        // Opening the page without parameters must not forget the other one's action.
        QVERIFY(eval(QStringLiteral("pages.showAction(0)")).isObject());
        QCOMPARE(eval(QStringLiteral("pages.showAction(1).PageParams.n")).toInt32(), 1);

        // Removing a page that carries no name removes no action.
        eval(QStringLiteral("var extra = new Form(); extra.Title = 'extra'; pages.addPage(extra);"));
        QCOMPARE(mdi->get_Count(), 3);
        // The page at index 2 has no name, so its tab goes but both named actions remain reachable
        // by index.
        eval(QStringLiteral("pages.removeAction(2);"));
        QCOMPARE(mdi->get_Count(), 2);
        QVERIFY(eval(QStringLiteral("pages.showAction(0)")).isObject());
        // Parameters passed to showAction replace the stored ones: n is 5 instead of 1.
        QCOMPARE(eval(QStringLiteral("pages.showAction(1, { n: 5 }).PageParams.n")).toInt32(), 5);

        // An action whose form does not load takes no tab; later tabs are
        // still selected by where they are.
        eval(QStringLiteral("pages.addAction('bad', 'mdiapp/broken.js', 'BrokenExec');"
                            "pages.addAction('third', 'mdiapp/sheet.js', 'Sheet', { n: 3 });"));
        // 'bad' takes no tab, so 'third' lands at index 2 and is selected.
        QCOMPARE(mdi->get_Count(), 3);
        QCOMPARE(mdi->get_SelectedIndex(), 2);
        eval(QStringLiteral("pages.SelectedIndex = 0;"
                            "pages.addAction('third', 'mdiapp/sheet.js', 'Sheet', { n: 3 });"));
        // Adding an existing name again adds no tab; it selects that tab at the index where it
        // stands.
        QCOMPARE(mdi->get_SelectedIndex(), 2);
        QCOMPARE(mdi->get_SelectedTabText(), QStringLiteral("third"));
    }

    void slideSurvivesAClosedPage()
    {
        // AnimationTime 1 keeps the slide short, and the panel is not MDI, so switching pages
        // slides.
        eval(QStringLiteral("makeShell(false, function (p) {"
                            "    p.AnimationTime = 1;"
                            "    p.addAction('one', 'mdiapp/sheet.js', 'Sheet', { n: 1 });"
                            "    p.addAction('two', 'mdiapp/sheet.js', 'Sheet', { n: 2 });"
                            "    p.SelectedIndex = 0; });"));
        MDIPanel *mdi = panel("pages");
        QVERIFY(mdi);
        QVERIFY(eval(QStringLiteral("pages.showAction(1)")).isObject());
        QVERIFY(mdi->get_IsAnimation());
        // While the slide runs, this request leaves the selected index at 1.
        eval(QStringLiteral("pages.SelectedIndex = 0;"));
        QCOMPARE(mdi->get_SelectedIndex(), 1);
        // Deleting the page the slide starts from shifts 'two' to index 0; the slide must still
        // finish on a visible page.
        delete mdi->tabWidget()->widget(0);
        QTRY_VERIFY_WITH_TIMEOUT(!mdi->get_IsAnimation(), 3000);
        QCOMPARE(mdi->get_Count(), 1);
        QCOMPARE(mdi->get_SelectedIndex(), 0);
        QCOMPARE(mdi->get_SelectedTabText(), QStringLiteral("two"));
        QVERIFY(mdi->tabWidget()->currentWidget()->isVisible());
    }

    void tabsHeaderClearAndCurrentPage()
    {
        eval(QStringLiteral("var f1 = new Form(); f1.Title = 'f1'; var f2 = new Form(); f2.Title = 'f2';"
                            "makeShell(false, function (p) { p.addPage(f1); p.addPage(f2); });"));
        MDIPanel *mdi = panel("pages");
        QVERIFY(mdi);
        // A tab's text is the title of its form.
        QCOMPARE(mdi->tabWidget()->tabText(1), QStringLiteral("f2"));
        // After the build the first added page is current.
        QCOMPARE(eval(QStringLiteral("titleOf(pages.CurrentPage)")).toString(), QStringLiteral("f1"));
        eval(QStringLiteral("pages.CurrentPage = f2;"));
        QCOMPARE(mdi->get_SelectedIndex(), 1);
        // Assigning a form that the panel does not hold leaves the selection unchanged.
        eval(QStringLiteral("pages.CurrentPage = new Form();"));
        QCOMPARE(mdi->get_SelectedIndex(), 1);
        // Only the switch to f2 was recorded, so adding f1 and f2 during the build recorded no
        // events.
        QCOMPARE(eval(QStringLiteral("events.join('|')")).toString(), QStringLiteral("selected:f2"));

        // QTRY waits because the header is only reported shown some time after the window appears.
        QTRY_VERIFY(mdi->get_ShowTabHeader());
        eval(QStringLiteral("pages.ShowTabHeader = false;"));
        QVERIFY(!mdi->get_ShowTabHeader());

        eval(QStringLiteral("pages.clear();"));
        QCOMPARE(mdi->get_Count(), 0);
        // clear removes every page but leaves SelectedIndex at its last value.
        QCOMPARE(mdi->get_SelectedIndex(), 1);
        // An index past the end gives undefined, not an exception.
        QVERIFY(eval(QStringLiteral("pages.showAction(3)")).isUndefined());
    }
};

// The first run has no VESK_MDI_SUITE_FOLDER set and passes control to runInOwnProgramFolder with
// the package list and the arguments after the program name, returning whatever it returns; the
// second branch runs once that variable is set.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("VESK_MDI_SUITE_FOLDER")) {
        QCoreApplication app(argc, argv);
        return runInOwnProgramFolder("VESK_MDI_SUITE_FOLDER", { QStringLiteral("mdiapp") }, app.arguments().mid(1));
    }
    // Widgets need a QApplication; the first branch needs only a QCoreApplication.
    QApplication app(argc, argv);
    TestMdiPanel test;
    // QTEST_MAIN is not used here, so this sets the source path that QTest otherwise records.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mdipanel.moc"
