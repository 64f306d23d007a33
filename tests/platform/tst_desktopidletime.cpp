// The user's idle time: this application's own input clock where the display
// has no screen-saver extension (offscreen), and the X server's desktop-wide
// counter under Xvfb, where input that never reaches this application counts.

#include "platform/desktopidletime.h"
#include "ui/form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>

namespace {

const char XvfbChildSwitch[] = "--idle-under-xvfb";

// Runs under xvfb-run on the xcb platform; prints what it found and exits 0
// when the desktop's counter answered as expected.
int runXvfbChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool wide = DesktopIdleTime::isDesktopWide();
    QTest::qWait(600);
    const qint64 idle = DesktopIdleTime::millisecondsSinceLastInput();
    // Pointer motion made by another client: this application sees none of it.
    const int moved = QProcess::execute(QStringLiteral("xdotool"), { "mousemove_relative", "--", "5", "5" });
    const qint64 afterInput = DesktopIdleTime::millisecondsSinceLastInput();
    std::printf("wide=%d idle=%lld after=%lld xdotool=%d\n", int(wide), idle, afterInput, moved);
    std::fflush(stdout);
    return wide && idle >= 500 && moved == 0 && afterInput < 400 ? 0 : 1;
}

} // namespace

class TestDesktopIdleTime : public QObject
{
    Q_OBJECT
private slots:
    void withoutTheExtensionTheApplicationsInputCounts()
    {
        QVERIFY(!DesktopIdleTime::isDesktopWide());
        Form form; // starts the application's own clock
        QWidget target;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&target, &press);
        QTRY_VERIFY_WITH_TIMEOUT(form.getLastInputTimeSpan() >= 300, 5000);
        const int before = form.getLastInputTimeSpan();

        QApplication::sendEvent(&target, &press);
        const int after = form.getLastInputTimeSpan();
        QVERIFY2(after < before && after < 300, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    void underXvfbTheDesktopsInputCounts()
    {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xvfb-run or xdotool is not installed");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(xvfbRun, { "-a", QCoreApplication::applicationFilePath(), XvfbChildSwitch });
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], XvfbChildSwitch) == 0)
        return runXvfbChild(argc, argv);
    QApplication app(argc, argv);
    TestDesktopIdleTime test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopidletime.moc"
