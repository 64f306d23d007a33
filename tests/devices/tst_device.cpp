#include "applogtail.h"
#include "devices/device.h"
#include "devices/portnames.h"
#include "utils/fileutils.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A pseudo-terminal pair made by socat: the device opens one end as its
// serial port, the test reads and writes the other.
class PtyPair
{
public:
    PtyPair()
    {
        m_device = m_dir.filePath(QStringLiteral("device-end"));
        m_test = m_dir.filePath(QStringLiteral("test-end"));
        m_socat.start(QStringLiteral("socat"),
            { QStringLiteral("pty,raw,echo=0,link=") + m_device, QStringLiteral("pty,raw,echo=0,link=") + m_test });
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !(QFileInfo::exists(m_device) && QFileInfo::exists(m_test)))
            QThread::msleep(20);
        m_fd = ::open(QFile::encodeName(m_test).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_socat.kill();
        m_socat.waitForFinished();
    }
    bool isValid() const { return m_fd >= 0; }
    QString devicePath() const { return m_device; }

    // What arrived at the test's end: waits until `count` bytes came (or
    // ten seconds passed), then for a moment more to catch any extra byte.
    QByteArray readBytes(int count)
    {
        QByteArray got;
        QDeadlineTimer deadline(10000);
        while (got.size() < count && !deadline.hasExpired())
            got += readNow(50);
        return got + readNow(200);
    }
    // Everything that arrives within `ms`, for checks that nothing does.
    QByteArray readFor(int ms) { return readNow(ms); }
    void writeBytes(const QByteArray &bytes) { (void)!::write(m_fd, bytes.constData(), size_t(bytes.size())); }

private:
    QByteArray readNow(int waitMs)
    {
        QThread::msleep(waitMs);
        char buffer[4096];
        QByteArray got;
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, int(n));
        return got;
    }

    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_device;
    QString m_test;
    int m_fd = -1;
};

// A bare pseudo-terminal whose far end nobody reads until the test does:
// what the device sends waits in the terminal's buffers meanwhile.
class IdlePty
{
public:
    IdlePty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(ptsname(m_master));
        termios settings;
        if (tcgetattr(m_master, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(m_master, TCSANOW, &settings);
        }
        fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    ~IdlePty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString devicePath() const { return m_path; }
    // Until `count` bytes came or three seconds passed, then a moment more
    // for any extra byte.
    QByteArray readBytes(int count)
    {
        QByteArray got;
        QDeadlineTimer deadline(3000);
        QDeadlineTimer extra;
        while (!deadline.hasExpired() && !(got.size() >= count && extra.hasExpired())) {
            if (got.size() >= count && extra.isForever())
                extra.setRemainingTime(100);
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, int(n));
            else
                QThread::msleep(20);
        }
        return got;
    }

private:
    int m_master = -1;
    QString m_path;
};

// Runs `action` once a minute has passed, unless the test is over first.
// What it does undoes a stall (a reader that resumes, a server that wakes):
// a call that waited on it without bound then succeeds, and the test sees
// that; a bounded call has long given up.
class LateRescue
{
public:
    explicit LateRescue(std::function<void()> action)
        : m_thread([this, action] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_wake.wait_for(lock, std::chrono::seconds(60), [this] { return m_over; }))
                action();
        })
    {
    }
    ~LateRescue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_over = false;
    std::thread m_thread;
};

