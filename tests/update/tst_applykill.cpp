// An apply killed after each of its steps, as a power cut would end it: the
// next start finds the old version or the new one, never a mix.
#include "updatefixtures.h"

using namespace UpdateFixtures;

class TestApplyKill : public QObject
{
    Q_OBJECT

private slots:
    void killedApplyLeavesTheOldOrTheNewVersion()
    {
        int kills = 0;
        QStringList outcomes;
        for (int step = 1; step < 40; ++step) {
            Shop shop;
            QVERIFY(shop.ok);
            const VeskRun run = shop.apply(step);
            QVERIFY(run.finished);
            if (!run.crashed)
                break; // every step has been tried
            ++kills;
            // The next start settles what the kill left, then runs.
            const VeskRun next = shop.program.run({});
            QVERIFY(next.finished);
            const QStringList started = markers(shop.program.log());
            QCOMPARE(started.size(), 1);
            const Snapshot now = filesBelow(shop.program.folder());
            if (started.first() == QLatin1String("T:old"))
                QVERIFY2(now == shop.oldFiles,
                    qPrintable(QStringLiteral("step %1: %2").arg(step).arg(now.keys().join(' '))));
            else
                QVERIFY2(now == shop.newFiles,
                    qPrintable(QStringLiteral("step %1: %2").arg(step).arg(now.keys().join(' '))));
            QVERIFY(!QFileInfo::exists(shop.program.path("data/updateApply.journal")));
            outcomes << started.first();
        }
        // 9 files written aside, 8 put in place, and the moment after the last.
        QCOMPARE(kills, 18);
        QCOMPARE(outcomes.count("T:old"), 17);
        QCOMPARE(outcomes.last(), QStringLiteral("T:new"));
    }
};

QTEST_MAIN(TestApplyKill)
#include "tst_applykill.moc"
