// The hostile-call sweep: every global function, global object and class that
// docs/api.md lists is handed hostile property values and arguments by
// sweep.js. Each unit runs in a copy of this program in a fresh program
// folder, a few at a time; the sweep passes when no unit ends the engine or
// hangs it. A failure names the unit and the last call it began.

#include "messageboxanswerer.h"
#include "programcopy.h"
#include "script/host.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A unit that has not finished after this long hangs; the slowest take a few seconds.
constexpr int UnitTimeLimitMs = 120000;

QString sourceText(const QString &path)
{
    QFile file(QStringLiteral(VESK_FIXTURE_DIR "/../../") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "functions", then the global objects and the classes, in the reference's order.
QStringList sweepUnits(const QString &api)
{
    QStringList units;
    QString part;
    const QStringList lines = api.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("## "))) {
            part = line.mid(3);
            if (part == QLatin1String("Global functions"))
                units.append(QStringLiteral("functions"));
        } else if (line.startsWith(QLatin1String("### "))
            && (part == QLatin1String("Global objects") || part == QLatin1String("Classes"))) {
            units.append(line.mid(4).trimmed());
        }
    }
    return units;
}

// In the copy: sweeps one unit in a host of its own, answering the message
// windows that hostile calls raise, until the script ends the process.
int sweepUnit(const QString &unit)
{
    QApplication::setQuitOnLastWindowClosed(false);
    MessageBoxAnswerer ok(QString::fromUtf8("确定"));
    MessageBoxAnswerer no(QString::fromUtf8("否"));
    Host host;
    host.initEngine();
    QScriptEngine *engine = host.engine();
    engine->globalObject().setProperty(QStringLiteral("SweepApiText"), sourceText(QStringLiteral("docs/api.md")));
    const QScriptValue loaded = engine->evaluate(sourceText(QStringLiteral("tests/script/sweep.js")), "sweep.js");
    if (engine->hasUncaughtException()) {
        fprintf(stderr, "sweep.js: %s\n", qPrintable(loaded.toString()));
        return 3;
    }
    engine->globalObject().property(QStringLiteral("_Main")).call(QScriptValue(), QScriptValueList() << unit);
    return QApplication::exec();
}

struct Slot
{
    std::unique_ptr<ProgramCopy> copy;
    std::unique_ptr<QProcess> process;
    QString unit;
    QElapsedTimer clock;
};

// The last entry of the log that begins with "sweep: ", without the entry's head.
QString lastSweepEntry(const QString &log)
{
    const int at = log.lastIndexOf(QLatin1String("sweep: "));
    if (at < 0)
        return QStringLiteral("<none>");
    const int end = log.indexOf(QLatin1Char('\n'), at);
    return log.mid(at + 7, end < 0 ? -1 : end - at - 7).left(300);
}

} // namespace

class TestSweep : public QObject
{
    Q_OBJECT

private:
    // What went wrong with the unit the slot ran, or an empty string.
    static QString verdict(Slot &slot, bool hung, int *calls)
    {
        QFile logFile(slot.copy->filePath(QStringLiteral("data/vesk.elf")));
        const QString log = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
        QString problem;
        if (hung)
            problem = QStringLiteral("hangs");
        else if (slot.process->exitStatus() == QProcess::CrashExit)
            problem = QStringLiteral("crashes the engine");
        else if (slot.process->exitCode() != 0)
            problem = QStringLiteral("ends the engine with exit code %1").arg(slot.process->exitCode());
        const QRegularExpression done(
            QStringLiteral("sweep: done %1 (\\d+) calls").arg(QRegularExpression::escape(slot.unit)));
        const QRegularExpressionMatch match = done.match(log);
        if (problem.isEmpty() && !match.hasMatch())
            problem = QStringLiteral("ends before the sweep is done");
        if (problem.isEmpty() && log.contains(QLatin1String("sweep: harness error")))
            problem = QStringLiteral("breaks the sweep itself");
        *calls = match.captured(1).toInt();
        if (problem.isEmpty())
            return QString();
        const QByteArray errors = slot.process->readAllStandardError();
        return QStringLiteral("%1 %2, in or after: %3\n%4")
            .arg(slot.unit, problem, lastSweepEntry(log), QString::fromLocal8Bit(errors.right(1500)));
    }

private slots:
    void everyPublishedUnitSurvivesHostileCalls()
    {
        const QStringList units = sweepUnits(sourceText(QStringLiteral("docs/api.md")));
        // The reference's layout is what the unit list comes from: guard against reading nothing.
        QVERIFY(units.size() > 60);
        QVERIFY(units.contains(QStringLiteral("functions")) && units.contains(QStringLiteral("DataGrid")));

        std::vector<Slot> workers(qBound(2, QThread::idealThreadCount() / 2, 4));
        for (Slot &slot : workers) {
            slot.copy = std::make_unique<ProgramCopy>();
            QVERIFY(slot.copy->isValid());
        }
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

        QStringList pending = units;
        QStringList failures;
        int calls = 0;
        int running = 0;
        while (!pending.isEmpty() || running > 0) {
            for (Slot &slot : workers) {
                if (slot.process) {
                    const bool hung = slot.clock.elapsed() > UnitTimeLimitMs;
                    if (slot.process->state() != QProcess::NotRunning && !hung)
                        continue;
                    if (hung) {
                        slot.process->kill();
                        slot.process->waitForFinished(10000);
                    }
                    int unitCalls = 0;
                    const QString failure = verdict(slot, hung, &unitCalls);
                    if (!failure.isEmpty()) {
                        qWarning("%s", qPrintable(failure));
                        failures.append(slot.unit);
                    }
                    qInfo("%s: %d calls, %lld ms", qPrintable(slot.unit), unitCalls, slot.clock.elapsed());
                    calls += unitCalls;
                    slot.process.reset();
                    --running;
                }
                if (pending.isEmpty())
                    continue;
                slot.unit = pending.takeFirst();
                slot.copy->reset();
                QFile::copy(QStringLiteral(VESK_BIN_DIR "/lib.rap"), slot.copy->filePath(QStringLiteral("lib.rap")));
                slot.process = std::make_unique<QProcess>();
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("VESK_SWEEP_UNIT"), slot.unit);
                slot.process->setProcessEnvironment(env);
                slot.process->setWorkingDirectory(slot.copy->folder());
                slot.process->setStandardOutputFile(QProcess::nullDevice());
                slot.process->start(slot.copy->filePath(program), QStringList());
                slot.clock.start();
                ++running;
            }
            QTest::qWait(20);
        }
        qInfo("%d units, %d calls", int(units.size()), calls);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("see above: ") + failures.join(QLatin1String(", "))));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VESK_SWEEP_UNIT"))
        return sweepUnit(qEnvironmentVariable("VESK_SWEEP_UNIT"));
    TestSweep test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sweep.moc"
