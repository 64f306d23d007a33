// Cold start of the engine, from process start to the start script's quit(),
// against a minimal Qt 5 + QtScript program that evaluates the same script.
// Both run alternately in one run; the medians and their ratio are printed.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

const char Script[] = "quit();\n";
const int Runs = 20;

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
    if (!QFile::copy(QStringLiteral(VESK_BIN_DIR "/vesk"), vesk)
        || !QFile::copy(QStringLiteral(VESK_BIN_DIR "/lib.rap"), folder + QStringLiteral("/lib.rap"))
        || !writeFile(folder + QStringLiteral("/vesk.cfg"), "[System]\nHomePage=bench/quit.js\n")
        || !writeFile(folder + QStringLiteral("/stage/resource/bench/quit.js"), Script)
        || !writeFile(folder + QStringLiteral("/quit.js"), Script)) {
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
    return 0;
}
