/*
 * Tests Widget, the wrapper that ties a script-facing control to its QWidget. It covers the
 * two-way link and its lifetime, the timer-based choice between click and double click, script
 * handlers and the hand cursor, keys a handler swallows, the style sheet built from colour and
 * image properties, the caption label's container, shortcuts, visibility and tab order inside a
 * Form, and the hover tooltip. LineControl gives each test a QLineEdit-backed control.
 * RecordingToolTip logs the tooltip calls into a static list through the factory given to
 * setHintToolTipFactory. sendEnter and sendLeave deliver hover events directly, so no real pointer
 * is needed.
 */
#include "containers/vpanel.h"
#include "script/host.h"
#include "script/scriptclasses.h"
#include "ui/form.h"
#include "ui/widget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QTest>

namespace {

// A visual control over a line edit, as the edit controls build theirs.
class LineControl : public Widget
{
public:
    LineControl() { setWidget(new QLineEdit); }
    // The static cast relies on the constructor having installed a QLineEdit as the widget.
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
};

// Records what the widget asks of its tooltip.
class RecordingToolTip : public Widget, public IHintToolTip
{
public:
    // These statics are shared by every tooltip. Tests clear log before use; last is guarded and
    // goes null when its tooltip is deleted.
    static QStringList log;
    static QPointer<RecordingToolTip> last;

    explicit RecordingToolTip(const QString &text)
        : m_text(text)
    {
        last = this;
    }
    void fadeIn() override { log.append(QStringLiteral("in:") + m_text); }
    void fadeOut() override { log.append(QStringLiteral("out")); }
    // Only logged: the recorded tooltip is never actually deleted by this call, so the log shows
    // whether the widget asked for it.
    void deleteWindowLater() override { log.append(QStringLiteral("delete")); }
    void *qt_metacast(const char *name) override
    {
        if (!qstrcmp(name, IHintToolTip_iid))
            return static_cast<IHintToolTip *>(this);
        return Widget::qt_metacast(name);
    }

private:
    QString m_text;
};

QStringList RecordingToolTip::log;
QPointer<RecordingToolTip> RecordingToolTip::last;

Widget *makeRecordingToolTip(Widget *target, const QString &text)
{
    auto *tip = new RecordingToolTip(text);
    // Parenting to the target makes the tooltip a QObject child, deleted together with the control
    // it belongs to.
    tip->setParent(target);
    return tip;
}

void sendEnter(QWidget *widget)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget, &enter);
}

void sendLeave(QWidget *widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

} // namespace

class TestWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bindingMapsWidgetBackAndDiesWithIt();
    void clickDecision_data();
    void clickDecision();
    void scriptHandlersAndHandCursor();
    void keyHandlerCanSwallowKey();
    void styleSheet_data();
    void styleSheet();
    void captionLabelKeepsOneContainer();
    void newShortCutReleasesOldOne();
    void hiddenControlStaysHiddenWhenPanelShows();
    void tabStopPassesFocusOn();
    void hintToolTipFollowsMouse();

private:
    QScriptEngine m_engine;
};

void TestWidget::initTestCase()
{
    ScriptClasses::registerConversions(&m_engine);
    // Registering QScriptValue lets signals that carry it be recorded by QSignalSpy.
    qRegisterMetaType<QScriptValue>("QScriptValue");
}

void TestWidget::bindingMapsWidgetBackAndDiesWithIt()
{
    auto *control = new LineControl;
    QPointer<Widget> guard(control);
    QLineEdit *edit = control->edit();
    // setWidget stores a link from the QWidget back to its control and sets a custom context menu
    // policy; a widget never bound gives null.
    QCOMPARE(ControlUserData::controlOf(edit), control);
    QCOMPARE(edit->contextMenuPolicy(), Qt::CustomContextMenu);
    QLineEdit unrelated;
    QVERIFY(!ControlUserData::controlOf(&unrelated));

    control->set_Name(QStringLiteral("txt"));
    QCOMPARE(edit->objectName(), QStringLiteral("txt"));

    control->free();
    // free() defers deletion: the control still exists right after the call and is gone only once
    // the event loop has run.
    QVERIFY(guard);
    QTRY_VERIFY(!guard);

    // Deleted before its widget: the widget no longer leads to it.
    QLineEdit survivor;
    auto *early = new Widget;
    early->setWidget(&survivor);
    QCOMPARE(ControlUserData::controlOf(&survivor), early);
    // Deleting the control before its widget clears the back link, so the surviving widget no
    // longer leads to a deleted object.
    delete early;
    QVERIFY(!ControlUserData::controlOf(&survivor));
}

