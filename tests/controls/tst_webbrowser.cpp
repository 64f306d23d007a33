/*
 * Tests the WebBrowser control end to end with real pages. Small HTML files, each titled with its
 * own file name, are written into a temporary directory and loaded through script as browser.
 * Script handlers made by logEvent record each event as kind:file name in the fixture log, and
 * they cancel navigations whose file name matches the script variable cancelled. Addresses sent to
 * the desktop are caught by UrlCatcher, registered as the handler for file URLs. Most tests start
 * from openFirstPage, wait with timeouts for the asynchronous loads, and compare the whole log to
 * check both the order and that nothing extra happened.
 */
#include "controls/webbrowser.h"
#include "platform/embeddedbrowser.h"

#include "shownform.h"

#include <QDesktopServices>
#include <QFile>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebView>

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Holds file names only, so expected lists can compare against bare names such as n2.html.
    QStringList urls;
public slots:
    void open(const QUrl &url) { urls << url.fileName(); }
};

class TestWebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cancelInBeforeNavigateStopsTheLoad();
    void removingOneOfTwoHandlersLeavesTheOther_data();
    void removingOneOfTwoHandlersLeavesTheOther();
    void newWindowCarriesTheAddress_data();
    void newWindowCarriesTheAddress();
    void windowCloseRaisesClosing();
    void showScrollBarAppliesToTheNextPage();
    void urlWrittenEarlyLoadsOnce();
    void pageObjectsThroughHandles();
    void writtenHtmlCompletesANavigation_data();
    void writtenHtmlCompletesANavigation();

private:
    // Builds the file URL string of a page in the temporary directory.
    QString page(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)).toString(); }
    void writePage(const QString &name, const QString &body);
    // A browser showing a.html, with handlers that log every event.
    void openFirstPage();
    QWebView *view() const { return static_cast<QWebView *>(m_browser->browser()->view()); }

    ScriptFixture m_fx;
    QTemporaryDir m_dir;
    QScopedPointer<QWidget> m_view;
    WebBrowser *m_browser = nullptr;
    UrlCatcher m_desktop;
};

void TestWebBrowser::writePage(const QString &name, const QString &body)
{
    QFile file(m_dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The title is the file name, which the later title checks rely on.
    file.write(QStringLiteral("<html><head><title>%1</title></head><body>%2</body></html>").arg(name, body).toUtf8());
}

void TestWebBrowser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writePage(QStringLiteral("a.html"),
        QStringLiteral("<p id='p'>first</p><a id='blank' href='n2.html' target='_blank'>new</a>"));
    writePage(QStringLiteral("b.html"), QStringLiteral("<p>second</p>"));
    writePage(QStringLiteral("c.html"), QStringLiteral("<p>third</p>"));
    writePage(QStringLiteral("closing.html"),
        QStringLiteral("<script>window.onload = function() { setTimeout(function() { window.close(); }, 50); "
                       "};</script><p>bye</p>"));
    writePage(QStringLiteral("tall.html"), QStringLiteral("<div style='height:3000px;width:3000px'>tall</div>"));
    writePage(QStringLiteral("tall2.html"), QStringLiteral("<div style='height:3000px;width:3000px'>tall</div>"));
    // From here on, QDesktopServices::openUrl for any file URL calls m_desktop.open instead of a
    // desktop application.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open");
    // name keeps what follows the last slash. logEvent(kind) returns a handler that logs
    // kind:name, or kind: when the event has no argument, and sets Cancel when that name equals
    // cancelled.
    m_fx.eval(QStringLiteral(
        "function name(url) { return url.substring(url.lastIndexOf('/') + 1); }"
        "var cancelled = '';"
        "function logEvent(kind) { return function(s, e) { log.push(kind + ':' + (e ? name(e.Url) : ''));"
        "  if (e && cancelled && name(e.Url) == cancelled) e.Cancel = true; }; }"));
}

void TestWebBrowser::init()
{
    m_fx.clearLog();
    // Resets the cancel target and the caught addresses so no test inherits them.
    m_fx.eval(QStringLiteral("cancelled = '';"));
    m_desktop.urls.clear();
}

void TestWebBrowser::cleanup()
{
    // m_view holds the browser's widget and deletes it here; m_browser is cleared along with it.
    m_view.reset();
    m_browser = nullptr;
}

