/*
 * Tests PageManager, which keeps the main form, the MDI and dialog forms and a single MDI panel,
 * calling it through a script engine where the manager object is exposed as PageManager and
 * through its static functions. MdiPanelDouble stands in for the panel: it records attached pages
 * and keeps each opened page as a key built from ActionUrl, ActionType and the page's params text,
 * with a new script object as that page's action. MessageBoxAnswerer collects the texts of the
 * message boxes it answers, so the messages that report failures can be compared. Each test
 * registers its own panel after the previous test's panel has been destroyed.
 */
#include "messageboxanswerer.h"
#include "script/scriptclasses.h"
#include "ui/form.h"
#include "ui/pagemanager.h"
#include "ui/widget.h"

#include <QPointer>
#include <QScriptEngine>
#include <QTest>
#include <QTimer>

namespace {

// Records what the page manager asks of the MDI panel. Pages are kept as
// their keys; opening one makes it current with a fresh action object.
class MdiPanelDouble : public Widget, public IMdiPanel
{
public:
    // The wrapped QWidget is what destroyedFormsLeaveRegistry deletes to make the panel drop out
    // of the registry.
    explicit MdiPanelDouble(QScriptEngine *engine)
        : m_engine(engine)
    {
        setWidget(new QWidget);
    }

    void attachFormPage(QWidget *page) override { attached.append(page); }
    int indexOfPage(const QString &key) override { return keys.indexOf(key); }
    // Returns the first page whose key contains text anywhere, or -1 if there is none.
    int indexOfPageContaining(const QString &text) override
    {
        for (int i = 0; i < keys.size(); ++i) {
            if (keys.at(i).contains(text))
                return i;
        }
        return -1;
    }
    void set_SelectedIndex(int index) override { selected = index; }
    // Builds the key as, for example, url a/b.js, type Orders and params {id: 7, k: x} giving
    // a/b.js/Orders,id:7,k:x. It always reports success and makes the new page selected and
    // current.
    bool openPage(const QVariantMap &pageData) override
    {
        opened.append(pageData);
        keys.append(pageData.value(QStringLiteral("ActionUrl")).toString() + QLatin1Char('/')
            + pageData.value(QStringLiteral("ActionType")).toString()
            + PageManager::pageParamsText(pageData.value(QStringLiteral("PageParams")).toMap()));
        selected = keys.size() - 1;
        QScriptValue action = m_engine->newObject();
        action.setProperty(QStringLiteral("key"), keys.last());
        actions.append(action);
        current = action;
        return true;
    }
    QString pageNameAt(int index) override { return keys.value(index); }
    QScriptValue actionOfPage(const QString &text) override
    {
        const int index = keys.indexOf(text);
        // A key that is not known gives a script null instead of an action.
        return index >= 0 ? actions.at(index) : QScriptValue(QScriptValue::NullValue);
    }
    QScriptValue currentAction() override { return current; }
    // A cast by the IMdiPanel interface id returns this object as that interface; any other name
    // is passed on to Widget.
    void *qt_metacast(const char *name) override
    {
        if (!qstrcmp(name, IMdiPanel_iid))
            return static_cast<IMdiPanel *>(this);
        return Widget::qt_metacast(name);
    }

    QStringList keys;
    QList<QVariantMap> opened;
    QList<QScriptValue> actions;
    QList<QWidget *> attached;
    QScriptValue current;
    // -1 until a page is opened or selected.
    int selected = -1;

private:
    QScriptEngine *m_engine;
};

// Returns a new Form that nothing owns yet; the caller deletes it or hands it to the registry's
// cleanup tests.
Form *titledForm(const QString &title)
{
    auto *form = new Form;
    form->set_Title(title);
    return form;
}

} // namespace

class TestPageManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutMdiPanel();
    void showPageOpensOrSelects();
    void showActionHandsOverParams();
    void secondMdiPanelIsRefused();
    void findFormByTitlePrefersDialogs();
    void destroyedFormsLeaveRegistry();
    void closingMainFormClosesOthers();

private:
    QScriptEngine m_engine;
    PageManager m_manager;
};

void TestPageManager::initTestCase()
{
    ScriptClasses::registerConversions(&m_engine);
    // Scripts reach the same m_manager that the C++ calls use.
    m_engine.globalObject().setProperty(QStringLiteral("PageManager"), m_engine.newQObject(&m_manager));
}