// A FIFO standing in for a printer's device file. With a reader, the reader
// takes nothing until the rescue, as a printer out of paper; without one,
// nobody opens the far end until the rescue.
class StalledFifo
{
public:
    explicit StalledFifo(bool withReader)
        : m_path(m_dir.filePath(QStringLiteral("printer.fifo")))
    {
        m_valid = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
        if (withReader)
            m_reader = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
    }
    ~StalledFifo()
    {
        if (m_reader >= 0)
            ::close(m_reader);
    }
    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    // Takes in everything that comes for a few seconds.
    void drain()
    {
        if (m_reader < 0)
            m_reader = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        QDeadlineTimer deadline(5000);
        char buffer[65536];
        while (!deadline.hasExpired()) {
            if (::read(m_reader, buffer, sizeof buffer) <= 0)
                QThread::msleep(10);
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_valid = false;
    int m_reader = -1;
};

// A print server of the test's own: its own configuration and programs, one
// raw queue "receipts" whose device appends every job to a file, and a socket
// the clients are pointed at.
class OwnCupsd
{
public:
    // `extraSettings` go into cupsd.conf.
    explicit OwnCupsd(const QString &extraSettings = QString())
    {
        const QString cupsd = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
        // cupsd starts every device program through its helper.
        const QString exec = QStringLiteral("/usr/lib/cups/daemon/cups-exec");
        if (cupsd.isEmpty() || !QFileInfo::exists(exec)) {
            m_problem = QStringLiteral("cupsd is not installed (Debian package cups-daemon)");
            return;
        }
        const QString root = m_dir.path();
        for (const char *folder : { "cache", "state", "spool", "log", "ppd", "out", "bin/backend", "bin/daemon" })
            QDir(root).mkpath(QLatin1String(folder));
        // Run as root, cupsd hands jobs to the "lp" user; it refuses programs
        // in folders that others may write.
        for (const char *folder : { "", "/spool", "/out" })
            QFile::setPermissions(root + QLatin1String(folder), QFileDevice::Permissions(0x7777));
        for (const char *folder : { "/bin", "/bin/backend", "/bin/daemon" })
            QFile::setPermissions(root + QLatin1String(folder), QFileDevice::Permissions(0x7755));
        QFile::link(exec, root + QStringLiteral("/bin/daemon/cups-exec"));
        write(QStringLiteral("bin/backend/testfile"),
            QStringLiteral("#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct testfile \"Unknown\" \"Test file\"'; exit 0; }\n"
                           "out=\"${DEVICE_URI#testfile:}\"\n"
                           "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n"));
        QFile::setPermissions(root + QStringLiteral("/bin/backend/testfile"), QFileDevice::Permissions(0x7755));
        // libcups reads CUPS_SERVER once per process: every server of the
        // suite listens where the first one did.
        static QTemporaryDir socketFolder;
        m_socket = socketFolder.filePath(QStringLiteral("cups.sock"));
        QFile::remove(m_socket);
        m_output = root + QStringLiteral("/out/receipts.prn");
        write(QStringLiteral("cupsd.conf"),
            QStringLiteral(
                "Listen %1\nLogLevel info\nBrowsing No\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n%2\n")
                .arg(m_socket, extraSettings));
        write(QStringLiteral("cups-files.conf"),
            QStringLiteral("FileDevice Yes\nServerRoot %1\nServerBin %1/bin\nCacheDir %1/cache\nStateDir %1/state\n"
                           "RequestRoot %1/spool\nTempDir %1/spool\nErrorLog %1/log/error_log\n"
                           "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n")
                .arg(root));
        write(QStringLiteral("printers.conf"),
            QStringLiteral("<Printer receipts>\nDeviceURI testfile:%1\nState Idle\nAccepting Yes\n</Printer>\n")
                .arg(m_output));
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(cupsd,
            { QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                root + QStringLiteral("/cups-files.conf") });
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && !QFileInfo::exists(m_socket) && m_cupsd.state() != QProcess::NotRunning)
            m_cupsd.waitForFinished(50);
        if (!QFileInfo::exists(m_socket))
            m_problem
                = QStringLiteral("cupsd could not run here: ") + QString::fromLocal8Bit(m_cupsd.readAll()) + log();
    }
    ~OwnCupsd()
    {
        resume();
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000))
            m_cupsd.kill();
    }
    QString problem() const { return m_problem; }
    QString socket() const { return m_socket; }
    // A server that stops answering, and one that answers again.
    void stop() { ::kill(pid_t(m_cupsd.processId()), SIGSTOP); }
    void resume() const
    {
        if (m_cupsd.processId() > 0)
            ::kill(pid_t(m_cupsd.processId()), SIGCONT);
    }
    QByteArray output() const
    {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/error_log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    void write(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_socket;
    QString m_output;
    QString m_problem;
};

QString configPath()
{
    return FileUtils::appFilePath(QStringLiteral("device/posini.ini"));
}

void writeConfig(const QString &text)
{
    QDir().mkpath(QFileInfo(configPath()).path());
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

QString configText()
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString writeTemplate(const QString &name, const QString &text)
{
    const QString path = FileUtils::appFilePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
    return name;
}

QVariantList rows(const QVariantMap &row)
{
    return { row };
}

// Prints one receipt in the three calls a script makes.
bool printReceipt(Device &device, const QString &templateName)
{
    device.posBillPrint(templateName, rows({ { "ticket", "A1" } }), 1, false);
    device.posBillPrint(templateName,
        { QVariantMap { { "name", "苹果" }, { "qty", 2 }, { "price", 3.5 } },
            QVariantMap { { "name", "梨" }, { "qty", 1 }, { "price", 4 } } },
        2, false);
    return device.posBillPrint(templateName, rows({ { "paid", 10 } }), 3, false);
}

// Prints a receipt of `count` lines of 40 bytes each.
bool printLines(Device &device, int count)
{
    const QString receipt = writeTemplate(QStringLiteral("long-receipt.txt"), QStringLiteral("#line!\n"));
    QVariantList lines;
    for (int i = 0; i < count; ++i)
        lines << QVariantMap { { "line", QString(39, QLatin1Char('x')) } };
    device.posBillPrint(receipt, {}, 1, false);
    device.posBillPrint(receipt, lines, 2, false);
    return device.posBillPrint(receipt, {}, 3, false);
}

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

    static bool hasSocat() { return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty(); }

private slots:
    void initTestCase()
    {
        if (!hasSocat())
            QSKIP("socat is not installed: no pseudo-terminal pair for the serial tests");
    }

    void portNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mapped");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        const QString folder = FileUtils::getAppPath() + QLatin1Char('/');
        QTest::newRow("COM1") << "COM1"
                              << "" << int(PortNames::Serial) << "/dev/ttyS0";
        QTest::newRow("COM12") << "COM12"
                               << "" << int(PortNames::Serial) << "/dev/ttyS11";
        QTest::newRow("LPT1") << "LPT1"
                              << "" << int(PortNames::DeviceFile) << "/dev/lp0";
        QTest::newRow("COM mapped to a USB adapter") << "COM3"
                                                     << "/dev/ttyUSB0" << int(PortNames::Serial) << "/dev/ttyUSB0";
        QTest::newRow("LPT mapped to a USB printer") << "LPT1"
                                                     << "/dev/usb/lp0" << int(PortNames::DeviceFile) << "/dev/usb/lp0";
        QTest::newRow("LPT mapped to a file") << "LPT1"
                                              << "receipt.prn" << int(PortNames::DeviceFile) << folder + "receipt.prn";
        QTest::newRow("COM mapped to a file") << "COM2"
                                              << "display.out" << int(PortNames::DeviceFile) << folder + "display.out";
        QTest::newRow("a path passes unchanged") << "/dev/usb/lp1"
                                                 << "" << int(PortNames::DeviceFile) << "/dev/usb/lp1";
        QTest::newRow("a terminal path") << "/dev/ttyACM0"
                                         << "" << int(PortNames::Serial) << "/dev/ttyACM0";
        QTest::newRow("lower-case com is a queue") << "com1"
                                                   << "" << int(PortNames::Spooler) << "com1";
        QTest::newRow("a queue") << "receipts"
                                 << "" << int(PortNames::Spooler) << "receipts";
        QTest::newRow("Windows device path is a queue") << "\\\\.\\COM10"
                                                        << "" << int(PortNames::Spooler) << "\\\\.\\COM10";
        QTest::newRow("relative path out of the folder")
            << "COM2"
            << "../outside.prn" << int(PortNames::Refused) << "../outside.prn";
        QTest::newRow("out of the folder through a subfolder")
            << "LPT1"
            << "sub/../../x.prn" << int(PortNames::Refused) << "sub/../../x.prn";
        QTest::newRow("the folder itself") << "LPT1"
                                           << "." << int(PortNames::Refused) << ".";
        QTest::newRow("a .. that stays inside")
            << "LPT1"
            << "sub/../receipt.prn" << int(PortNames::DeviceFile) << folder + "receipt.prn";
    }
    void portNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, mapped);
        QFETCH(int, kind);
        QFETCH(QString, path);
        QMap<QString, QString> configured;
        if (!mapped.isEmpty())
            configured.insert(name, mapped);
        const PortNames::Target target = PortNames::resolve(name, configured);
        QCOMPARE(int(target.kind), kind);
        QCOMPARE(target.path, path);
    }

    // Two copies of a receipt with a title line, a header, two detail rows and
    // a footer, byte for byte, and the print count grows by two.
    void receiptBytesOnASerialPrinter()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=COM1\nTitleline=1\ntwiceheight=1\nFeedlines=3\n"
                                   "nCopys=2\nnPrints=5\nnDigits=2\n[PORTS]\nCOM1=%1\n")
                        .arg(pty.devicePath()));
        const QString receipt = writeTemplate(QStringLiteral("receipt-test.txt"),
            QStringLiteral("测试小店\r\n单号 @ticket!\r\n#name! #qty! #price!\r\n合计 ^price! &paid!\r\n"));
        Device device;
        QVERIFY(printReceipt(device, receipt));

        const QByteArray copy = QByteArray::fromHex("1b401c260a" // initialise, Chinese mode
                                                    "1b21100a" // double height for the title
                                                    "b2e2cad4d0a1b5ea0a" // 测试小店
                                                    "1b401c260a" // back to normal after the title line
                                                    "b5a5bac5204131 0a" // 单号 A1
                                                    "c6bbb9fb20322e303020332e35300a" // 苹果 2.00 3.50
                                                    "c0e620312e303020342e30300a" // 梨 1.00 4.00
                                                    "bacfbcc620372e3530203130 2e30300a" // 合计 7.50 10.00
                                                    "1b64030a"); // feed three lines
        QCOMPARE(pty.readBytes(2 * copy.size()).toHex(' '), (copy + copy).toHex(' '));
        QVERIFY2(configText().contains(QStringLiteral("nPrints=7")), qPrintable(configText()));
    }

    void unopenablePrinterReportsFailure()
    {
        AppLogTail log;
        writeConfig(QStringLiteral(
            "[POS_PRINT]\npos_port=COM9\nnCopys=2\nnPrints=5\n[PORTS]\nCOM9=/dev/pts/no-such-terminal\n"));
        Device device;
        QVERIFY(!printReceipt(device, writeTemplate(QStringLiteral("receipt-test.txt"), QStringLiteral("小店\n"))));
        QVERIFY2(configText().contains(QStringLiteral("nPrints=5")), qPrintable(configText()));
        QVERIFY2(log.newText().contains(QStringLiteral("/dev/pts/no-such-terminal")), qPrintable(log.newText()));
    }

    // A receipt without its template is no receipt: nothing reaches the
    // printer, not even its control codes, the count stays, and the log says
    // which template is missing.
    void missingTemplatePrintsNothing()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=COM1\nnCopys=1\nnPrints=5\n[PORTS]\nCOM1=%1\n")
                        .arg(pty.devicePath()));
        AppLogTail log;
        Device device;
        QVERIFY(!printReceipt(device, FileUtils::appFilePath(QStringLiteral("no-such-receipt.txt"))));
        QCOMPARE(pty.readFor(300).toHex(' '), QByteArray());
        QVERIFY2(configText().contains(QStringLiteral("nPrints=5")), qPrintable(configText()));
        QVERIFY2(log.newText().contains(QStringLiteral("no-such-receipt.txt")), qPrintable(log.newText()));
    }

    void cashDrawerCodes_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("default pulse") << "" << QByteArray::fromHex("1b70003232");
        QTest::newRow("quoted code") << "OpenCashCode=\"27, 112, 1, 60, 120\"\n" << QByteArray::fromHex("1b70013c78");
        QTest::newRow("unquoted commas read as unset") << "OpenCashCode=27,112,1,60,120\n"
                                                       << QByteArray::fromHex("1b70003232");
        QTest::newRow("three numbers send three bytes") << "OpenCashCode=\"16,20,1\"\n"
                                                        << QByteArray::fromHex("101401");
        QTest::newRow("not a number sends zero") << "OpenCashCode=\"27,x,0,50,50\"\n"
                                                 << QByteArray::fromHex("1b00003232");
        // A drawer needs the pulse lengths as bytes, not as GBK text.
        QTest::newRow("codes 128 to 255 are raw bytes") << "OpenCashCode=\"27,112,0,200,255\"\n"
                                                        << QByteArray::fromHex("1b7000c8ff");
    }
    void cashDrawerCodes()
    {
        QFETCH(QString, settings);
        QFETCH(QByteArray, sent);
        PtyPair pty;
        QVERIFY(pty.isValid());
        writeConfig(QStringLiteral("[POS_DRAWER]\nport=COM1\n%1[PORTS]\nCOM1=%2\n").arg(settings, pty.devicePath()));
        Device device;
        device.posOpenCashBox();
        QCOMPARE(pty.readBytes(sent.size()).toHex(' '), sent.toHex(' '));
    }

    // Opening the port again (the drawer after the receipt) leaves alone what
    // the receipt sent and the printer has not taken in yet: here more than
    // the terminal's 4 KB line buffer, read only at the end.
    void nextOpeningKeepsWhatIsStillOnTheWay()
    {
        IdlePty pty;
        QVERIFY(!pty.devicePath().isEmpty());
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=COM1\nnCopys=1\n[POS_DRAWER]\nport=COM1\n[PORTS]\nCOM1=%1\n")
                        .arg(pty.devicePath()));
        const QString receipt = writeTemplate(QStringLiteral("long-receipt.txt"), QStringLiteral("#line!\n"));
        QVariantList lines;
        for (int i = 0; i < 400; ++i)
            lines << QVariantMap { { "line", QStringLiteral("line %1 ..........").arg(i, 3, 10, QLatin1Char('0')) } };
        Device device;
        device.posBillPrint(receipt, {}, 1, false);
        device.posBillPrint(receipt, lines, 2, false);
        QVERIFY(device.posBillPrint(receipt, {}, 3, false));
        device.posOpenCashBox();

        QByteArray expected = QByteArray::fromHex("1b401c260a");
        for (const QVariant &line : lines)
            expected += line.toMap().value("line").toString().toLatin1() + '\n';
        expected += QByteArray::fromHex("1b64000a") + QByteArray::fromHex("1b70003232");
        QVERIFY(expected.size() > 4096);
        const QByteArray got = pty.readBytes(expected.size());
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(got, expected);
    }

    void customerDisplay_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("type 0") << 0 << QByteArray::fromHex("1b401b5141") + "12.50\r";
        QTest::newRow("type 2 (total)") << 2
                                        << QByteArray::fromHex("1b401b5141") + "12.50\r"
                + QByteArray::fromHex("1b7332");
        QTest::newRow("type 5") << 5 << QByteArray::fromHex("1b401b5141") + "12.50\r";
    }
    void customerDisplay()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, sent);
        PtyPair pty;
        QVERIFY(pty.isValid());
        writeConfig(QStringLiteral("[POS_SCREEN]\nPort=\" COM1 \"\n[PORTS]\nCOM1=%1\n").arg(pty.devicePath()));
        Device device;
        QCOMPARE(device.posScreenOut(type, QStringLiteral("12.50")), 0);
        QCOMPARE(pty.readBytes(sent.size()).toHex(' '), sent.toHex(' '));
    }

    // The scale answers a moment after it is asked; a silent scale gives "".
    void scaleFrame()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        writeConfig(
            QStringLiteral("[POS_BALANCE]\nPort=COM1\nReadTimeout=5000\n[PORTS]\nCOM1=%1\n").arg(pty.devicePath()));
        Device device;
        std::thread scale([&pty] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pty.writeBytes("ST,GS\\  1.250kg\r\n");
        });
        const QString weight = device.getWeightData();
        scale.join();
        QCOMPARE(weight, QStringLiteral("  1.250kg\r\n"));

        writeConfig(
            QStringLiteral("[POS_BALANCE]\nPort=COM1\nReadTimeout=300\n[PORTS]\nCOM1=%1\n").arg(pty.devicePath()));
        Device silent;
        QCOMPARE(silent.getWeightData(), QString());
    }

    // A printer that stops taking data fails the copy it stalls in, within
    // seconds: false, the stalled port in the log, and only the copies that
    // went out before it counted.
    void stalledDeviceFile_data()
    {
        QTest::addColumn<bool>("withReader");
        QTest::addColumn<int>("counted");
        QTest::addColumn<QString>("logged");
        // A copy of 40 KB fits the pipe's 64 KB; the second one stalls.
        QTest::newRow("reader stopped") << true << 1 << "写入停滞";
        QTest::newRow("nobody reads") << false << 0 << "打开失败";
    }
    void stalledDeviceFile()
    {
        QFETCH(bool, withReader);
        QFETCH(int, counted);
        QFETCH(QString, logged);
        StalledFifo fifo(withReader);
        QVERIFY(fifo.isValid());
        AppLogTail log;
        writeConfig(
            QStringLiteral("[POS_PRINT]\npos_port=LPT1\nnCopys=3\nnPrints=5\n[PORTS]\nLPT1=%1\n").arg(fifo.path()));
        Device device;
        bool printed = true;
        {
            LateRescue rescue([&fifo] { fifo.drain(); });
            printed = printLines(device, 1000);
        }
        QVERIFY(!printed);
        QVERIFY2(configText().contains(QStringLiteral("nPrints=%1").arg(5 + counted)), qPrintable(configText()));
        const QString text = log.newText();
        QVERIFY2(text.contains(fifo.path()) && text.contains(logged), qPrintable(text));
    }

    // A print server that stops answering, or refuses the job when it is
    // finished, fails the print: false, nothing counted, the queue in the log.
    void spoolerFailures_data()
    {
        QTest::addColumn<QString>("serverSettings");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("server stopped answering") << "" << true;
        QTest::newRow("request body over the server's limit") << "LimitRequestBody 2048" << false;
    }
    void spoolerFailures()
    {
        QFETCH(QString, serverSettings);
        QFETCH(bool, stopped);
        OwnCupsd cupsd(serverSettings);
        if (!cupsd.problem().isEmpty())
            QSKIP(qPrintable(cupsd.problem()));
        qputenv("CUPS_SERVER", QFile::encodeName(cupsd.socket()));
        AppLogTail log;
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=receipts\nnCopys=1\nnPrints=5\n"));
        Device device;
        if (stopped)
            cupsd.stop();
        bool printed = true;
        {
            LateRescue rescue([&cupsd] { cupsd.resume(); });
            printed = printLines(device, 200);
        }
        cupsd.resume();
        QVERIFY(!printed);
        QVERIFY2(configText().contains(QStringLiteral("nPrints=5")), qPrintable(configText()));
        const QString text = log.newText();
        QVERIFY2(text.contains(QStringLiteral("receipts")), qPrintable(text + cupsd.log()));
    }

    // Copies beyond nine are a typo: nine go out and the value is logged.
    void copiesAreBounded_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("copies");
        QTest::newRow("none") << "0" << 0;
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("nine") << "9" << 9;
        QTest::newRow("ten") << "10" << 9;
        QTest::newRow("a thousand") << "1000" << 9;
    }
    void copiesAreBounded()
    {
        QFETCH(QString, setting);
        QFETCH(int, copies);
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("receipt.prn"));
        AppLogTail log;
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=LPT1\nnCopys=%1\nnPrints=5\n[PORTS]\nLPT1=%2\n")
                        .arg(setting, output));
        Device device;
        QVERIFY(printReceipt(device, writeTemplate(QStringLiteral("receipt-test.txt"), QStringLiteral("小店\n"))));
        QFile file(output);
        const QByteArray got = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QCOMPARE(got.toHex(' '), QByteArray::fromHex("1b401c260a d0a1b5ea0a 1b64000a").repeated(copies).toHex(' '));
        QVERIFY2(configText().contains(QStringLiteral("nPrints=%1").arg(5 + copies)), qPrintable(configText()));
        QCOMPARE(log.newText().contains(QStringLiteral("nCopys")), setting.toInt() > 9);
    }

    // A person (or a second program) changes the printer between two receipts,
    // within one tick of the file clock and at the same size: the next receipt
    // goes to the new printer, and the count written after it keeps the change.
    void configurationChangedBetweenReceiptsIsKept()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.prn"));
        const QString other = dir.filePath(QStringLiteral("other.prn"));
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=LPT1\nnCopys=1\nnPrints=5\n[PORTS]\nLPT1=%1\n").arg(first));
        const QString receipt = writeTemplate(QStringLiteral("receipt-test.txt"), QStringLiteral("小店\n"));
        Device device;
        QVERIFY(printReceipt(device, receipt));
        QVERIFY2(configText().contains(QStringLiteral("nPrints=6")), qPrintable(configText()));

        const QFileInfo written(configPath());
        const QDateTime tick = written.lastModified();
        QString edited = configText();
        edited.replace(first, other);
        writeConfig(edited);
        {
            QFile file(configPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(tick, QFileDevice::FileModificationTime));
        }
        QCOMPARE(QFileInfo(configPath()).size(), written.size());
        QCOMPARE(QFileInfo(configPath()).lastModified(), tick);

        QVERIFY(printReceipt(device, receipt));
        const QByteArray copy = QByteArray::fromHex("1b401c260a d0a1b5ea0a 1b64000a");
        QFile firstFile(first), otherFile(other);
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        QCOMPARE(firstFile.readAll().toHex(' '), copy.toHex(' '));
        QVERIFY(otherFile.open(QIODevice::ReadOnly));
        QCOMPARE(otherFile.readAll().toHex(' '), copy.toHex(' '));
        QVERIFY2(configText().contains(QStringLiteral("LPT1=") + other), qPrintable(configText()));
        QVERIFY2(configText().contains(QStringLiteral("nPrints=7")), qPrintable(configText()));
    }

    // "../outside.prn" in [PORTS] writes nothing beside the program folder.
    void portPathOutOfTheFolderIsRefused()
    {
        const QString outside = QDir::cleanPath(FileUtils::getAppPath() + QStringLiteral("/../outside.prn"));
        QFile::remove(outside);
        AppLogTail log;
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=COM2\nnCopys=1\n[PORTS]\nCOM2=../outside.prn\n"));
        Device device;
        const bool printed
            = printReceipt(device, writeTemplate(QStringLiteral("receipt-test.txt"), QStringLiteral("小店\n")));
        const bool written = QFile::remove(outside);
        QVERIFY(!printed);
        QVERIFY(!written);
        QVERIFY2(log.newText().contains(QStringLiteral("../outside.prn")), qPrintable(log.newText()));
    }

    // A wait set far too long ends after ten seconds (logged): a scale that
    // answers only after a minute is not waited for.
    void scaleWaitIsBounded()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        AppLogTail log;
        writeConfig(
            QStringLiteral("[POS_BALANCE]\nPort=COM1\nReadTimeout=99999999\n[PORTS]\nCOM1=%1\n").arg(pty.devicePath()));
        Device device;
        QString weight;
        {
            LateRescue rescue([&pty] { pty.writeBytes("ST,GS\\  1.250kg\r\n"); });
            weight = device.getWeightData();
        }
        QCOMPARE(weight, QString());
        QVERIFY2(log.newText().contains(QStringLiteral("ReadTimeout")), qPrintable(log.newText()));
    }

    // Settings a serial line cannot take fail the open and are logged; nothing is sent.
    void refusedSerialSettings_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("logged");
        QTest::newRow("baud 0") << "0,n,8,1"
                                << "波特率 0 无效";
        QTest::newRow("no numbers") << "a,b,c,d"
                                    << "波特率 0 无效";
        QTest::newRow("data bits 0") << "9600,n,0,1"
                                     << "数据位 0 无效";
    }
    void refusedSerialSettings()
    {
        QFETCH(QString, parameters);
        QFETCH(QString, logged);
        PtyPair pty;
        QVERIFY(pty.isValid());
        AppLogTail log;
        writeConfig(QStringLiteral("[POS_DRAWER]\nport=COM1\nCashBoxInitParam=\"%1\"\n[PORTS]\nCOM1=%2\n")
                        .arg(parameters, pty.devicePath()));
        Device device;
        device.posOpenCashBox();
        QCOMPARE(pty.readFor(500), QByteArray());
        QVERIFY2(log.newText().contains(logged), qPrintable(log.newText()));
    }

    // A receipt on a print queue arrives as one raw job, byte for byte.
    void receiptOnAPrintQueue()
    {
        OwnCupsd cupsd;
        if (!cupsd.problem().isEmpty())
            QSKIP(qPrintable(cupsd.problem()));
        qputenv("CUPS_SERVER", QFile::encodeName(cupsd.socket()));
        writeConfig(QStringLiteral("[POS_PRINT]\npos_port=receipts\nnCopys=1\nFeedlines=2\n"));
        Device device;
        QVERIFY(
            printReceipt(device, writeTemplate(QStringLiteral("receipt-test.txt"), QStringLiteral("小店 @ticket!\n"))));
        const QByteArray expected = QByteArray::fromHex("1b401c260a"
                                                        "d0a1b5ea204131 0a"
                                                        "1b64020a");
        QTRY_VERIFY2_WITH_TIMEOUT(cupsd.output() == expected,
            qPrintable(cupsd.log().split(QLatin1Char('\n')).filter(QStringLiteral("[Job")).join(QLatin1Char('\n'))),
            30000);
        QVERIFY2(configText().contains(QStringLiteral("nPrints=1")), qPrintable(cupsd.log()));
    }
};

QTEST_MAIN(TestDevice)
#include "tst_device.moc"
