/*
 * Tests LogUtils by running scenarios in a separate copy of the program, through ProgramCopy.
 * runScenario is what that copy executes: it writes entries either from one thread or from several
 * threads at once. TestLogUtils then inspects the .elf files left in the copy's data folder. The
 * update-log slot instead calls LogUtils::update in this process after changing the current
 * directory, to see where the file lands. One ProgramCopy is created for all slots, reset before
 * each slot and deleted at the end.
 */
#include "core/logutils.h"

#include "programcopy.h"
#include "testfiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

namespace {

// A four-digit year, then month, day, time and milliseconds after a comma, captured as group 1.
const char timePattern[] = R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}))";

// Maps a method name given on the command line to the matching LogUtils call; an unknown name
// writes nothing.
void writeEntry(const QString &method, const QString &message)
{
    if (method == QLatin1String("debug"))
        LogUtils::debug(message);
    else if (method == QLatin1String("info"))
        LogUtils::info(message);
    else if (method == QLatin1String("warn"))
        LogUtils::warn(message);
    else if (method == QLatin1String("error"))
        LogUtils::error(message);
    else if (method == QLatin1String("fatal"))
        LogUtils::fatal(message);
    else if (method == QLatin1String("update"))
        LogUtils::update(message);
}

} // namespace

// Run by the copy in a fresh program folder.
int runScenario(const QString &name, const QStringList &args)
{
    if (name == QLatin1String("log")) {
        // Pairs of method and message; the id of the only thread is the pid.
        for (int i = 0; i + 1 < args.size(); i += 2)
            writeEntry(args.at(i), args.at(i + 1));
        // The test reads this output and compares it with the id inside each entry.
        printf("%lld\n", static_cast<long long>(::getpid()));
        return 0;
    }
    if (name == QLatin1String("writers")) {
        const int threads = args.value(0).toInt();
        const int entries = args.value(1).toInt();
        // Every writer stays alive until all are done, so no thread id is
        // reused by the system within one run.
        QAtomicInt started;
        QAtomicInt finished;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            // Each worker waits until all have started, so their writes overlap.
            workers << QThread::create([t, threads, entries, &started, &finished] {
                started.fetchAndAddOrdered(1);
                while (started.loadAcquire() < threads)
                    QThread::yieldCurrentThread();
                for (int i = 0; i < entries; ++i)
                    LogUtils::info(QStringLiteral("w%1:%2:").arg(t).arg(i) + QString(40000, QLatin1Char('x')));
                finished.fetchAndAddOrdered(1);
                while (finished.loadAcquire() < threads)
                    QThread::yieldCurrentThread();
            });
        }
        for (QThread *worker : qAsConst(workers))
            worker->start();
        for (QThread *worker : qAsConst(workers)) {
            // QThread::create gives unparented objects, so each is deleted after it finishes.
            worker->wait();
            delete worker;
        }
        return 0;
    }
    // Any other scenario name returns 2.
    return 2;
}

class TestLogUtils : public QObject
{
    Q_OBJECT
private:
    ProgramCopy *m_copy = nullptr;

private slots:
    void initTestCase()
    {
        // One copy serves every slot; init resets it before each one.
        m_copy = new ProgramCopy;
        QVERIFY(m_copy->isValid());
    }
    void cleanupTestCase() { delete m_copy; }
    void init() { m_copy->reset(); }

