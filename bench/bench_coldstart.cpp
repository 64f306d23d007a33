// Cold start of the engine, from process start to the start script's quit(),
// against a minimal Qt 5 + QtScript program that evaluates the same script.
// Both run alternately in one run; the medians and their ratio are printed.
// Then the idle memory of both with one window shown on an X display (the
// one in DISPLAY, else a private Xvfb): resident and proportional set size
// once the window is up and the size has settled. The engine measured is the
// build's, or the program named as the first argument (another build of it).

#include "xvfbdisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const char Script[] = "quit();\n";
const char WindowScript[] = "var form = new Form();\nform.Title = 'idle';\nform.showNormal();\n";
const int Runs = 20;
const int IdleRuns = 3;

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Milliseconds from start to exit, or -1 when the program failed.
double timeRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::tempPath());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

// A figure in kB from a /proc file of the process ("VmRSS:" of status,
// "Pss:" of smaps_rollup), or -1.
long procKb(qint64 pid, const char *file, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Idle
{
    double rssMb = -1;
    double pssMb = -1;
};

// Starts the program, waits until its resident size stops growing (the
// window is shown and painted), reads the figures and ends it.
Idle idleMemory(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    Idle idle;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, arguments);
    if (!process.waitForStarted())
        return idle;
    QThread::msleep(1000);
    long last = procKb(process.processId(), "status", "VmRSS:");
    for (int i = 0; i < 20 && process.state() == QProcess::Running; ++i) {
        QThread::msleep(250);
        const long now = procKb(process.processId(), "status", "VmRSS:");
        if (now == last)
            break;
        last = now;
    }
    if (process.state() == QProcess::Running && last > 0) {
        idle.rssMb = last / 1024.0;
        idle.pssMb = procKb(process.processId(), "smaps_rollup", "Pss:") / 1024.0;
    }
    process.kill();
    process.waitForFinished(5000);
    return idle;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString vesk = folder + QStringLiteral("/vesk");

    // A program folder: the engine, its library, vesk.cfg and a package with the script.
    // Another build of the engine may be named, to set it beside this one.
    const QString engineBuild = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VESK_BIN_DIR "/vesk");
    if (!QFile::copy(engineBuild, vesk)
        || !QFile::copy(QStringLiteral(VESK_BIN_DIR "/lib.rap"), folder + QStringLiteral("/lib.rap"))
        || !writeFile(folder + QStringLiteral("/vesk.cfg"), "[System]\nHomePage=bench/quit.js\n")
        || !writeFile(folder + QStringLiteral("/stage/resource/bench/quit.js"), Script)
        || !writeFile(folder + QStringLiteral("/stage/resource/bench/window.js"), WindowScript)
        || !writeFile(folder + QStringLiteral("/quit.js"), Script)
        || !writeFile(folder + QStringLiteral("/empty.js"), "\n")) {
        std::fprintf(stderr, "cannot prepare the program folder\n");
        return 1;
    }
    QFile::setPermissions(vesk, QFile::permissions(vesk) | QFileDevice::ExeOwner);
    QProcess pack;
    pack.setWorkingDirectory(folder + QStringLiteral("/stage"));
    pack.start(
        QStringLiteral(VESK_SEVENZIP), { "a", "-t7z", "-ms=off", "-bd", "-y", folder + "/bench.rap", "resource" });
    if (!pack.waitForFinished(30000) || pack.exitCode() != 0) {
        std::fprintf(stderr, "cannot pack bench.rap\n");
        return 1;
    }

    QVector<double> engine, minimal;
    for (int i = 0; i < Runs + 1; ++i) {
        const double e = timeRun(vesk, {});
        const double m = timeRun(QStringLiteral(VESK_MINIMAL_QTSCRIPT), { folder + QStringLiteral("/quit.js") });
        if (e < 0 || m < 0) {
            std::fprintf(stderr, "a run failed (engine %.1f, minimal %.1f)\n", e, m);
            return 1;
        }
        if (i == 0)
            continue; // warms the file cache for both
        engine.append(e);
        minimal.append(m);
    }
    const double e = median(engine);
    const double m = median(minimal);
    std::printf("cold start, median of %d runs: engine %.1f ms, minimal Qt + QtScript %.1f ms, ratio %.2f\n", Runs, e,
        m, e / m);
    std::fflush(stdout);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<XvfbDisplay> server;
    if (env.value(QStringLiteral("DISPLAY")).isEmpty()) {
        server = std::make_unique<XvfbDisplay>();
        if (!server->isValid()) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb: no idle memory\n");
            return 1;
        }
        env = server->environment(env);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The engine leaves the GL integration out by itself; the plain program
    // would map a software renderer without this, which says nothing of either.
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    QVector<double> engineRss, enginePss, minimalRss, minimalPss;
    for (int i = 0; i < IdleRuns; ++i) {
        // The script named on the command line runs instead of the home page.
        const Idle a = idleMemory(vesk, { QStringLiteral("bench/window.js") }, env);
        const Idle b = idleMemory(QStringLiteral(VESK_MINIMAL_QTSCRIPT),
            { folder + QStringLiteral("/empty.js"), QStringLiteral("--window") }, env);
        if (a.rssMb < 0 || b.rssMb < 0) {
            std::fprintf(stderr, "an idle run failed (engine %.1f MB, minimal %.1f MB)\n", a.rssMb, b.rssMb);
            return 1;
        }
        engineRss.append(a.rssMb);
        enginePss.append(a.pssMb);
        minimalRss.append(b.rssMb);
        minimalPss.append(b.pssMb);
    }
    std::printf("idle with one window, median of %d runs: engine %.1f MB resident (%.1f MB proportional), minimal Qt + "
                "QtScript %.1f MB (%.1f MB), ratio %.2f (%.2f)\n",
        IdleRuns, median(engineRss), median(enginePss), median(minimalRss), median(minimalPss),
        median(engineRss) / median(minimalRss), median(enginePss) / median(minimalPss));
    return 0;
}
