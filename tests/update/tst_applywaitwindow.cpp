// vesk-test: xvfb
// A start that finds an apply at work waits in a window of its own; its
// "退出" button, clicked with the real pointer, ends that start and leaves
// the apply to finish.
#include "updatefixtures.h"
#include "xpointer.h"

#include <csignal>

using namespace UpdateFixtures;

namespace {

struct WindowGeometry
{
    QRect rect;
    QString output;
};

// The place on the screen of the first visible window whose title holds
// name, waiting for it to appear.
WindowGeometry findWindow(const QString &name)
{
    WindowGeometry found;
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            name, QStringLiteral("getwindowgeometry"), QStringLiteral("--shell") });
    if (!xdotool.waitForFinished(30000)) {
        xdotool.kill();
        xdotool.waitForFinished(5000);
        found.output = QStringLiteral("no window named ") + name;
        return found;
    }
    found.output = QString::fromUtf8(xdotool.readAllStandardOutput() + xdotool.readAllStandardError());
    QMap<QString, int> values;
    for (const QString &line : found.output.split(QLatin1Char('\n'))) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    if (values.contains(QStringLiteral("WIDTH")))
        found.rect = QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
            values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    return found;
}

} // namespace

class TestApplyWaitWindow : public QObject
{
    Q_OBJECT

private slots:
    void quitWhileWaitingLeavesTheApplyAlone()
    {
        if (!XPointer::available())
            QSKIP("xdotool is not installed");
        Shop shop;
        QVERIFY(shop.ok);
        // Stopped half way, as a slow disk holds it: part old, part new.
        QProcess apply;
        QVERIFY(shop.stopApplyHalfWay(apply));
        const Snapshot mix = filesBelow(shop.program.folder());
        const QByteArray journal = readFile(shop.program.path("data/updateApply.journal"));
        const QByteArray lock = readFile(shop.program.path("data/updateApply.lock"));
        const Snapshot download = filesBelow(shop.version());
        QVERIFY(mix != shop.oldFiles && mix != shop.newFiles);

        QProcess start;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        start.setProcessEnvironment(env);
        start.setWorkingDirectory(QDir::tempPath());
        start.start(shop.program.path("vesk"), QStringList());
        QVERIFY(start.waitForStarted(10000));
        const WindowGeometry window = findWindow(QString::fromUtf8("正在安装更新"));
        QVERIFY2(window.rect.isValid(), qPrintable(window.output));
        QVERIFY(shop.program.updateLog().contains(QString::fromUtf8("另一个进程正在安装更新，等待安装结束后再启动")));
        QCOMPARE(start.state(), QProcess::Running);

        // The button spans the window's width below the text, a layout
        // margin above the window's lower edge. On a busy machine the window
        // can be mapped before it has its final size or takes input: the
        // place is read again and the click repeated until the start ends.
        WindowGeometry placed = window;
        for (int attempt = 0; attempt < 6 && start.state() != QProcess::NotRunning; ++attempt) {
            const QPoint button(placed.rect.center().x(), placed.rect.bottom() - 22);
            XPointer::play(XPointer::moveSteps(button)
                << QStringLiteral("click") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.08"));
            if (start.waitForFinished(5000))
                break;
            const WindowGeometry again = findWindow(QString::fromUtf8("正在安装更新"));
            if (again.rect.isValid())
                placed = again;
        }
        QVERIFY(start.waitForFinished(5000) || start.state() == QProcess::NotRunning);
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QCOMPARE(start.exitCode(), 0);
        QVERIFY(shop.program.updateLog().contains(QString::fromUtf8("等待更新安装时退出，更新安装未受影响")));
        // Nothing of the application ran, and nothing of the apply moved.
        QVERIFY(markers(shop.program.log()).isEmpty());
        QCOMPARE(filesBelow(shop.program.folder()), mix);
        QCOMPARE(readFile(shop.program.path("data/updateApply.journal")), journal);
        QCOMPARE(readFile(shop.program.path("data/updateApply.lock")), lock);
        QCOMPARE(filesBelow(shop.version()), download);
        QVERIFY(isStopped(apply.processId()));

        // Left alone, the apply still ends with the new version in place.
        ::kill(pid_t(apply.processId()), SIGCONT);
        QVERIFY(apply.waitForFinished(60000));
        QVERIFY2(shop.waitForStart(), qPrintable(shop.program.updateLog()));
        QCOMPARE(markers(shop.program.log()), QStringList { "T:new" });
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(shop.program.path("data/update")), 20000);
        QCOMPARE(filesBelow(shop.program.folder()), shop.newFiles);
    }
};

QTEST_MAIN(TestApplyWaitWindow)
#include "tst_applywaitwindow.moc"
