// Clicks of the real X pointer on popup buttons and on a page tab's menu.
// Under a window system a press reaches the top-level window before the
// widget under the pointer, which synthetic clicks never show.
// vesk-test: xvfb

#include "containers/mdipanel.h"
#include "containers/popupbutton.h"
#include "containers/popupmenu.h"
#include "containers/vpanel.h"
#include "controls/action.h"
#include "controls/label.h"
#include "shownform.h"
#include "xpointer.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

class TestPopupClicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!XPointer::available())
            QSKIP("xdotool is not installed");
        ScriptClasses::registerScriptClass<PopupButton>(&m_fx.engine, "PopupButton");
        ScriptClasses::registerScriptClass<PopupMenu>(&m_fx.engine, "PopupMenu");
        ScriptClasses::registerScriptClass<Action>(&m_fx.engine, "Action");
        ScriptClasses::registerScriptClass<Label>(&m_fx.engine, "Label");
        ScriptClasses::registerScriptClass<VPanel>(&m_fx.engine, "VPanel");
        ScriptClasses::registerScriptClass<MDIPanel>(&m_fx.engine, "MDIPanel");
        ScriptClasses::registerScriptClass<Form>(&m_fx.engine, "Form");
    }

    // Each test starts from an empty log, so its checks see only its own clicks.
    void init() { m_fx.clearLog(); }

    void cleanup()
    {
        // A second pass delivers deferred deletions posted while the first pass was deleting
        // objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void secondClickClosesThirdOpens()
    {
        QScopedPointer<Form> form(m_fx.newForm());
        // In mode 1 clicks toggle the popup, and the test checks that only the opening clicks log
        // a Click.
        PopupButton *button = popupButton(QStringLiteral("pb.PopupMode = 1;"));
        QVERIFY(ScriptFixture::showActive(form.data()));
        QPushButton *push = button->pushButton();
        const QPoint middle = push->rect().center();
        XPointer::click(push, middle);
        QTRY_VERIFY(button->get_IsPopupVisible());
        QCOMPARE(m_fx.log(), QStringList { QStringLiteral("click") });
        // The second click closes the popup and logs no Click.
        XPointer::click(push, middle);
        QVERIFY(!button->get_IsPopupVisible());
        QCOMPARE(m_fx.log(), QStringList { QStringLiteral("click") });
        // The third click reopens it and logs a second Click.
        XPointer::click(push, middle);
        QTRY_VERIFY(button->get_IsPopupVisible());
        QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("click"), QStringLiteral("click") }));
        // A click inside the popup keeps it; one beside it closes it.
        XPointer::click(button->frame(), QPoint(4, button->frame()->height() - 4));
        QVERIFY(button->get_IsPopupVisible());
        XPointer::click(form->window(), farCorner(form.data()));
        QVERIFY(!button->get_IsPopupVisible());
        // The clicks that closed or kept the popup added nothing to the log.
        QCOMPARE(m_fx.log().size(), 2);
    }

    void mouseOverClickKeepsThePopup()
    {
        QScopedPointer<Form> form(m_fx.newForm());
        // In mode 0 hovering opens the popup.
        PopupButton *button = popupButton(QStringLiteral("pb.PopupMode = 0;"));
        QVERIFY(ScriptFixture::showActive(form.data()));
        QPushButton *push = button->pushButton();
        // Starting from the far corner makes the move onto the button a real entry.
        XPointer::moveTo(form->window(), farCorner(form.data()));
        QVERIFY(!button->get_IsPopupVisible());
        XPointer::moveTo(push, push->rect().center());
        QTRY_VERIFY(button->get_IsPopupVisible());
        // A click while the popup is open by hover keeps it open and fires no Click.
        XPointer::click(push, push->rect().center());
        QVERIFY(button->get_IsPopupVisible());
        QVERIFY(m_fx.log().isEmpty());
        // Leaving the button for anywhere but the popup closes it.
        XPointer::moveTo(form->window(), farCorner(form.data()));
        QTRY_VERIFY(!button->get_IsPopupVisible());
    }

    // The tab menu's items act on the current page: a right click on another
    // tab makes that tab current before the menu opens.
    void tabMenuActsOnTheRightClickedTab()
    {
        QScopedPointer<Form> form(m_fx.newForm());
        form->set_Width(600);
        form->set_Height(400);
        // Three pages are titled in order. The menu's one action logs the current page's title and
        // removes the page at SelectedIndex, so it acts on whichever tab is current.
        m_fx.eval(QString::fromUtf8(
            "var pages = new MDIPanel();"
            "['一', '二', '三'].forEach(function (t) { var f = new Form(); f.Title = t; pages.addPage(f); });"
            "var menu = new PopupMenu(); var close = new Action(); close.Text = '关闭';"
            "close.add_Click(close, function () {"
            "    log.push(pages.CurrentPage.Title); pages.removeAction(pages.SelectedIndex); });"
            "menu.addAction(close); pages.PopupMenu = menu; form.addControl(pages);"));
        QVERIFY(ScriptFixture::showActive(form.data()));
        auto *panel = qobject_cast<MDIPanel *>(m_fx.eval(QStringLiteral("pages")).toQObject());
        QTabBar *tabs = panel->tabWidget()->tabBar();
        QCOMPARE(panel->tabWidget()->currentIndex(), 0);
        // The timer must be armed before the right click, because the menu runs its own loop until
        // an item is clicked.
        clickMenuItemOnceOpen(QString::fromUtf8("关闭"));
        // Button 3 is the right button. Tab 2 is not current, so it has to become current for the
        // log to read its title.
        XPointer::click(tabs, tabs->tabRect(2).center(), 3);
        // Three pages drop to two, and the log holds the third title.
        QTRY_COMPARE(panel->get_Count(), 2);
        QCOMPARE(m_fx.log(), QStringList { QString::fromUtf8("三") });
        QCOMPARE(tabs->tabText(0), QString::fromUtf8("一"));
        QCOMPARE(tabs->tabText(1), QString::fromUtf8("二"));
        // A right click on the current tab closes that one.
        clickMenuItemOnceOpen(QString::fromUtf8("关闭"));
        // Tab 0 is already current, so it is the one closed, which leaves the second title first.
        XPointer::click(tabs, tabs->tabRect(0).center(), 3);
        QTRY_COMPARE(panel->get_Count(), 1);
        QCOMPARE(tabs->tabText(0), QString::fromUtf8("二"));
    }

