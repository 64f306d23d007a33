/*
 * Qt Test suite for the update engine: numeric version comparison, the installation folder behind
 * a version folder, and choosing a finished download folder. It also covers writing and reading
 * the update.rdl description and update.txt, logging failures, what a repeated download request
 * keeps or resets, the signing script, and update starts that must not end the process. Most tests
 * build an Installation, which makes a temporary folder current and sets the product to "P", and
 * lay out version folders under data/update/P. They then call UpdateClient and check the files and
 * data/updateLog.elf. The last test runs runScenario in a copy of this program and reads its exit
 * code, output and log.
 */
#include "core/sysconfig.h"
#include "core/updatepaths.h"
#include "programcopy.h"
#include "testfiles.h"

#include "platform/ed25519signature.h"
#include "update/updateclient.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QProcess>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An installation folder made current, with the product "P".
struct Installation
{
    Installation()
    {
        SysConfig::setValue(QStringLiteral("System/ProductName"), QStringLiteral("P"));
        QDir::setCurrent(dir.path());
    }
    // Joins with a slash, so at("x") on folder /tmp/T gives /tmp/T/x.
    QString at(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // For example, version("2.1") gives <folder>/data/update/P/2.1, where the client looks for the
    // product "P" set in the constructor.
    QString version(const QString &v) const { return at(QLatin1String("data/update/P/") + v); }
    // The log the client writes under the current folder, decoded as UTF-8 so the Chinese messages
    // compare as text.
    QString updateLog() const { return QString::fromUtf8(readFile(at(QStringLiteral("data/updateLog.elf")))); }

    // Initialized before the constructor body runs, so its path is ready when it is made current;
    // the folder goes away with the Installation.
    QTemporaryDir dir;
};

// Version folders from "name:file,file" specs.
void makeFolders(const Installation &inst, const QStringList &specs)
{
    // A spec "1.9:update.txt,a,b" makes folder 1.9 holding three files, each containing "x".
    for (const QString &spec : specs) {
        const QString name = spec.section(QLatin1Char(':'), 0, 0);
        QDir().mkpath(inst.version(name));
        // A spec with no colon or an empty list after it makes an empty folder, because
        // SkipEmptyParts drops empty names.
        const QStringList files = spec.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &file : files)
            writeFile(inst.version(name) + QLatin1Char('/') + file, "x");
    }
}

} // namespace

