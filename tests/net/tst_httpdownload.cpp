#include "net/httpdownload.h"
#include "net/httptask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "localhttpserver.h"
#include "peakmemory.h"
#include "testfiles.h"

namespace {

// Bytes that differ at every position, so a piece written at the wrong place shows.
QByteArray sampleFile(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

LocalHttpServer::Answer servedWithRanges(const QByteArray &body)
{
    LocalHttpServer::Answer a;
    a.body = body;
    a.ranges = true;
    return a;
}

// What the manager told the caller, in order.
struct Outcome
{
    QStringList reports;
    qint64 totalSize = 0;
};

// Requests go out a few at a time; one at a time makes a failure's place in
// the file the same in every run.
Outcome download(const QString &url, const QString &folder, HttpDownload *manager = nullptr, int inFlight = 0)
{
    HttpDownload own;
    HttpDownload &d = manager ? *manager : own;
    Outcome outcome;
    QObject::connect(&d, &HttpDownload::senddownloadinfo,
        [&outcome](const QString &text, qint64, qint64, qint64) { outcome.reports.append(text); });
    d.setTransferTimeout(5000);
    if (inFlight > 0)
        d.setRequestsInFlight(inFlight);
    d.append(url, folder, 5);
    d.start(false);
    outcome.totalSize = d.totalSize();
    return outcome;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestHttpDownload : public QObject
{
    Q_OBJECT
private slots:
    void fileArrivesInHundredThousandByteRanges()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        LocalHttpServer server;
        server.answer("/pkg/update.7z", servedWithRanges(file));
        const QString cwd = QDir::currentPath();

        HttpDownload manager;
        manager.setStatisticsInterval(50);
        const Outcome outcome = download(server.base() + "/pkg/update.7z?v=3", dir.path(), &manager);

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(outcome.totalSize, qint64(250000));
        QCOMPARE(server.received.first().method, QByteArray("HEAD"));
        QStringList asked = server.rangesAsked();
        asked.sort();
        QCOMPARE(asked, (QStringList { "bytes=0-99999", "bytes=100000-199999", "bytes=200000-249999" }));
        for (const LocalHttpServer::Request &r : server.received) {
            QCOMPARE(r.header("User-Agent"), QByteArray("qvn/0.1"));
            // Only the path is asked for.
            QCOMPARE(r.path, QString("/pkg/update.7z"));
        }
        QVERIFY(readFile(dir.filePath("update.7z")) == file);
        QVERIFY(!QFileInfo::exists(dir.filePath("update.7z.lrdl")));
        // The download works with absolute paths and leaves the current directory alone.
        QCOMPARE(QDir::currentPath(), cwd);
        // The statistics tick keeps writing its four lines while the task lives.
        QTRY_VERIFY(readFile(dir.filePath("downloadrecord.txt")).contains("min: "));
        const QByteArray record = readFile(dir.filePath("downloadrecord.txt"));
        QVERIFY2(QRegularExpression("^min: \\d+\n\nmax: \\d+\n\nave: \\d+\n\ncou: \\d+\n\n")
                     .match(QString::fromLatin1(record))
                     .hasMatch(),
            record.constData());
    }

    // The partial file holds the first bytes; only the rest is asked for.
    void partialFileResumes_data()
    {
        QTest::addColumn<int>("partialBytes");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QStringList>("ranges");
        QTest::newRow("resumes at 100000")
            << 100000 << false << QStringList { "bytes=100000-199999", "bytes=200000-249999" };
        QTest::newRow("resumes mid-range")
            << 123 << false << QStringList { "bytes=123-100122", "bytes=100123-200122", "bytes=200123-249999" };
        // Holds every byte: renamed at once, with no range request.
        QTest::newRow("already complete") << 250000 << false << QStringList();
        // Longer than the file: from another version of it.
        QTest::newRow("longer than the file")
            << 260000 << true << QStringList { "bytes=0-99999", "bytes=100000-199999", "bytes=200000-249999" };
    }
    void partialFileResumes()
    {
        QFETCH(int, partialBytes);
        QFETCH(bool, stale);
        QFETCH(QStringList, ranges);
        ranges.sort();
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(writeFile(
            dir.filePath("f.bin.lrdl"), stale ? sampleFile(partialBytes + 1).mid(1) : file.left(partialBytes)));
        QVERIFY(writeFile(dir.filePath("f.bin"), "an older copy"));
        LocalHttpServer server;
        server.answer("/f.bin", servedWithRanges(file));

        const Outcome outcome = download(server.base() + "/f.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QStringList asked = server.rangesAsked();
        asked.sort();
        QCOMPARE(asked, ranges);
        QVERIFY(readFile(dir.filePath("f.bin")) == file);
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin.lrdl")));
    }

    // A range whose answer is late holds up only the writing: the ranges
    // behind it keep coming on the other requests, into memory, up to a
    // bound of sixteen ranges from the one written next.
    void lateRangeLeavesTheOthersOnTheWire()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(3000000);
        LocalHttpServer server;
        server.answer("/late.bin", servedWithRanges(file)); // HEAD
        LocalHttpServer::Answer late = servedWithRanges(file);
        // Out once the size request and sixteen ranges have been asked for,
        // and a while later, for any request beyond the bound to show.
        late.holdUntilRequests = 17;
        late.delayMs = 300;
        server.answer("/late.bin", late);
        server.answer("/late.bin", servedWithRanges(file));

        const Outcome outcome = download(server.base() + "/late.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QVERIFY(readFile(dir.filePath("late.bin")) == file);
        QCOMPARE(server.rangesAsked().size(), 30);
        // The late one is whichever range the server read first; those
        // before it were written, and sixteen from it on were asked for.
        const int lateIndex
            = int(server.received.at(1).header("Range").mid(6).split('-').first().toLongLong() / 100000);
        QCOMPARE(server.releasedAfter.size(), 1);
        QVERIFY2(server.releasedAfter.first() <= 1 + lateIndex + 16,
            qPrintable(QString::number(server.releasedAfter.first())));
    }

    void zeroByteFileArrives()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        server.answer("/empty.txt", servedWithRanges(QByteArray()));
        QCOMPARE(download(server.base() + "/empty.txt", dir.path()).reports, QStringList { "Noerror" });
        QVERIFY(QFileInfo(dir.filePath("empty.txt")).isFile());
        QCOMPARE(QFileInfo(dir.filePath("empty.txt")).size(), qint64(0));
    }

    // Without a size there are no ranges: one plain GET brings the file.
    void missingSizeFallsBackToOneGet()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(150000);
        QVERIFY(writeFile(dir.filePath("nolen.bin.lrdl"), "stale bytes"));
        LocalHttpServer server;
        LocalHttpServer::Answer a = servedWithRanges(file);
        a.noLength = true;
        server.answer("/nolen.bin", a);

        const Outcome outcome = download(server.base() + "/nolen.bin", dir.path());

        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        // The network layer may send a plain GET again on a fresh connection;
        // none of them asks for a range.
        const QStringList asked = server.rangesAsked();
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.filter("bytes="), QStringList());
        QVERIFY(readFile(dir.filePath("nolen.bin")) == file);
        QCOMPARE(outcome.totalSize, qint64(150000));
    }

