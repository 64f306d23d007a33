// vesk-test: xvfb
// The print button end to end: the real vesk in a program folder with the
// report library beside it, a form from a script, Enter pressed on the
// button through the X server; the library's trace shows the document and
// the commands that crossed.
#include "reporttrace.h"
#include "veskprogram.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

class TestPrintButtonApp : public QObject
{
    Q_OBJECT

private slots:
    void enterOnTheButtonHandsOverTheForm();
};

void TestPrintButtonApp::enterOnTheButtonHandsOverTheForm()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    VeskProgram program;
    QVERIFY(program.isValid());
    QVERIFY(program.addFixturePackage(QStringLiteral("printdoc")));
    QVERIFY(placeReportLibrary(program.folder()));
    program.writeConfig({});
    const QString tracePath = program.path(QStringLiteral("trace.txt"));

    QProcess vesk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KPRINT_TRACE"), tracePath);
    // No print server: a print can only find no printer.
    env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:9"));
    vesk.setProcessEnvironment(env);
    vesk.start(program.path(QStringLiteral("vesk")), { QStringLiteral("printdoc/start.js") });
    QVERIFY(vesk.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("printdoc ready")), 20000);

    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("打印单据"),
            QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("Return") });
    QVERIFY(xdotool.waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(
        !readTrace(tracePath).isEmpty() && readTrace(tracePath).constLast().first == QLatin1String("Message"), 20000);
    vesk.kill();
    vesk.waitForFinished(5000);

    const QVector<TraceEntry> entries = readTrace(tracePath);
    QCOMPARE(entries.first().first, QStringLiteral("LoadData"));
    QCOMPARE(entries.at(entries.size() - 3).first, QStringLiteral("EndReport"));
    QCOMPARE(entries.at(entries.size() - 2).first, QStringLiteral("Print"));

    const QString text = entries.first().second;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    QVERIFY2(document.isObject(), qPrintable(error.errorString() + QLatin1Char(' ') + text));
    const QJsonObject root = document.object();
    QCOMPARE(root.value(QLatin1String("reportName")).toString(), QStringLiteral("单据"));
    QStringList masters;
    for (const QJsonValue &field : root.value(QLatin1String("masterFields")).toArray())
        masters.append(field.toObject().value(QLatin1String("name")).toString() + QLatin1Char('=')
            + field.toObject().value(QLatin1String("value")).toString());
    QCOMPARE(masters, QStringList({ QStringLiteral("客户=张\"三\\"), QStringLiteral("a=1"), QStringLiteral("b=2") }));

    const QJsonArray rows
        = root.value(QLatin1String("detailData")).toObject().value(QLatin1String("itemList")).toArray();
    QCOMPARE(root.value(QLatin1String("detailData")).toObject().value(QLatin1String("itemCount")).toInt(), 2);
    QCOMPARE(rows.size(), 2);
    const QStringList checks = { QStringLiteral("√"), QStringLiteral("×") };
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        QCOMPARE(row.value(QLatin1String("done")).toString(), checks.at(i));
        QCOMPARE(row.value(QLatin1String("_rowIndex")).toString(), QString::number(i));
    }
    // The header lines of the report: one line announced for 9 cells with the three fields.
    int headerLines = 0;
    for (const TraceEntry &entry : entries) {
        if (entry.first == QLatin1String("AddLine") && entry.second == QLatin1String("{\"CellCount\":9}"))
            ++headerLines;
    }
    QCOMPARE(headerLines, 1);
    QVERIFY(!program.log().contains(QStringLiteral("Error")));
}

QTEST_GUILESS_MAIN(TestPrintButtonApp)
#include "tst_printbuttonapp.moc"
