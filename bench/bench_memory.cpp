// Resident memory of the demo application's main screen: the engine runs on
// an X display (the one in DISPLAY, else a private Xvfb), xdotool logs in as
// the demo user, and VmRSS is read once the main screen is up. A second run
// with the GL integration requested shows what leaving it out saves. The
// engine measured is the build's, or the program named as the first argument.
// A program folder named instead (a copy of an earlier build/bin) is measured
// side by side with the build, in turns, so that both meet the same load of
// the machine; each figure is the median of the runs. The database is a fresh
// demo database from the build's generator for both.

#include "xvfbdisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char LoginTitle[] = "^nimbo 登录$";
const char MainTitle[] = "^nimbo$";

QString s_xdotool;

// Runs xdotool with the arguments and returns its standard output.
QByteArray xdotool(const QProcessEnvironment &env, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(s_xdotool, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput().trimmed();
}

// The first visible window whose title matches, or "" when none came within the time.
QByteArray waitForWindow(const QProcessEnvironment &env, const char *title, const QProcess &vesk)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && vesk.state() == QProcess::Running) {
        const QByteArray found
            = xdotool(env, { "search", "--onlyvisible", "--name", QString::fromUtf8(title) }).split('\n').first();
        if (!found.isEmpty())
            return found;
        QThread::msleep(100);
    }
    return QByteArray();
}

// VmRSS of the process in kB, or -1.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Waits until the resident size stops growing (paint and font caches fill
// after the window appears), then returns it.
long settledResidentKb(qint64 pid)
{
    long last = residentKb(pid);
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(250);
        const long now = residentKb(pid);
        if (now == last)
            break;
        last = now;
    }
    return last;
}

struct Figures
{
    long loginKb = -1;
    long mainKb = -1;
};

// One run of the demo from start to its main screen.
Figures measure(const QString &folder, QProcessEnvironment env)
{
    Figures figures;
    QProcess vesk;
    vesk.setProcessEnvironment(env);
    vesk.setWorkingDirectory(folder);
    vesk.start(folder + QStringLiteral("/vesk"), QStringList());
    if (!vesk.waitForStarted())
        return figures;

    const QByteArray login = waitForWindow(env, LoginTitle, vesk);
    if (!login.isEmpty()) {
        figures.loginKb = settledResidentKb(vesk.processId());
        xdotool(env, { "windowfocus", "--sync", login });
        xdotool(env, { "type", "--delay", "20", "admin" });
        xdotool(env, { "key", "Tab" });
        xdotool(env, { "type", "--delay", "20", "nimbo2026" });
        xdotool(env, { "key", "Return" });
        if (!waitForWindow(env, MainTitle, vesk).isEmpty())
            figures.mainKb = settledResidentKb(vesk.processId());
    }
    vesk.kill();
    vesk.waitForFinished(5000);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    s_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (s_xdotool.isEmpty()) {
        std::fprintf(stderr, "needs xdotool\n");
        return 1;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<XvfbDisplay> server;
    if (env.value(QStringLiteral("DISPLAY")).isEmpty()) {
        server = std::make_unique<XvfbDisplay>();
        if (!server->isValid()) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb\n");
            return 1;
        }
        env = server->environment(env);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));

    // A named folder is an earlier build, measured beside this one.
    const QString named = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool sideBySide = !named.isEmpty() && QFileInfo(named).isDir();

    // Copies of the program folders: the demo writes its log beside the program.
    QTemporaryDir dir;
    QTemporaryDir earlier;
    const auto prepare = [&](const QString &target, const QString &from, const QString &engine) {
        for (const char *name : { "vesk", "lib.rap", "nimbo.rap", "vesk.cfg" }) {
            const QString file = QString::fromLatin1(name);
            const QString source = file == QLatin1String("vesk") && !engine.isEmpty() ? engine : from + file;
            if (!QFile::copy(source, target + QLatin1Char('/') + file)) {
                std::fprintf(stderr, "cannot copy %s from %s\n", name, qPrintable(from));
                return false;
            }
        }
        QProcess generator;
        generator.start(QStringLiteral(VESK_MKDEMODB), { target + QStringLiteral("/nimbo.db") });
        if (!generator.waitForFinished(60000) || generator.exitCode() != 0) {
            std::fprintf(stderr, "cannot make the demo database\n");
            return false;
        }
        return true;
    };
    if (!prepare(dir.path(), QStringLiteral(VESK_BIN_DIR "/"), sideBySide ? QString() : named))
        return 1;
    if (sideBySide && !prepare(earlier.path(), named + QLatin1Char('/'), QString()))
        return 1;

    QProcessEnvironment withGl = env;
    withGl.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("xcb_glx"));
    if (!sideBySide) {
        const Figures plain = measure(dir.path(), env);
        const Figures gl = measure(dir.path(), withGl);
        if (plain.mainKb < 0 || gl.mainKb < 0) {
            std::fprintf(stderr, "the demo did not reach its main screen\n");
            return 1;
        }
        std::printf("demo resident memory: main screen %.1f MB (login %.1f MB); with the GL integration requested: "
                    "main screen %.1f MB (login %.1f MB)\n",
            plain.mainKb / 1024.0, plain.loginKb / 1024.0, gl.mainKb / 1024.0, gl.loginKb / 1024.0);
        return 0;
    }

    const int rounds = 5;
    std::vector<long> thisMain, thisLogin, thatMain, thatLogin;
    for (int round = 0; round < rounds; ++round) {
        const Figures now = measure(dir.path(), env);
        const Figures before = measure(earlier.path(), env);
        if (now.mainKb < 0 || before.mainKb < 0) {
            std::fprintf(stderr, "the demo did not reach its main screen\n");
            return 1;
        }
        thisMain.push_back(now.mainKb);
        thisLogin.push_back(now.loginKb);
        thatMain.push_back(before.mainKb);
        thatLogin.push_back(before.loginKb);
    }
    const auto median = [](std::vector<long> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2] / 1024.0;
    };
    std::printf("demo resident memory, median of %d runs in turns: this build: main screen %.1f MB (login %.1f MB); "
                "%s: main screen %.1f MB (login %.1f MB)\n",
        rounds, median(thisMain), median(thisLogin), qPrintable(named), median(thatMain), median(thatLogin));
    return 0;
}