void TestWidget::clickDecision_data()
{
    QTest::addColumn<bool>("doubleClickHandler");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("releases");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("doubleClicks");
    QTest::addColumn<int>("mouseReleases");

    const QPoint inside(5, 5);
    // Columns: whether a double-click handler exists, enabled state, button, release position,
    // number of releases, then the expected OnClick, OnDoubleClick and OnMouseRelease counts. Two
    // releases 20 ms apart with no handler give one click, not two. A release outside the
    // 100-pixel width, or on a disabled control, still raises OnMouseRelease but no click. The
    // right button raises neither.
    QTest::newRow("single click") << false << true << int(Qt::LeftButton) << inside << 1 << 1 << 0 << 1;
    QTest::newRow("two releases without handler") << false << true << int(Qt::LeftButton) << inside << 2 << 1 << 0 << 2;
    QTest::newRow("double click") << true << true << int(Qt::LeftButton) << inside << 2 << 0 << 1 << 2;
    QTest::newRow("single with double handler") << true << true << int(Qt::LeftButton) << inside << 1 << 1 << 0 << 1;
    QTest::newRow("release outside") << false << true << int(Qt::LeftButton) << QPoint(500, 5) << 1 << 0 << 0 << 1;
    QTest::newRow("right button") << false << true << int(Qt::RightButton) << inside << 1 << 0 << 0 << 0;
    QTest::newRow("disabled") << false << false << int(Qt::LeftButton) << inside << 1 << 0 << 0 << 1;
}

void TestWidget::clickDecision()
{
    QFETCH(bool, doubleClickHandler);
    QFETCH(bool, enabled);
    QFETCH(int, button);
    QFETCH(QPoint, pos);
    QFETCH(int, releases);
    QFETCH(int, clicks);
    QFETCH(int, doubleClicks);
    QFETCH(int, mouseReleases);

    LineControl control;
    control.setEngine(&m_engine);
    control.edit()->resize(100, 30);
    if (doubleClickHandler)
        control.add_DoubleClick(m_engine.globalObject(), m_engine.evaluate(QStringLiteral("(function(){})")));
    control.set_IsEnabled(enabled);
    QSignalSpy clickSpy(&control, &Widget::OnClick);
    QSignalSpy doubleSpy(&control, &Widget::OnDoubleClick);
    QSignalSpy releaseSpy(&control, &Widget::OnMouseRelease);

    for (int i = 0; i < releases; ++i) {
        if (i > 0)
            QTest::qWait(20);
        // Only releases are sent, with no presses: the decision is made on release alone.
        QTest::mouseRelease(control.edit(), Qt::MouseButton(button), Qt::NoModifier, pos);
    }
    // The click is never raised synchronously: it waits for the click timer.
    QCOMPARE(clickSpy.count(), 0);
    if (doubleClickHandler && releases == 1) {
        // With a double-click handler a single click waits 300 ms.
        QTest::qWait(150);
        QCOMPARE(clickSpy.count(), 0);
    }
    // 400 ms lies past the 300 ms double-click window, so every pending decision has fired by the
    // checks below.
    QTest::qWait(400);
    QCOMPARE(clickSpy.count(), clicks);
    QCOMPARE(doubleSpy.count(), doubleClicks);
    QCOMPARE(releaseSpy.count(), mouseReleases);
    if (mouseReleases > 0) {
        // The second argument of OnMouseRelease carries a map whose x and y are in widget
        // coordinates, equal to the release point.
        const QVariantMap position = releaseSpy.first().at(1).value<QVariant>().toMap();
        QCOMPARE(position.value(QStringLiteral("x")).toInt(), pos.x());
        QCOMPARE(position.value(QStringLiteral("y")).toInt(), pos.y());
    }
}

