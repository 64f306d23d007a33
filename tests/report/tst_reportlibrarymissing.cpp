// A program folder without the report library: every report action tells
// the user, the log says why once, and nothing else happens.
#include "core/appfiles.h"
#include "report/reportaction.h"

#include "messageboxanswerer.h"

#include <QFile>
#include <QtTest>

// Checks that each report action fails the same visible way when the report library file is
// missing, and that the log records the load failure only once.
class TestReportLibraryMissing : public QObject
{
    Q_OBJECT

private slots:
    void everyActionTellsTheUserAndTheLogSaysItOnce();
};

void TestReportLibraryMissing::everyActionTellsTheUserAndTheLogSaysItOnce()
{
    // Deleting the library and the old log first means every action below must fail to load the
    // library, and the log count starts from nothing.
    QFile::remove(AppFiles::appFilePath(QStringLiteral("libkprint.so")));
    const QString logPath = AppFiles::appFilePath(QStringLiteral("data/vesk.elf"));
    QFile::remove(logPath);

    // Answers every message box so the failures don't block the test, and records each shown text
    // for the checks below.
    MessageBoxAnswerer answerer(QStringLiteral("确定"));
    // Two separate actions show that the single log entry holds across objects, not once per
    // action.
    ReportAction first(nullptr);
    ReportAction second(nullptr);
    first.setTemplateName(QStringLiteral("日报"));
    first.print();
    first.preview();
    second.design();
    second.exportToExcel();
    QCOMPARE(answerer.messages().size(), 4);
    for (const QString &message : answerer.messages())
        QVERIFY2(message.contains(QStringLiteral("libkprint.so")), qPrintable(message));
    // This load attempt comes after the four actions, so the log count below covers it as well.
    QVERIFY(!ReportAction::loadPrintLibrary());

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).count(QStringLiteral("报表组件无法加载")), 1);
}

QTEST_MAIN(TestReportLibraryMissing)
#include "tst_reportlibrarymissing.moc"
