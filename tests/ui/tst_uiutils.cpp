/*
 * Tests UIUtils: the global rectangle of a control's widget or a form's window, empty results for
 * controls with no widget, PNG capture of hidden controls, the rule of one hint balloon at a time,
 * and the screen's available area. initTestCase must run first. It registers the script
 * conversions and publishes m_utils as the global "UIUtils", so the tests that go through script
 * reach the same object the static calls use. BalloonDouble stands in for the real balloon:
 * UIUtils builds it through the factory given to setHintBoxFactory, and every call it receives is
 * appended to the shared static log.
 */
#include "script/scriptclasses.h"
#include "ui/form.h"
#include "ui/uiutils.h"
#include "ui/widget.h"

#include <QImage>
#include <QPointer>
#include <QScriptEngine>
#include <QTest>

namespace {

class Plain : public Widget
{
public:
    Plain() { setWidget(new QWidget); }
};

// Records what UIUtils asks of a hint balloon.
class BalloonDouble : public Widget, public IHintBox
{
public:
    static QStringList log;

    explicit BalloonDouble(Widget *target)
        : m_target(target)
    {
        setWidget(new QWidget);
    }
    // The balloon's destructor calls forgetHint so that UIUtils no longer holds a balloon that has
    // gone; the check after deleting the widget directly relies on this.
    ~BalloonDouble() override { UIUtils::forgetHint(); }
    void set_Text(const QString &text) override { log.append(QStringLiteral("text:") + text); }
    void setDuration(int milliseconds) override { log.append(QStringLiteral("duration:%1").arg(milliseconds)); }
    void showHint() override { log.append(QStringLiteral("show:") + (m_target ? m_target->get_Name() : QString())); }
    void closeHint() override
    {
        log.append(QStringLiteral("close"));
        // Deleting the QWidget is what ends the balloon. After the second showHint the test
        // expects the pointer to the first balloon to be null.
        delete widget();
    }
    // Overriding qt_metacast lets a cast by IHintBox_iid find the interface. Any other name falls
    // through to Widget.
    void *qt_metacast(const char *name) override
    {
        if (!qstrcmp(name, IHintBox_iid))
            return static_cast<IHintBox *>(this);
        return Widget::qt_metacast(name);
    }

private:
    // A guarded pointer, so that showHint logs an empty name if the target has been deleted.
    QPointer<Widget> m_target;
};

QStringList BalloonDouble::log;

Widget *makeBalloon(Widget *target)
{
    return new BalloonDouble(target);
}

} // namespace

class TestUIUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rectangleOfWidgetAndForm();
    void nonVisualControlGivesEmptyResults();
    void screenShotRendersHiddenControl();
    void oneHintAtATime();
    void availableArea();

private:
    QScriptEngine m_engine;
    UIUtils m_utils;
};

void TestUIUtils::initTestCase()
{
    ScriptClasses::registerConversions(&m_engine);
    m_engine.globalObject().setProperty(QStringLiteral("UIUtils"), m_engine.newQObject(&m_utils));
}

void TestUIUtils::rectangleOfWidgetAndForm()
{
    Plain control;
    control.setEngine(&m_engine);
    QWidget *widget = control.widget();
    widget->setGeometry(200, 150, 100, 30);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));

    const QRect rect = UIUtils::widgetGlobalRect(widget);
    // Corners are inclusive: the right edge is 200 + 100 - 1 = 299 and the bottom is 150 + 30 - 1
    // = 179.
    QCOMPARE(rect, QRect(QPoint(200, 150), QPoint(299, 179)));

    m_engine.globalObject().setProperty(QStringLiteral("ctl"), control.scriptValue());
    const QVariantMap map = m_engine.evaluate(QStringLiteral("UIUtils.getRect(ctl)")).toVariant().toMap();
    QVERIFY(!m_engine.hasUncaughtException());
    const QVariantMap expected { { QStringLiteral("Width"), 100 }, { QStringLiteral("Height"), 30 },
        { QStringLiteral("TopleftX"), 200 }, { QStringLiteral("TopleftY"), 150 }, { QStringLiteral("ToprightX"), 299 },
        { QStringLiteral("ToprightY"), 150 }, { QStringLiteral("BottomleftX"), 200 },
        { QStringLiteral("BottomleftY"), 179 }, { QStringLiteral("BottomrightX"), 299 },
        { QStringLiteral("BottomrightY"), 179 } };
    // Comparing the key lists first catches a missing or extra corner entry, which the value loop
    // alone would miss.
    QCOMPARE(map.keys(), expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(map.value(it.key()).toInt(), it.value().toInt());
    widget->hide();

    Form form;
    form.set_Width(400);
    form.set_Height(300);
    form.set_FsStayOnTop(true);
    form.showModaless();
    // For a form the rectangle is the window's client geometry, inside any frame, and not the
    // frame geometry.
    const QVariantMap formRect = UIUtils::getRect(&form);
    // The window's own area, inside any frame the platform adds.
    const QRect client = form.window()->geometry();
    QCOMPARE(formRect.value(QStringLiteral("TopleftX")).toInt(), client.left());
    QCOMPARE(formRect.value(QStringLiteral("Width")).toInt(), 400);
    QCOMPARE(formRect.value(QStringLiteral("BottomrightY")).toInt(), client.bottom());
    form.window()->hide();
}

