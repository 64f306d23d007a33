#include "testfiles.h"
#include "veskprogram.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

using Snapshot = QMap<QString, QByteArray>;

const char HomeScript[] = "LogUtils.info(\"T:%1\");\nsetTimeout(null, function () { quit(); }, 20);\n";

// Packs files (path below the package -> bytes) into a resource package.
bool makeRap(const QString &rapPath, const QString &package, const Snapshot &files)
{
    QTemporaryDir stage;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!writeFile(stage.filePath(QStringLiteral("resource/") + package + QLatin1Char('/') + it.key()), it.value()))
            return false;
    }
    QFile::remove(rapPath);
    QProcess zip;
    zip.setWorkingDirectory(stage.path());
    zip.start(QStringLiteral(VESK_SEVENZIP),
        { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-ms=off"), QStringLiteral("-bd"), rapPath,
            QStringLiteral("resource") });
    return zip.waitForFinished(60000) && zip.exitCode() == 0;
}

// Every file of the installation with its bytes, its data folder left out.
Snapshot filesBelow(const QString &folder)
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
QStringList markers(const QString &log)
{
    QStringList found;
    static const QRegularExpression marker(QStringLiteral(" - (T:[^\\n]*)"));
    auto it = marker.globalMatch(log);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// Each line in turn, in this order, somewhere in the log.
bool containsInOrder(const QString &log, const QStringList &lines, QString *missing)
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

} // namespace

class TestUpdateChain : public QObject
{
    Q_OBJECT

private slots:
    void applyPutsTheNewVersionInPlaceCleansUpAndRestarts()
    {
        Shop shop;
        QVERIFY(shop.ok);
        const VeskRun run = shop.apply();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:new" });
        QCOMPARE(filesBelow(shop.program.folder()), shop.newFiles);
        QVERIFY(QFileInfo(shop.program.path("vesk")).isExecutable());
        QVERIFY(!QFileInfo::exists(shop.program.path("data/update")));

        const QString inst = shop.program.folder();
        const QString v = shop.version();
        QStringList expected { QString::fromUtf8("-----------UpdateSetup--------升级进程开始启动"),
            QString::fromUtf8("检测到升级文件数:9"), QString::fromUtf8("----------开始拷贝文件---------") };
        for (const char *file :
            { ".hidden", "a.txt", "c.txt", "lib.rap", "sub/b.txt", "update.txt", "verapp.rap", "vesk" })
            expected << QString::fromUtf8("拷贝新文件:%1/%3 到 %2/%3 状态:1").arg(v, inst, QLatin1String(file));
        expected << QString::fromUtf8("更新文件拷贝完毕, 休眠1秒钟")
                 << QString::fromUtf8("拷贝程序文件%1/vesk 为 %2/vesk 状态：0").arg(v, inst)
                 << QString::fromUtf8("创建清理更新文件的进程，路径:%1/vesk").arg(inst)
                 << QString::fromUtf8("-----------UpdateSetup--------更新进程结束") << QString::fromUtf8("启动清理进程")
                 << QString::fromUtf8("开始删除更新文件") << QString::fromUtf8("删除完毕，剩余文件总数:0")
                 << QString::fromUtf8("清理进程结束") << QString::fromUtf8("开始执行更新脚本文件")
                 << QString::fromUtf8("更新脚本文件路径:")
                 << QString::fromUtf8("执行更新脚本文件，状态:1。注:更新脚本文件可能不存在")
                 << QString::fromUtf8("更新完毕，启动更新后的程序，路径：%1/vesk").arg(inst);
        QString missing;
        QVERIFY2(containsInOrder(shop.program.updateLog(), expected, &missing),
            qPrintable(missing + "\n----\n" + shop.program.updateLog()));
    }

    void failedApplyKeepsTheOldVersionAndTheDownload()
    {
        Shop shop;
        QVERIFY(shop.ok);
        // A folder where the update brings a file: it cannot be replaced.
        QVERIFY(writeFile(shop.program.path("m.txt/inside"), "in the way"));
        QVERIFY(writeFile(shop.version() + "/m.txt", "new m"));
        const Snapshot before = filesBelow(shop.program.folder());
        const Snapshot download = filesBelow(shop.version());

        const VeskRun run = shop.apply();
        QVERIFY(run.finished);
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:old" });
        QCOMPARE(filesBelow(shop.program.folder()), before);
        QCOMPARE(filesBelow(shop.version()), download);
        const QString log = shop.program.updateLog();
        QVERIFY2(log.contains(QString::fromUtf8("更新失败，恢复原有文件")), qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8("启动清理进程")));
    }

    void killedApplyLeavesTheOldOrTheNewVersion()
    {
        int kills = 0;
        QStringList outcomes;
        for (int step = 1; step < 40; ++step) {
            Shop shop;
            QVERIFY(shop.ok);
            const VeskRun run = shop.apply(step);
            QVERIFY(run.finished);
            if (!run.crashed)
                break; // every step has been tried
            ++kills;
            // The next start settles what the kill left, then runs.
            const VeskRun next = shop.program.run({});
            QVERIFY(next.finished);
            const QStringList started = markers(shop.program.log());
            QCOMPARE(started.size(), 1);
            const Snapshot now = filesBelow(shop.program.folder());
            if (started.first() == QLatin1String("T:old"))
                QVERIFY2(now == shop.oldFiles,
                    qPrintable(QStringLiteral("step %1: %2").arg(step).arg(now.keys().join(' '))));
            else
                QVERIFY2(now == shop.newFiles,
                    qPrintable(QStringLiteral("step %1: %2").arg(step).arg(now.keys().join(' '))));
            QVERIFY(!QFileInfo::exists(shop.program.path("data/updateApply.journal")));
            outcomes << started.first();
        }
        // 9 files written aside, 8 put in place, and the moment after the last.
        QCOMPARE(kills, 18);
        QCOMPARE(outcomes.count("T:old"), 17);
        QCOMPARE(outcomes.last(), QStringLiteral("T:new"));
    }
};

QTEST_MAIN(TestUpdateChain)
#include "tst_updatechain.moc"
