// What start-up prepares in the process before any script runs: the X
// platform without its OpenGL integration unless the user chose one, and the
// application font.

#include "script/startup.h"
#include "veskprogram.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QTemporaryDir>
#include <QtTest>

// Two data-driven tests: one starts the engine under Xvfb and inspects the running child's mapped
// libraries, the other calls start-up's font setup inside this test process.
class TestStartupEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void glIntegrationOnlyWhenChosen_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("glMapped");
        QTest::addColumn<QString>("childSees");

        // With no setting, the variable is left out of the child's environment altogether, and the
        // child is expected to log "unset" for it.
        QTest::newRow("not set: left out") << QString() << false << "unset";
        QTest::newRow("chosen by the user") << "xcb_glx" << true << "xcb_glx";
    }
    void glIntegrationOnlyWhenChosen()
    {
        QFETCH(QString, setting);
        QFETCH(bool, glMapped);
        QFETCH(QString, childSees);
        XvfbDisplay display;
        if (!display.isValid())
            QSKIP("needs Xvfb");
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("hostapp")));

        QProcess vesk;
        QProcessEnvironment env = display.environment();
        // Removing first keeps a value inherited from the shell running the tests out of the "not
        // set" row.
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        if (!setting.isEmpty())
            env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), setting);
        vesk.setProcessEnvironment(env);
        vesk.setWorkingDirectory(program.folder());
        vesk.start(program.path(QStringLiteral("vesk")), { QStringLiteral("hostapp/display.js") });
        QVERIFY(vesk.waitForStarted());

        // The script logs once its window is shown and its child has answered.
        const QDeadlineTimer deadline(30000);
        // Polls every 50 ms for up to 30 s, and stops early if the engine has already exited, so
        // the maps read below fails instead of waiting.
        while (!program.log().contains(QLatin1String("T:child")) && !deadline.hasExpired()
            && vesk.state() == QProcess::Running)
            QTest::qWait(50);
        // The snapshot is taken before "release" is written and the process is awaited, because
        // /proc/<pid>/maps exists only while that process runs.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(vesk.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(program.writeFile(QStringLiteral("release"), "x"));
        QVERIFY(vesk.waitForFinished(20000));

        const QString log = program.log();
        // The logged text is "T:child " followed by the value the child read, so the unset row
        // matches "T:child unset".
        QVERIFY2(log.contains(QLatin1String("T:child ") + childSees), qPrintable(log));
        // Mesa's GLX vendor library and its software renderer come with the integration.
        QCOMPARE(mapped.contains("libGLX_mesa") || mapped.contains("_dri.so"), glMapped);
    }

    void applicationFont_data()
    {
        QTest::addColumn<QByteArray>("fontFile");
        QTest::addColumn<QString>("family");

        // The third row is added only where this font file can be read; elsewhere only the two
        // fallback rows run.
        QFile wqy(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
        QTest::newRow("no font file") << QByteArray() << QString::fromUtf8("宋体");
        QTest::newRow("not a font") << QByteArray("not a font") << QString::fromUtf8("宋体");
        if (wqy.open(QIODevice::ReadOnly))
            QTest::newRow("a font") << wqy.readAll() << QString::fromUtf8("微软雅黑");
    }
    void applicationFont()
    {
        QFETCH(QByteArray, fontFile);
        QFETCH(QString, family);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // HOME points at a temporary folder so FontsLocation resolves inside it, which the next
        // check confirms before anything is written there.
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString fonts = QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
        QVERIFY(fonts.startsWith(home.path()));
        // A null array marks the row with no font file, so nothing is written for it.
        if (!fontFile.isNull())
            QVERIFY(writeFile(fonts + QStringLiteral("/msyh.ttf"), fontFile));

        Startup::installApplicationFont();
        // HOME is restored before the comparisons, since a failing QCOMPARE returns from the test
        // at once.
        qputenv("HOME", savedHome);
        QCOMPARE(QApplication::font().family(), family);
        // Every row expects 10 points, whether the font file loaded or not.
        QCOMPARE(QApplication::font().pointSize(), 10);
    }
};

QTEST_MAIN(TestStartupEnvironment)
#include "tst_startupenvironment.moc"
