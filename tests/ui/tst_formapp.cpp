// End to end: the real engine runs a start script that shows a main window
// built from nested panels, inspects it and quits from a timer.
#include "veskprogram.h"

#include <QtTest>

class TestFormApp : public QObject
{
    Q_OBJECT
private slots:
    void nestedPanelsShowAndQuitFromTimer()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("formapp")));
        program.writeConfig({});

        const VeskRun run = program.run({ QStringLiteral("formapp/start.js") });
        QVERIFY2(run.finished, "the engine did not quit");
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);

        const QString log = program.log();
        const QStringList expected = {
            QStringLiteral("F:visible true"),
            QStringLiteral("F:edit Ada"),
            QStringLiteral("F:nested left,edit"),
            QStringLiteral("F:left-of true"),
            QStringLiteral("F:title-above-row true"),
            QStringLiteral("F:row-above-edit true"),
            QString::fromUtf8("F:error 找不到控件 missing"),
        };
        for (const QString &line : expected)
            QVERIFY2(log.contains(line), qPrintable(QStringLiteral("missing %1 in:\n%2").arg(line, log)));
        QVERIFY2(!log.contains(QStringLiteral("ERROR")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestFormApp)
#include "tst_formapp.moc"