void TestWebBrowser::openFirstPage()
{
    m_browser = m_fx.publish(new WebBrowser, QStringLiteral("browser"));
    m_view.reset(m_browser->widget());
    m_view->resize(320, 240);
    m_view->show();
    m_fx.eval(QStringLiteral("browser.Url = '%1';"
                             "browser.add_NavigateComplete(this, logEvent('complete'));"
                             "browser.add_WindowClosing(this, logEvent('closing'));")
                  .arg(page(QStringLiteral("a.html"))));
    m_browser->ensureInitialized();
    // Waits for a.html to complete, then clears the log so tests see only their own events.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:a.html")), 10000);
    m_fx.clearLog();
}

void TestWebBrowser::cancelInBeforeNavigateStopsTheLoad()
{
    openFirstPage();
    // Asked for by the page itself, then by the script.
    m_fx.eval(QStringLiteral("browser.add_BeforeNavigate(this, logEvent('before')); cancelled = 'b.html';"
                             "var loc = browser.getObject('location');"
                             "browser.callMethodOfObject(loc, 'assign(const QString&)', '%1');")
                  .arg(page(QStringLiteral("b.html"))));
    // The page's own location.assign raises BeforeNavigate, which the handler cancels.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.log(), QStringList { "before:b.html" }, 10000);
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("b.html"))));
    // A script write of Url raises BeforeNavigate before eval returns, so no wait is needed here.
    QCOMPARE(m_fx.log(), (QStringList { "before:b.html", "before:b.html" }));
    // A navigation let through afterwards shows that the cancelled ones never finished.
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("c.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:c.html")), 10000);
    // There is no complete:b.html in between: both cancelled navigations ended without loading.
    QCOMPARE(m_fx.log(), (QStringList { "before:b.html", "before:b.html", "before:c.html", "complete:c.html" }));
    QCOMPARE(view()->url().fileName(), QStringLiteral("c.html"));
}

void TestWebBrowser::removingOneOfTwoHandlersLeavesTheOther_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("target");

    QTest::newRow("BeforeNavigate") << "BeforeNavigate"
                                    << "browser.Url = '%1';"
                                    << "b.html";
    QTest::newRow("NewWindow")
        << "NewWindow"
        << "browser.callMethodOfObject(browser.getObject('window'), 'open(const QString&)', '%1');"
        << "n1.html";
}

// Covers two cancellable events: BeforeNavigate raised by a Url write, and NewWindow raised by
// window.open from the page.
void TestWebBrowser::removingOneOfTwoHandlersLeavesTheOther()
{
    QFETCH(QString, event);
    QFETCH(QString, trigger);
    QFETCH(QString, target);

    openFirstPage();
    const QString go = trigger.arg(page(target));
    m_fx.eval(QStringLiteral("var one = logEvent('one'), two = logEvent('two');"
                             "browser.add_%1(this, one); browser.add_%1(this, two); browser.remove_%1(this, one);"
                             "cancelled = '%2';")
                  .arg(event, target));
    m_fx.eval(go);
    // Only the remaining handler runs, and it cancels, so nothing loads or reaches the desktop.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.log(), QStringList { "two:" + target }, 10000);

    // Removing the last handler (twice over) lets requests through unasked.
    m_fx.eval(QStringLiteral("browser.remove_%1(this, two); browser.remove_%1(this, two);").arg(event));
    m_fx.clearLog();
    // After two removals of the last handler, one of them for a handler already gone, the same
    // request runs again with no handler attached.
    m_fx.eval(go);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains("complete:" + target) || m_desktop.urls.contains(target), 10000);
    QVERIFY(!m_fx.log().contains("two:" + target));
    // Let through, the request either completes in the view or reaches the desktop, exactly once.
    QCOMPARE(m_desktop.urls.count(target) + m_fx.log().count("complete:" + target), 1);
}

void TestWebBrowser::newWindowCarriesTheAddress_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("cancel");

    const QString open
        = QStringLiteral("browser.callMethodOfObject(browser.getObject('window'), 'open(const QString&)', '%1');")
              .arg(QStringLiteral("n2.html"));
    // A target=_blank link clicked through the page's DOM, the second way a page asks for a new
    // window.
    const QString link
        = QStringLiteral("browser.callMethodOfObject(browser.callMethodOfObject(browser.getObject('Document'), "
                         "'getElementById(const QString&)', 'blank'), 'click()', null);");
    QTest::newRow("window.open let through") << open << false;
    QTest::newRow("window.open cancelled") << open << true;
    QTest::newRow("link let through") << link << false;
    QTest::newRow("link cancelled") << link << true;
}

