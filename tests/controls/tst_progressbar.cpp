/*
 * Tests the ProgressBar control directly and through script as pb. It covers stepping with
 * valueChanged, the clamping of written values, the finish signal, the step derived from MaxValue,
 * text formatting, the timed loop and placement at the screen corner. Each bar comes from newBar,
 * whose widget is recorded and deleted in cleanup. The default range the tests rely on is 0 to
 * 100.
 */
#include "controls/progressbar.h"
#include "ui/uiutils.h"

#include "shownform.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

class TestProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void stepsThroughRangeThenFinishes();
    void valueWrites_data();
    void valueWrites();
    void maxValueSetsStep();
    void textFormat();
    void loopStepsAndWraps();
    void loopUsesOneTimerAndStops();
    void placeAtScreenCorner();

private:
    // The bar's widget owns the control.
    ProgressBar *newBar()
    {
        auto *bar = new ProgressBar;
        m_widgets << bar->widget();
        return bar;
    }
    // Counts child timers with a 1000 ms interval, taken as loop timers, so the tests can check
    // that enabling the loop twice does not add a second.
    int loopTimers(ProgressBar *bar)
    {
        int count = 0;
        for (QTimer *timer : bar->findChildren<QTimer *>())
            count += timer->interval() == 1000 ? 1 : 0;
        return count;
    }

    ScriptFixture m_fx;
    QList<QPointer<QWidget>> m_widgets;
};

void TestProgressBar::cleanup()
{
    for (const QPointer<QWidget> &widget : qAsConst(m_widgets))
        delete widget.data();
    m_widgets.clear();
}

void TestProgressBar::initTestCase()
{
    ScriptClasses::registerScriptClass<ProgressBar>(&m_fx.engine, "ProgressBar");
}

void TestProgressBar::stepsThroughRangeThenFinishes()
{
    ProgressBar &bar = *newBar();
    bar.setRange(0, 2);
    bar.set_Value(0);
    bar.set_StepValue(1);
    QSignalSpy finished(&bar, &ProgressBar::finish);

    QList<int> seen;
    for (int i = 0; i < 3; ++i) {
        bar.valueChanged(QStringLiteral("file%1").arg(i));
        seen << bar.get_Value().toInt();
    }
    // Each valueChanged adds the step of 1 and titles the bar with its text. At the maximum of 2
    // the value stays put, and finish fires on the call that would go past it, then again on every
    // further call.
    QCOMPARE(seen, (QList<int> { 1, 2, 2 }));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(bar.bar()->windowTitle(), QStringLiteral("file2"));
    bar.valueChanged(QStringLiteral("again"));
    QCOMPARE(finished.count(), 2);
}

void TestProgressBar::valueWrites_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("finishes");

    QTest::newRow("inside") << 40 << 40 << 0;
    QTest::newRow("exactly the maximum") << 100 << 100 << 0;
    QTest::newRow("past the maximum") << 101 << 100 << 1;
    // A value past the maximum is clamped to it and emits finish, while exactly the maximum does
    // not; a value below the minimum is ignored, leaving the earlier 30.
    QTest::newRow("below the minimum") << -5 << 30 << 0;
}

void TestProgressBar::valueWrites()
{
    QFETCH(int, written);
    QFETCH(int, shown);
    QFETCH(int, finishes);

    ProgressBar &bar = *newBar();
    bar.set_Value(30);
    QSignalSpy finished(&bar, &ProgressBar::finish);
    bar.set_Value(written);
    QCOMPARE(bar.get_Value().toInt(), shown);
    QCOMPARE(finished.count(), finishes);
}