// Runs before any panel is registered; each of the three calls fails with the same message, which
// the answerer dismisses with 确定.
void TestPageManager::withoutMdiPanel()
{
    QVERIFY(!PageManager::mdiPanel());
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    QCOMPARE(m_engine.evaluate(QStringLiteral("PageManager.showPage('a/b.js', 'Orders')")).toBool(), false);
    QCOMPARE(m_engine.evaluate(QStringLiteral("PageManager.CurrentAction")).toBool(), false);
    QCOMPARE(m_engine.evaluate(QStringLiteral("PageManager.showAction('a/b.js', 'Orders')")).toBool(), false);
    QCOMPARE(answerer.messages(),
        (QStringList { QString::fromUtf8("没有发现MDI容器"), QString::fromUtf8("没有发现MDI容器"),
            QString::fromUtf8("没有发现MDI容器") }));
}

void TestPageManager::showPageOpensOrSelects()
{
    MdiPanelDouble panel(&m_engine);
    QVERIFY(PageManager::registerMdiPanel(&panel));

    // The second call has the same address and params, so it finds the existing page and returns
    // false; a different id opens a second page.
    m_engine.evaluate(QStringLiteral("var first = PageManager.showPage('a/b.js', 'Orders', { id: 7, k: 'x' });"
                                     "var again = PageManager.showPage('a/b.js', 'Orders', { id: 7, k: 'x' });"
                                     "var other = PageManager.showPage('a/b.js', 'Orders', { id: 8 });"));
    QVERIFY(!m_engine.hasUncaughtException());
    QCOMPARE(m_engine.evaluate(QStringLiteral("[first, again, other].join(',')")).toString(),
        QStringLiteral("true,false,true"));
    QCOMPARE(
        panel.keys, (QStringList { QStringLiteral("a/b.js/Orders,id:7,k:x"), QStringLiteral("a/b.js/Orders,id:8") }));
    const QVariantMap data = panel.opened.first();
    QCOMPARE(data.value(QStringLiteral("ActionTitle")).toString(), QStringLiteral("mdi"));
    QCOMPARE(data.value(QStringLiteral("ActionUrl")).toString(), QStringLiteral("a/b.js"));
    QCOMPARE(data.value(QStringLiteral("ActionType")).toString(), QStringLiteral("Orders"));
    QCOMPARE(data.value(QStringLiteral("PageParams")).toMap().value(QStringLiteral("id")).toInt(), 7);

    // A call from C++ with the same params selects the first page instead of opening another, so
    // the selected index goes back to 0.
    QVERIFY(!m_manager.showPage(QStringLiteral("a/b.js"), QStringLiteral("Orders"),
        QVariantMap { { QStringLiteral("id"), 7 }, { QStringLiteral("k"), QStringLiteral("x") } }));
    QCOMPARE(panel.selected, 0);
}

void TestPageManager::showActionHandsOverParams()
{
    MdiPanelDouble panel(&m_engine);
    QVERIFY(PageManager::registerMdiPanel(&panel));
    m_engine.evaluate(QStringLiteral("PageManager.showPage('sales/list.js', 'List');"
                                     "PageManager.showPage('stock/list.js', 'Stock');"));
    // The page opened last is selected.
    QCOMPARE(panel.selected, 1);

    // sales/list has no .js but is still found inside the key sales/list.js/List, which is
    // selected and its action returned with the params attached.
    const QScriptValue action
        = m_engine.evaluate(QStringLiteral("var a = PageManager.showAction('sales/list', 'List', { day: 3 }); a"));
    QVERIFY(!m_engine.hasUncaughtException());
    QCOMPARE(action.property(QStringLiteral("key")).toString(), QStringLiteral("sales/list.js/List"));
    QCOMPARE(m_engine.evaluate(QStringLiteral("a.PageParams.day")).toInt32(), 3);
    // PageParams is readable but is not listed among the action's enumerable keys.
    QCOMPARE(m_engine.evaluate(QStringLiteral("Object.keys(a).indexOf('PageParams')")).toInt32(), -1);
    QCOMPARE(panel.selected, 0);

    // An address no page has opens a new page and returns its action.
    const QScriptValue opened = m_engine.evaluate(QStringLiteral("PageManager.showAction('new/page.js', 'New')"));
    QCOMPARE(opened.property(QStringLiteral("key")).toString(), QStringLiteral("new/page.js/New"));
    QCOMPARE(panel.keys.size(), 3);
}

void TestPageManager::secondMdiPanelIsRefused()
{
    MdiPanelDouble first(&m_engine);
    MdiPanelDouble second(&m_engine);
    QVERIFY(PageManager::registerMdiPanel(&first));
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    // A second panel is refused with a message, and the first one stays registered.
    QVERIFY(!PageManager::registerMdiPanel(&second));
    QCOMPARE(answerer.messages(), QStringList { QString::fromUtf8("MDI容器已经存在") });
    QCOMPARE(PageManager::mdiPanel(), &first);
}