void TestWebBrowser::newWindowCarriesTheAddress()
{
    QFETCH(QString, trigger);
    QFETCH(bool, cancel);

    openFirstPage();
    m_fx.eval(QStringLiteral("browser.add_NewWindow(this, logEvent('new')); cancelled = %1;")
                  .arg(cancel ? "'n2.html'" : "''"));
    m_fx.eval(trigger);
    // Both window.open and the link raise NewWindow carrying the requested address.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.log(), QStringList { "new:n2.html" }, 10000);
    // When let through, the address goes to the desktop handler rather than into the view.
    if (!cancel)
        QTRY_COMPARE(m_desktop.urls, QStringList { "n2.html" });
    // A page loaded afterwards shows that the view itself stayed where it was.
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("c.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:c.html")), 10000);
    // There is no complete:n2.html: the view itself never navigated to the new-window address,
    // cancelled or not.
    QCOMPARE(m_fx.log(), (QStringList { "new:n2.html", "complete:c.html" }));
    QCOMPARE(m_desktop.urls, cancel ? QStringList() : QStringList { "n2.html" });
}

void TestWebBrowser::windowCloseRaisesClosing()
{
    openFirstPage();
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("closing.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("closing:")), 10000);
    // The page closes itself 50 ms after load. WindowClosing has no event argument, so it logs
    // closing: with no name, after the page's completion.
    QCOMPARE(m_fx.log(), (QStringList { "complete:closing.html", "closing:" }));
    // The view stays, and still loads pages.
    QVERIFY(m_view->isVisible());
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("c.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:c.html")), 10000);
}

void TestWebBrowser::showScrollBarAppliesToTheNextPage()
{
    openFirstPage();
    QWebFrame *frame = view()->page()->mainFrame();
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("tall.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:tall.html")), 10000);
    QTRY_VERIFY(!frame->scrollBarGeometry(Qt::Vertical).isEmpty());

    m_fx.eval(QStringLiteral("browser.ShowScrollBar = false;"));
    QCOMPARE(m_fx.eval(QStringLiteral("browser.ShowScrollBar")).toBool(), false);
    // Writing ShowScrollBar changes neither the current page's policy nor its visible bar.
    QCOMPARE(frame->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAsNeeded);
    QVERIFY(!frame->scrollBarGeometry(Qt::Vertical).isEmpty());

    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("tall2.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:tall2.html")), 10000);
    // The next loaded page gets both scroll bars switched off.
    QCOMPARE(frame->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
    QCOMPARE(frame->scrollBarPolicy(Qt::Horizontal), Qt::ScrollBarAlwaysOff);
    QTRY_VERIFY(frame->scrollBarGeometry(Qt::Vertical).isEmpty());
}

void TestWebBrowser::urlWrittenEarlyLoadsOnce()
{
    m_browser = m_fx.publish(new WebBrowser, QStringLiteral("browser"));
    m_view.reset(m_browser->widget());
    m_fx.eval(QStringLiteral("browser.add_BeforeNavigate(this, logEvent('before'));"
                             "browser.add_NavigateComplete(this, logEvent('complete'));"
                             "browser.Url = '%1';")
                  .arg(page(QStringLiteral("a.html"))));
    m_browser->ensureInitialized();
    // Within the first 100 ms: the start navigation takes the new address.
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("b.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:b.html")), 10000);
    m_fx.eval(QStringLiteral("browser.Url = '%1';").arg(page(QStringLiteral("c.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:c.html")), 10000);
    // a.html never appears: the address written before start-up was replaced by b.html, and only
    // one start navigation ran.
    QCOMPARE(m_fx.log(), (QStringList { "before:b.html", "complete:b.html", "before:c.html", "complete:c.html" }));
}

