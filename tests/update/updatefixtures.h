#pragma once

// Installations for the update suites: a shop whose next version is already
// downloaded (the apply's input), a shop that finds its update online, and
// the looks into program folders and logs that their checks share.

#include "ed25519signer.h"
#include "testfiles.h"
#include "veskprogram.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

namespace UpdateFixtures {

using Snapshot = QMap<QString, QByteArray>;

inline const char HomeScript[] = "LogUtils.info(\"T:%1\");\nsetTimeout(null, function () { quit(); }, 20);\n";

// Packs files (path below the package -> bytes) into a resource package.
// The suites build the same few packages for dozens of installations: each
// is packed once per run and copied after that.
inline bool makeRap(const QString &rapPath, const QString &package, const Snapshot &files)
{
    static QHash<QByteArray, QByteArray> packed;
    QCryptographicHash content(QCryptographicHash::Sha256);
    content.addData(package.toUtf8() + '\0');
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        content.addData(it.key().toUtf8() + '\0' + QByteArray::number(it.value().size()) + '\0' + it.value());
    const QByteArray key = content.result();
    QFile::remove(rapPath);
    if (packed.contains(key))
        return writeFile(rapPath, packed.value(key));
    QTemporaryDir stage;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!writeFile(stage.filePath(QStringLiteral("resource/") + package + QLatin1Char('/') + it.key()), it.value()))
            return false;
    }
    QProcess zip;
    zip.setWorkingDirectory(stage.path());
    zip.start(QStringLiteral(VESK_SEVENZIP),
        { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-ms=off"), QStringLiteral("-bd"), rapPath,
            QStringLiteral("resource") });
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
        return false;
    packed.insert(key, readFile(rapPath));
    return true;
}

// The signature a publisher makes for package offered as product and version.
inline QByteArray releaseSignature(
    const Ed25519Signer &signer, const QByteArray &product, const QByteArray &version, const QByteArray &package)
{
    return signer.sign("product=" + product + "\nversion=" + version
        + "\nsha256=" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + '\n');
}

// True while the process is stopped by a signal (state T in /proc).
inline bool isStopped(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "T";
}

// True once the process has been stopped by a signal.
inline bool waitUntilStopped(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        if (isStopped(pid))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Every file of the installation with its bytes, its data folder left out.
inline Snapshot filesBelow(const QString &folder)
{
    Snapshot files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(it.next());
        if (!relative.startsWith(QLatin1String("data/")))
            files.insert(relative, readFile(it.filePath()));
    }
    return files;
}

