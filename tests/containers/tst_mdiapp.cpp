// End to end: the real engine runs a main window with an MDI page panel that
// opens action files through the page manager, and a second panel that slides
// between its own actions; the start script reports to the log and quits.
#include "veskprogram.h"

#include <QRegularExpression>
#include <QtTest>

class TestMdiApp : public QObject
{
    Q_OBJECT
private slots:
    void actionPagesOpenSlideAndClose()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("mdiapp")));
        program.writeConfig({});

        const VeskRun run = program.run({ QStringLiteral("mdiapp/start.js") });
        QVERIFY2(run.finished, "the engine did not quit");
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);

        const QString log = program.log();
        const QStringList expected = {
            QString::fromUtf8("M:open true"),
            QString::fromUtf8("M:count 1 tab 订单7"),
            QString::fromUtf8("M:events selected:订单7|added:订单7"),
            QString::fromUtf8("M:action x"),
            QString::fromUtf8("M:again false 1"),
            QString::fromUtf8("M:other true 2 订单8"),
            QString::fromUtf8("M:found 订单7 0"),
            QString::fromUtf8("M:broken false 2"),
            QString::fromUtf8("M:broken-again false 2"),
            QString::fromUtf8("M:broken-exec false"),
            QString::fromUtf8("M:broken-exec-again false 1"),
            QString::fromUtf8("M:missing false"),
            QString::fromUtf8("M:slides 2 0 one sheet"),
            QString::fromUtf8("M:sliding true sheet 2"),
            QString::fromUtf8("M:ignored 1 undefined"),
            QString::fromUtf8("M:closed 3 selected:订单8|removed:订单7"),
            QString::fromUtf8("M:slid false 0 one"),
        };
        for (const QString &line : expected)
            QVERIFY2(log.contains(line), qPrintable(QStringLiteral("missing %1 in:\n%2").arg(line, log)));
        // Every failing action was reported through the host.
        QCOMPARE(log.count(QStringLiteral("broken constructor")), 2);
        QCOMPARE(log.count(QStringLiteral("broken executeMDI")), 2);
        QVERIFY2(log.contains(QRegularExpression(QString::fromUtf8("Error: 文件不存在：\\S*mdiapp/none\\.js"))),
            qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestMdiApp)
#include "tst_mdiapp.moc"