void TestPageManager::findFormByTitlePrefersDialogs()
{
    QScopedPointer<Form> main(titledForm(QStringLiteral("T")));
    QScopedPointer<Form> mdi(titledForm(QStringLiteral("T")));
    QScopedPointer<Form> dialog(titledForm(QStringLiteral("T")));
    QScopedPointer<Form> other(titledForm(QStringLiteral("U")));
    PageManager::setMainForm(main.data());
    PageManager::registerMdiForm(mdi.data());
    PageManager::registerDialogForm(other.data());
    PageManager::registerDialogForm(dialog.data());

    // Dialog forms are searched first, then MDI forms, then the main form; the match is exact and
    // case-sensitive, so t finds nothing.
    QCOMPARE(PageManager::findFormByTitle(QStringLiteral("T")), dialog.data());
    PageManager::removeDialogForm(dialog.data());
    QCOMPARE(PageManager::findFormByTitle(QStringLiteral("T")), mdi.data());
    PageManager::removeMdiForm(mdi.data());
    QCOMPARE(PageManager::findFormByTitle(QStringLiteral("T")), main.data());
    QCOMPARE(PageManager::findFormByTitle(QStringLiteral("U")), other.data());
    QVERIFY(!PageManager::findFormByTitle(QStringLiteral("t")));
    // Unregisters the remaining dialog before the scoped pointers delete all four forms.
    PageManager::removeDialogForm(other.data());
}

void TestPageManager::destroyedFormsLeaveRegistry()
{
    auto *main = titledForm(QStringLiteral("main"));
    auto *dialog = titledForm(QStringLiteral("dialog"));
    auto *mdi = titledForm(QStringLiteral("mdi"));
    PageManager::setMainForm(main);
    PageManager::registerDialogForm(dialog);
    // The same dialog is registered twice; one delete must remove both entries.
    PageManager::registerDialogForm(dialog);
    PageManager::registerMdiForm(mdi);
    auto *panel = new MdiPanelDouble(&m_engine);
    QVERIFY(PageManager::registerMdiPanel(panel));

    delete dialog;
    delete mdi;
    delete main;
    // Deleting the panel's wrapped widget is enough to clear the panel registration.
    delete panel->widget();
    QVERIFY(PageManager::dialogForms().isEmpty());
    QVERIFY(PageManager::mdiForms().isEmpty());
    QVERIFY(!PageManager::mainForm());
    QVERIFY(!PageManager::findFormByTitle(QStringLiteral("dialog")));
    QVERIFY(!PageManager::mdiPanel());
}

void TestPageManager::closingMainFormClosesOthers()
{
    MdiPanelDouble panel(&m_engine);
    QVERIFY(PageManager::registerMdiPanel(&panel));
    QPointer<Form> main(titledForm(QStringLiteral("main")));
    // Showing a form modeless makes it the main form.
    main->showModaless();
    QCOMPARE(PageManager::mainForm(), main.data());

    QPointer<Form> page(titledForm(QStringLiteral("page")));
    page->showMDI();
    // showMDI hands the page's window to the panel.
    QCOMPARE(panel.attached, QList<QWidget *> { page->window() });
    QScopedPointer<Form> hosted(titledForm(QStringLiteral("hosted")));
    // A form that does not own its window is registered as an MDI form directly.
    hosted->setOwnsWindow(false);
    PageManager::registerMdiForm(hosted.data());
    QPointer<QObject> tray(new QObject);
    PageManager::setTrayIcon(tray);

    // The main form is closed while a modal dialog form waits in its own loop.
    QPointer<Form> dialog(titledForm(QStringLiteral("dialog")));
    bool closed = false;
    // Fires inside the modal loop of dialog->showModal, while the dialog is registered, and closes
    // the main form from there.
    QTimer::singleShot(50, this, [&] {
        QVERIFY(PageManager::dialogForms().contains(dialog));
        closed = main->close();
    });
    dialog->showModal();
    QVERIFY(closed);
    // Closing the main form deleted the tray object and emptied both registries.
    QVERIFY(!tray);
    QVERIFY(PageManager::dialogForms().isEmpty());
    QVERIFY(PageManager::mdiForms().isEmpty());
    // QTRY keeps the event loop running until all three forms are gone, since their deletion may
    // happen on a later turn of the loop.
    QTRY_VERIFY(!main && !dialog && !page);
    QVERIFY(!PageManager::mainForm());
}

QTEST_MAIN(TestPageManager)
#include "tst_pagemanager.moc"