    void applicationEntryFormat_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("message");
        QTest::newRow("debug") << "debug"
                               << "DEBUG"
                               << "plain text";
        QTest::newRow("info keeps percent placeholders") << "info"
                                                         << "INFO"
                                                         << "a %1 b %2%3 100%";
        QTest::newRow("warn empty message") << "warn"
                                            << "WARN"
                                            << "";
        QTest::newRow("error in locale codec") << "error"
                                               << "ERROR" << QString::fromUtf8("无法打开 %0 文件");
        QTest::newRow("fatal several lines") << "fatal"
                                             << "FATAL"
                                             << "first\nsecond";
    }
    // Each entry goes into a fresh installation, so the first entry also has
    // to create the folder "data".
    void applicationEntryFormat()
    {
        QFETCH(QString, method);
        QFETCH(QString, level);
        QFETCH(QString, message);
        // Confirms that reset removed the data folder left by the previous row.
        QVERIFY(!QFileInfo::exists(m_copy->filePath("data")));

        // One millisecond of slack on each side covers the millisecond rounding of the written
        // time.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        QByteArray pid;
        // pid receives the child's standard output.
        QCOMPARE(m_copy->run("log", { method, message }, &pid), 0);
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

        const QString text = QString::fromUtf8(readFile(m_copy->filePath("data/vesk.elf")));
        // The file must hold exactly one entry: time, [pid], level, two spaces, dash, space,
        // message, then a blank line. For example, a WARN with an empty message ends in WARN, two
        // spaces, a dash and a space, followed by two line breaks.
        const QRegularExpression entry(QStringLiteral("^%1 \\[%2\\] %3  - %4\n\n$")
                                           .arg(QLatin1String(timePattern), QString::fromLatin1(pid.trimmed()), level,
                                               QRegularExpression::escape(message)));
        const QRegularExpressionMatch match = entry.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const QDateTime written = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss,zzz");
        QVERIFY(written >= before && written <= after);
        // Line ends are LF only.
        QVERIFY(!readFile(m_copy->filePath("data/vesk.elf")).contains('\r'));
    }

    void entriesAreSeparatedByEmptyLines()
    {
        QCOMPARE(m_copy->run("log", { "info", "one", "error", "two" }), 0);
        const QString appLog = QString::fromUtf8(readFile(m_copy->filePath("data/vesk.elf")));
        const QString head = QLatin1String(timePattern) + QStringLiteral(" \\[\\d+\\] ");
        // Each of the two entries is followed by its own blank line.
        QVERIFY2(
            QRegularExpression("^" + head + "INFO  - one\n\n" + head + "ERROR  - two\n\n$").match(appLog).hasMatch(),
            qPrintable(appLog));

        // The copy runs in its program folder, which now has "data".
        QCOMPARE(m_copy->run("log", { "update", "step 1", "update", "line a\nline b" }), 0);
        const QString updateLog = QString::fromUtf8(readFile(m_copy->filePath("data/updateLog.elf")));
        // Update entries differ: the header ends with a space after the id, the message starts on
        // the next line, and three line breaks follow it.
        QVERIFY2(QRegularExpression("^" + head + "\nstep 1\n\n\n" + head + "\nline a\nline b\n\n\n$")
                     .match(updateLog)
                     .hasMatch(),
            qPrintable(updateLog));
    }

    void updateLogFollowsCurrentDirectory_data()
    {
        QTest::addColumn<QString>("folders");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("logFile");
        // folders is created under a temporary root, current becomes the working directory, and
        // logFile is the only .elf expected anywhere under the root.
        QTest::newRow("inside the update folders") << "app/data/update/P/1.0"
                                                   << "app/data/update/P/1.0"
                                                   << "app/data/updateLog.elf";
        QTest::newRow("the update folder itself") << "app/data/update"
                                                  << "app/data/update"
                                                  << "app/data/updateLog.elf";
        QTest::newRow("installation folder") << "app/data"
                                             << "app"
                                             << "app/data/updateLog.elf";
        // The match is case-sensitive, so Data/Update is left alone and a new data folder appears
        // under P.
        QTest::newRow("other letter case is not cut") << "app/Data/Update/P/data"
                                                      << "app/Data/Update/P"
                                                      << "app/Data/Update/P/data/updateLog.elf";
        QTest::newRow("installation under a data folder") << "data/shop/data/update/P/1.0"
                                                          << "data/shop/data/update/P/1.0"
                                                          << "data/shop/data/updateLog.elf";
        // Only the last data/update in the path is cut back to data, giving
        // app/data/update/x/data.
        QTest::newRow("only the tail is cut") << "app/data/update/x/data/update/y"
                                              << "app/data/update/x/data/update/y"
                                              << "app/data/update/x/data/updateLog.elf";
        QTest::newRow("a missing data folder is made") << "app"
                                                       << "app"
                                                       << "app/data/updateLog.elf";
    }
    void updateLogFollowsCurrentDirectory()
    {
        QFETCH(QString, folders);
        QFETCH(QString, current);
        QFETCH(QString, logFile);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(folders));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.filePath(current)));
        // The message contains a %1 placeholder, and the check below expects it written literally.
        LogUtils::update(QStringLiteral("进度 %1"));
        QDir::setCurrent(previous);

        QStringList written;
        QDirIterator it(root.path(), { "*.elf" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            written << QDir(root.path()).relativeFilePath(it.next());
        // Exactly one .elf must exist under the root, at the expected path.
        QCOMPARE(written, logFile.isEmpty() ? QStringList() : QStringList { logFile });
        if (!logFile.isEmpty()) {
            const QString text = QString::fromUtf8(readFile(root.filePath(logFile)));
            QVERIFY(text.endsWith(QString::fromUtf8(" \n进度 %1\n\n\n")));
            // Fields split at spaces are date, time and the bracketed id, so field 2 must match
            // this thread's id, as the call ran here.
            QCOMPARE(text.section(' ', 2, 2), QStringLiteral("[%1]").arg(::gettid()));
        }
    }

    // Long entries from several threads at once must come out whole.
    void concurrentWritersKeepEntriesIntact()
    {
        const int threads = 8;
        const int entries = 20;
        QCOMPARE(m_copy->run("writers", { QString::number(threads), QString::number(entries) }), 0);
        const QString text = QString::fromUtf8(readFile(m_copy->filePath("data/vesk.elf")));

        // \G anchors each match at offset, so stray bytes between entries stop the loop instead of
        // being skipped.
        const QRegularExpression entry(QLatin1String("\\G") + QLatin1String(timePattern)
            + QStringLiteral(" \\[(\\d+)\\] INFO  - w(\\d+):(\\d+):x{40000}\n\n"));
        QSet<QString> seen;
        QSet<QString> threadIds;
        int offset = 0;
        while (offset < text.size()) {
            const QRegularExpressionMatch match = entry.match(text, offset);
            QVERIFY2(match.hasMatch(), qPrintable(QStringLiteral("broken entry at %1").arg(offset)));
            threadIds << match.captured(2);
            seen << match.captured(3) + ':' + match.captured(4);
            // Continues right after this entry's trailing blank line.
            offset = match.capturedEnd();
        }
        // 8 threads times 20 entries gives 160 distinct pairs. Because no thread id is reused
        // while all writers are alive, exactly 8 ids appear.
        QCOMPARE(seen.size(), threads * entries);
        QCOMPARE(threadIds.size(), threads);
    }
};

VESK_TEST_MAIN_WITH_SCENARIOS(TestLogUtils)
#include "tst_logutils.moc"
