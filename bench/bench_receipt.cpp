// Printing a 200-line receipt through Device to a pseudo-terminal (settings,
// template expansion, GBK, the serial port) against writing the same bytes
// to the same terminal with a plain write() loop. Both are timed until the
// other end has read every byte.
#include "devices/device.h"
#include "utils/fileutils.h"
#include "utils/iniconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The number of rows in the detail part of the receipt, passed through detailRows.
const int lineCount = 200;
// Receipts per timed sample: the terminal hands bytes to its far end from a
// kernel work queue, whose wake-up latency would swamp a single receipt.
const int receiptsPerSample = 20;

// The terminal's far end, drained by a thread that counts what arrives.
class Terminal
{
public:
    // The master is granted and unlocked so that the slave can be opened by its path, and that
    // path is what the settings give Device as its port.
    Terminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(m_master);
        unlockpt(m_master);
        m_path = QString::fromLocal8Bit(ptsname(m_master));
        // Raw on both sides: no line-end translation, no echo.
        termios settings;
        tcgetattr(m_master, &settings);
        cfmakeraw(&settings);
        tcsetattr(m_master, TCSANOW, &settings);
        // The 20 ms poll timeout makes the reader check m_stop at least that often, so the
        // destructor's join returns soon after the flag is set.
        m_reader = std::thread([this] {
            char buffer[65536];
            while (!m_stop) {
                pollfd waiting { m_master, POLLIN, 0 };
                if (poll(&waiting, 1, 20) > 0) {
                    const ssize_t got = read(m_master, buffer, sizeof buffer);
                    if (got > 0)
                        m_received += got;
                }
            }
        });
    }
    // Stop, join, close: the descriptor is closed only after the reader thread has finished, so
    // the thread never reads a closed descriptor.
    ~Terminal()
    {
        m_stop = true;
        m_reader.join();
        close(m_master);
    }
    QString path() const { return m_path; }
    long long received() const { return m_received; }
    // Spins until the running byte count reaches total. If five seconds pass first, the process
    // exits with status 2 instead of reporting a time for a receipt that never fully arrived.
    void waitFor(long long total) const
    {
        QElapsedTimer waited;
        waited.start();
        while (m_received < total) {
            std::this_thread::yield();
            if (waited.elapsed() > 5000) {
                std::fprintf(stderr, "bytes lost: %lld of %lld arrived\n", (long long)m_received, total);
                std::exit(2);
            }
        }
    }

private:
    int m_master = -1;
    QString m_path;
    std::thread m_reader;
    std::atomic<bool> m_stop { false };
    std::atomic<long long> m_received { 0 };
};

// Calls run seven times and returns the shortest run in microseconds; the first run always sets
// best.
qint64 bestMicroseconds(const std::function<void()> &run)
{
    qint64 best = -1;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        const qint64 elapsed = timer.nsecsElapsed() / 1000;
        if (best < 0 || elapsed < best)
            best = elapsed;
    }
    return best;
}

// Row i has quantity 1 + i % 3 and price 2.5 + i; for example, row 4 has qty 2 and price 6.5.
QVariantList detailRows()
{
    QVariantList rows;
    for (int i = 0; i < lineCount; ++i)
        rows << QVariantMap { { "name", QStringLiteral("商品%1号").arg(i) }, { "qty", 1 + i % 3 },
            { "price", 2.5 + i } };
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Terminal terminal;

    // Any earlier settings file is removed before new values are written. The block ends the
    // IniConfig's life before Device is constructed.
    QDir().mkpath(FileUtils::appFilePath(QStringLiteral("device")));
    QFile::remove(FileUtils::appFilePath(QStringLiteral("device/posini.ini")));
    {
        IniConfig settings;
        settings.createSetting(QStringLiteral("device//posini.ini"));
        settings.setValue(QStringLiteral("POS_PRINT/pos_port"), QStringLiteral("COM1"));
        settings.setValue(QStringLiteral("POS_PRINT/nCopys"), 1);
        settings.setValue(QStringLiteral("POS_PRINT/nDigits"), 2);
        settings.setValue(QStringLiteral("PORTS/COM1"), terminal.path());
    }
    QFile templateFile(FileUtils::appFilePath(QStringLiteral("bench-receipt.txt")));
    templateFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    templateFile.write("基准小店 @shop!\n#name! #qty! x #price!\n合计 ^price! 大写 ^price~!\n");
    templateFile.close();

    const QVariantList rows = detailRows();
    Device device;
    // Three calls per receipt, with third argument 1, 2 and 3: first a single map holding shop,
    // then the detail rows, then an empty list. Only the last call's result is checked, and a
    // false result ends the program with status 1.
    const auto print = [&] {
        device.posBillPrint(QStringLiteral("bench-receipt.txt"), { QVariantMap { { "shop", "一号店" } } }, 1, false);
        device.posBillPrint(QStringLiteral("bench-receipt.txt"), rows, 2, false);
        if (!device.posBillPrint(QStringLiteral("bench-receipt.txt"), {}, 3, false)) {
            std::fprintf(stderr, "the receipt could not be printed\n");
            std::exit(1);
        }
    };

    // One print to learn the bytes of a receipt.
    long long before = terminal.received();
    print();
    // The pause lets the reader thread drain the terminal, so the difference counts the bytes of
    // one whole receipt.
    QThread::msleep(200);
    const long long receiptSize = terminal.received() - before;

    // Each sample prints receiptsPerSample receipts and waits until all their bytes have arrived.
    // Dividing by receiptsPerSample gives the time per receipt.
    const qint64 device_us = bestMicroseconds([&] {
        const long long start = terminal.received();
        for (int i = 0; i < receiptsPerSample; ++i)
            print();
        terminal.waitFor(start + receiptsPerSample * receiptSize);
    }) / receiptsPerSample;

    // The same number of bytes as one receipt; in raw mode the content does not matter to the
    // terminal.
    const QByteArray bytes(int(receiptSize), 'x');
    const qint64 plain_us = bestMicroseconds([&] {
        const long long start = terminal.received();
        for (int i = 0; i < receiptsPerSample; ++i) {
            // The slave is opened and set raw once per receipt inside the timed loop, so that cost
            // is part of the plain figure.
            const int fd = open(QFile::encodeName(terminal.path()).constData(), O_RDWR | O_NOCTTY);
            termios settings;
            tcgetattr(fd, &settings);
            cfmakeraw(&settings);
            tcsetattr(fd, TCSANOW, &settings);
            const char *data = bytes.constData();
            qint64 left = bytes.size();
            while (left > 0) {
                const ssize_t written = write(fd, data, size_t(left));
                if (written > 0) {
                    data += written;
                    left -= written;
                }
            }
            close(fd);
        }
        terminal.waitFor(start + receiptsPerSample * receiptSize);
    }) / receiptsPerSample;

    std::printf("%d-line receipt (%lld bytes), per receipt: through Device %.2f ms, plain write() loop %.3f ms, "
                "ratio %.1f\n",
        lineCount, receiptSize, device_us / 1000.0, plain_us / 1000.0,
        plain_us > 0 ? double(device_us) / double(plain_us) : 0.0);
    return 0;
}
