// vesk-test: xvfb
// The clipboard of a real X display: another process reads what this one
// copied, which it can only do while this one serves the selection.

#include "utils/stringutils.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// The text the --clipboard-get child finds on the clipboard.
QString readByAnotherProcess()
{
    QProcess getter;
    getter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Run the event loop meanwhile: the getter waits for this process to
    // answer its selection request.
    QEventLoop loop;
    QObject::connect(&getter, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&getter, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    getter.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--clipboard-get") });
    loop.exec();
    if (getter.state() != QProcess::NotRunning) {
        getter.kill();
        getter.waitForFinished();
        return QStringLiteral("<getter timed out>");
    }
    if (getter.exitCode() != 0)
        return QStringLiteral("<getter failed>");
    return QString::fromUtf8(getter.readAllStandardOutput());
}

} // namespace

class TestClipboard : public QObject
{
    Q_OBJECT

private slots:
    void copyReachesAnotherProcess()
    {
        const QString text = QStringLiteral("收银台 No.1");
        StringUtils::copyToClipboard(text);
        QCOMPARE(readByAnotherProcess(), text);
        // The selection is left alone.
        QVERIFY(QGuiApplication::clipboard()->text(QClipboard::Selection) != text);
    }

    void copyFromWorkerThread()
    {
        std::unique_ptr<QThread> worker(
            QThread::create([] { StringUtils::copyToClipboard(QStringLiteral("worker")); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("worker"));
        QCOMPARE(readByAnotherProcess(), QStringLiteral("worker"));
    }

    void withoutGuiApplication()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--clipboard-core") });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--clipboard-get") {
        QGuiApplication app(argc, argv);
        std::fputs(QGuiApplication::clipboard()->text().toUtf8().constData(), stdout);
        return 0;
    }
    if (mode == "--clipboard-core") {
        QCoreApplication app(argc, argv);
        StringUtils::copyToClipboard(QStringLiteral("no clipboard here"));
        return 0;
    }
    QGuiApplication app(argc, argv);
    TestClipboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboard.moc"
