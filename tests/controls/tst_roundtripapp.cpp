// End to end: the real engine fills a card of editors from records and saves
// them back. What the user was shown is what is saved: a record of nulls and
// blanks comes back as nulls and blanks, never as today's date, 0 or a first
// row nobody chose.
#include "veskprogram.h"

#include <QtTest>

class TestRoundTripApp : public QObject
{
    Q_OBJECT
private slots:
    void savedRecordsMatchFilledRecords()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("roundtrip")));
        program.writeConfig({});

        const VeskRun run = program.run({ QStringLiteral("roundtrip/start.js") });
        QVERIFY2(run.finished, "the engine did not quit");
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);

        const QString log = program.log();
        const QStringList expected = {
            QString::fromUtf8("R:full name=string:张三,kind=number:2,born=date:1990-05-01 "
                              "00:00:00,flag=boolean:true,qty=number:3,tag=string:b"),
            QStringLiteral("R:blank name=string:,kind=null,born=null,flag=boolean:false,qty=null,tag=null"),
            QStringLiteral("R:unknown name=string:,kind=null,born=null,flag=boolean:false,qty=null,tag=null"),
            QStringLiteral("R:changes 0"),
        };
        for (const QString &line : expected)
            QVERIFY2(log.contains(line), qPrintable(QStringLiteral("missing %1 in:\n%2").arg(line, log)));
        QVERIFY2(!log.contains(QStringLiteral("ERROR")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestRoundTripApp)
#include "tst_roundtripapp.moc"
