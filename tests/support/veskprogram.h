#pragma once

// A throw-away program folder for end-to-end runs of the real engine: a copy
// of vesk (not a link: the engine makes its own folder the current directory),
// a vesk.cfg, the library package and any fixture packages.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QVariant>

#include "testfiles.h"

struct VeskRun
{
    int exitCode = -1;
    bool finished = false; // false: killed after the time-out
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

class VeskProgram
{
public:
    VeskProgram()
    {
        m_ok = m_dir.isValid() && copy(QStringLiteral(VESK_BIN_DIR "/vesk"), path(QStringLiteral("vesk")))
            && copy(QStringLiteral(VESK_BIN_DIR "/lib.rap"), path(QStringLiteral("lib.rap")));
        if (m_ok)
            QFile::setPermissions(
                path(QStringLiteral("vesk")), QFile::permissions(path(QStringLiteral("vesk"))) | QFileDevice::ExeOwner);
    }

    bool isValid() const { return m_ok; }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // A fixture package tests/fixtures/raps/<name>/ packed as <name>.rap.
    bool addFixturePackage(const QString &name)
    {
        return copy(QStringLiteral(VESK_FIXTURE_RAP_DIR "/") + name + QLatin1String(".rap"),
            path(name + QLatin1String(".rap")));
    }

    // Packs files (a path inside the package -> its bytes) as <name>.rap, the
    // way the build packs a package.
    bool addPackage(const QString &name, const QMap<QString, QByteArray> &files)
    {
        QTemporaryDir stage;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!::writeFile(
                    stage.path() + QStringLiteral("/resource/") + name + QLatin1Char('/') + it.key(), it.value()))
                return false;
        }
        QProcess pack;
        pack.setWorkingDirectory(stage.path());
        pack.start(QStringLiteral(VESK_SEVENZIP),
            { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-ms=off"), QStringLiteral("-bd"),
                QStringLiteral("-y"), path(name + QLatin1String(".rap")), QStringLiteral("resource") });
        return pack.waitForFinished(60000) && pack.exitStatus() == QProcess::NormalExit && pack.exitCode() == 0;
    }

    // Places another program (for instance the running test itself) in the folder.
    bool addProgram(const QString &from, const QString &name)
    {
        if (!copy(from, path(name)))
            return false;
        return QFile::setPermissions(path(name), QFile::permissions(path(name)) | QFileDevice::ExeOwner);
    }

    // Writes vesk.cfg from "Section/Key" -> value pairs, replacing the file.
    void writeConfig(const QVariantMap &values)
    {
        QFile::remove(path(QStringLiteral("vesk.cfg")));
        QSettings settings(path(QStringLiteral("vesk.cfg")), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

    QString configValue(const QString &key) const
    {
        QSettings settings(path(QStringLiteral("vesk.cfg")), QSettings::IniFormat);
        return settings.value(key).toString();
    }

    bool writeFile(const QString &name, const QByteArray &content) { return ::writeFile(path(name), content); }

    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The application log as text (empty when none was written).
    QString log() const { return QString::fromUtf8(readFile(QStringLiteral("data/vesk.elf"))); }
    QString updateLog() const { return QString::fromUtf8(readFile(QStringLiteral("data/updateLog.elf"))); }

    // Starts vesk with the arguments from another working directory and waits
    // for it at most timeoutMs; a process still running then is killed.
    VeskRun run(const QStringList &arguments, int timeoutMs = 20000) const
    {
        return runProgram(QStringLiteral("vesk"), arguments, timeoutMs);
    }

    VeskRun runProgram(const QString &name, const QStringList &arguments, int timeoutMs = 20000) const
    {
        QProcess process;
        startProcess(process, arguments, name);
        return wait(process, timeoutMs);
    }

    void startProcess(
        QProcess &process, const QStringList &arguments, const QString &name = QStringLiteral("vesk")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(path(name), arguments);
    }

    static VeskRun wait(QProcess &process, int timeoutMs)
    {
        VeskRun result;
        if (!process.waitForStarted(10000))
            return result;
        result.finished = process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.exitCode = process.exitCode();
        result.standardOutput = process.readAllStandardOutput();
        result.standardError = process.readAllStandardError();
        return result;
    }

private:
    static bool copy(const QString &from, const QString &to)
    {
        QFile::remove(to);
        return QFile::copy(from, to);
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
};