void TestWidget::scriptHandlersAndHandCursor()
{
    LineControl control;
    control.setEngine(&m_engine);
    m_engine.globalObject().setProperty(QStringLiteral("ctl"), control.scriptValue());
    m_engine.evaluate(QStringLiteral("var seen = []; var receiver = { tag: 'r' };"
                                     "function onClick(sender) { seen.push(this.tag + ':' + (sender === ctl)); }"
                                     "ctl.add_Click(receiver, onClick);"));
    QVERIFY(!m_engine.hasUncaughtException());
    // Adding a Click handler switches CursorType to 1 and the pointing hand; removing the last one
    // restores 0 and the arrow.
    QCOMPARE(control.get_CursorType(), 1);
    QCOMPARE(control.edit()->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseRelease(control.edit(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // QTRY is needed because the click is raised from a timer. The handler runs with the receiver
    // as this and the control as sender, giving "r:true".
    QTRY_COMPARE(m_engine.evaluate(QStringLiteral("seen.join(',')")).toString(), QStringLiteral("r:true"));

    m_engine.evaluate(QStringLiteral("ctl.remove_Click(receiver, onClick);"));
    QCOMPARE(control.get_CursorType(), 0);
    QCOMPARE(control.edit()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(control.edit(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::qWait(120);
    // The count stays 1: once removed, the handler is not called for a later release.
    QCOMPARE(m_engine.evaluate(QStringLiteral("seen.length")).toInt32(), 1);
}

void TestWidget::keyHandlerCanSwallowKey()
{
    LineControl control;
    control.setEngine(&m_engine);
    m_engine.globalObject().setProperty(QStringLiteral("ctl"), control.scriptValue());
    m_engine.evaluate(QStringLiteral("var keys = [];"
                                     "ctl.add_KeyDown(ctl, function(sender, e) {"
                                     "  keys.push(e.Key); if (e.Key == 65) e.Handled = true; });"));
    QTest::keyClick(control.edit(), Qt::Key_A);
    QTest::keyClick(control.edit(), Qt::Key_B);
    QCOMPARE(control.edit()->text(), QStringLiteral("b"));
    QCOMPARE(m_engine.evaluate(QStringLiteral("keys.join(',')")).toString(), QStringLiteral("65,66"));
}

void TestWidget::styleSheet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("backColor");
    QTest::addColumn<QString>("textColor");
    QTest::addColumn<QString>("backImage");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");

    // Columns: control name, the three style inputs, the expected sheet, object name, and the
    // parsed background components. An empty name gives the object name "default". Empty values
    // are left out of the sheet, and the parts keep the order background-color, color,
    // border-image. A value that is not hex gives 0, 0, 0. "#1FF8000" keeps only its low 24 bits,
    // 0xFF8000, giving 255, 128, 0. "%1" passes through literally.
    QTest::newRow("named colour") << "btn"
                                  << "#FF8000"
                                  << ""
                                  << ""
                                  << "QWidget#btn{background-color:#FF8000;}"
                                  << "btn" << 255 << 128 << 0;
    QTest::newRow("unnamed") << ""
                             << "#FF8000"
                             << ""
                             << ""
                             << "QWidget#default{background-color:#FF8000;}"
                             << "default" << 255 << 128 << 0;
    QTest::newRow("all three parts") << "p"
                                     << "#010203"
                                     << "red"
                                     << "a.png"
                                     << "QWidget#p{background-color:#010203;color:red;border-image: url(a.png);}"
                                     << "p" << 1 << 2 << 3;
    QTest::newRow("empty colour") << "p"
                                  << ""
                                  << "blue"
                                  << ""
                                  << "QWidget#p{color:blue;}"
                                  << "p" << 0 << 0 << 0;
    QTest::newRow("not a number") << "p"
                                  << "#zz"
                                  << ""
                                  << ""
                                  << "QWidget#p{background-color:#zz;}"
                                  << "p" << 0 << 0 << 0;
    QTest::newRow("overlong colour is masked") << "p"
                                               << "#1FF8000"
                                               << ""
                                               << ""
                                               << "QWidget#p{background-color:#1FF8000;}"
                                               << "p" << 255 << 128 << 0;
    QTest::newRow("placeholder in value") << "p"
                                          << "%1"
                                          << ""
                                          << ""
                                          << "QWidget#p{background-color:%1;}"
                                          << "p" << 0 << 0 << 0;
}

void TestWidget::styleSheet()
{
    QFETCH(QString, name);
    QFETCH(QString, backColor);
    QFETCH(QString, textColor);
    QFETCH(QString, backImage);
    QFETCH(QString, sheet);
    QFETCH(QString, objectName);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);

    LineControl control;
    control.set_Name(name);
    // A colour first, then the values under test, so that resetting is covered.
    control.set_BackColor(QStringLiteral("#123456"));
    control.set_TextColor(textColor);
    control.set_BackImage(backImage);
    control.set_BackColor(backColor);
    QCOMPARE(control.edit()->styleSheet(), sheet);
    QCOMPARE(control.get_Name(), objectName);
    QCOMPARE(control.backColorRed(), red);
    QCOMPARE(control.backColorGreen(), green);
    QCOMPARE(control.backColorBlue(), blue);
}

void TestWidget::captionLabelKeepsOneContainer()
{
    auto *control = new LineControl;
    control->set_Name(QStringLiteral("age"));
    // With no label the outer widget is the control's own widget.
    QVERIFY(control->get_Label().isNull());
    QCOMPARE(control->outerWidget(), control->widget());
    // A text colour given before any label exists is applied once the label is created, as
    // color:#333;.
    control->set_LabelTextColor(QStringLiteral("#333"));

    // The first label wraps the widget in a new container. A second label only changes the text:
    // the container and its one QLabel, named after the control, are kept.
    control->set_Label(QStringLiteral("年龄"));
    QWidget *container = control->outerWidget();
    QVERIFY(container != control->widget());
    QCOMPARE(control->widget()->parentWidget(), container);
    control->set_Label(QStringLiteral("年龄："));
    QCOMPARE(control->outerWidget(), container);
    QCOMPARE(control->get_Label(), QStringLiteral("年龄："));
    const QList<QLabel *> labels = container->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->objectName(), QStringLiteral("age"));
    QCOMPARE(labels.first()->styleSheet(), QStringLiteral("color:#333;"));

    control->set_IsEnabled(false);
    // Disabling the control disables the whole container, label included.
    QVERIFY(!container->isEnabled());
    QVERIFY(!control->get_IsEnabled());

    QPointer<QWidget> guard(container);
    // The edit is a child of the container, so deleting the container takes the edit with it.
    delete container;
    QVERIFY(!guard);
}

void TestWidget::newShortCutReleasesOldOne()
{
    QWidget window;
    auto *control = new LineControl;
    // The edit lives in a real active window so that a key sent to the window can trigger the
    // shortcut.
    control->edit()->setParent(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy spy(control, &Widget::OnShortCut);

    control->set_ShortCut(QStringLiteral("F5"));
    QTest::keyClick(&window, Qt::Key_F5);
    QCOMPARE(spy.count(), 1);

    // The new shortcut replaces the old one: F5 no longer fires, F6 does.
    control->set_ShortCut(QStringLiteral("F6"));
    QTest::keyClick(&window, Qt::Key_F5);
    QCOMPARE(spy.count(), 1);
    QTest::keyClick(&window, Qt::Key_F6);
    QCOMPARE(spy.count(), 2);

    control->set_IsEnabled(false);
    // A disabled control raises no OnShortCut.
    QTest::keyClick(&window, Qt::Key_F6);
    QCOMPARE(spy.count(), 2);
}

void TestWidget::hiddenControlStaysHiddenWhenPanelShows()
{
    Form form;
    auto *shown = new LineControl;
    auto *hidden = new LineControl;
    // Hidden before the form shows; showing the form must not show this control, while setting
    // IsVisible later does.
    hidden->set_IsVisible(false);
    form.addControl(shown);
    form.addControl(hidden);
    form.showModaless();
    QVERIFY(QTest::qWaitForWindowExposed(form.window()));
    QVERIFY(shown->widget()->isVisible());
    QVERIFY(!hidden->widget()->isVisible());

    hidden->set_IsVisible(true);
    QVERIFY(hidden->widget()->isVisible());
    form.window()->hide();
}

void TestWidget::tabStopPassesFocusOn()
{
    Form form;
    auto *first = new LineControl;
    auto *stop = new LineControl;
    auto *last = new LineControl;
    // With IsTabStop set on the middle control, Tab from the first skips it and lands on the last.
    stop->set_IsTabStop(true);
    form.addControl(first);
    form.addControl(stop);
    form.addControl(last);
    form.showModaless();
    form.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.window()));

    first->focus();
    QVERIFY(first->isFocused());
    QTRY_VERIFY(first->widget()->hasFocus());
    QTest::keyClick(first->widget(), Qt::Key_Tab);
    QTRY_VERIFY(last->widget()->hasFocus());

    // A focus that follows the mouse stays on the control.
    sendEnter(stop->widget());
    QTest::mouseClick(stop->widget(), Qt::LeftButton);
    stop->widget()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(stop->widget()->hasFocus());
    form.window()->hide();
}

void TestWidget::hintToolTipFollowsMouse()
{
    Widget::setHintToolTipFactory(makeRecordingToolTip);
    RecordingToolTip::log.clear();
    LineControl control;
    control.edit()->show();

    sendEnter(control.edit());
    // With no hint set, entering produces no tooltip even after 500 ms.
    QTest::qWait(500);
    QVERIFY(RecordingToolTip::log.isEmpty());
    sendLeave(control.edit());

    control.set_Hint(QStringLiteral("提示"));
    sendEnter(control.edit());
    // The tooltip is not shown at once: after 150 ms nothing is logged, and QTRY then waits for
    // the timer to fade it in.
    QTest::qWait(150);
    QVERIFY(RecordingToolTip::log.isEmpty());
    QTRY_COMPARE(RecordingToolTip::log, QStringList { QStringLiteral("in:提示") });
    // Later timer firings find the tooltip and make no second one.
    QTest::qWait(500);
    QCOMPARE(RecordingToolTip::log.size(), 1);
    sendLeave(control.edit());
    // Leaving fades the tooltip out.
    QCOMPARE(RecordingToolTip::log.last(), QStringLiteral("out"));

    sendEnter(control.edit());
    // Entering again fades a tooltip in once more, so the log grows to three entries and shows no
    // "delete" call in between.
    QTRY_COMPARE(RecordingToolTip::log.size(), 3);
    // Clears the factory so later code builds default tooltips again.
    Widget::setHintToolTipFactory(nullptr);
}

QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
