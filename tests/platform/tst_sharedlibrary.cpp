// Libraries that a start does not need are opened at their first use: a
// start that makes no browser or sound maps none of QtWebKit or Qt
// Multimedia, and the first browser or sound brings them in and works. The
// program itself starts without the network stack, D-Bus, X11 Extras, SQLite,
// the spreadsheet libraries, libcrypto, the general archive library (its
// packages are read without it) and the printing system, and the first
// download and workbook bring in what they need. The functions a start runs
// lie side by side in the program, so that starting reads little of its code.

#include "localhttpserver.h"
#include "platform/embeddedbrowser.h"
#include "platform/sharedlibrary.h"
#include "platform/soundplayer.h"
#include "veskprogram.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopedPointer>
#include <QSet>
#include <QWidget>
#include <QtTest>

namespace {

bool isMapped(const char *library, const QString &process = QStringLiteral("self"))
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(library);
}

// Waits, serving the event loop, until the log holds the text or the program ends.
bool waitForLog(const VeskProgram &program, const QProcess &vesk, const QString &text)
{
    const QDeadlineTimer deadline(30000);
    while (!program.log().contains(text) && !deadline.hasExpired() && vesk.state() == QProcess::Running)
        QTest::qWait(20);
    return program.log().contains(text);
}

} // namespace

class TestSharedLibrary : public QObject
{
    Q_OBJECT
private slots:
    void heavyLibrariesWaitForFirstUse();
    void programStartsWithoutLateLibraries();
    void missingProgramLibraryReportsWhy();
    void startPathLiesTogether();
};

void TestSharedLibrary::heavyLibrariesWaitForFirstUse()
{
    QVERIFY(!isMapped("libQt5WebKit"));
    QVERIFY(!isMapped("libQt5Multimedia"));

    EmbeddedBrowser *browser = EmbeddedBrowser::create();
    QScopedPointer<QWidget> view(browser->view());
    QVERIFY(isMapped("libQt5WebKitWidgets.so"));
    QVERIFY(isMapped("libQt5WebKit.so"));
    QVERIFY(!isMapped("libQt5Multimedia"));
    QCOMPARE(view->metaObject()->className(), "QWebView");
    // The view made by the library answers through the engine's browser.
    browser->writeHtml(QStringLiteral("<title>lazy</title><p id=a>text</p>"));
    const QVariant document = browser->object(QStringLiteral("Document"));
    QVERIFY(browser->isHandle(document));
    QCOMPARE(browser->readProperty(document, QStringLiteral("title")).toString(), QStringLiteral("lazy"));

    // No file: the library is opened, and nothing is left loading when the
    // test quits without an event loop.
    SoundPlayer::playOnce(QString());
    QVERIFY(isMapped("libQt5Multimedia.so"));
}

void TestSharedLibrary::programStartsWithoutLateLibraries()
{
    LocalHttpServer server;
    server.answer(QStringLiteral("/late.txt"), 200, "late body");
    VeskProgram program;
    QVERIFY(program.isValid());
    QVERIFY(program.addFixturePackage(QStringLiteral("hostapp")));
    QProcess vesk;
    program.startProcess(vesk, { QStringLiteral("hostapp/latelibs.js"), QStringLiteral("-"), server.base() });
    QVERIFY(vesk.waitForStarted());
    QVERIFY2(waitForLog(program, vesk, QStringLiteral("T:started")), qPrintable(program.log()));
    const QString pid = QString::number(vesk.processId());
    const char *late[] = { "libQt5Network", "libgssapi", "libQt5DBus", "libxlsxwriter", "libminizip", "libfreexl",
        "libXss", "libQt5X11Extras", "libsqlite3", "libcrypto", "libcups", "libQt5WebKit", "libQt5Multimedia",
        "libarchive", "libxml2", "libnettle" };
    for (const char *library : late)
        QVERIFY2(!isMapped(library, pid), library);
    // Qt's test library serves a script's UI tests, serial ports its devices.
    for (const char *library : { "libQt5Test", "libQt5SerialPort", "libudev" })
        QVERIFY2(!isMapped(library, pid), library);

    QVERIFY(program.writeFile(QStringLiteral("go"), "x"));
    QVERIFY2(waitForLog(program, vesk, QStringLiteral("T:xlsx")), qPrintable(program.log()));
    QVERIFY(isMapped("libQt5Network.so", pid));
    QVERIFY(isMapped("libxlsxwriter.so", pid));
    QVERIFY(program.writeFile(QStringLiteral("release"), "x"));
    QVERIFY(vesk.waitForFinished(20000));

    const QString log = program.log();
    QVERIFY2(log.contains(QLatin1String("T:http false late body")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("T:xlsx true true")), qPrintable(log));
    QCOMPARE(server.requests, QStringList { QStringLiteral("/late.txt") });
}

void TestSharedLibrary::missingProgramLibraryReportsWhy()
{
    SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("no_such_part"));
    QVERIFY(!library.isLoaded());
    QVERIFY(library.errorString().contains(QLatin1String("libvesk_no_such_part.so")));
    void (*function)() = reinterpret_cast<void (*)()>(1);
    QVERIFY(!library.bind(function, "anything"));
    QVERIFY(!function);
}

// The build lays out the functions listed in engine/startpath.txt side by
// side; without it they are spread over the whole program.
void TestSharedLibrary::startPathLiesTogether()
{
    QFile list(QStringLiteral(VESK_SOURCE_DIR "/engine/startpath.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QSet<QByteArray> listed;
    for (const QByteArray &line : list.readAll().split('\n')) {
        // A function's own section is named after it; start-up and cold parts are placed by the compiler.
        if (line.startsWith(".text._Z"))
            listed.insert(line.mid(6).trimmed());
    }
    QVERIFY(listed.size() > 100);

    QProcess nm;
    nm.start(QStringLiteral("nm"), { QStringLiteral("-S"), QStringLiteral("--defined-only"),
                                       QStringLiteral(VESK_BIN_DIR "/vesk") });
    QVERIFY(nm.waitForFinished(60000));
    qulonglong first = ~0ULL, end = 0, bytes = 0;
    int found = 0;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4 || !listed.contains(fields.at(3)))
            continue;
        const qulonglong address = fields.at(0).toULongLong(nullptr, 16);
        const qulonglong size = fields.at(1).toULongLong(nullptr, 16);
        first = qMin(first, address);
        end = qMax(end, address + size);
        bytes += size;
        ++found;
    }
    QVERIFY2(found * 2 >= listed.size(),
        qPrintable(QStringLiteral("%1 of %2 listed functions are left; run scripts/startpath.sh")
                       .arg(found)
                       .arg(listed.size())));
    QVERIFY2(end - first < bytes * 2,
        qPrintable(QStringLiteral("%1 bytes of start path spread over %2").arg(bytes).arg(end - first)));
}

QTEST_MAIN(TestSharedLibrary)
#include "tst_sharedlibrary.moc"
