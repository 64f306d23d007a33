// Members read from a package in any order, with the program going idle in
// between (which lets the package's reader go), come out whole. Archives
// made with any of 7-Zip's usual switches read the same, whether the engine's
// own reader takes them or leaves them to the general library, and a damaged
// member is refused rather than handed out. A package whose header claims
// more than its bytes could hold is refused before anything is allocated for
// it, with a log line that names it.

#include "core/resourceloader.h"
#include "platform/archivebackend.h"
#include "platform/sevenzipreader.h"
#include "utils/fileutils.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>

#include "applogtail.h"
#include "testfiles.h"

namespace {

const char package[] = VESK_FIXTURE_RAP_DIR "/rltest.rap";

// The member's bytes, or a text that names the step that failed.
QByteArray readMember(const QString &member, const QString &logPath, const QString &archive = package)
{
    quint64 size = 0;
    if (ArchiveBackend::extractFile({ "l", archive, member }, logPath, &size, nullptr, 0) != 0)
        return "<no size>";
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint64 count = 0;
    if (ArchiveBackend::extractFile({ "x", archive, member }, logPath, &count, bytes.data(), size) != 0)
        return "<not read>";
    bytes.resize(int(count));
    return bytes;
}

// Files of the kinds a package holds, under resource/t/ in folder.
QHash<QString, QByteArray> writeSources(const QString &folder)
{
    QByteArray script;
    for (int i = 0; i < 400; ++i)
        script += "var line" + QByteArray::number(i) + " = \"文字\" + " + QByteArray::number(i * 7) + ";\n";
    QByteArray noise(1536 * 1024, Qt::Uninitialized);
    QRandomGenerator random(28);
    for (char &c : noise)
        c = char(random.generate());
    const QHash<QString, QByteArray> files = { { "resource/t/a.js", script }, { "resource/t/empty.txt", QByteArray() },
        { "resource/t/中文名.txt", "内容\n" }, { "resource/t/noise.bin", noise },
        { "resource/t/sub/b.js", "quit();\n" } };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(folder + "/" + it.key(), it.value());
    QDir(folder).mkpath("resource/t/sub/none");
    return files;
}

bool pack(const QString &folder, const QString &archive, const QStringList &switches)
{
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(folder);
    sevenZip.start(
        VESK_SEVENZIP, QStringList { "a", "-t7z", "-bd", "-y" } + switches + QStringList { archive, "resource" });
    return sevenZip.waitForFinished(60000) && sevenZip.exitCode() == 0;
}

// The 7z variable-length number.
QByteArray number7z(quint64 value)
{
    for (int extra = 0; extra < 8; ++extra) {
        if (value < 1ull << (7 * (extra + 1))) {
            QByteArray bytes(1, char(((0xFF << (8 - extra)) & 0xFF) | (value >> (8 * extra))));
            for (int i = 0; i < extra; ++i)
                bytes += char(value >> (8 * i));
            return bytes;
        }
    }
    QByteArray bytes(1, char(0xFF));
    for (int i = 0; i < 8; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

QByteArray littleEndian(quint64 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

quint32 crcOf(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// A 7z file with both header checksums right, so that a reader takes the
// header at its word.
QByteArray sevenZip(const QByteArray &packed, const QByteArray &header)
{
    const QByteArray tail = littleEndian(quint64(packed.size()), 8) + littleEndian(quint64(header.size()), 8)
        + littleEndian(crcOf(header), 4);
    return QByteArray("7z\xBC\xAF\x27\x1C\x00\x04", 8) + littleEndian(crcOf(tail), 4) + tail + packed + header;
}

QByteArray bytes(std::initializer_list<quint8> list)
{
    QByteArray result;
    for (quint8 b : list)
        result += char(b);
    return result;
}

// A plain header up to its folder list: one packed stream of packSize bytes.
QByteArray streamsStart(quint64 packSize)
{
    return bytes({ 0x01, 0x04, 0x06, 0x00, 0x01, 0x09 }) + number7z(packSize) + bytes({ 0x00, 0x07, 0x0B });
}

// The files part of a header: the names, each with data.
QByteArray files(const QStringList &names)
{
    QByteArray list(1, 0);
    for (const QString &name : names)
        list += QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2) + QByteArray(2, 0);
    return bytes({ 0x05 }) + number7z(quint64(names.size())) + bytes({ 0x11 }) + number7z(quint64(list.size())) + list
        + bytes({ 0x00, 0x00 });
}

// Two members in one folder of a coder with the given id and properties.
QByteArray solidFolder(const QByteArray &coder, const QByteArray &properties)
{
    return sevenZip(QByteArray(16, 'x'),
        streamsStart(16) + bytes({ 0x01, 0x00, 0x01, quint8(0x20 | coder.size()) }) + coder
            + number7z(quint64(properties.size())) + properties
            + bytes({ 0x0C, 0x0A, 0x00, 0x08, 0x0D, 0x02, 0x09, 0x05, 0x00 }) + bytes({ 0x00 })
            + files({ "resource/a.js", "resource/b.js" }));
}

long peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class TestArchiveBackend : public QObject
{
    Q_OBJECT
private slots:
    // First, so that the process's peak is still that of a small program.
    void hostilePackagesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QByteArray>("reason");
        QByteArray manyFolders = streamsStart(16) + number7z(1 << 24) + QByteArray(1, 0);
        for (int i = 0; i < 60; ++i)
            manyFolders += bytes({ 0x01, 0x01, 0x00 });
        manyFolders += QByteArray(254 - 32 - 16 - manyFolders.size(), 0);
        QTest::newRow("16777216 folders in 254 bytes")
            << sevenZip(QByteArray(16, 'x'), manyFolders) << QByteArray("names 16777216 folders in ");
        // The header stored in a folder of its own that claims 3 GB, holding
        // a 2.5 GB property that a trusting reader reads ahead in one piece.
        const QByteArray inner = bytes({ 0x01, 0x05, 0x01, 0x19 }) + number7z(5ull << 29) + QByteArray(580, 0);
        QTest::newRow("header that claims 3 GB") << sevenZip(inner,
            bytes({ 0x17, 0x06, 0x00, 0x01, 0x09 }) + number7z(quint64(inner.size()))
                + bytes({ 0x00, 0x07, 0x0B, 0x01, 0x00, 0x01, 0x01, 0x00, 0x0C }) + number7z(3ull << 30)
                + bytes({ 0x00, 0x00 })) << QByteArray("a folder that unpacks to 3221225472 bytes");
        QTest::newRow("packed stream past the end of the file") << sevenZip(QByteArray(16, 'x'),
            streamsStart(1 << 30) + bytes({ 0x01, 0x00, 0x01, 0x01, 0x00, 0x0C, 0x10, 0x00, 0x00 })
                + files({ "resource/a.js" })) << QByteArray("packed streams reach past the end");
        QTest::newRow("member claiming 2 GB") << sevenZip(QByteArray(16, 'x'),
            streamsStart(16) + bytes({ 0x01, 0x00, 0x01, 0x01, 0x00, 0x0C }) + number7z(2ull << 30)
                + bytes({ 0x00, 0x00 }) + files({ "resource/a.js" }))
                                              << QByteArray("a folder that unpacks to 2147483648 bytes");
        QTest::newRow("LZMA dictionary of 4 GB")
            << solidFolder(QByteArray("\x03\x01\x01", 3), QByteArray("\x5D\xFF\xFF\xFF\xFF", 5))
            << QByteArray("a coder asks for 4294967295 bytes");
        QTest::newRow("PPMd model of 4 GB")
            << solidFolder(QByteArray("\x03\x04\x01", 3), QByteArray("\x06\xFF\xFF\xFF\xFF", 5))
            << QByteArray("a coder asks for 4294967295 bytes");
        QTest::newRow("16777216 streams in a folder") << sevenZip(QByteArray(16, 'x'),
            streamsStart(16) + bytes({ 0x01, 0x00, 0x01, 0x01, 0x00, 0x0C, 0x10, 0x00, 0x08, 0x0D }) + number7z(1 << 24)
                + QByteArray(40, 0)) << QByteArray("names 16777216 streams in a folder");
        QTest::newRow("16777216 files") << sevenZip(
            QByteArray(), bytes({ 0x01, 0x05 }) + number7z(1 << 24) + QByteArray(40, 0))
                                        << QByteArray("names 16777216 files");
        QTest::newRow("not a 7z archive")
            << QByteArray("Rar!\x1A\x07\x00", 7) + QByteArray(18, 0) << QByteArray("not a 7z archive");
    }

    void hostilePackagesAreRefusedAtOnce()
    {
        QFETCH(QByteArray, package);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        const QString archive = dir.filePath("hostile.rap");
        QVERIFY(writeFile(archive, package));
        const long peakBefore = peakMegabytes();

        QByteArray refusal;
        QVERIFY(!SevenZipReader::open(archive, &refusal));
        QVERIFY2(refusal.contains(reason), refusal.constData());
        const QString log = dir.filePath("archive.log");
        QCOMPARE(readMember("resource/a.js", log, archive), QByteArray("<no size>"));
        // Refused before the general library allocated what the header claims.
        QVERIFY2(peakMegabytes() < peakBefore + 64,
            qPrintable(QString("peak %1 MB, %2 MB before").arg(peakMegabytes()).arg(peakBefore)));
        const QByteArray logged = readFile(log);
        QVERIFY2(logged.contains("refused " + archive.toUtf8() + ": ") && logged.contains(reason), logged.constData());
    }

    // As a start meets it: the application log's error line names the package.
    void hostilePackageIsNamedInTheApplicationLog()
    {
        QByteArray header = streamsStart(16) + number7z(1 << 24) + QByteArray(1, 0);
        for (int i = 0; i < 60; ++i)
            header += bytes({ 0x01, 0x01, 0x00 });
        const QString package = FileUtils::appFilePath("hostile.rap");
        QVERIFY(writeFile(package, sevenZip(QByteArray(16, 'x'), header)));
        AppLogTail log;
        QCOMPARE(ResourceLoader::loadResource("hostile/a.js"), QByteArray());
        const QString text = log.newText();
        QFile::remove(package);
        QVERIFY2(text.contains(QString::fromUtf8("取解压字节数出错")) && text.contains("refused " + package + ": "),
            qPrintable(text));
    }

    void membersReadAcrossIdleTimes()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("archive.log");
        QStringList names = { "empty.txt", "bom_only.txt", "bom_text.txt", "gbk.txt", "hello.js", "sub/cache.js",
            "sub/later.js", "sub/t1.js", "sub/t2.js", "utf8.txt" };
        // Forwards, backwards, and skipping about, idle after every other read.
        QStringList order = names;
        std::reverse(names.begin(), names.end());
        order += names;
        order += { "sub/t1.js", "gbk.txt", "utf8.txt", "hello.js" };
        for (int i = 0; i < order.size(); ++i) {
            const QString &name = order.at(i);
            QCOMPARE(readMember("resource/rltest/" + name, log), readFile(VESK_FIXTURE_DIR "/raps/rltest/" + name));
            if (i % 2)
                QCoreApplication::sendPostedEvents();
        }
    }

    void archivesOfEveryMaking_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<bool>("readDirectly");
        QTest::newRow("a folder per member, LZMA2") << QStringList { "-ms=off" } << true;
        QTest::newRow("a folder per member, LZMA") << QStringList { "-ms=off", "-m0=LZMA" } << true;
        QTest::newRow("stored") << QStringList { "-ms=off", "-mx=0" } << true;
        QTest::newRow("plain header") << QStringList { "-ms=off", "-mhc=off" } << true;
        QTest::newRow("solid") << QStringList { "-ms=on" } << false;
        QTest::newRow("PPMd") << QStringList { "-ms=off", "-m0=PPMd" } << false;
        QTest::newRow("BZip2") << QStringList { "-ms=off", "-m0=BZip2" } << false;
    }

    void archivesOfEveryMaking()
    {
        QFETCH(QStringList, switches);
        QFETCH(bool, readDirectly);
        QTemporaryDir dir;
        const QHash<QString, QByteArray> files = writeSources(dir.filePath("src"));
        const QString archive = dir.filePath("made.7z");
        QVERIFY(pack(dir.filePath("src"), archive, switches));

        QCOMPARE(bool(SevenZipReader::open(archive)), readDirectly);
        const QString log = dir.filePath("archive.log");
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(readMember(it.key(), log, archive) == it.value(), qPrintable(it.key()));
        QCOMPARE(readMember("resource/t/missing.js", log, archive), QByteArray("<no size>"));
        if (readDirectly) {
            const QVector<SevenZipReader::Member> members = SevenZipReader::open(archive)->members();
            const auto folder = std::find_if(members.cbegin(), members.cend(),
                [](const SevenZipReader::Member &m) { return m.name == "resource/t/sub/none"; });
            QVERIFY(folder != members.cend() && folder->isDirectory && folder->size == 0);
        }
    }

    // A flipped byte in a member's stored data fails its CRC; the other members still read.
    void damagedMemberIsRefused()
    {
        QTemporaryDir dir;
        const QHash<QString, QByteArray> files = writeSources(dir.filePath("src"));
        const QString archive = dir.filePath("damaged.7z");
        QVERIFY(pack(dir.filePath("src"), archive, { "-ms=off", "-mx=0" }));
        QByteArray bytes = readFile(archive);
        const int at = bytes.indexOf(files.value("resource/t/a.js").mid(100, 40));
        QVERIFY(at > 0);
        bytes[at] = bytes.at(at) ^ 0x20;
        QVERIFY(writeFile(archive, bytes));

        const QString log = dir.filePath("archive.log");
        QCOMPARE(readMember("resource/t/a.js", log, archive), QByteArray("<not read>"));
        QVERIFY2(readFile(log).contains("CRC mismatch"), readFile(log).constData());
        QCOMPARE(readMember("resource/t/sub/b.js", log, archive), QByteArray("quit();\n"));
    }
};

QTEST_GUILESS_MAIN(TestArchiveBackend)
#include "tst_archivebackend.moc"
