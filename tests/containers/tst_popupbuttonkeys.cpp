// vesk-test: xvfb
// A drop-down button pressed from the real keyboard, with no window manager
// and under openbox: its mnemonic and its ShortCut open the drop-down once,
// with one Click, and it stays open.
#include "containers/popupbutton.h"
#include "containers/vpanel.h"
#include "controls/label.h"
#include "controls/textedit.h"
#include "shownform.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

// Upper bound in milliseconds for each wait on the window, the keyboard focus and the popup.
const int kPatience = 15000;
// Longer than the push button's own delayed press of a mnemonic (100 ms).
const int kSecondPressMargin = 600;

} // namespace

class TestPopupButtonKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!XWindows::available() || !XWindows::display())
            QSKIP("needs xdotool and an X display");
        // The classes the scripts construct are registered once in the fixture's engine.
        ScriptClasses::registerScriptClass<PopupButton>(&m_fx.engine, "PopupButton");
        ScriptClasses::registerScriptClass<Label>(&m_fx.engine, "Label");
        ScriptClasses::registerScriptClass<VPanel>(&m_fx.engine, "VPanel");
        ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
        // Parks the real pointer in the screen's corner before any form shows.
        XWindows::movePointer(0, 0);
    }

    void keyOpensOnce_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("key");
        // Each key form runs both without a window manager and under openbox, making four rows in
        // all.
        for (bool windowManager : { false, true }) {
            const char *manager = windowManager ? "openbox" : "no window manager";
            QTest::addRow("%s, mnemonic", manager)
                << windowManager << QStringLiteral("pb.Text = '更多(&M)';") << QStringLiteral("alt+m");
            QTest::addRow("%s, ShortCut", manager)
                << windowManager << QStringLiteral("pb.Text = '更多'; pb.ShortCut = 'F6';") << QStringLiteral("F6");
        }
    }

    void keyOpensOnce()
    {
        QFETCH(bool, windowManager);
        QFETCH(QString, setup);
        QFETCH(QString, key);
        RUN_UNDER_OPENBOX_IF(windowManager);
        m_fx.clearLog();
        QScopedPointer<Form> form(m_fx.newForm());
        form->set_Width(300);
        form->set_Height(200);
        // The TextEdit takes focus, so the key reaches the window through the field and not
        // through a focused button; the Click handler logs each click.
        m_fx.eval(QStringLiteral("var field = new TextEdit(); form.addControl(field);"
                                 "var pb = new PopupButton(); pb.Name = 'pb';")
            + setup
            + QStringLiteral("pb.add_Click(pb, function(s) { log.push('click'); });"
                             "var pv = new VPanel(); var pl = new Label(); pl.Text = 'menu'; pv.addControl(pl);"
                             "pb.PopupContent = pv; form.addControl(pb); field.focus();"));
        auto *button = qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
        QVERIFY(button);
        form->showModaless();
        QWidget *window = form->window();
        // Keys are sent only when the window is active, holds the X keyboard focus, and the popup
        // is still closed.
        QVERIFY(QTest::qWaitFor(
            [&] { return window->isActiveWindow() && XWindows::hasKeyboard(window) && !button->get_IsPopupVisible(); },
            kPatience));

        QVERIFY(XWindows::keys({ key }));
        QVERIFY(QTest::qWaitFor([&] { return button->get_IsPopupVisible(); }, kPatience));
        // Not closed again by a second press of the same key.
        QVERIFY(!QTest::qWaitFor([&] { return !button->get_IsPopupVisible(); }, kSecondPressMargin));
        // One key press gives exactly one Click.
        QCOMPARE(m_fx.log(), QStringList { QStringLiteral("click") });
        button->hidePopup();
        form->close();
    }

private:
    ScriptFixture m_fx;
};

QTEST_MAIN(TestPopupButtonKeys)
#include "tst_popupbuttonkeys.moc"
