// The web view and sound libraries are the program's own, opened at their
// first use: a start that makes neither maps none of QtWebKit or Qt
// Multimedia, and the first browser or sound brings them in and works.

#include "platform/embeddedbrowser.h"
#include "platform/sharedlibrary.h"
#include "platform/soundplayer.h"

#include <QFile>
#include <QScopedPointer>
#include <QWidget>
#include <QtTest>

namespace {

bool isMapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(library);
}

} // namespace

class TestSharedLibrary : public QObject
{
    Q_OBJECT
private slots:
    void heavyLibrariesWaitForFirstUse();
    void missingProgramLibraryReportsWhy();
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

void TestSharedLibrary::missingProgramLibraryReportsWhy()
{
    SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("no_such_part"));
    QVERIFY(!library.isLoaded());
    QVERIFY(library.errorString().contains(QLatin1String("libvesk_no_such_part.so")));
    void (*function)() = reinterpret_cast<void (*)()>(1);
    QVERIFY(!library.bind(function, "anything"));
    QVERIFY(!function);
}

QTEST_MAIN(TestSharedLibrary)
#include "tst_sharedlibrary.moc"
