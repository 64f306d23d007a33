// The demo's own UI tests, shipped in nimbo.rap under nimbo/tests, run as a
// build machine runs them: the real vesk starts the login screen with one
// test script, and the result line in data/vesk.elf decides. Each script
// starts from a fresh copy of the demo database.
#include "uitestrun.h"

#include <QDir>
#include <QtTest>

class TestNimboUITests : public QObject
{
    Q_OBJECT
private slots:
    void demoTestScriptPasses_data()
    {
        QTest::addColumn<QString>("script");
        const QStringList scripts = QDir(QStringLiteral(VESK_FIXTURE_DIR "/../../apps/nimbo/tests"))
                                        .entryList({ QStringLiteral("*Test.js") }, QDir::Files, QDir::Name);
        QVERIFY(scripts.size() >= 3);
        for (const QString &script : scripts)
            QTest::newRow(qPrintable(script)) << QStringLiteral("nimbo/tests/") + script;
    }

    void demoTestScriptPasses()
    {
        QFETCH(QString, script);
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(addNimboDemo(program));
        program.writeConfig({});
        const UITestOutcome outcome = runUITest(program, QStringLiteral("nimbo/loginAction/loginAction.js"), script);
        QVERIFY2(outcome.reported, qPrintable(outcome.log));
        QVERIFY2(outcome.passed, qPrintable(outcome.log));
    }
};

QTEST_GUILESS_MAIN(TestNimboUITests)
#include "tst_nimbouitests.moc"