void TestUIUtils::nonVisualControlGivesEmptyResults()
{
    Control timerLike;
    // A Control with no widget, or a null pointer, gives an empty map; getScreenShot gives empty
    // bytes for such a control and when called with no argument.
    QVERIFY(UIUtils::getRect(&timerLike).isEmpty());
    QVERIFY(UIUtils::getRect(nullptr).isEmpty());
    QVERIFY(UIUtils::getScreenShot(&timerLike).isEmpty());
    QVERIFY(UIUtils::getScreenShot().isEmpty());
}

void TestUIUtils::screenShotRendersHiddenControl()
{
    Plain control;
    control.widget()->resize(100, 30);
    control.widget()->setStyleSheet(QStringLiteral("background: #ff0000;"));
    QVERIFY(!control.widget()->isVisible());

    // The control is never shown, yet it renders at its own size and stays hidden afterwards.
    QImage whole = QImage::fromData(UIUtils::getScreenShot(&control), "PNG");
    QCOMPARE(whole.size(), QSize(100, 30));
    QVERIFY(!control.widget()->isVisible());

    // With x 10, y 5 and width 20, the height runs to the bottom edge: 30 - 5 = 25.
    QImage part = QImage::fromData(UIUtils::getScreenShot(&control, 10, 5, 20), "PNG");
    QCOMPARE(part.size(), QSize(20, 25));
}

void TestUIUtils::oneHintAtATime()
{
    Plain target;
    target.set_Name(QStringLiteral("price"));
    BalloonDouble::log.clear();
    // With no factory set, showHint does nothing at all and leaves no current hint.
    UIUtils::showHint(QStringLiteral("ignored"), &target);
    QVERIFY(BalloonDouble::log.isEmpty());
    QVERIFY(!UIUtils::currentHint());

    UIUtils::setHintBoxFactory(makeBalloon);
    UIUtils::showHint(QStringLiteral("一"), &target);
    QPointer<Widget> first(UIUtils::currentHint());
    QVERIFY(first);
    // 1500.9 arrives as a duration of 1500. The old balloon is closed before the new one's text is
    // set, which the log order below shows; the first hint used the default of 300.
    UIUtils::showHint(QStringLiteral("二"), &target, 1500.9);
    QVERIFY(!first);
    QVERIFY(UIUtils::currentHint());
    QCOMPARE(BalloonDouble::log,
        (QStringList { QStringLiteral("text:一"), QStringLiteral("duration:300"), QStringLiteral("show:price"),
            QStringLiteral("close"), QStringLiteral("text:二"), QStringLiteral("duration:1500"),
            QStringLiteral("show:price") }));

    // A balloon that goes away by itself is forgotten.
    delete UIUtils::currentHint()->widget();
    QVERIFY(!UIUtils::currentHint());
    UIUtils::hideHint();
    // hideHint finds no balloon once the last one deleted itself, so "close" is logged only for
    // the replaced balloon.
    QCOMPARE(BalloonDouble::log.count(QStringLiteral("close")), 1);
    // Clears the factory so no balloon factory outlives this test.
    UIUtils::setHintBoxFactory(nullptr);
}

void TestUIUtils::availableArea()
{
    const QVariantMap area = m_engine.evaluate(QStringLiteral("UIUtils.getScreenAvaArea()")).toVariant().toMap();
    // Read through script, the area is expected to be 800 by 600, so the run needs a screen of
    // that size.
    QCOMPARE(area.value(QStringLiteral("DESKWIDTH")).toInt(), 800);
    QCOMPARE(area.value(QStringLiteral("DESKHEIGHT")).toInt(), 600);
}

QTEST_MAIN(TestUIUtils)
#include "tst_uiutils.moc"