    // A package answer without a size goes to the file as it arrives: the
    // process holds a fraction of it. One that breaks the protocol fails.
    void answerWithoutSizeIsWrittenAsItComes()
    {
        QTemporaryDir dir;
        const qint64 size = 256 * PeakMemory::MiB;
        LocalHttpServer server;
        LocalHttpServer::Answer a;
        a.noLength = true;
        a.streamBytes = size;
        server.answer("/package.7z", a);
        LocalHttpServer::Answer broken;
        broken.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nabc";
        server.answer("/broken.7z", broken);

        const PeakMemory::Growth growth;
        const Outcome outcome = download(server.base() + "/package.7z", dir.path());
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(QFileInfo(dir.filePath("package.7z")).size(), size);
        if (growth.measurable())
            QVERIFY2(growth.bytes() < 64 * PeakMemory::MiB, qPrintable(QString::number(growth.bytes())));

        const Outcome failed = download(server.base() + "/broken.7z", dir.path());
        QCOMPARE(failed.reports.size(), 1);
        QVERIFY2(failed.reports.first().startsWith(QString::fromUtf8("下载中断")), qPrintable(failed.reports.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath("broken.7z")));
    }

    // Every failure ends the wait with its text; the partial file keeps the
    // prefix that arrived, and no final file appears.
    void failuresEndWithTheirText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("partialAfter");
        QTest::newRow("range answered with 200")
            << "no ranges" << QString::fromUtf8("服务端没有按分段返回数据，状态码 200") << 7;
        QTest::newRow("half sent, then closed") << "half" << QString::fromUtf8("下载中断") << 150000;
        QTest::newRow("range answered with nothing") << "nothing" << QString::fromUtf8("下载中断") << 100007;
        QTest::newRow("size request 500") << "500" << QString::fromUtf8("其他错误") << 7;
        // The size the server announced is more than it serves.
        QTest::newRow("short file") << "short" << QString::fromUtf8("服务端返回的分段与请求不符") << 200007;
    }
    void failuresEndWithTheirText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, partialAfter);
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        QVERIFY(writeFile(dir.filePath("f.bin.lrdl"), file.left(7)));
        LocalHttpServer server;
        LocalHttpServer::Answer whole = servedWithRanges(file);
        if (kind == "no ranges") {
            whole.ranges = false;
            server.answer("/f.bin", whole);
        } else if (kind == "500") {
            server.answer("/f.bin", 500, "boom");
        } else if (kind == "short") {
            LocalHttpServer::Answer head = whole;
            head.contentLength = 300000;
            server.answer("/f.bin", head);
            server.answer("/f.bin", whole);
        } else {
            server.answer("/f.bin", whole); // HEAD
            server.answer("/f.bin", whole); // 7-100006
            LocalHttpServer::Answer cut = whole;
            cut.sendOnly = kind == "half" ? 50000 - 7 : 0;
            server.answer("/f.bin", cut);
        }
        const Outcome outcome = download(server.base() + "/f.bin", dir.path(), nullptr, 1);

        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY2(outcome.reports.first().startsWith(text), qPrintable(outcome.reports.first()));
        QVERIFY(!QFileInfo::exists(dir.filePath("f.bin")));
        const QByteArray partial = readFile(dir.filePath("f.bin.lrdl"));
        QCOMPARE(partial.size(), partialAfter);
        QVERIFY(partial == file.left(partialAfter));
    }

    void notFoundIsRetriedTenTimes()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        const Outcome outcome = download(server.base() + "/gone.7z", dir.path());
        QCOMPARE(outcome.reports, QStringList { QString::fromUtf8("未能找到服务端下载文件") });
        QCOMPARE(server.requests.size(), 11);
        QVERIFY(filesIn(dir.path()).isEmpty() || filesIn(dir.path()) == QStringList { "downloadrecord.txt" });
    }

    void refusedConnectionEndsTheWait()
    {
        QTemporaryDir dir;
        QString base;
        {
            LocalHttpServer server;
            base = server.base();
        }
        const Outcome outcome = download(base + "/f.bin", dir.path());
        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY(!outcome.reports.first().isEmpty());
        QVERIFY(outcome.reports.first() != "Noerror");
    }

    // Nothing to click away in the update copy: the refusal is logged and
    // the run ends with the text.
    void emptyUrlFailsWithoutABox()
    {
        QTemporaryDir dir;
        const Outcome outcome = download("", dir.path());
        QCOMPARE(outcome.reports, QStringList { "a empty url was appended!" });
    }

    void namesFromTheServerStayInTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/a/b.7z"
                               << "b.7z";
        QTest::newRow("encoded slash") << "/a/..%2F..%2Fescape.txt"
                                       << "escape.txt";
        QTest::newRow("dot-dot") << "/a/%2E%2E"
                                 << "";
        QTest::newRow("dot") << "/a/."
                             << "";
        QTest::newRow("folder") << "/a/"
                                << "";
        QTest::newRow("backslash") << "/a/..%5C..%5Cx"
                                   << "";
    }
    void namesFromTheServerStayInTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(HttpTask::localFileName(QUrl("http://127.0.0.1" + path)), name);
    }

    void urlWithoutAFileNameFails()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        const Outcome outcome = download(server.base() + "/a/%2E%2E", dir.path());
        QCOMPARE(outcome.reports.size(), 1);
        QVERIFY(outcome.reports.first().startsWith(QString::fromUtf8("下载地址中没有可保存的文件名")));
        QCOMPARE(server.requests, QStringList());
    }

    // A manager that goes while its download runs stops it; what arrived
    // stays in the partial file.
    void stoppingKeepsThePartialFile()
    {
        QTemporaryDir dir;
        const QByteArray file = sampleFile(250000);
        LocalHttpServer server;
        server.answer("/s.bin", servedWithRanges(file)); // HEAD
        server.answer("/s.bin", servedWithRanges(file)); // 0-99999
        LocalHttpServer::Answer silent;
        silent.silentMs = 30000;
        server.answer("/s.bin", silent);
        {
            HttpDownload manager;
            manager.setRequestsInFlight(1);
            manager.append(server.base() + "/s.bin", dir.path(), 1);
            manager.start(true);
            QTRY_COMPARE(server.requests.size(), 3);
        }
        QVERIFY(!QFileInfo::exists(dir.filePath("s.bin")));
        QVERIFY(readFile(dir.filePath("s.bin.lrdl")) == file.left(100000));
        QTRY_COMPARE(server.hangUps, 1);
    }

    void sameUrlTwiceIsOneTask()
    {
        QTemporaryDir dir;
        LocalHttpServer server;
        server.answer("/x.bin", servedWithRanges(sampleFile(1000)));
        HttpDownload manager;
        manager.append(server.base() + "/x.bin", dir.path(), 1);
        const Outcome outcome = download(server.base() + "/x.bin", dir.path(), &manager);
        QCOMPARE(outcome.reports, QStringList { "Noerror" });
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(manager.threadCount(), 5);
    }
};

QTEST_MAIN(TestHttpDownload)
#include "tst_httpdownload.moc"
