#pragma once

// A UI test run of the real engine, as a build machine makes it: vesk starts
// the application with a test script, the harness writes the script's result
// to data/vesk.elf, and the run is ended once that line is there (the
// application itself would go on running).

#include "demodatabase.h"
#include "veskprogram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

struct UITestOutcome
{
    bool reported = false; // false: no result line before the time-out
    bool passed = false;
    QString resultLine;
    QString log;
};

// Copies the demo's package from the build into the program folder, beside a
// fresh demo database.
inline bool addNimboDemo(VeskProgram &program)
{
    const QString package = program.path(QStringLiteral("nimbo.rap"));
    QFile::remove(package);
    return QFile::copy(QStringLiteral(VESK_BIN_DIR "/nimbo.rap"), package)
        && makeDemoDatabase(program.path(QStringLiteral("nimbo.db"))).isEmpty();
}

inline UITestOutcome runUITest(
    const VeskProgram &program, const QString &startScript, const QString &testScript, int timeoutMs = 120000)
{
    UITestOutcome outcome;
    QProcess vesk;
    program.startProcess(vesk, { startScript, testScript });
    const QString marker = QString::fromUtf8("UI 测试结果：") + testScript + QLatin1Char(' ');
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs && vesk.state() != QProcess::NotRunning) {
        outcome.log = program.log();
        if (outcome.log.contains(marker))
            break;
        vesk.waitForFinished(200);
    }
    vesk.kill();
    vesk.waitForFinished(10000);
    outcome.log = program.log();
    for (const QString &line : outcome.log.split(QLatin1Char('\n'))) {
        if (line.contains(marker)) {
            outcome.reported = true;
            outcome.resultLine = line;
            outcome.passed = line.contains(QLatin1String("] INFO  - ")) && line.endsWith(QString::fromUtf8("，失败 0"))
                && !line.contains(QString::fromUtf8(" 通过 0，"));
        }
    }
    return outcome;
}
