/*
 * Exercises the popup family: QDropDownPanel placement and outside-press handling, the scriptable
 * Popup and its frame's lifetime, hint balloons and tooltips, PopupButton and PopupMenu. Most
 * tests build their controls through the script engine in m_fx and then read the Qt widgets back
 * through accessors such as frame(), pushButton() and menu(). Mouse and key input is synthesised
 * with sendEvent, so filters and handlers run at once inside the call, without a round trip
 * through the window system. Placement tables are written for an 800 x 600 area at the origin and
 * are shifted onto the real available area, m_area, read once in initTestCase.
 */
#include "containers/hintbox.h"
#include "containers/hinttooltip.h"
#include "containers/popup.h"
#include "containers/popupbutton.h"
#include "containers/popupmenu.h"
#include "containers/vpanel.h"
#include "controls/action.h"
#include "controls/label.h"
#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "grid/treeview.h"
#include "messageboxanswerer.h"
#include "shownform.h"
#include "ui/qdropdownpanel.h"
#include "ui/uiutils.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Builds a left-button press whose local position is worked out from the global point, so the
// receiving widget and the global position can be chosen separately. It is delivered synchronously
// with sendEvent, so any event filter has seen it by the time this returns.
void pressAt(QWidget *widget, const QPoint &global)
{
    QMouseEvent event(QEvent::MouseButtonPress, widget->mapFromGlobal(global), global, Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Sends a bare key press with no modifiers and no text, synchronously, straight to the given
// widget.
void sendKey(QWidget *widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A panel whose size hint is exactly width x height.
QDropDownPanel *sizedPanel(int width, int height, QLabel **inside = nullptr)
{
    auto *panel = new QDropDownPanel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout;
    // Zero margins make the panel's content hint exactly the label's fixed size, which the
    // placement tables rely on for their arithmetic.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("inside"));
    label->setFixedSize(width, height);
    layout->addWidget(label);
    panel->setContentLayout(layout);
    if (inside)
        *inside = label;
    return panel;
}

// Counts the events its filter sees after its frame stopped being a whole
// frame: from inside the frame's destruction.
int s_halfDestroyedEvents = 0;

// Counts, in s_halfDestroyedEvents, the events its event filter still receives while its frame is
// being torn down, so a test can check that the popup has stopped filtering by then.
class WatchedPopup : public Popup
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // While ~QWidget runs, the object's dynamic type has already fallen back to QWidget, so
        // the qobject_cast to QDropDownPanel fails even though widget() is not yet null. Only such
        // half-destroyed calls are counted.
        if (widget() && !qobject_cast<QDropDownPanel *>(widget()))
            ++s_halfDestroyedEvents;
        return Popup::eventFilter(watched, event);
    }
};

} // namespace

class TestPopups : public QObject
{
    Q_OBJECT

private slots:
    // Registers the script classes these tests construct through m_fx. Tests that need the grid
    // and tree classes build a fixture of their own instead.
    void initTestCase()
    {
        ScriptClasses::registerScriptClass<Popup>(&m_fx.engine, "Popup");
        ScriptClasses::registerScriptClass<PopupButton>(&m_fx.engine, "PopupButton");
        ScriptClasses::registerScriptClass<PopupMenu>(&m_fx.engine, "PopupMenu");
        ScriptClasses::registerScriptClass<Action>(&m_fx.engine, "Action");
        ScriptClasses::registerScriptClass<Label>(&m_fx.engine, "Label");
        ScriptClasses::registerScriptClass<VPanel>(&m_fx.engine, "VPanel");
        ScriptClasses::registerScriptClass<Form>(&m_fx.engine, "Form");
        // Lets UIUtils::showHint create HintBox balloons, which the hint tests read back through
        // UIUtils::currentHint.
        UIUtils::setHintBoxFactory(createHintBox);
        // The placement tests translate their tables onto this area. A tiny or invalid area would
        // make every one of them meaningless, so it is checked here once.
        m_area = UIUtils::availableScreenArea();
        QVERIFY(m_area.isValid());
    }

    // Each test reads m_fx.log() from empty, so entries from an earlier test cannot leak into its
    // comparisons.
    void init() { m_fx.clearLog(); }