class TestUpdateClient : public QObject
{
    Q_OBJECT

private slots:
    // The order column is the sign expected from comparing a with b.
    void versionsCompareNumerically_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("1.10 after 1.9") << "1.10"
                                        << "1.9" << 1;
        QTest::newRow("equal") << "2.0.3"
                               << "2.0.3" << 0;
        QTest::newRow("missing part is 0") << "2.0"
                                           << "2.0.0" << 0;
        QTest::newRow("longer is newer") << "2.0.1"
                                         << "2.0" << 1;
        // Parts compare as numbers, so 010 is 10 and beats 9.
        QTest::newRow("leading zeros") << "1.010"
                                       << "1.9" << 1;
        // These parts exceed the 64-bit range, so the comparison must hold without converting a
        // part to a 64-bit integer.
        QTest::newRow("beyond 64 bits") << "1.99999999999999999999"
                                        << "1.99999999999999999998" << 1;
    }
    void versionsCompareNumerically()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(UpdatePaths::compareVersions(a, b), order);
        // Swapping the arguments must negate the result, which also keeps equal pairs at 0.
        QCOMPARE(UpdatePaths::compareVersions(b, a), -order);
    }

    // Only a trailing data/update/<product>/<version> is cut: a path that merely begins with /data
    // keeps it, and a deeper path comes back unchanged.
    void installationFolderCutsOnlyTheUpdateTail_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("installation");
        QTest::addColumn<bool>("isVersionFolder");
        QTest::newRow("version folder") << "/opt/shop/data/update/P/2.1"
                                        << "/opt/shop" << true;
        QTest::newRow("installed under /data") << "/data/shop/data/update/P/2.1"
                                               << "/data/shop" << true;
        QTest::newRow("installation itself") << "/data/shop"
                                             << "/data/shop" << false;
        QTest::newRow("update folder") << "/data/shop/data/update"
                                       << "/data/shop" << false;
        QTest::newRow("product folder") << "/data/shop/data/update/P"
                                        << "/data/shop" << false;
        QTest::newRow("deeper is no version folder") << "/s/data/update/P/2.1/lib"
                                                     << "/s/data/update/P/2.1/lib" << false;
    }
    void installationFolderCutsOnlyTheUpdateTail()
    {
        QFETCH(QString, folder);
        QFETCH(QString, installation);
        QFETCH(bool, isVersionFolder);
        QCOMPARE(UpdatePaths::installationFolder(folder), installation);
        QCOMPARE(UpdatePaths::isVersionFolder(folder), isVersionFolder);
    }

    // In these rows, a folder counts as finished when it has update.txt, no update.rdl and at
    // least two other entries; names that are not numeric versions are passed over.
    void getUpdateFileVersion_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("version");
        QTest::newRow("1.10 is newer than 1.9")
            << QStringList { "1.9:update.txt,a,b", "1.10:update.txt,a,b" } << "1.10";
        QTest::newRow("beta is no version") << QStringList { "beta:update.txt,a,b" } << "";
        QTest::newRow("beta beside a version") << QStringList { "1.9:update.txt,a,b", "beta:update.txt,a,b" } << "1.9";
        QTest::newRow("only update.txt") << QStringList { "1.2:update.txt" } << "";
        QTest::newRow("update.txt and one file") << QStringList { "1.2:update.txt,vesk" } << "";
        QTest::newRow("hidden files count") << QStringList { "1.2:update.txt,.a,.b" } << "1.2";
        QTest::newRow("still described") << QStringList { "1.2:update.txt,update.rdl,a,b" } << "";
        QTest::newRow("no description text") << QStringList { "1.2:a,b,c" } << "";
        // The newest numeric folder is still described, so the result is empty rather than falling
        // back to 1.2.
        QTest::newRow("newest unfinished hides older")
            << QStringList { "1.2:update.txt,a,b", "1.3:update.txt,update.rdl" } << "";
        QTest::newRow("nothing") << QStringList {} << "";
    }
    void getUpdateFileVersion()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, version);
        // A fresh Installation for each row, so folders from one row never reach the next.
        Installation inst;
        makeFolders(inst, folders);
        UpdateClient client;
        QCOMPARE(client.getUpdateFileVersion(), version);
    }

    void descriptionAttributesAndReading()
    {
        Installation inst;
        UpdateClient client;
        // The address names port 1 on the local host; the test checks only the files written, so
        // nothing needs to answer there.
        client.startDownloadProcess(QStringLiteral("ignored"), QStringLiteral("2.1"),
            QStringLiteral("http://127.0.0.1:1/p/pkg-2.1.7z"), QString::fromUtf8("新版本"));
        const QString folder = inst.version(QStringLiteral("2.1"));
        // The description text is stored as UTF-8 with one trailing newline.
        QCOMPARE(readFile(folder + "/update.txt"), QString::fromUtf8("新版本\n").toUtf8());
        const QByteArray rdl = readFile(folder + "/update.rdl");
        QVERIFY2(rdl.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<file "), rdl.constData());
        // SavePath is the absolute version folder and ThreadCount is written as 1.
        QVERIFY2(rdl.contains(QStringLiteral("<file Url=\"http://127.0.0.1:1/p/pkg-2.1.7z\" ThreadCount=\"1\" "
                                             "SavePath=\"%1\" Version=\"2.1\"/>")
                                  .arg(folder)
                                  .toUtf8()),
            rdl.constData());
        QVERIFY(inst.updateLog().contains(QStringLiteral("rdl and update not exists, createUpdateFile")));
        // The address may carry a password: only the owner may read the description.
        struct stat mode;
        QVERIFY(::stat(QFile::encodeName(folder + "/update.rdl").constData(), &mode) == 0);
        // Only the permission bits are compared, masked with 0777.
        QCOMPARE(mode.st_mode & 0777, mode_t(0600));

        // Readers take the first element, whatever its name; a missing or bad
        // thread count is 1.
        const QString other = inst.at(QStringLiteral("other.rdl"));
        writeFile(other,
            "<?xml version=\"1.0\"?><task Version=\"3.0\" Url=\"u\" ThreadCount=\"zero\"><x Version=\"9\"/></task>");
        UpdateClient::Description read;
        QVERIFY(UpdateClient::readDescription(other, read));
        QCOMPARE(read.version, QStringLiteral("3.0"));
        QCOMPARE(read.url, QStringLiteral("u"));
        // A missing SavePath reads as an empty string.
        QCOMPARE(read.savePath, QString());
        QCOMPARE(read.threadCount, 1);
        // A file that does not exist makes the reader return false.
        QVERIFY(!UpdateClient::readDescription(inst.at(QStringLiteral("none.rdl")), read));
    }

    // A description that cannot be read or written is logged with the
    // system's reason.
    void descriptionFailuresSayWhy()
    {
        Installation inst;
        const QString url = QStringLiteral("http://127.0.0.1:1/p/pkg.7z");
        UpdateClient client;
        // A name longer than any folder may have.
        const QString tooLong = QStringLiteral("1.") + QString(300, QLatin1Char('0'));
        client.startDownloadProcess(QString(), tooLong, url, QStringLiteral("x"));
        QString log = inst.updateLog();
        // The system's reason ends in a closing parenthesis, so it closes the logged line.
        QVERIFY2(log.contains(QString::fromLocal8Bit(strerror(ENAMETOOLONG)) + QLatin1Char(')')), qPrintable(log));
        // The failure has a line of its own: a newline before and after the bracketed reason.
        QVERIFY2(QRegularExpression(QStringLiteral("\\nupdate\\.rdl open failer \\(.+\\)\\n")).match(log).hasMatch(),
            qPrintable(log));

        // A folder where the description should be.
        const QString rdl = inst.version(QStringLiteral("2.1")) + QStringLiteral("/update.rdl");
        // Makes a folder named update.rdl, so opening the description as a file fails.
        QVERIFY(QDir().mkpath(rdl));
        QFile probe(rdl);
        // The probe's errorString is the reason the log line must carry below.
        QVERIFY(!probe.open(QIODevice::ReadOnly));
        client.startDownloadProcess(QString(), QStringLiteral("2.1"), url, QStringLiteral("x"));
        log = inst.updateLog();
        QVERIFY2(log.contains(QStringLiteral("rdl open ERROR:2.1 (%1)\n").arg(probe.errorString())), qPrintable(log));
    }

    void describingAgainRewritesOnlyWhatChanged()
    {
        Installation inst;
        const QString url = QStringLiteral("http://127.0.0.1:1/p/pkg.7z");
        UpdateClient client;
        client.startDownloadProcess(QString(), QStringLiteral("2.1"), url, QStringLiteral("first"));
        const QString folder = inst.version(QStringLiteral("2.1"));
        // A partial download beside the description, which a resume would need.
        writeFile(folder + "/pkg.7z.lrdl", "partial");
        // An older finished version, used to show when everything under data/update is removed.
        makeFolders(inst, { "1.0:update.txt,a,b" });

        // Same version and address: the partial download stays to be resumed,
        // and a description readable by all (an older engine wrote it) is
        // kept to its owner from now on.
        QVERIFY(QFile::setPermissions(folder + "/update.rdl",
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        client.startDownloadProcess(QString(), QStringLiteral("2.1"), url, QStringLiteral("second"));
        // The description text is not rewritten when version and address are unchanged, so
        // "second" never appears.
        QCOMPARE(readFile(folder + "/update.txt"), QByteArray("first\n"));
        QCOMPARE(readFile(folder + "/pkg.7z.lrdl"), QByteArray("partial"));
        // Group and other read bits must be cleared, whatever the owner bits are.
        QCOMPARE(QFile::permissions(folder + "/update.rdl") & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
        QVERIFY(QFileInfo::exists(inst.version(QStringLiteral("1.0"))));

        // Another address: everything under data/update starts afresh.
        client.startDownloadProcess(
            QString(), QStringLiteral("2.1"), url + QLatin1String("?2"), QStringLiteral("third"));
        QCOMPARE(readFile(folder + "/update.txt"), QByteArray("third\n"));
        // The partial download and the older version folder both go when the address changes.
        QVERIFY(!QFileInfo::exists(folder + "/pkg.7z.lrdl"));
        QVERIFY(!QFileInfo::exists(inst.version(QStringLiteral("1.0"))));
        QVERIFY(inst.updateLog().contains(QStringLiteral("rdl exists, createUpdateFile")));

        // A finished download is left alone.
        QFile::remove(folder + "/update.rdl");
        client.startDownloadProcess(
            QString(), QStringLiteral("2.1"), QStringLiteral("http://x/y.7z"), QStringLiteral("4"));
        // Neither the new address nor the new text replaces what is there, and no description is
        // recreated.
        QCOMPARE(readFile(folder + "/update.txt"), QByteArray("third\n"));
        QVERIFY(!QFileInfo::exists(folder + "/update.rdl"));

        // A version that is no version never becomes a folder.
        client.startDownloadProcess(QString(), QStringLiteral("../../x"), url, QString());
        QVERIFY(!QFileInfo::exists(inst.at(QStringLiteral("data/x"))));
        QVERIFY(QFileInfo::exists(folder + "/update.txt"));
    }

    void signingScriptBindsProductVersionAndBytes()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath("key.pem");
        const QString package = dir.filePath("shop-2.0.7z");
        // 100000 bytes of 'p' plus "end", so the hash covers a package of some size.
        QVERIFY(writeFile(package, QByteArray(100000, 'p') + "end"));
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                     { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                         QStringLiteral("-out"), key }),
            0);
        QProcess pub;
        pub.start(QStringLiteral("openssl"),
            { QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"), QStringLiteral("-outform"),
                QStringLiteral("DER") });
        QVERIFY(pub.waitForFinished(10000));
        // The raw Ed25519 key forms the last publicKeySize bytes of the DER public key encoding.
        const QByteArray publicKey = pub.readAllStandardOutput().right(Ed25519Signature::publicKeySize);
        const QString script = QStringLiteral(VESK_SOURCE_DIR "/scripts/sign-update.sh");
        // Arguments are key, package, product and version; the signature is written beside the
        // package with a .sig suffix.
        QCOMPARE(QProcess::execute(script, { key, package, QStringLiteral("shop"), QStringLiteral("2.0") }), 0);
        const QByteArray signature = readFile(package + ".sig");
        QCOMPARE(signature.size(), Ed25519Signature::signatureSize);

        // The signed text names the hash as lowercase hex, as toHex produces.
        const QByteArray sha256 = QCryptographicHash::hash(readFile(package), QCryptographicHash::Sha256).toHex();
        const auto verifies = [&](const QByteArray &text) {
            return Ed25519Signature::verify(
                publicKey, signature, reinterpret_cast<const uchar *>(text.constData()), text.size());
        };
        // The signature covers this three-line text, not the package bytes, so changing product or
        // version fails, as the next lines show.
        QVERIFY(verifies("product=shop\nversion=2.0\nsha256=" + sha256 + '\n'));
        QVERIFY(!verifies("product=shop\nversion=2.1\nsha256=" + sha256 + '\n'));
        QVERIFY(!verifies("product=till\nversion=2.0\nsha256=" + sha256 + '\n'));
        QVERIFY(!verifies(readFile(package)));

        // A version the engine could never compare is refused, and no signature is left.
        QFile::remove(package + ".sig");
        QProcess bad;
        bad.start(script, { key, package, QStringLiteral("shop"), QStringLiteral("beta") });
        QVERIFY(bad.waitForFinished(10000));
        // Exit code 2 marks the refused version.
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(!QFileInfo::exists(package + ".sig"));
    }

    // Neither call finds a finished folder: the version is empty, then 9.9 has no folder.
    void startUpdateWithoutAFinishedDownloadKeepsRunning()
    {
        Installation inst;
        UpdateClient client;
        client.startUpdate(QString());
        client.startUpdate(QStringLiteral("9.9"));
        // Still here: nothing ended the process.
        QVERIFY(inst.updateLog().contains(QString::fromUtf8("开始更新，但版本号为空")));
    }

    void startUpdateThatCannotStartTheApplyCopyKeepsRunning()
    {
        // Run in a copy of this program: a wrong end would end the suite.
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        QByteArray output;
        // Exit code 3 and the printed line are reached only when startUpdate returns instead of
        // ending the process.
        QCOMPARE(copy.run(QStringLiteral("unstartable"), {}, &output), 3);
        QVERIFY2(output.contains("still running"), output.constData());
        const QString log = QString::fromUtf8(readFile(copy.filePath(QStringLiteral("data/updateLog.elf"))));
        // The log must name the program inside the 2.0 version folder under this executable's file
        // name.
        const QString program = copy.filePath(QStringLiteral("data/update/P/2.0/"))
            + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY2(log.contains(QString::fromUtf8("启动升级进程失败，程序继续运行:") + program), qPrintable(log));
        // The message logged when closing the main process must be absent.
        QVERIFY(!log.contains(QString::fromUtf8("关闭主进程Q_OS_WIN")));
    }
};

// The copy's scenario: a finished download whose program cannot be run.
int runScenario(const QString &name, const QStringList &)
{
    // Any other scenario returns 1, which the test's check for 3 tells apart.
    if (name != QLatin1String("unstartable"))
        return 1;
    // The copy is a separate process, so the product name must be set again in it.
    SysConfig::setValue(QStringLiteral("System/ProductName"), QStringLiteral("P"));
    const QString folder = QDir::currentPath() + QLatin1String("/data/update/P/2.0/");
    // update.txt plus two files and no description make 2.0 a finished download.
    for (const char *file : { "update.txt", "a", "b" })
        writeFile(folder + QLatin1String(file), "x");
    const QString program = folder + UpdateClient::programFileName();
    writeFile(program, "not a program");
    // Text content and no execute bit, so the program cannot be started.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner);
    UpdateClient client;
    client.startUpdate(QStringLiteral("2.0"));
    std::printf("still running\n");
    return 3;
}

VESK_TEST_MAIN_WITH_SCENARIOS(TestUpdateClient)
#include "tst_updateclient.moc"