void TestProgressBar::maxValueSetsStep()
{
    auto *bar = m_fx.publish(newBar(), QStringLiteral("pb"));
    QSignalSpy finished(bar, &ProgressBar::finish);
    m_fx.eval(QStringLiteral("pb.MaxValue = 250;"));
    // The step is a tenth of the maximum: 250 gives 25.
    QCOMPARE(m_fx.eval(QStringLiteral("pb.StepValue")).toInt32(), 25);
    QCOMPARE(m_fx.eval(QStringLiteral("pb.MaxValue")).toInt32(), 250);
    m_fx.eval(QStringLiteral("pb.Value = 251;"));
    QCOMPARE(m_fx.eval(QStringLiteral("pb.Value")).toInt32(), 250);
    QCOMPARE(finished.count(), 1);
    m_fx.eval(QStringLiteral("pb.StepValue = 7; pb.MaxValue = -3;"));
    // A negative maximum leaves a step of 0, whatever step was written before.
    QCOMPARE(bar->get_StepValue(), 0);

    // No step without a change-value slot call: changeValueStep never finishes.
    m_fx.eval(QStringLiteral("pb.MaxValue = 10; pb.Value = 9; pb.changeValueStep(); pb.changeValueStep();"));
    QCOMPARE(bar->get_Value().toInt(), 0);
    QCOMPARE(finished.count(), 1);
    bar->setRange(0, -1);
    // A maximum below the minimum is raised to it: the range (0, −1) becomes (0, 0).
    QCOMPARE(bar->bar()->minimum(), 0);
    QCOMPARE(bar->bar()->maximum(), 0);
}

void TestProgressBar::textFormat()
{
    ProgressBar &bar = *newBar();
    bar.set_Value(25);
    bar.set_Text(QStringLiteral("%v / %m"));
    // %v and %m expand to the value and the maximum, here the default 100.
    QCOMPARE(bar.get_Text(), QStringLiteral("25 / 100"));
    bar.set_IsTextVisible(false);
    QVERIFY(!bar.bar()->isTextVisible());
}

void TestProgressBar::loopStepsAndWraps()
{
    ProgressBar &bar = *newBar();
    bar.set_MaxValue(20);
    bar.set_StepValue(10);
    bar.set_IsLoop(true);
    // Setting IsLoop alone does not start the loop before ensureInitialized.
    QVERIFY(!bar.isLooping());
    bar.ensureInitialized();
    QVERIFY(bar.isLooping());
    // With step 10 and maximum 20, the loop climbs 0 → 10 → 20 on its timer and then comes back to
    // 0.
    QTRY_COMPARE_WITH_TIMEOUT(bar.get_Value().toInt(), 20, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(bar.get_Value().toInt(), 0, 3000);
}

void TestProgressBar::loopUsesOneTimerAndStops()
{
    ProgressBar &bar = *newBar();
    bar.ensureInitialized();
    bar.set_IsLoop(true);
    bar.set_IsLoop(true);
    QCOMPARE(loopTimers(&bar), 1);
    QVERIFY(bar.isLooping());
    bar.set_IsLoop(false);
    QVERIFY(!bar.isLooping());
    const int value = bar.get_Value().toInt();
    // 1300 ms outlasts one 1000 ms tick, so an unchanged value shows that the stopped loop no
    // longer steps.
    QTest::qWait(1300);
    QCOMPARE(bar.get_Value().toInt(), value);
    bar.set_IsLoop(true);
    QVERIFY(bar.isLooping());
    QCOMPARE(loopTimers(&bar), 1);
}

void TestProgressBar::placeAtScreenCorner()
{
    ProgressBar &bar = *newBar();
    bar.placeAtScreenCorner(40, 350);
    const QRect screen = UIUtils::screenArea();
    QCOMPARE(bar.bar()->size(), QSize(350, 40));
    QCOMPARE(bar.bar()->minimumSize(), bar.bar()->maximumSize());
    // The arguments are height then width. The bar gets a fixed size and sits 5 px from the right
    // edge (350 + 5 = 355) and 45 px above the bottom (40 + 45 = 85) of the screen area.
    QCOMPARE(bar.bar()->pos(), QPoint(screen.x() + screen.width() - 355, screen.y() + screen.height() - 85));
}

QTEST_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
