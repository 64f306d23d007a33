/*
 * Tests the ledra and nimbo launchers built into VESK_BIN_DIR. Each launcher must start the engine
 * named vesk from its own folder and pass it only a fixed script path. It must not use the
 * caller's working folder or the folder of a symbolic link to it. placeRecordingEngine puts a
 * shell script named vesk in a folder to log its arguments, and recorded polls for that log. The
 * nimbo photo screen is also run from a VeskProgram, and ledra must exit with code 0 when no
 * engine is present.
 */
#include "testfiles.h"
#include "veskprogram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A stand-in engine that writes its arguments, one a line, beside itself.
bool placeRecordingEngine(const QString &folder)
{
    const QString path = folder + QStringLiteral("/vesk");
    // Writes to record.tmp and then renames it, so record.txt appears only once all arguments are
    // in it and recorded() never reads a partial file.
    const QByteArray script = "#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/record.tmp\"\n"
                              "mv \"$(dirname \"$0\")/record.tmp\" \"$(dirname \"$0\")/record.txt\"\n";
    // The launcher can start the script only if it has the owner execute bit.
    return writeFile(path, script) && QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// What the engine in folder recorded, once it has; "<none>" after a generous wait.
QByteArray recorded(const QString &folder, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    const QString path = folder + QStringLiteral("/record.txt");
    // Polls every 20 ms; with waitMs 0 it checks only once.
    while (!QFileInfo::exists(path) && clock.elapsed() < waitMs)
        QTest::qWait(20);
    return QFileInfo::exists(path) ? readFile(path) : QByteArray("<none>");
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void startsTheEngineBesideItselfWithItsScript_data()
    {
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<QByteArray>("script");
        // Expected record: one line with the script path alone, so the extra.js and -update given
        // to the launcher must not reach the engine.
        QTest::newRow("ledra") << "ledra" << QByteArray("nimbo/loginAction/loginAction.js\n");
        QTest::newRow("nimbo") << "nimbo" << QByteArray("nimbo/photoAction/photoMainAction.js\n");
    }
    void startsTheEngineBesideItselfWithItsScript()
    {
        QFETCH(QString, launcher);
        QFETCH(QByteArray, script);
        QTemporaryDir installation;
        QTemporaryDir caller;
        const QString program = installation.filePath(launcher);
        QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/") + launcher, program));
        QVERIFY(placeRecordingEngine(installation.path()));
        // The caller's folder holds an engine of its own, which must never run.
        QVERIFY(placeRecordingEngine(caller.path()));
        // So does a folder reached through a link to the launcher.
        QTemporaryDir linkFolder;
        QVERIFY(placeRecordingEngine(linkFolder.path()));
        // The launcher is started through this link as well, and must still find the engine in the
        // installation folder.
        QVERIFY(QFile::link(program, linkFolder.filePath(launcher)));

        for (const QString &started : { program, linkFolder.filePath(launcher) }) {
            // Removed before each run so the second run cannot pass on the first run's record.
            QFile::remove(installation.filePath("record.txt"));
            QProcess process;
            // The caller's folder is the working directory, so an engine looked up relative to it
            // would be the wrong one.
            process.setWorkingDirectory(caller.path());
            process.start(started, { QStringLiteral("extra.js"), QStringLiteral("-update") });
            QVERIFY(process.waitForFinished(20000));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(recorded(installation.path(), 20000), script);
        }
        QCOMPARE(recorded(caller.path(), 300), QByteArray("<none>"));
        // No wait here: the 300 ms spent on the caller's folder already gave any stray engine time
        // to record.
        QCOMPARE(recorded(linkFolder.path(), 0), QByteArray("<none>"));
    }

    // What the nimbo launcher opens: the sample photos with their EXIF data.
    void photoScreenShowsThePicturesOfItsFolder()
    {
        VeskProgram program;
        QVERIFY(program.isValid());
        QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/nimbo.rap"), program.path("nimbo.rap")));
        QVERIFY(QDir().mkpath(program.path("resource/photos")));
        for (const char *name : { "lake.jpg", "night.jpg", "sunset.jpg" })
            QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/resource/photos/") + QLatin1String(name),
                program.path(QStringLiteral("resource/photos/")) + QLatin1String(name)));
        QProcess process;
        // The same script path the nimbo launcher passes, started directly.
        program.startProcess(process, { QStringLiteral("nimbo/photoAction/photoMainAction.js") });
        // Waits up to 30 s for the log line that names lake.jpg.
        QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QString::fromUtf8("照片：lake.jpg")), 30000);
        // The screen stays open, so the process is killed once the line appears.
        process.kill();
        process.waitForFinished(10000);
        QVERIFY2(!program.log().contains(QStringLiteral("ERROR")), qPrintable(program.log()));
    }

    void endsWithZeroWhenNoEngineIsThere()
    {
        QTemporaryDir installation;
        QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/ledra"), installation.filePath("ledra")));
        QProcess process;
        // No vesk is placed beside this launcher, yet it must still exit with code 0.
        process.start(installation.filePath("ledra"), QStringList());
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