    // Owner rectangles are given relative to the available area, so that the
    // screen edges are tested from the area's real origin.
    void dropDownPlacement_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("mainWindow");
        QTest::addColumn<QPoint>("expected");
        const QSize p(200, 120);
        const int right = 0; // markers only; positions are computed below
        Q_UNUSED(right);
        const QRect a(QPoint(0, 0), QSize(800, 600));
        // Panel 200 x 120 below an owner whose bottom row is y = 119: the panel starts at y = 119,
        // so its first row covers the owner's last row.
        QTest::newRow("room below: left-aligned, first row over the owner's last")
            << QRect(100, 100, 150, 20) << QRect() << QPoint(100, 119);
        // Below would need rows 579..698, which is past the 600 area, so the panel goes above at
        // 560 - 120 = 440 and ends at row 559, just above the owner.
        QTest::newRow("bottom screen edge: above, ending just over the owner")
            << QRect(100, 560, 150, 20) << QRect() << QPoint(100, 560 - p.height());
        // Left-aligned, the panel would end at x = 899. It is right-aligned instead: x = 759 - 200
        // + 1 = 560, so its right edge matches the owner's at 759.
        QTest::newRow("right screen edge: right-aligned below")
            << QRect(700, 100, 60, 20) << QRect() << QPoint(759 - p.width() + 1, 119);
        // Neither room below nor room on the right, so the panel is right-aligned above at y = 560
        // - 120 + 1 = 441, ending on the owner's top row.
        QTest::newRow("bottom-right corner: right-aligned above")
            << QRect(700, 560, 60, 20) << QRect() << QPoint(759 - p.width() + 1, 560 - p.height() + 1);
        // The screen has room below, but the main window ends at y = 329 and a panel at 319..438
        // would cross it, so it goes above at 300 - 120 = 180.
        QTest::newRow("main window bottom forces above")
            << QRect(100, 300, 150, 20) << QRect(0, 0, 800, 330) << QPoint(100, 300 - p.height());
        // The 100-wide window pushes the panel to right-align at 64 - 199 = -135, which is off the
        // screen, so it falls back to left-aligned at x = 5, below the owner at y = 319.
        QTest::newRow("right-aligned by the window, back left at the screen's left edge")
            << QRect(5, 300, 60, 20) << QRect(0, 0, 100, 600) << QPoint(5, 319);
        // Going above because of the window would put the top at 50 - 120 = -70, off the screen,
        // so the panel stays below at y = 69 even though it crosses the window's bottom.
        QTest::newRow("above by the window, back below at the screen's top edge")
            << QRect(100, 50, 150, 20) << QRect(0, 0, 800, 100) << QPoint(100, 69);
        Q_UNUSED(a);
    }
    void dropDownPlacement()
    {
        QFETCH(QRect, owner);
        QFETCH(QRect, mainWindow);
        QFETCH(QPoint, expected);
        if (m_area.width() < 800 || m_area.height() < 600)
            QSKIP("needs a screen of at least 800 x 600");
        // The table speaks of an 800 x 600 area; larger screens get the same edges.
        const QRect area(m_area.topLeft(), QSize(800, 600));
        const QPoint shift = area.topLeft();
        // Moves a table rectangle onto the real area. Invalid rectangles pass through unchanged
        // and stand for "no main window". Rectangles near the right or bottom of the 800 x 600
        // table shift by the extra screen size, so they keep the same distance from the real edge.
        const auto onScreen = [&](const QRect &r) {
            if (!r.isValid())
                return r;
            QRect moved = r.translated(shift);
            // Edges at the screen's right and bottom move with a larger screen.
            if (r.right() >= 700)
                moved.translate(m_area.width() - 800, 0);
            if (r.bottom() >= 560)
                moved.translate(0, m_area.height() - 600);
            return moved;
        };
        QScopedPointer<QDropDownPanel> panel(sizedPanel(200, 120));
        // The expected point gets the same edge shifts as the owner it belongs to, so a right- or
        // bottom-aligned result still lands where the table says relative to the real edges.
        QPoint want = expected + shift;
        if (owner.right() >= 700)
            want.rx() += m_area.width() - 800;
        if (owner.bottom() >= 560)
            want.ry() += m_area.height() - 600;
        QRect window = onScreen(mainWindow);
        // A window that reaches the table's right edge is stretched to the real area's right edge,
        // so it still spans the whole width on a larger screen.
        if (mainWindow.isValid() && mainWindow.right() == 799)
            window.setRight(m_area.right());
        QCOMPARE(panel->placeBeside(onScreen(owner), window, QSize(200, 120)), want);
    }

    void fitToScreen()
    {
        QScopedPointer<QDropDownPanel> panel(sizedPanel(200, 100));
        // Fifty pixels from the area's right edge, a 200-wide panel does not fit to the right of
        // x, so fitToScreen flips it to end at x and start at x - 200. At x = area.x + 20 it fits
        // and the point is kept unchanged.
        const int x = m_area.x() + m_area.width() - 50;
        QCOMPARE(panel->fitToScreen(x, m_area.y() + 10).x(), x - 200);
        QCOMPARE(panel->fitToScreen(m_area.x() + 20, m_area.y() + 10), QPoint(m_area.x() + 20, m_area.y() + 10));
        // Wider than the room on the left too: 10 pixels from the area's edge.
        QScopedPointer<QDropDownPanel> wide(sizedPanel(m_area.width() - 100, 100));
        // This panel is 100 pixels narrower than the area, so it fits neither to the right of x =
        // area.x + 150 nor to its left; it is pinned to the area's left edge plus 10.
        QCOMPARE(wide->fitToScreen(m_area.x() + 150, m_area.y()).x(), m_area.x() + 10);
    }

    void opensAsWideAsItsOwnerOverlappingIt()
    {
        QWidget window;
        auto *edit = new QLineEdit(&window);
        edit->setGeometry(20, 20, 150, 24);
        window.setGeometry(m_area.x() + 40, m_area.y() + 40, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDropDownPanel *panel = sizedPanel(80, 60);
        // The parent is given with the window flags so the panel stays a frameless tool window
        // rather than becoming a child embedded inside the line edit.
        panel->setParent(edit, Qt::Tool | Qt::FramelessWindowHint);
        panel->setOwnerWidget(edit);
        panel->showPanel();
        // The panel's own hint is 80 wide, but showPanel widens it to its owner's 150 pixels. Its
        // top sits on the owner's bottom row, at height - 1.
        QCOMPARE(panel->width(), 150);
        QCOMPARE(panel->pos(), edit->mapToGlobal(QPoint(0, edit->height() - 1)));
        // A fixed size replaces the owner's width.
        panel->setPanelSize(160, 120);
        panel->showPanel();
        QCOMPARE(panel->size(), QSize(160, 120));
    }

    void outsidePressesOnly()
    {
        QWidget other;
        other.setGeometry(m_area.x() + 400, m_area.y() + 300, 100, 100);
        other.show();
        QLabel *inside = nullptr;
        QScopedPointer<QDropDownPanel> panel(sizedPanel(100, 60, &inside));
        auto *child = new QLabel(inside);
        QMenu menu;
        panel->showAt(m_area.x() + 10, m_area.y() + 10);
        // Every press below uses the same global point far outside the panel, so what decides
        // whether notPressedPanel fires is the receiving widget, not the position.
        QSignalSpy pressed(panel.data(), SIGNAL(notPressedPanel(QObject *)));
        const QPoint far = other.mapToGlobal(QPoint(50, 50));
        // The panel's own content, a child of that content, and a QMenu all count as inside, so
        // presses delivered to them do not emit the signal.
        pressAt(inside, far);
        pressAt(child, far);
        pressAt(&menu, far);
        QCOMPARE(pressed.count(), 0);
        // A press on an unrelated window emits the signal once and passes that window as its
        // argument.
        pressAt(&other, far);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).value<QObject *>(), &other);
        // Once the panel is hidden, further outside presses no longer emit the signal.
        panel->hide();
        pressAt(&other, far);
        QCOMPARE(pressed.count(), 1);
        QSignalSpy escape(panel.data(), SIGNAL(keyPressedEsc()));
        // Escape sent to the panel is reported through keyPressedEsc rather than by closing the
        // panel here.
        sendKey(panel.data(), Qt::Key_Escape);
        QCOMPARE(escape.count(), 1);
    }

    void popupAtPointAndOutsideClose()
    {
        QWidget other;
        other.setGeometry(m_area.x() + 500, m_area.y() + 400, 100, 100);
        other.show();
        m_fx.eval(
            QStringLiteral("var p = new Popup(); p.Name = 'pp'; var l = new Label(); l.Text = 'hi'; p.Content = l;"
                           "p.add_Close(p, function(s) { log.push('close'); });"
                           "p.add_Activate(p, function(s) { log.push('activate'); });"));
        QPointer<Popup> popup = qobject_cast<Popup *>(m_fx.eval(QStringLiteral("p")).toQObject());
        QVERIFY(popup);
        const int x = m_area.x() + 100;
        const int y = m_area.y() + 200;
        // popupAt returns true when it shows the popup. The second call, made while the popup is
        // already shown, returns false and leaves it as it is.
        QVERIFY(m_fx.eval(QStringLiteral("p.popupAt(%1, %2)").arg(x).arg(y)).toBool());
        QVERIFY(!m_fx.eval(QStringLiteral("p.popupAt(%1, %2)").arg(x).arg(y)).toBool());
        QDropDownPanel *frame = popup->frame();
        QVERIFY(frame && frame->isVisible());
        // The frame is placed 20 pixels above the requested point. The script Name 'pp' becomes
        // the frame's objectName.
        QCOMPARE(frame->pos(), QPoint(x, y - 20));
        QCOMPARE(frame->objectName(), QStringLiteral("pp"));
        QVERIFY(m_fx.log().contains(QStringLiteral("activate")));
        pressAt(&other, other.mapToGlobal(QPoint(5, 5)));
        // An outside press closes the popup and deletes it, so the QPointer goes null. The Close
        // handler runs exactly once for this.
        QTRY_VERIFY(!popup);
        QCOMPARE(m_fx.log().count(QStringLiteral("close")), 1);
    }

    void popupAtStaysExactlyWhenNotInScreen()
    {
        QScopedPointer<Popup> popup(new Popup);
        popup->setEngine(&m_fx.engine);
        const QPoint off(m_area.right() - 5, m_area.bottom() - 5);
        // With the last argument false, the point is kept as given, even 5 pixels from the area's
        // bottom-right corner where the frame cannot fit.
        QVERIFY(popup->popupAt(off.x(), off.y(), false));
        QCOMPARE(popup->frame()->pos(), off);
        QPointer<QDropDownPanel> frame = popup->frame();
        // The popup is a child of its frame, so the scoped pointer has to give it up. Deleting the
        // frame then takes the popup with it, without deleting the popup twice.
        popup.take();
        delete frame.data();
    }

    void popupLetsGoOfAFrameOnItsWayOut()
    {
        // A QPointer rather than an owning pointer, because deleting the frame destroys the popup
        // as one of its children.
        QPointer<Popup> popup(new WatchedPopup);
        popup->setEngine(&m_fx.engine);
        QVERIFY(popup->popupAt(m_area.x() + 10, m_area.y() + 10, false));
        // Reset after popupAt, so that only events that arrive during the frame's destruction are
        // counted.
        s_halfDestroyedEvents = 0;
        // The popup is a child of its frame and goes with it.
        delete popup->frame();
        QVERIFY(popup.isNull());
        QCOMPARE(s_halfDestroyedEvents, 0);
    }

    void hideWithoutDeletingKeepsTheFrame()
    {
        m_fx.eval(QStringLiteral("var k = new Popup(); k.IsHideDelete = false; var kl = new Label(); k.Content = kl;"
                                 "k.popupAt(%1, %2);")
                      .arg(m_area.x() + 50)
                      .arg(m_area.y() + 80));
        QPointer<Popup> popup = qobject_cast<Popup *>(m_fx.eval(QStringLiteral("k")).toQObject());
        QPointer<QDropDownPanel> frame = popup->frame();
        // With IsHideDelete false, hide only hides the frame. show brings the same frame back, and
        // popupAt refuses while it is shown.
        m_fx.eval(QStringLiteral("k.hide();"));
        QVERIFY(!frame->isVisible());
        m_fx.eval(QStringLiteral("k.show();"));
        QVERIFY(popup && frame && frame->isVisible());
        QCOMPARE(popup->frame(), frame.data());
        QVERIFY(!m_fx.eval(QStringLiteral("k.popupAt(1, 1)")).toBool());
        // The frame still owns the popup, so deleting the frame is enough to free both.
        delete frame.data();
        QVERIFY(!popup);
    }

    void hideDeleteSwitchKeepsPopupAlive()
    {
        QPointer<Popup> popup = new Popup;
        popup->setEngine(&m_fx.engine);
        QVERIFY(popup->popupAt(m_area.x() + 50, m_area.y() + 80));
        QPointer<QDropDownPanel> frame = popup->frame();
        // While the global switch is off, hide leaves the popup and its frame alive and still
        // shown. The 60 ms wait gives any deferred deletion time to run before the check.
        Popup::setHideDeleteEnabled(false);
        popup->hide();
        QTest::qWait(60);
        Popup::setHideDeleteEnabled(true);
        QVERIFY(popup && frame->isVisible());
        popup->hide();
        // With the switch back on, hide deletes both the popup and its frame. The deletion is
        // deferred, so the test polls for it.
        QTRY_VERIFY(!popup && !frame);
    }

    void contentThatIsNoControl()
    {
        QVERIFY(m_fx.eval(QStringLiteral("new Popup().Content === null")).toBool());
        // Answers the message box that a refused content raises, which would otherwise block the
        // test waiting for input.
        MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
        m_fx.eval(QStringLiteral("var bad = new Popup(); var err = ''; try { bad.Content = {}; } catch (e) { err = "
                                 "String(e); }"));
        // A plain script object is refused in two ways: the script sees a thrown error carrying
        // the message, and the user is shown a message box with a prefixed version of it. Content
        // stays null after the refusal.
        QVERIFY(
            m_fx.eval(QStringLiteral("err")).toString().contains(QString::fromUtf8("PopupButton的Popup初始化失败！")));
        QVERIFY(m_fx.eval(QStringLiteral("bad.Content === null")).toBool());
        QCOMPARE(answerer.messages(), QStringList(QString::fromUtf8("悲剧了, PopupButton的Popup初始化失败！")));
    }

    // A button, or a panel holding it, as the button's own popup would hold
    // itself: it is refused as any content that cannot be shown.
    void popupContentHoldingTheButtonIsRefused()
    {
        // sb puts the button inside its own popup directly, and sp puts it there through its
        // parent panel. Both must be refused with the same message.
        for (const char *content : { "sb", "sp" }) {
            QScopedPointer<Form> form(m_fx.newForm());
            MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
            m_fx.eval(QStringLiteral("var sb = new PopupButton(); var sp = new VPanel(); sp.addControl(sb);"
                                     "form.addControl(sp); sb.PopupContent = %1;")
                          .arg(QLatin1String(content)));
            QCOMPARE(answerer.messages(), QStringList(QString::fromUtf8("悲剧了, PopupButton的Popup初始化失败！")));
            QVERIFY(ScriptFixture::showActive(form.data()));
            auto *button = qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("sb")).toQObject());
            QTest::mouseClick(button->pushButton(), Qt::LeftButton);
            // After a click, the button is still in the form's window, so the refused content was
            // never moved into a drop-down frame.
            QVERIFY2(button->pushButton()->window() == form->window(), content);
        }
    }

    // The script still holds the form it showed: a deleting hide must leave it whole.
    void formContentOutlivesTheFrame()
    {
        QPointer<Form> form = m_fx.newForm();
        m_fx.eval(QStringLiteral("var fl = new Label(); fl.Name = 'fl'; fl.Text = 'in form'; form.addControl(fl);"
                                 "var fp = new Popup(); fp.Content = form; fp.popupAt(%1, %2);")
                      .arg(m_area.x() + 60)
                      .arg(m_area.y() + 90));
        QPointer<Popup> popup = qobject_cast<Popup *>(m_fx.eval(QStringLiteral("fp")).toQObject());
        QVERIFY(popup && popup->frame()->isVisible());
        // The label's widget is watched through a QPointer, so its deletion by the frame would
        // show up as null.
        QPointer<QWidget> label = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("fl")).toQObject())->widget();
        // While the popup is shown, the form's label lives inside the frame's window.
        QCOMPARE(label->window(), static_cast<QWidget *>(popup->frame()));
        m_fx.eval(QStringLiteral("fp.hide();"));
        // The hide deletes the popup, but the form and its main panel, layout and label all
        // survive, and the label's text is unchanged.
        QTRY_VERIFY(!popup);
        QVERIFY(form);
        QVERIFY(form->mainPanel() && form->mainPanelLayout());
        QVERIFY(label);
        QCOMPARE(m_fx.eval(QStringLiteral("fl.Text")).toString(), QStringLiteral("in form"));
        // The test created the form, so it frees it here once the frame no longer holds any of its
        // parts.
        delete form.data();
    }

    void placementBesideTarget_data()
    {
        QTest::addColumn<QRect>("reference");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("expected");
        // 800 x 600 area at the origin; shifted to the real area by the test.
        QTest::newRow("below") << QRect(100, 100, 50, 20) << QSize(200, 100) << 0 << QPoint(100, 118);
        // Below would end at x = 899, so the frame is shifted left to x = 590, ending at 789, ten
        // pixels inside the area's right edge.
        QTest::newRow("below, shifted left at the right edge")
            << QRect(700, 100, 50, 20) << QSize(200, 100) << 0 << QPoint(700 - 110, 118);
        // Below would pass the bottom of the area, so the frame goes above at y = 451 and ends at
        // row 550, the reference's top row.
        QTest::newRow("above at the bottom") << QRect(100, 550, 50, 20) << QSize(200, 100) << 2 << QPoint(100, 451);
        // A 200-high frame fits neither below row 449 nor above row 150, so it is put on the right
        // at x = 148, overlapping the reference's right column 149 by one pixel.
        QTest::newRow("right when neither below nor above")
            << QRect(100, 150, 50, 300) << QSize(200, 200) << 3 << QPoint(148, 150);
        // On the right it would need x = 748..947, so it goes on the left at x = 301 and ends at
        // 500, the reference's left column.
        QTest::newRow("left when the right has no room")
            << QRect(500, 150, 250, 300) << QSize(200, 200) << 1 << QPoint(301, 150);
        // A 700 x 200 frame fits on no side, so it is centred in the area: (800 - 700) / 2 = 50
        // and (600 - 200) / 2 = 200.
        QTest::newRow("centred when nothing fits")
            << QRect(300, 100, 200, 450) << QSize(700, 200) << 4 << QPoint(50, 200);
    }
    void placementBesideTarget()
    {
        QFETCH(QRect, reference);
        QFETCH(QSize, frame);
        QFETCH(QPoint, expected);
        // The table's edge cases only hold for this exact size, so other screens skip the test
        // instead of shifting it.
        if (m_area.width() != 800 || m_area.height() != 600)
            QSKIP("the table is written for an 800 x 600 area");
        Popup popup;
        QCOMPARE(popup.placeBeside(reference.translated(m_area.topLeft()), frame), expected + m_area.topLeft());
    }

    void hintTiming()
    {
        QWidget window;
        window.setGeometry(m_area.x() + 50, m_area.y() + 50, 200, 100);
        Widget *target = m_fx.publish(new Label, QStringLiteral("ht"));
        target->widget()->setParent(&window);
        window.show();
        QElapsedTimer clock;
        clock.start();
        // Checks the timing: the balloon is still fully opaque at 400 ms, starts fading between
        // 450 and 1000 ms, and is gone, with currentHint cleared, between 3 and 4.5 seconds.
        UIUtils::showHint(QStringLiteral("必填"), target, 300);
        QPointer<HintBox> hint = qobject_cast<HintBox *>(UIUtils::currentHint());
        QVERIFY(hint);
        QCOMPARE(hint->get_Text(), QString::fromUtf8("必填"));
        QTest::qWait(400);
        QCOMPARE(hint->opacity(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(hint && hint->opacity() < 1.0, 1000);
        const qint64 firstFade = clock.elapsed();
        QVERIFY2(firstFade >= 450 && firstFade < 1000, qPrintable(QString::number(firstFade)));
        QTRY_VERIFY_WITH_TIMEOUT(!hint, 5000);
        const qint64 gone = clock.elapsed();
        QVERIFY2(gone >= 3000 && gone < 4500, qPrintable(QString::number(gone)));
        QVERIFY(!UIUtils::currentHint());
    }

    void hintClosesOnKeyAndIsReplaced()
    {
        QWidget window;
        window.setGeometry(m_area.x() + 50, m_area.y() + 50, 200, 100);
        Widget *target = m_fx.publish(new Label, QStringLiteral("hk"));
        target->widget()->setParent(&window);
        window.show();
        UIUtils::showHint(QStringLiteral("a"), target, 1000);
        QPointer<Widget> first = UIUtils::currentHint();
        // The key that asked for the hint comes before the filter is installed.
        sendKey(&window, Qt::Key_A);
        // The first key was sent before processEvents ran, so it does not close the hint.
        QCoreApplication::processEvents();
        QVERIFY(first);
        UIUtils::showHint(QStringLiteral("b"), target, 1000);
        // A second showHint replaces the current balloon at once: the first is already destroyed
        // when the call returns.
        QVERIFY(!first);
        QPointer<Widget> second = UIUtils::currentHint();
        QVERIFY(second);
        // After a short wait, a key sent to the window closes the current hint.
        QTest::qWait(30);
        sendKey(&window, Qt::Key_A);
        QTRY_VERIFY(!second);
        QVERIFY(!UIUtils::currentHint());
    }

    // Where the balloon's pointer lands on a grid and on a tree, read back
    // from the balloon's window (kind 0: the pointer's tip is 18, 15 in).
    void hintPointsAtTheCurrentPart_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("pointedColumn");
        QTest::newRow("grid, a value cell") << "grid" << 1 << 1;
        // Column 2 is the RowOperationColumn of buttons, so the pointer goes to column 0 of the
        // row, and that column also becomes the current one.
        QTest::newRow("grid, the row's buttons: the first column") << "grid" << 2 << 0;
        QTest::newRow("tree, the current node") << "tree" << 1 << 1;
        QTest::newRow("tree, the current node's row of buttons") << "tree with buttons" << 1 << 1;
    }
    void hintPointsAtTheCurrentPart()
    {
        QFETCH(QString, target);
        QFETCH(int, column);
        QFETCH(int, pointedColumn);
        // A fixture of its own with every class registered, because the grid, columns, tree and
        // data source are not among the classes registered in m_fx.
        ScriptFixture fx;
        ScriptClasses::registerClasses(&fx.engine);
        QWidget window;
        window.setGeometry(m_area.x() + 40, m_area.y() + 40, 420, 320);
        auto *layout = new QVBoxLayout(&window);
        Widget *control = nullptr;
        if (target == QLatin1String("grid")) {
            fx.eval(QStringLiteral("var g = new DataGrid(); g.Height = 260;"
                                   "var a = new TextColumn(); a.DataField = 'a'; g.addColumn(a);"
                                   "var b = new TextColumn(); b.DataField = 'b'; g.addColumn(b);"
                                   "var ops = new RowOperationColumn(); g.addColumn(ops);"
                                   "g.DataSource = [{a: 1, b: 2}, {a: 3, b: 4}, {a: 5, b: 6}];"));
            control = qobject_cast<Widget *>(fx.eval(QStringLiteral("g")).toQObject());
        } else {
            fx.eval(QStringLiteral("var t = new TreeView();"));
            if (target.endsWith(QLatin1String("buttons")))
                fx.eval(QStringLiteral("t.TreeNodeButtonIcons = 'edit.png'; t.TreeNodeButtonHints = '改';"));
            fx.eval(QStringLiteral("var ds = new DbTreeDataSource(); ds.IdField = 'Id';"
                                   "ds.ParentIdField = 'ParentId'; ds.TextField = 'Text';"
                                   "ds.DataSource = [{Id: 1, ParentId: 0, Text: 'A'}, {Id: 2, ParentId: 1, Text: 'B'},"
                                   "                 {Id: 3, ParentId: 1, Text: 'C'}];"
                                   "t.DataSource = ds;"));
            control = qobject_cast<Widget *>(fx.eval(QStringLiteral("t")).toQObject());
        }
        QVERIFY(control);
        control->ensureInitialized();
        layout->addWidget(control->widget());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The rectangle the pointer is meant for, on the screen.
        QRect expected;
        if (auto *grid = qobject_cast<DataGrid *>(control)) {
            QTableWidget *table = grid->tableWidget();
            table->setCurrentCell(1, column);
            const QRect cell = table->visualRect(table->model()->index(1, pointedColumn));
            expected = QRect(table->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        } else {
            auto *tree = qobject_cast<TreeView *>(control);
            QAbstractItemView *view = tree->view();
            // A node under the first, in a view much taller than its rows.
            view->setCurrentIndex(view->model()->index(column, 0, view->model()->index(0, 0)));
            QVERIFY(view->currentIndex().isValid());
            // When the tree shows a node widget, the pointer aims at that widget. Otherwise it
            // aims at the row's rectangle, which a tree with node buttons must never need.
            if (QWidget *node = tree->currentNodeWidget()) {
                expected = UIUtils::widgetGlobalRect(node);
            } else {
                QVERIFY(!target.endsWith(QLatin1String("buttons")));
                const QRect row = view->visualRect(view->currentIndex());
                expected = QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size());
            }
        }
        UIUtils::showHint(QStringLiteral("不能为空"), control, 1000);
        QPointer<HintBox> hint = qobject_cast<HintBox *>(UIUtils::currentHint());
        QVERIFY(hint);
        QCOMPARE(hint->kind(), 0);
        // The window position plus the tip offset for kind 0 gives the screen point of the
        // pointer. It must fall within 3 pixels of the target's bottom-left corner.
        const QPoint tip = hint->window()->pos() + QPoint(18, 15);
        // The grid counts from its frame's edge, a pixel or two off the cell.
        QVERIFY2(qAbs(tip.x() - expected.left()) <= 3,
            qPrintable(QStringLiteral("%1 for %2").arg(tip.x()).arg(expected.left())));
        QVERIFY2(qAbs(tip.y() - expected.bottom()) <= 3,
            qPrintable(QStringLiteral("%1 for %2").arg(tip.y()).arg(expected.bottom())));
        // For the grid, showing the hint also makes the pointed column current. With column 2
        // selected, the current column ends up 0.
        if (auto *grid = qobject_cast<DataGrid *>(control))
            QCOMPARE(grid->tableWidget()->currentColumn(), pointedColumn);
        hint->closeHint();
        QVERIFY(!hint);
    }

    void hintKindAtScreenEdges_data()
    {
        QTest::addColumn<QRect>("target");
        QTest::addColumn<int>("kind");
        QTest::newRow("room below") << QRect(100, 100, 80, 20) << 0;
        QTest::newRow("right edge") << QRect(740, 100, 50, 20) << 1;
        QTest::newRow("bottom edge") << QRect(100, 560, 80, 20) << 2;
        QTest::newRow("bottom-right corner") << QRect(740, 560, 50, 20) << 3;
    }
    void hintKindAtScreenEdges()
    {
        QFETCH(QRect, target);
        // The area is deliberately not at the origin, so the kinds are checked against its real
        // edges and not against 0, 0.
        const QRect area(QPoint(30, 40), QSize(800, 600));
        QTEST(HintBox::chooseHintKind(target.translated(area.topLeft()), 40, area), "kind");
    }

    void toolTipOffsetAndFading()
    {
        // Worked values: 10 - 30 - 15 = -35 near the left end, 790 - 800 + 15 + 30 = 35 near the
        // right end, and 0 in the middle at 400.
        QCOMPARE(HintToolTip::pointerOffsetFor(10, 60, 800), 10 - 30 - 15);
        QCOMPARE(HintToolTip::pointerOffsetFor(790, 60, 800), 790 - 800 + 15 + 30);
        QCOMPARE(HintToolTip::pointerOffsetFor(400, 60, 800), 0);
        QPointer<HintToolTip> tip = new HintToolTip(nullptr, QStringLiteral("tip"));
        tip->fadeIn();
        QTRY_COMPARE_WITH_TIMEOUT(tip->opacity(), 1.0, 1000);
        // A fadeIn right after fadeOut does not cancel the close: the tooltip is still deleted
        // within a second.
        tip->fadeOut();
        tip->fadeIn();
        QTRY_VERIFY_WITH_TIMEOUT(!tip, 1000);
    }

    void popupButtonClicksOpenAndClose()
    {
        QScopedPointer<Form> form(m_fx.newForm());
        m_fx.eval(QStringLiteral("var pb = new PopupButton(); pb.Name = 'btnPrint'; pb.Text = 'Print';"
                                 "pb.add_Click(pb, function(s) { log.push('click'); });"
                                 "var pv = new VPanel(); var pl = new Label(); pl.Text = 'menu'; pv.addControl(pl);"
                                 "pb.PopupContent = pv; form.addControl(pb);"));
        QVERIFY(ScriptFixture::showActive(form.data()));
        auto *button = qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
        QVERIFY(button->frame());
        // The frame exists as soon as the button is shown, and its objectName is the button's Name
        // with "_Popup" appended.
        QCOMPARE(button->frame()->objectName(), QStringLiteral("btnPrint_Popup"));
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QCOMPARE(m_fx.log(), QStringList(QStringLiteral("click")));
        QVERIFY(m_fx.eval(QStringLiteral("pb.IsPopupVisible")).toBool());
        // Like the drop-down panel, the frame opens on the button's bottom row.
        QCOMPARE(
            button->frame()->pos(), button->pushButton()->mapToGlobal(QPoint(0, button->pushButton()->height() - 1)));
        // A second click closes the popup without firing the script's Click handler again, so the
        // log still holds a single entry.
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QCOMPARE(m_fx.log(), QStringList(QStringLiteral("click")));
        QVERIFY(!m_fx.eval(QStringLiteral("pb.IsPopupVisible")).toBool());
        // Set before the button was shown: the same frame comes back.
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QVERIFY(m_fx.eval(QStringLiteral("pb.IsPopupVisible")).toBool());
        // Escape sent to the frame closes the popup synchronously.
        sendKey(button->frame(), Qt::Key_Escape);
        QVERIFY(!m_fx.eval(QStringLiteral("pb.IsPopupVisible")).toBool());
    }

    // The panel goes with the page its button lies on, rather than float
    // over the page shown next; shown again, the button opens it as before.
    void popupButtonGoesWithItsPage()
    {
        QScopedPointer<Form> form(m_fx.newForm());
        m_fx.eval(QStringLiteral("var page = new VPanel(); var gb = new PopupButton(); gb.Text = 'More';"
                                 "var gv = new VPanel(); var gl = new Label(); gl.Text = 'menu'; gv.addControl(gl);"
                                 "gb.PopupContent = gv; page.addControl(gb); form.addControl(page);"));
        QVERIFY(ScriptFixture::showActive(form.data()));
        auto *button = qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("gb")).toQObject());
        QVERIFY(button);
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QVERIFY(button->get_IsPopupVisible());
        // As a page panel hides the page it no longer shows.
        QWidget *page = button->pushButton();
        // Climbs from the button to the ancestor just under the form's window. That ancestor is
        // the page.
        while (page->parentWidget() && page->parentWidget() != form->window())
            page = page->parentWidget();
        QVERIFY(page != form->window() && page != button->pushButton());
        // Hiding the page hides the button and closes its popup, instead of leaving the popup
        // floating over what is shown next.
        page->hide();
        QVERIFY(!button->pushButton()->isVisible());
        QVERIFY(!button->get_IsPopupVisible());
        page->show();
        QTRY_VERIFY(button->pushButton()->isVisible());
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QVERIFY(button->get_IsPopupVisible());
    }

    // Set after showing, a content lives for one showing, and stays the script's.
    void popupButtonLateContentLivesOneShowing()
    {
        QScopedPointer<Form> form(m_fx.newForm());
        m_fx.eval(QStringLiteral("var lb = new PopupButton(); lb.Name = 'late'; form.addControl(lb);"));
        QVERIFY(ScriptFixture::showActive(form.data()));
        m_fx.eval(QStringLiteral("var lv = new VPanel(); var ll = new Label(); ll.Text = 'x'; lv.addControl(ll);"
                                 "lb.PopupContent = lv;"));
        auto *button = qobject_cast<PopupButton *>(m_fx.eval(QStringLiteral("lb")).toQObject());
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QVERIFY(button->get_IsPopupVisible());
        // For content set after the form was shown, closing deletes the frame. A tick later the
        // property reads null again, but the script's label is untouched, and later clicks open
        // nothing.
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QVERIFY(!button->frame());
        QTest::qWait(20);
        QVERIFY(m_fx.eval(QStringLiteral("lb.PopupContent === null")).toBool());
        QCOMPARE(m_fx.eval(QStringLiteral("ll.Text")).toString(), QStringLiteral("x"));
        QTest::mouseClick(button->pushButton(), Qt::LeftButton);
        QVERIFY(!button->frame());
    }

    void popupMenuSubMenuAndEvents()
    {
        m_fx.eval(QStringLiteral("var m = new PopupMenu(); var sub = new PopupMenu(); sub.Title = 'More';"
                                 "var a = new Action(); a.Text = 'Open'; m.addAction(a); m.addSeparator();"
                                 "m.addMenu(sub); m.add_Activate(m, function(s) { log.push('show'); });"
                                 "m.add_Hide(m, function(s) { log.push('hide'); });"));
        auto *menu = qobject_cast<PopupMenu *>(m_fx.eval(QStringLiteral("m")).toQObject());
        QList<QAction *> actions = menu->menu()->actions();
        // The separator and the sub-menu each take an action slot, so there are three, with the
        // sub-menu's title on the third.
        QCOMPARE(actions.size(), 3);
        QVERIFY(actions.at(1)->isSeparator());
        QVERIFY(actions.at(2)->menu());
        QCOMPARE(actions.at(2)->menu()->title(), QStringLiteral("More"));
        menu->menu()->popup(m_area.topLeft() + QPoint(20, 20));
        menu->menu()->hide();
        // The Activate and Hide handlers run synchronously with popup and hide, so both entries
        // are in the log right away.
        QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("show"), QStringLiteral("hide") }));
        // Freeing the menu takes the control, and the sub-menu's control and window, with it.
        QPointer<PopupMenu> control = menu;
        QPointer<QMenu> qmenu = menu->menu();
        QPointer<PopupMenu> subControl = qobject_cast<PopupMenu *>(m_fx.eval(QStringLiteral("sub")).toQObject());
        QPointer<QMenu> subMenu = actions.at(2)->menu();
        QVERIFY(subControl && subControl->menu() == subMenu);
        // Deleting the QMenu takes its control, the sub-menu's control and the sub-menu's QMenu
        // with it.
        delete qmenu.data();
        QVERIFY(!control);
        QVERIFY(!subControl);
        QVERIFY(!subMenu);
        // The other way round: deleting a lone control also frees its QMenu.
        QPointer<PopupMenu> lone = new PopupMenu;
        QPointer<QMenu> loneMenu = lone->menu();
        delete lone.data();
        QVERIFY(!loneMenu);
    }

    // A sub-menu lives as long as the menu that holds it, and no longer than its own control.
    void subMenuWindowsGoWithTheirMenus()
    {
        auto menuOf = [this](const char *name) {
            return qobject_cast<PopupMenu *>(m_fx.eval(QString::fromLatin1(name)).toQObject());
        };
        m_fx.eval(QStringLiteral("var top = new PopupMenu(); var mid = new PopupMenu(); var leaf = new PopupMenu();"
                                 "var gone = new PopupMenu(); top.addMenu(mid); mid.addMenu(leaf); top.addMenu(gone);"
                                 "leaf.addMenu(top); mid.addMenu(top);"));
        QPointer<PopupMenu> top = menuOf("top");
        QPointer<QMenu> midMenu = menuOf("mid")->menu();
        QPointer<QMenu> leafMenu = menuOf("leaf")->menu();
        // A menu never becomes a sub-menu of its own sub-menus.
        QVERIFY(leafMenu->actions().isEmpty());
        // mid.addMenu(top) was refused, just as leaf.addMenu(top) was, so mid still holds only
        // leaf.
        QCOMPARE(midMenu->actions().size(), 1);
        // Freed on its own, a sub-menu leaves its menu.
        QPointer<QMenu> goneMenu = menuOf("gone")->menu();
        // Deleting the control on its own removes its action from top, which keeps only mid.
        delete menuOf("gone");
        QVERIFY(!goneMenu);
        QCOMPARE(top->menu()->actions().size(), 1);
        // Deleting top frees the whole chain below it, down to leaf's window.
        delete top.data();
        QVERIFY(!midMenu);
        QVERIFY(!leafMenu);
    }

private:
    // Shared by the tests and registered once. The log is cleared in init, but script variables
    // persist from one test to the next.
    ScriptFixture m_fx;
    // The available screen area, read once. Every screen position in the tests is built from it.
    QRect m_area;
};

// QTEST_MAIN creates the application object the widgets need, then runs each slot of TestPopups in
// order.
QTEST_MAIN(TestPopups)
#include "tst_popups.moc"
