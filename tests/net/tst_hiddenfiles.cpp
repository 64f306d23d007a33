#include "net/httpdownload.h"
#include "net/replacingfile.h"
#include "net/synchttp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "localhttpserver.h"
#include "testfiles.h"
#include "veskprogram.h"

namespace {

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray sampleFile(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 7919u) >> 3);
    return bytes;
}

// Everything in the folder, hidden files included, by name.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The hidden files downloads are written to, with at least one byte each.
QStringList writtenScratchFiles(const QString &folder)
{
    QStringList names;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (ReplacingFile::isScratchName(file.fileName()) && file.size() > 0)
            names.append(file.fileName());
    }
    return names;
}

// Holds a lock on a file as a download that writes it does, from a
// descriptor of its own (locks of two descriptors exclude each other, in
// one process too).
class HeldLock
{
public:
    explicit HeldLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC))
    {
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace

// A download writes a hidden file beside its name until the file is whole.
// However it ends (an error, a refusal, the program quitting, the program
// killed) that file goes, at the latest at the next download into its folder;
// nothing else in the folder is ever touched.
class TestHiddenFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_cwd = nullptr;
    QString m_oldCwd;

    // A program folder whose start script downloads three files into "dl",
    // each in its own way, from a server that sends a part of each and then
    // holds on; the script quits once "quit.now" appears.
    struct Downloading
    {
        LocalHttpServer server;
        VeskProgram program;
        QProcess vesk;
    };
    void startDownloading(Downloading &run)
    {
        LocalHttpServer &server = run.server;
        VeskProgram &program = run.program;
        QVERIFY(program.isValid());
        for (const char *name : { "/a.bin", "/b.bin", "/c.bin" }) {
            LocalHttpServer::Answer held { 200, sampleFile(300000) };
            held.holdAfter = 100000;
            server.answer(name, held);
        }
        const QByteArray script = "SysConfig.setValue('Shop/Written', 'before the downloads');\n"
                                  "setInterval(this, function () {\n"
                                  "  if (FileUtils.exists('quit.now')) quit();\n"
                                  "  if (FileUtils.exists('busy.now')) {\n"
                                  "    FileUtils.writeText('busy.started', 'yes');\n"
                                  "    for (var t = new Date().getTime(); new Date().getTime() - t < 120000;) {}\n"
                                  "  }\n"
                                  "}, 20);\n"
                                  "var base = '"
            + server.base().toLatin1()
            + "';\n"
              "SyncHttp.downloadFile(base + '/a.bin', 'dl', true);\n"
              "var h = new Http();\n"
              "h.downloadFile(base + '/b.bin', 'dl', {}, 0);\n"
              "SyncHttp.downloadFile(base + '/c.bin', 'dl');\n";
        server.answer("/resource/lib/vesk.core.js", 200, readFile(VESK_SOURCE_DIR "/lib/vesk.core.js"));
        server.answer("/resource/dlapp/start.js", 200, script);
        program.writeConfig({ { "System/ServerAddress", server.base() }, { "System/HomePage", "dlapp/start.js" } });
        QVERIFY(QDir().mkpath(program.path("data")));
        for (const char *name : { "a.bin", "b.bin", "c.bin" })
            QVERIFY(program.writeFile(QStringLiteral("dl/") + name, QByteArray("the old ") + name));
        program.startProcess(run.vesk, {});
        QVERIFY(run.vesk.waitForStarted(10000));
        // All three are receiving.
        QTRY_COMPARE_WITH_TIMEOUT(writtenScratchFiles(program.path("dl")).size(), 3, 30000);
    }

    void oldFilesAreAsTheyWere(const VeskProgram &program)
    {
        for (const char *name : { "a.bin", "b.bin", "c.bin" })
            QCOMPARE(
                sha256(readFile(program.path(QStringLiteral("dl/") + name))), sha256(QByteArray("the old ") + name));
    }

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_cwd = new QTemporaryDir;
        QVERIFY(QDir::setCurrent(m_cwd->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(m_oldCwd);
        delete m_cwd;
    }

    // What a download killed on an earlier run left goes at the next
    // download into its folder, whichever client makes it: its writer held
    // a lock, which went with it. A file still locked is being written and
    // stays; so does anything that merely looks like such a file.
    void leftoversGoAtTheNextDownloadIntoTheirFolder_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::newRow("SyncHttp") << false;
        QTest::newRow("the download engine (getFile, the update)") << true;
    }
    void leftoversGoAtTheNextDownloadIntoTheirFolder()
    {
        QFETCH(bool, engine);
        QVERIFY(QDir().mkpath("saved/.d.bin.0123456789abc.vesk-dl"));
        const QStringList leftovers { ".f.bin.0123456789abc.vesk-dl", ".notes.txt.zzzzzzzzzzzzz.vesk-dl" };
        const QStringList kept { ".f.bin.abc123", ".f.bin.0123456789ab.vesk-dl", ".f.bin.0123456789ABC.vesk-dl",
            "f.bin.0123456789abc.vesk-dl", ".f.bin.0123456789abc.vesk-dl.old", ".g.bin.0000000000000.vesk-dl" };
        for (const QString &name : leftovers + kept)
            QVERIFY(writeFile("saved/" + name, "bytes of " + name.toUtf8()));
        const HeldLock writer("saved/.g.bin.0000000000000.vesk-dl");
        QVERIFY(writer.isLocked());
        // A link there leads elsewhere: neither it nor its target goes.
        QVERIFY(writeFile("outside.txt", "outside"));
        QVERIFY(QFile::link(m_cwd->path() + "/outside.txt", "saved/.l.bin.0123456789abc.vesk-dl"));
        LocalHttpServer server;
        server.answer("/n.bin", 200, "new");

        if (engine) {
            HttpDownload download;
            QStringList reports;
            connect(&download, &HttpDownload::senddownloadinfo,
                [&reports](const QString &text, qint64, qint64, qint64) { reports.append(text); });
            download.append(server.base() + "/n.bin", "saved", 1);
            download.start(false);
            QCOMPARE(reports, QStringList { "Noerror" });
            QFile::remove("saved/downloadrecord.txt");
        } else {
            SyncHttp http;
            QCOMPARE(http.downloadFile(server.base() + "/n.bin", "saved", false), QByteArray("new"));
            QVERIFY2(!http.get_HasError(), qPrintable(http.lastError()));
        }

        QCOMPARE(readFile("saved/n.bin"), QByteArray("new"));
        QStringList expected = kept;
        expected << ".d.bin.0123456789abc.vesk-dl"
                 << ".l.bin.0123456789abc.vesk-dl"
                 << "n.bin";
        expected.sort();
        QCOMPARE(entriesOf("saved"), expected);
        for (const QString &name : kept)
            QCOMPARE(readFile("saved/" + name), "bytes of " + name.toUtf8());
        QCOMPARE(readFile("outside.txt"), QByteArray("outside"));
    }

    // quit() ends the program at once while every kind of download is
    // receiving: none leaves its hidden file, and the files at the names
    // stay as they were.
    void quittingWhileReceivingLeavesNothing()
    {
        Downloading run;
        startDownloading(run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(run.program.writeFile("quit.now", "now"));
        QVERIFY(run.vesk.waitForFinished(20000));
        QCOMPARE(run.vesk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.vesk.exitCode(), 0);
        QCOMPARE(entriesOf(run.program.path("dl")), (QStringList { "a.bin", "b.bin", "c.bin" }));
        oldFilesAreAsTheyWere(run.program);
    }

    // A logout (SIGTERM), a session or terminal gone (SIGHUP) and Ctrl+C
    // (SIGINT) end the program as quit() does, not as a kill: no hidden
    // file stays, the files at the names are as they were and the settings
    // written are there. It ends at once between two events, and within its
    // bound of 3 seconds while a script runs on; then it dies of the signal
    // it was sent, as its sender expects.
    void signalsEndItAsQuitDoes_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("scriptRunsOn");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM while a script runs on") << int(SIGTERM) << true;
    }
    void signalsEndItAsQuitDoes()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, scriptRunsOn);
        Downloading run;
        startDownloading(run);
        if (QTest::currentTestFailed())
            return;
        if (scriptRunsOn) {
            QVERIFY(run.program.writeFile("busy.now", "now"));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(run.program.path("busy.started")), 20000);
        }
        QCOMPARE(::kill(pid_t(run.vesk.processId()), signalNumber), 0);
        // Far inside the 120 s the script would run on, and the 20 s it
        // would wait for "quit.now".
        QVERIFY(run.vesk.waitForFinished(15000));
        QCOMPARE(run.vesk.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.vesk.exitCode(), signalNumber);
        QCOMPARE(entriesOf(run.program.path("dl")), (QStringList { "a.bin", "b.bin", "c.bin" }));
        oldFilesAreAsTheyWere(run.program);
        QCOMPARE(run.program.configValue("Shop/Written"), QString("before the downloads"));
    }

    // A program killed while it downloads leaves its hidden files; they
    // stay while it lives (it still writes them) and go at the next
    // download into their folder once it is gone.
    void killedDownloadsAreClearedByTheNextOne()
    {
        Downloading run;
        startDownloading(run);
        if (QTest::currentTestFailed())
            return;
        const QString folder = run.program.path("dl");
        const QStringList receiving = writtenScratchFiles(folder);
        run.server.answer("/d.bin", 200, "d");
        run.server.answer("/e.bin", 200, "e");
        QVERIFY(QDir::setCurrent(run.program.folder()));
        SyncHttp http;

        QCOMPARE(http.downloadFile(run.server.base() + "/d.bin", "dl", false), QByteArray("d"));
        for (const QString &name : receiving)
            QVERIFY2(QFileInfo::exists(folder + "/" + name), qPrintable(name));

        run.vesk.kill();
        QVERIFY(run.vesk.waitForFinished(10000));
        QCOMPARE(writtenScratchFiles(folder), receiving);
        QCOMPARE(http.downloadFile(run.server.base() + "/e.bin", "dl", false), QByteArray("e"));

        QCOMPARE(entriesOf(folder), (QStringList { "a.bin", "b.bin", "c.bin", "d.bin", "e.bin" }));
        oldFilesAreAsTheyWere(run.program);
    }
};

QTEST_MAIN(TestHiddenFiles)
#include "tst_hiddenfiles.moc"
