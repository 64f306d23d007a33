// The demo's report page as a user prints it: the printed list is headed by
// the days of the rows on screen, also after a query the page refused. A
// copy of this program plays the page in a fresh program folder with the
// demo database; the report library's trace shows what it received.
#include "script/host.h"
#include "ui/form.h"
#include "ui/pagemanager.h"

#include "messageboxanswerer.h"
#include "nimbodemo.h"
#include "reporttrace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QtTest>

namespace {

const char ScenarioVariable[] = "VESK_REPORT_SCENARIO";

// The master fields of the last report data the library received, as
// "name=value".
QStringList printedHeader(const QString &tracePath)
{
    QStringList fields;
    for (const TraceEntry &entry : readTrace(tracePath)) {
        if (entry.first != QLatin1String("LoadData"))
            continue;
        fields.clear();
        const QJsonObject root = QJsonDocument::fromJson(entry.second.toUtf8()).object();
        for (const QJsonValue &field : root.value(QLatin1String("masterFields")).toArray()) {
            const QJsonObject object = field.toObject();
            fields.append(object.value(QLatin1String("name")).toString() + QLatin1Char('=')
                + object.value(QLatin1String("value")).toString());
        }
    }
    return fields;
}

int runRefusedQueryThenPrint(const QString &tracePath)
{
    Host host;
    SCENARIO_CHECK(host.initEngine());
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    SCENARIO_CHECK(startDemo(host));
    Form *main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
    SCENARIO_CHECK(main);
    host.engine()->evaluate(
        QStringLiteral("PageManager.showPage(\"nimbo/reportAction/reportAction.js\", \"ReportAction\")"));
    Form *page = nullptr;
    SCENARIO_CHECK(QTest::qWaitFor([&] { return (page = PageManager::findFormByTitle(QString::fromUtf8("报表"))); }));
    auto *status = findIn<QLabel>(page, QStringLiteral("reportStatus"));
    SCENARIO_CHECK(status);
    // The page opens on the last seven days.
    static const QRegularExpression range(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) 至 (\\d{4}-\\d{2}-\\d{2})："));
    const QRegularExpressionMatch shown = range.match(status->text());
    SCENARIO_CHECK(shown.hasMatch());

    auto *from = findIn<QDateEdit>(page, QStringLiteral("reportFrom"));
    SCENARIO_CHECK(from);
    from->setDate(QDate::fromString(shown.captured(2), QStringLiteral("yyyy-MM-dd")).addDays(6));
    auto *query = findIn<QAbstractButton>(page, QStringLiteral("reportQueryButton"));
    SCENARIO_CHECK(query);
    QTest::mouseClick(query, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return status->text() == QString::fromUtf8("开始日期不能晚于结束日期"); })) {
        qCritical("after the query: %s", qPrintable(status->text()));
        return 1;
    }

    auto *print = findIn<QPushButton>(page, QStringLiteral("reportPrint"));
    SCENARIO_CHECK(print);
    print->click();
    QTest::qWait(500);
    const QStringList expected
        = { QString::fromUtf8("从=") + shown.captured(1), QString::fromUtf8("至=") + shown.captured(2) };
    const QStringList header = printedHeader(tracePath);
    if (header != expected) {
        qCritical("printed header: %s", qPrintable(header.join(QLatin1Char(' '))));
        return 1;
    }
    return 0;
}

} // namespace

class TestReportPage : public QObject
{
    Q_OBJECT
private slots:
    void printedRangeIsTheQueriedOne()
    {
        NimboDemoFolder folder;
        const QString unready = folder.prepare();
        QVERIFY2(unready.isEmpty(), qPrintable(unready));
        QVERIFY(placeReportLibrary(QFileInfo(folder.filePath("nimbo.db")).absolutePath()));
        const QString trace = folder.filePath("trace.txt");
        qputenv("KPRINT_TRACE", QFile::encodeName(trace));
        // No print server: a print can only find no printer.
        qputenv("CUPS_SERVER", "127.0.0.1:9");
        const QString failure = folder.run(ScenarioVariable, trace, 60000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString scenario = qEnvironmentVariable(ScenarioVariable);
    if (!scenario.isEmpty())
        return runRefusedQueryThenPrint(scenario);
    TestReportPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportpage.moc"