private:
    // Builds pb with the mode fragment spliced in, logs each Click, and shows a VPanel with one
    // label as its popup. The script adds pb to form, so callers create the form with newForm
    // first; the C++ object is returned.
    PopupButton *popupButton(const QString &mode)
    {
        m_fx.eval(QStringLiteral("var pb = new PopupButton(); pb.Name = 'pb'; pb.Text = 'Print';") + mode
            + QStringLiteral("pb.add_Click(pb, function(s) { log.push('click'); });"
                             "var pv = new VPanel(); var pl = new Label(); pl.Text = 'menu'; pv.addControl(pl);"
                             "pb.PopupContent = pv; form.addControl(pb);"));
        return qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    }

    // A point 5 pixels in from the window's bottom-right corner.
    static QPoint farCorner(Form *form) { return QPoint(form->window()->width() - 5, form->window()->height() - 5); }

    // The menu runs a loop of its own: its item is clicked from a timer once
    // the menu is on screen.
    void clickMenuItemOnceOpen(const QString &text)
    {
        auto *timer = new QTimer(this);
        // Polls every 20 ms until the active popup is a visible QMenu; earlier ticks return and
        // try again.
        connect(timer, &QTimer::timeout, this, [this, timer, text] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // One open menu is enough: the timer stops and is deleted after this call.
            timer->stop();
            timer->deleteLater();
            for (QAction *action : menu->actions()) {
                if (action->text() != text)
                    continue;
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                // xdotool runs asynchronously so this lambda returns and the menu's loop can take
                // the real click. It waits 0.2 s, moves to the item's centre, waits 0.1 s and
                // left-clicks; the process is deleted once it finishes.
                auto *xdotool = new QProcess(this);
                connect(
                    xdotool, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), xdotool, &QObject::deleteLater);
                xdotool->start(QStringLiteral("xdotool"),
                    { QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousemove"),
                        QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                        QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1") });
            }
        });
        timer->start(20);
    }

    ScriptFixture m_fx;
};

QTEST_MAIN(TestPopupClicks)
#include "tst_popupclicks.moc"