void TestWebBrowser::pageObjectsThroughHandles()
{
    openFirstPage();
    m_fx.eval(QStringLiteral("var doc = browser.getObject('Document');"
                             "var p = browser.callMethodOfObject(doc, 'getElementById(const QString&)', 'p');"));
    QCOMPARE(
        m_fx.eval(QStringLiteral("browser.getPropertyOfObject(doc, 'title')")).toString(), QStringLiteral("a.html"));
    QCOMPARE(
        m_fx.eval(QStringLiteral("browser.getPropertyOfObject(p, 'textContent')")).toString(), QStringLiteral("first"));
    // Page objects come back as handles that lead on.
    m_fx.eval(QStringLiteral("var body = browser.getPropertyOfObject(doc, 'body');"
                             "browser.setPropertyOfObject(p, 'title', 'x\\u2028\"y\\'');"));
    // The title written holds U+2028, a double quote and a single quote and must come back
    // unchanged, here read through body.firstChild, which is the p element.
    QCOMPARE(m_fx.eval(QStringLiteral(
                           "browser.getPropertyOfObject(browser.getPropertyOfObject(body, 'firstChild'), 'title')"))
                 .toString(),
        QStringLiteral("x\u2028\"y'"));
    // Arguments may also be passed as an array; the body has no id, so getAttribute returns null.
    QVERIFY(
        m_fx.eval(QStringLiteral("browser.callMethodOfObject(body, 'getAttribute(const QString&)', ['id']) == null"))
            .toBool());

    // Anything that is not a handle of this page reads as 0 and changes nothing.
    const QStringList notHandles { "5", "'doc'", "browser", "null", "{}" };
    for (const QString &element : notHandles) {
        // Numbers, strings, the browser itself, null and plain objects all read as 0; their writes
        // are checked below by the title staying a.html.
        QCOMPARE(m_fx.eval(QStringLiteral("browser.getPropertyOfObject(%1, 'title')").arg(element)).toInt32(), 0);
        QCOMPARE(m_fx.eval(QStringLiteral("browser.callMethodOfObject(%1, 'write(const QString&)', 'x')").arg(element))
                     .toInt32(),
            0);
        m_fx.eval(QStringLiteral("browser.setPropertyOfObject(%1, 'title', 'changed')").arg(element));
    }
    QCOMPARE(view()->title(), QStringLiteral("a.html"));

    // Written HTML is the new page; handles of the old one lead nowhere.
    m_fx.eval(QStringLiteral("browser.Html = '<title>w</title><p id=\"p\">written</p>';"));
    // Writing Html completes a navigation to about:blank.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.log().contains(QStringLiteral("complete:about:blank")), 10000);
    QCOMPARE(m_fx.eval(QStringLiteral("browser.Html")).toString(),
        QStringLiteral("<title>w</title><p id=\"p\">written</p>"));
    // The handle p from the previous page now reads 0.
    QCOMPARE(m_fx.eval(QStringLiteral("browser.getPropertyOfObject(p, 'textContent')")).toInt32(), 0);
    QCOMPARE(
        m_fx.eval(QStringLiteral("browser.getPropertyOfObject(browser.callMethodOfObject(browser.getObject('Document'),"
                                 " 'getElementById(const QString&)', 'p'), 'textContent')"))
            .toString(),
        QStringLiteral("written"));
}

void TestWebBrowser::writtenHtmlCompletesANavigation_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("initialized");
    // The three starting states: neither initialised nor shown, initialised only, and both.
    QTest::newRow("new browser") << false << false;
    QTest::newRow("initialised, not shown") << false << true;
    QTest::newRow("shown") << true << true;
}

// Writing a page navigates to about:blank first: scripts that wait for the
// page before reaching into it learn of it from OnNavigateComplete.
void TestWebBrowser::writtenHtmlCompletesANavigation()
{
    QFETCH(bool, shown);
    QFETCH(bool, initialized);
    m_browser = m_fx.publish(new WebBrowser, QStringLiteral("browser"));
    m_view.reset(m_browser->widget());
    if (shown) {
        m_view->resize(320, 240);
        m_view->show();
    }
    if (initialized)
        m_browser->ensureInitialized();
    // Reading the title from inside the handler checks that the written page, not the old one, is
    // reachable at that moment.
    m_fx.eval(QStringLiteral("browser.add_NavigateComplete(this, function (s, e) {"
                             "  log.push(e.Url + ':' + browser.getPropertyOfObject("
                             "    browser.getObject('Document'), 'title')); });"));
    // Each write is a page of its own, the same text again and an empty one included.
    const QList<QPair<QString, QString>> pages { { "<title>one</title><p>1</p>", "one" },
        { "<title>one</title><p>1</p>", "one" }, { "", "" }, { "<title>two</title>", "two" } };
    QStringList expected;
    for (const auto &page : pages) {
        const QString &html = page.first;
        m_fx.eval(QStringLiteral("browser.Html = '%1';").arg(html));
        expected << QStringLiteral("about:blank:") + page.second;
        // Every write adds one entry, repeated text and the empty string included; an empty page
        // has an empty title.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.log(), expected, 10000);
        // Html reads back exactly the text written.
        QCOMPARE(m_fx.eval(QStringLiteral("browser.Html")).toString(), html);
    }
}

QTEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