// The markers "T:..." that the home script of each run logged.
inline QStringList markers(const QString &log)
{
    QStringList found;
    static const QRegularExpression marker(QStringLiteral(" - (T:[^\\n]*)"));
    auto it = marker.globalMatch(log);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// Each line in turn, in this order, somewhere in the log.
inline bool containsInOrder(const QString &log, const QStringList &lines, QString *missing)
{
    int from = 0;
    for (const QString &line : lines) {
        const int at = log.indexOf(QLatin1Char('\n') + line + QLatin1Char('\n'), from);
        if (at < 0) {
            *missing = line;
            return false;
        }
        from = at + line.size();
    }
    return true;
}

// An installation of product P whose version 2.0 has been downloaded and
// unpacked: the old files, and the version folder with the new ones.
struct Shop
{
    Shop()
    {
        ok = program.isValid()
            && makeRap(
                program.path("verapp.rap"), "verapp", { { "home.js", QByteArray(HomeScript).replace("%1", "old") } })
            && writeFile(program.path("a.txt"), "old a") && writeFile(program.path("sub/b.txt"), "old b")
            && writeFile(program.path("vesk.cfg"),
                "[System]\nHomePage=verapp/home.js\nProductName=P\nUpdateOnlyIfDoesntExist=vesk.cfg user.cfg\n");
        oldFiles = filesBelow(program.folder());
        const QString v = version();
        ok = ok
            && QDir().mkpath(v)
            // The engine of the new version: the same program, as a new inode
            // would cost a copy per run.
            && ::link(QFile::encodeName(program.path("vesk")).constData(), QFile::encodeName(v + "/vesk").constData())
                == 0
            && QFile::copy(program.path("lib.rap"), v + "/lib.rap")
            && makeRap(v + "/verapp.rap", "verapp", { { "home.js", QByteArray(HomeScript).replace("%1", "new") } })
            && writeFile(v + "/a.txt", "new a") && writeFile(v + "/sub/b.txt", "new b")
            && writeFile(v + "/c.txt", "new c") && writeFile(v + "/.hidden", "h")
            && writeFile(v + "/update.txt", "2.0\n") && writeFile(v + "/vesk.cfg", "[System]\nHomePage=elsewhere.js\n");
        newFiles = oldFiles;
        const Snapshot versionFiles = filesBelow(v);
        for (auto it = versionFiles.cbegin(); it != versionFiles.cend(); ++it) {
            if (it.key() != QLatin1String("vesk.cfg"))
                newFiles.insert(it.key(), it.value());
        }
    }
    QString version() const { return program.path("data/update/P/2.0"); }

    // Starts the apply copy from the version folder, as the running
    // application does, and waits for it.
    VeskRun apply(int killAt = 0) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (killAt > 0)
            env.insert(QStringLiteral("VESK_TEST_APPLY_KILL_AT"), QString::number(killAt));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(version() + "/vesk", { QStringLiteral("-update"), QStringLiteral("P") });
        return VeskProgram::wait(process, 60000);
    }

    // Waits until the update log holds text.
    bool waitForLog(const QString &text) const
    {
        QElapsedTimer clock;
        clock.start();
        while (!program.updateLog().contains(text)) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // Starts the apply copy and leaves it running; it stops itself after
    // stopAt steps, as a slow disk would hold it there.
    void startApply(QProcess &process, int stopAt) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VESK_TEST_APPLY_STOP_AT"), QString::number(stopAt));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(version() + "/vesk", { QStringLiteral("-update"), QStringLiteral("P") });
    }

    // The apply stopped half way (9 files written aside, 3 of 8 put in place):
    // the installation is a mix of old and new while it stays so.
    bool stopApplyHalfWay(QProcess &process) const
    {
        startApply(process, 12);
        return process.waitForStarted(10000) && waitUntilStopped(process.processId());
    }

    // Waits until the application has logged a start, at most a generous while.
    bool waitForStart(int count = 1) const
    {
        QElapsedTimer clock;
        clock.start();
        while (markers(program.log()).size() < count) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    VeskProgram program;
    Snapshot oldFiles;
    Snapshot newFiles;
    bool ok = false;
};

// Packs the files of folder into a 7z package, as an update is published.
inline QByteArray makePackage(const Snapshot &files)
{
    QTemporaryDir stage;
    QStringList names;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        writeFile(stage.filePath(it.key()), it.value());
        names << it.key().section(QLatin1Char('/'), 0, 0);
    }
    names.removeDuplicates();
    QProcess zip;
    zip.setWorkingDirectory(stage.path());
    zip.start(QStringLiteral(VESK_SEVENZIP),
        QStringList { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bd"), stage.filePath("package.7z") }
            + names);
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
        return QByteArray();
    return readFile(stage.filePath("package.7z"));
}

// An installed application whose home script looks for a finished update and
// applies it, or else describes version 2.0 at url for download.
struct OnlineShop
{
    OnlineShop(const QString &url, const QString &publicKey)
    {
        const QByteArray home
            = QStringLiteral("var client = new UpdateClient();\n"
                             "var version = client.getUpdateFileVersion();\n"
                             "if (version !== \"\") {\n"
                             "    LogUtils.info(\"T:apply \" + version);\n"
                             "    client.startUpdate(version);\n"
                             "} else {\n"
                             "    client.startDownloadProcess(\"P\", \"2.0\", \"%1\", \"新的版本\");\n"
                             "    LogUtils.info(\"T:old\");\n"
                             "    setTimeout(null, function () { quit(); }, 20);\n"
                             "}\n")
                  .arg(url)
                  .toUtf8();
        QByteArray config = "[System]\nHomePage=verapp/home.js\nProductName=P\n";
        if (!publicKey.isEmpty())
            config += "UpdatePublicKey=" + publicKey.toLatin1() + "\n";
        ok = program.isValid() && makeRap(program.path("verapp.rap"), "verapp", { { "home.js", home } })
            && writeFile(program.path("a.txt"), "old a") && writeFile(program.path("vesk.cfg"), config);
        oldFiles = filesBelow(program.folder());
    }
    QString version() const { return program.path("data/update/P/2.0"); }

    // Starts the application without waiting: the server answers only while
    // this test's event loop runs.
    void start()
    {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QDir::tempPath());
        process->start(program.path("vesk"), QStringList());
        processes.append(process);
    }

    // Waits, with the event loop running, until the update log holds text.
    bool waitForLog(const QString &text, int count = 1) const
    {
        QElapsedTimer clock;
        clock.start();
        while (program.updateLog().count(text) < count) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }
    bool waitForMarkers(int count) const
    {
        QElapsedTimer clock;
        clock.start();
        while (markers(program.log()).size() < count) {
            if (clock.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    ~OnlineShop()
    {
        for (QProcess *process : qAsConst(processes)) {
            process->waitForFinished(10000);
            delete process;
        }
    }

    VeskProgram program;
    Snapshot oldFiles;
    QList<QProcess *> processes;
    bool ok = false;
};

} // namespace UpdateFixtures
