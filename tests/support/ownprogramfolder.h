#pragma once

// Runs the calling suite again from a fresh program folder that holds the
// library package and the named fixture packages, so that an in-process host
// finds its scripts beside the program and the shared build stays untouched.
// The copy sees the environment variable `marker` set to its folder.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

inline int runInOwnProgramFolder(const char *marker, const QStringList &fixturePackages, const QStringList &arguments)
{
    QTemporaryDir folder;
    const QString self = QCoreApplication::applicationFilePath();
    const QString program = folder.filePath(QFileInfo(self).fileName());
    bool ok = folder.isValid() && QFile::copy(self, program)
        && QFile::copy(QStringLiteral(VESK_BIN_DIR "/lib.rap"), folder.filePath(QStringLiteral("lib.rap")));
    for (const QString &name : fixturePackages)
        ok = ok
            && QFile::copy(QStringLiteral(VESK_FIXTURE_RAP_DIR "/") + name + QLatin1String(".rap"),
                folder.filePath(name + QLatin1String(".rap")));
    if (!ok) {
        qWarning("cannot prepare the program folder");
        return 1;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(marker), folder.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        return 1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}
