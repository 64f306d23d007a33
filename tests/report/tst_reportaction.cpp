// The default report as the report library receives it, read back from the
// library's trace file: the command sequence, the export's file dialog, and
// the report-data document a print button builds from its form.
#include "controls/textedit.h"
#include "core/appfiles.h"
#include "grid/checkboxcolumn.h"
#include "grid/datagrid.h"
#include "grid/datetimecolumn.h"
#include "grid/numbercolumn.h"
#include "grid/textcolumn.h"
#include "report/jsontextwriter.h"
#include "report/printbutton.h"
#include "report/reportaction.h"
#include "ui/qdropdownpanel.h"

#include "messageboxanswerer.h"
#include "reporttrace.h"
#include "shownform.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A trace entry in short: the command with what tells the lines apart.
QString summary(const TraceEntry &entry)
{
    // The trace's second field is parsed as a JSON object; text that isn't such an object gives an
    // empty one, so the lookups below fall back to 0, false or an empty string instead of failing.
    const QJsonObject p = QJsonDocument::fromJson(entry.second.toUtf8()).object();
    // Only the announced cell count tells lines apart, so a line becomes e.g. "AddLine 9".
    if (entry.first == QLatin1String("AddLine"))
        return QStringLiteral("AddLine %1").arg(p.value(QLatin1String("CellCount")).toInt());
    if (entry.first == QLatin1String("AddCell")) {
        // Fixed decimals only where a cell asks for them.
        const int decimals = p.value(QLatin1String("Decimal")).toInt(-1);
        // Text, Width, FontSize, HorzAlign and LeftLine only; the other borders are not compared.
        // The title cell checked in parameterTexts (Text 日报, Width 900, FontSize 20, HorzAlign 1,
        // LeftLine false, Decimal -1) becomes "AddCell 日报|900|20|1|-" with no decimals part.
        return QStringLiteral("AddCell %1|%2|%3|%4|%5")
                   .arg(p.value(QLatin1String("Text")).toString())
                   .arg(p.value(QLatin1String("Width")).toInt())
                   .arg(p.value(QLatin1String("FontSize")).toInt())
                   .arg(p.value(QLatin1String("HorzAlign")).toInt())
                   .arg(p.value(QLatin1String("LeftLine")).toBool() ? QStringLiteral("box") : QStringLiteral("-"))
            + (decimals >= 0 ? QStringLiteral("|.%1").arg(decimals) : QString());
    }
    // Margins keep their raw parameter text, so the member order the library received is compared
    // as well.
    if (entry.first == QLatin1String("SetReportMargin"))
        return QStringLiteral("SetReportMargin ") + entry.second;
    // Any other command is reduced to its name; its parameters are not compared here.
    return entry.first;
}

// One summary per trace entry, in the order the library wrote them.
QStringList summaries(const QVector<TraceEntry> &entries)
{
    QStringList list;
    for (const TraceEntry &entry : entries)
        list.append(summary(entry));
    return list;
}

// Command names alone, for tests that check only the sequence.
QStringList commandsOf(const QVector<TraceEntry> &entries)
{
    QStringList list;
    for (const TraceEntry &entry : entries)
        list.append(entry.first);
    return list;
}

// The opening both commandSequence rows share: create, page margins, a one-cell title line (width
// 900, size 20, with a margin of its own), then a one-cell blank line.
const QStringList titleAndBlank = { QStringLiteral("CreateReport"),
    QStringLiteral("SetReportMargin {\"Bottom\":5,\"Left\":20,\"Right\":20,\"Top\":5}"), QStringLiteral("AddLine 1"),
    QStringLiteral("SetReportMargin {\"Value\":50}"), QStringLiteral("AddCell 日报|900|20|1|-"),
    QStringLiteral("EndLine"), QStringLiteral("AddLine 1"), QStringLiteral("AddCell |900|9|0|-"),
    QStringLiteral("EndLine") };

// The two detail fields as they follow the header: a boxed caption line with each field's name,
// then a boxed line whose cells are the names prefixed with '#'. Two fields give "AddLine 2".
const QStringList detailBlock = { QStringLiteral("AddLine 2"), QStringLiteral("AddCell 品名|100|9|0|box"),
    QStringLiteral("AddCell 数量|100|9|0|box"), QStringLiteral("EndLine"), QStringLiteral("AddLine 2"),
    QStringLiteral("AddCell #品名|100|9|0|box"), QStringLiteral("AddCell #数量|100|9|0|box"),
    QStringLiteral("EndLine") };

// Used as the answerer for every modal these tests only need gone: a QDialog is rejected, which
// closes a preview or design window and cancels a file dialog, and any other widget is left alone.
void closeDialog(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
}

} // namespace

// Each test reads what the report library wrote to the trace file; init deletes that file first,
// so a test sees only its own commands.
class TestReportAction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandSequence_data();
    void commandSequence();
    void parameterTexts();
    void exportAsksInDocumentsThenTheLastFolder_data();
    void exportAsksInDocumentsThenTheLastFolder();
    void cancelledExportSendsNoCommand();
    void exportNameChangesOnlyAMissingSuffix_data();
    void exportNameChangesOnlyAMissingSuffix();
    void jsonTextWriterEscapes_data();
    void jsonTextWriterEscapes();
    void documentOfAForm();
    void numbersAreRightAlignedAndSummedColumnsTotalled();
    void formWithoutGridDeletesTheProgramFoldersTable();
    void buttonTextAndPanel();

private:
    // Returns null when the form cannot be shown active, so callers check it with QVERIFY.
    PrintButton *shownPrintButton(const QString &script);
    // Reads the trace file anew on each call, so it reflects every command written up to that
    // moment.
    QVector<TraceEntry> trace() const { return readTrace(m_trace); }

    // Holds the trace file, is made the current directory and is where exports go; m_home stands
    // in as HOME.
    QTemporaryDir m_elsewhere;
    QTemporaryDir m_home;
    QString m_trace;
    ScriptFixture m_fx;
    // A QPointer becomes null if the form is destroyed elsewhere, and deleting null does nothing,
    // so cleanup needs no check.
    QPointer<Form> m_form;
};

// Runs once: places the library, points HOME and the trace variable at the temporary folders,
// moves the current directory into m_elsewhere, then loads the library and registers the classes
// the form scripts construct with new.
void TestReportAction::initTestCase()
{
    QVERIFY(placeReportLibrary());
    // The user's documents folder, as the desktop names it.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // With no config folder given, the desktop's documents folder is looked up from the temporary
    // HOME alone.
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Documents")));
    m_trace = m_elsewhere.filePath(QStringLiteral("trace.txt"));
    // The library writes its commands to the path in this variable; trace() reads them back from
    // there.
    qputenv("KPRINT_TRACE", QFile::encodeName(m_trace));
    // Relative names must not follow the current directory.
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    QVERIFY(ReportAction::loadPrintLibrary());
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<CheckBoxColumn>(&m_fx.engine, "CheckBoxColumn");
    ScriptClasses::registerScriptClass<NumberColumn>(&m_fx.engine, "NumberColumn");
    ScriptClasses::registerScriptClass<DateTimeColumn>(&m_fx.engine, "DateTimeColumn");
    ScriptClasses::registerScriptClass<PrintButton>(&m_fx.engine, "PrintButton");
}

void TestReportAction::init()
{
    // A fresh trace per test, so earlier tests' commands never show up in a comparison.
    QFile::remove(m_trace);
}

void TestReportAction::cleanup()
{
    // Objects queued with deleteLater are destroyed here, before the next test builds its form.
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

PrintButton *TestReportAction::shownPrintButton(const QString &script)
{
    m_form = m_fx.newForm();
    // The caller's script runs between the button's creation and its adding, so it may use both
    // form and pb; the button is always added last, after any controls the script adds.
    m_fx.eval(QStringLiteral("form.Width = 500; form.Height = 400; var pb = new PrintButton(); pb.ReportName = '日报';")
        + script + QStringLiteral("form.addControl(pb);"));
    if (!ScriptFixture::showActive(m_form))
        return nullptr;
    // The script variable pb is fetched back and cast; a non-PrintButton gives null.
    return qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
}

void TestReportAction::commandSequence_data()
{
    QTest::addColumn<int>("headerFields");
    QTest::addColumn<QStringList>("expected");
    // With no header fields the title and blank line lead straight into the details, and the
    // report ends with a preview.
    QTest::newRow("no header fields") << 0 << titleAndBlank + detailBlock + QStringList { "EndReport", "Preview" };
    // Three fields to a line, each as a name cell and a value cell; the
    // second line is announced with 9 cells as well.
    const QStringList header = { "AddLine 9", "AddCell a|100|9|0|-", "AddCell @a|100|9|0|-", "AddCell b|100|9|0|-",
        "AddCell @b|100|9|0|-", "AddCell c|100|9|0|-", "AddCell @c|100|9|0|-", "EndLine", "AddLine 9",
        "AddCell d|100|9|0|-", "AddCell @d|100|9|0|-", "EndLine", "AddLine 1", "AddCell |900|9|0|-", "EndLine" };
    QTest::newRow("four header fields") << 4
                                        << titleAndBlank + header + detailBlock
            + QStringList { "EndReport", "Preview" };
}

void TestReportAction::commandSequence()
{
    QFETCH(int, headerFields);
    QFETCH(QStringList, expected);
    ReportAction action(nullptr);
    action.setTemplateName(QStringLiteral("日报"));
    // Names come from 'a' + i, giving a, b, c and d.
    for (int i = 0; i < headerFields; ++i)
        action.addHeaderField(QString(QLatin1Char('a' + i)), QStringLiteral("v"), 100);
    action.addDetailField(QStringLiteral("品名"), QStringLiteral("name"), 100);
    action.addDetailField(QStringLiteral("数量"), QStringLiteral("qty"), 100);
    // preview blocks on its modal; the answerer closes it, and answered() proves a modal actually
    // appeared.
    ModalAnswerer closer(closeDialog);
    action.preview();
    QVERIFY(closer.answered());
    QCOMPARE(summaries(trace()), expected);
}

void TestReportAction::parameterTexts()
{
    ReportAction action(nullptr);
    action.setTemplateName(QStringLiteral("日报"));
    ModalAnswerer closer(closeDialog);
    // With no detail fields the design command follows EndReport, and a Message entry comes last.
    action.design();
    const QVector<TraceEntry> entries = trace();
    // No detail fields: title line, blank line, end.
    QCOMPARE(commandsOf(entries),
        QStringList({ "CreateReport", "SetReportMargin", "AddLine", "SetReportMargin", "AddCell", "EndLine", "AddLine",
            "AddCell", "EndLine", "EndReport", "Design", "Message" }));
    // Keys come out sorted by name; Orientation is sent along with the template name.
    QCOMPARE(entries.at(0).second, QStringLiteral("{\"Orientation\":1,\"TemplateName\":\"日报\"}"));
    // Every border member is sent, each with a width of 1, and Decimal is present as -1 even where
    // no decimals are asked for.
    QCOMPARE(entries.at(4).second,
        QStringLiteral("{\"BottomLine\":false,\"BottomLineWidth\":1,\"Decimal\":-1,\"FontSize\":20,\"HorzAlign\":1,"
                       "\"LeftLine\":false,\"LeftLineWidth\":1,\"RightLine\":false,\"RightLineWidth\":1,"
                       "\"Text\":\"日报\",\"TopLine\":false,\"TopLineWidth\":1,\"VertAlign\":1,\"Width\":900,"
                       "\"WordWrap\":true}"));
    // EndLine (index 5) and Design (index 10) carry an empty object rather than no parameters.
    QCOMPARE(entries.at(5).second, QStringLiteral("{}"));
    QCOMPARE(entries.at(10).second, QStringLiteral("{}"));
}

// The first export of a run asks in the user's documents, the next ones in
// the folder the last one went to; a file written is announced with its path.
// The name offered ends as the library writes (Office Open XML), and the
// dialog lists earlier exports of both spreadsheet formats.
void TestReportAction::exportAsksInDocumentsThenTheLastFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("firstExport");
    // Only this first row sees firstExport true; the folder it leaves behind is where later rows
    // are asked, so the rows must run in this order and no earlier test may export.
    QTest::newRow(".xlsx stays") << QStringLiteral("销售.xlsx") << QStringLiteral("销售.xlsx") << true;
    // An upper-case suffix is kept as typed; nothing is appended.
    QTest::newRow("the case counts") << QStringLiteral("销售.XLSX") << QStringLiteral("销售.XLSX") << false;
    // A bare name gets the library's suffix appended.
    QTest::newRow("no suffix") << QStringLiteral("销售") << QStringLiteral("销售.xlsx") << false;
    QTest::newRow(".xls stays") << QStringLiteral("旧.xls") << QStringLiteral("旧.xls") << false;
}

void TestReportAction::exportAsksInDocumentsThenTheLastFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(bool, firstExport);
    QFile::remove(m_elsewhere.filePath(sent));
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    ReportAction action(nullptr);
    action.setTemplateName(QStringLiteral("日报"));
    action.addDetailField(QStringLiteral("品名"), QStringLiteral("name"), 100);
    QString askedFolder;
    QString askedName;
    QStringList listed;
    const QString chosen = m_elsewhere.filePath(typed);
    const QStringList earlier = { QStringLiteral("上月.xls"), QStringLiteral("上周.xlsx") };
    // Empty files of both spreadsheet formats, plus a text file the dialog's filter must leave out
    // of the list.
    for (const QString &name : earlier + QStringList { QStringLiteral("说明.txt") }) {
        QFile file(m_elsewhere.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Non-file dialogs are just closed; the file dialog is read, filled in and accepted.
    ModalAnswerer answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return closeDialog(modal);
        // The folder the dialog opened on and the name it offered before anything is typed.
        askedFolder = dialog->directory().absolutePath();
        askedName = dialog->selectedFiles().value(0);
        // What the dialog's file list shows of the folder it opened on, once
        // the folder has been read.
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        // On the first export the dialog opens on the empty documents folder, which has nothing to
        // list.
        if (view && !firstExport) {
            // What was listed is checked below, once the dialog is done.
            (void)QTest::qWaitFor([&] {
                listed.clear();
                for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                    listed.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
                return listed.contains(earlier.constFirst()) && listed.contains(earlier.constLast());
            });
        }
        // The full path is typed, so the export's target folder does not depend on where the
        // dialog opened.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(chosen);
        static_cast<QDialog *>(dialog)->accept();
    });
    // Blocks until the answerer has accepted the file dialog.
    action.exportToExcel();
    QVERIFY(answer.answered());
    QCOMPARE(askedFolder, firstExport ? m_home.filePath(QStringLiteral("Documents")) : m_elsewhere.path());
    // The offered name begins with the template name and a dash and ends in .xlsx on every row,
    // whatever the previous row typed.
    QVERIFY2(QFileInfo(askedName).fileName().startsWith(QStringLiteral("日报-20")), qPrintable(askedName));
    QVERIFY2(askedName.endsWith(QLatin1String(".xlsx")), qPrintable(askedName));
    if (!firstExport) {
        for (const QString &name : earlier)
            QVERIFY2(listed.contains(name), qPrintable(listed.join(QLatin1Char(','))));
        QVERIFY2(!listed.contains(QStringLiteral("说明.txt")), qPrintable(listed.join(QLatin1Char(','))));
    }
    const QVector<TraceEntry> entries = trace();
    QVERIFY(!entries.isEmpty());
    // The export is the last command, naming the file with the suffix as exportFileName settles
    // it, and EndReport comes right before it.
    QCOMPARE(entries.constLast().first, QStringLiteral("ExportDataByName"));
    QCOMPARE(QJsonDocument::fromJson(entries.constLast().second.toUtf8())
                 .object()
                 .value(QLatin1String("ExportFullName"))
                 .toString(),
        m_elsewhere.filePath(sent));
    QCOMPARE(entries.at(entries.size() - 2).first, QStringLiteral("EndReport"));
    // The library wrote the file: the user is told where it went.
    QVERIFY(QFileInfo(m_elsewhere.filePath(sent)).isFile());
    // Polled rather than read at once, so a message shown after exportToExcel returns is still
    // caught.
    QVERIFY(QTest::qWaitFor([&] { return !okay.messages().isEmpty(); }));
    // The message gives a fixed prefix, a line break and the full path of the written file.
    QCOMPARE(okay.messages().constLast(), QString::fromUtf8("已导出到：\n%1").arg(m_elsewhere.filePath(sent)));
}

void TestReportAction::cancelledExportSendsNoCommand()
{
    // An empty script leaves the print button as the form's only control.
    PrintButton *button = shownPrintButton(QString());
    QVERIFY(button);
    // Rejecting the file dialog is the user cancelling.
    ModalAnswerer cancel(closeDialog);
    button->doExport();
    QVERIFY(cancel.answered());
    // The data has been handed over; no command follows.
    QCOMPARE(commandsOf(trace()), QStringList { QStringLiteral("LoadData") });
}

// Only the file's own suffix is ever looked at: the spreadsheet a user names
// keeps its name, and a folder's dots are no suffix.
void TestReportAction::exportNameChangesOnlyAMissingSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // Any non-empty suffix is kept, even one the library does not write, such as .csv.
    QTest::newRow(".xlsx kept") << "/home/u/export2.xlsx"
                                << "/home/u/export2.xlsx";
    QTest::newRow(".xls kept") << "/home/u/销售.xls"
                               << "/home/u/销售.xls";
    QTest::newRow("other suffix kept") << "/home/u/销售.csv"
                                       << "/home/u/销售.csv";
    QTest::newRow("no suffix") << "/home/u/销售"
                               << "/home/u/销售.xlsx";
    // The trailing dot counts as an empty suffix and is reused: "销售." becomes "销售.xlsx", not
    // "销售..xlsx".
    QTest::newRow("trailing dot") << "/home/u/销售."
                                  << "/home/u/销售.xlsx";
    // The dots in "rep.xls.d" belong to the folder, so the file "日报" has no suffix and gets .xlsx.
    QTest::newRow("folder with .xls in its name") << "/home/u/rep.xls.d/日报"
                                                  << "/home/u/rep.xls.d/日报.xlsx";
    QTest::newRow("folder with .xlsx, file .xlsx") << "/home/u/rep.xlsx.d/export2.xlsx"
                                                   << "/home/u/rep.xlsx.d/export2.xlsx";
    // The suffix here is "bak", so the name is kept even though ".xlsx" appears inside it.
    QTest::newRow(".xlsx inside the name") << "/home/u/a.xlsx.bak"
                                           << "/home/u/a.xlsx.bak";
}

void TestReportAction::exportNameChangesOnlyAMissingSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // A static call with no dialog, so the naming rule is checked on its own.
    QCOMPARE(ReportAction::exportFileName(chosen), written);
}

void TestReportAction::jsonTextWriterEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << QStringLiteral("张\"三");
    QTest::newRow("backslash") << QStringLiteral("C:\\data\\");
    QTest::newRow("line break and tab") << QStringLiteral("a\nb\r\nc\td");
    // C0 control characters, which JSON text may only hold escaped.
    QTest::newRow("control characters") << QString::fromUtf16(u"\u0001\u001f\u0008\u000c");
    // A character outside the BMP, held as a UTF-16 surrogate pair, beside plain non-ASCII text.
    QTest::newRow("pair and plain") << QString::fromUtf16(u"\U0001F600 ok √×");
}

void TestReportAction::jsonTextWriterEscapes()
{
    QFETCH(QString, text);
    JsonTextWriter json;
    json.beginObject();
    // The same text is used as both a member name and a value, so names are escaped too.
    json.name(text);
    json.value(text);
    json.name(QStringLiteral("n"));
    json.value(-1);
    json.endObject();
    QJsonParseError error;
    // Qt's own parser judges the writer's output; a round trip back to the same text proves the
    // escaping.
    const QJsonDocument document = QJsonDocument::fromJson(json.text().toUtf8(), &error);
    QVERIFY2(document.isObject(), qPrintable(error.errorString() + QLatin1Char(' ') + json.text()));
    QCOMPARE(document.object().value(text).toString(), text);
    QCOMPARE(document.object().value(QLatin1String("n")).toInt(), -1);
}

void TestReportAction::documentOfAForm()
{
    // The edit with a ReportField and a text holding a quote and a backslash goes to the header;
    // the note, with no ReportField, does not; grid g has a text column shown through another
    // field, a checkbox column named only by ReportField and a hidden column; a second grid and
    // two appended header values follow.
    PrintButton *button = shownPrintButton(QStringLiteral(
        "var who = new TextEdit(); who.ReportField = '客户'; who.Text = '张\"三\\\\';"
        "var note = new TextEdit(); note.Text = 'not on the report';"
        "var g = new DataGrid(); g.Name = 'g';"
        "var c1 = new TextColumn(); c1.DataField = 'code'; c1.DisplayField = 'name'; c1.Caption = '商品'; "
        "g.addColumn(c1);"
        "var c2 = new CheckBoxColumn(); c2.DataField = 'done'; c2.ReportField = '完成'; g.addColumn(c2);"
        "var c3 = new TextColumn(); c3.DataField = 'memo'; c3.Caption = '备注'; c3.IsVisible = false; g.addColumn(c3);"
        "var other = new DataGrid(); var o1 = new TextColumn(); o1.DataField = 'x'; other.addColumn(o1);"
        "form.addControl(who); form.addControl(note); form.addControl(g); form.addControl(other);"
        "g.DataSource = [{ code: 'A1', name: '苹果\\n红', done: 1, memo: 'tab\\there' },"
        "  { code: 'B2', name: '梨', done: 0 }, { code: 'C3', name: '桃', done: 'true' }];"
        "other.DataSource = [{ x: 'ignored' }];"
        "pb.AppendHeader = { b: '2', a: '1' };"));
    QVERIFY(button);
    const QString text = button->buildReportJson();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    QVERIFY2(document.isObject(), qPrintable(error.errorString() + QLatin1Char(' ') + text));
    // The members in the document's own order, which a Qt JSON object would sort.
    QVERIFY2(text.startsWith(QStringLiteral(
                 "{\"reportName\":\"日报\",\"detailDataUrl\":\"null\",\"reportNumber\":-1,\"masterFields\":[")),
        qPrintable(text));
    QVERIFY(text.indexOf(QLatin1String("\"detailFields\"")) < text.indexOf(QLatin1String("\"detailData\"")));
    const QJsonObject root = document.object();

    QStringList masters;
    for (const QJsonValue &field : root.value(QLatin1String("masterFields")).toArray()) {
        const QJsonObject object = field.toObject();
        // Every master field carries the same dataField.
        QCOMPARE(object.value(QLatin1String("dataField")).toString(), QStringLiteral("headerfield1"));
        masters.append(object.value(QLatin1String("name")).toString() + QLatin1Char('=')
            + object.value(QLatin1String("value")).toString());
    }
    // The edit's field comes first; the appended values come out as a then b, although the script
    // wrote b first.
    QCOMPARE(masters, QStringList({ QStringLiteral("客户=张\"三\\"), QStringLiteral("a=1"), QStringLiteral("b=2") }));

    QStringList details;
    for (const QJsonValue &field : root.value(QLatin1String("detailFields")).toArray()) {
        const QJsonObject object = field.toObject();
        // Every detail field reports a size of 100.
        QCOMPARE(object.value(QLatin1String("size")).toInt(), 100);
        details.append(object.value(QLatin1String("name")).toString() + QLatin1Char('=')
            + object.value(QLatin1String("dataField")).toString());
    }
    // Hidden columns are listed; the second grid gives nothing.
    QCOMPARE(details, QStringList({ "商品=name", "完成=done", "备注=memo" }));

    // Rows are copied whole: the line break and tab survive, and "code" is still present although
    // no field uses it.
    const QJsonObject data = root.value(QLatin1String("detailData")).toObject();
    QCOMPARE(data.value(QLatin1String("itemCount")).toInt(), 3);
    const QJsonArray rows = data.value(QLatin1String("itemList")).toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).toObject().value(QLatin1String("name")).toString(), QStringLiteral("苹果\n红"));
    QCOMPARE(rows.at(0).toObject().value(QLatin1String("memo")).toString(), QStringLiteral("tab\there"));
    QCOMPARE(rows.at(0).toObject().value(QLatin1String("code")).toString(), QStringLiteral("A1"));
    // The number 1 becomes √, while both 0 and the string 'true' become ×.
    const QStringList checks = { QStringLiteral("√"), QStringLiteral("×"), QStringLiteral("×") };
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        QCOMPARE(row.value(QLatin1String("done")).toString(), checks.at(i));
        // Each row carries its position as a string.
        QCOMPARE(row.value(QLatin1String("_rowIndex")).toString(), QString::number(i));
    }

    // The report's own lines: the hidden column is not among them.
    ReportAction *action = button->reportAction();
    QCOMPARE(action->headerFieldCount(), 3);
    QCOMPARE(action->detailFieldCount(), 2);
}

// The sums the grid's footer shows close the printed table; amounts stand
// right-aligned with the decimals of their column, and the document says
// which fields hold numbers and dates.
void TestReportAction::numbersAreRightAlignedAndSummedColumnsTotalled()
{
    // A date column, a quantity with NumberType 2 that is summed, a price that is not summed and a
    // summed total.
    PrintButton *button = shownPrintButton(QStringLiteral(
        "var g = new DataGrid();"
        "var at = new DateTimeColumn(); at.DataField = 'at'; at.Caption = '时间'; g.addColumn(at);"
        "var qty = new NumberColumn(); qty.DataField = 'qty'; qty.Caption = '数量'; qty.NumberType = 2;"
        "qty.SummaryKind = 1 /* Sum */; g.addColumn(qty);"
        "var price = new NumberColumn(); price.DataField = 'price'; price.Caption = '单价'; g.addColumn(price);"
        "var total = new NumberColumn(); total.DataField = 'total'; total.Caption = '金额';"
        "total.SummaryKind = 1 /* Sum */; g.addColumn(total);"
        "form.addControl(g);"
        "g.DataSource = [{ at: '2026-12-08 09:30:00', qty: 2, price: 134.2, total: 268.4 },"
        "  { at: '2026-12-09 17:05:00', qty: 1, price: 150, total: 150 }];"));
    QVERIFY(button);
    ModalAnswerer closer(closeDialog);
    button->doPreview();
    QVERIFY(closer.answered());
    const QStringList commands = summaries(trace());
    // The first detail cell marks where the compared block begins; the commands before it are not
    // checked here.
    const int detail = commands.indexOf(QStringLiteral("AddCell #时间|100|9|0|box"));
    QVERIFY2(detail > 0, qPrintable(commands.join(QLatin1Char('\n'))));
    // Quantity, with NumberType 2, gets .0 while the other two number columns get .2; the totals
    // line holds 2+1 = 3 for quantity, an empty cell for the unsummed price and 268.4+150 = 418.40
    // for the total.
    QCOMPARE(commands.mid(detail, 11).join(QLatin1Char('\n')),
        QStringList(
            { "AddCell #时间|100|9|0|box", "AddCell #数量|100|9|2|box|.0", "AddCell #单价|100|9|2|box|.2",
                "AddCell #金额|100|9|2|box|.2", "EndLine", "AddLine 4", "AddCell 合计|100|9|0|box",
                "AddCell 3|100|9|2|box|.0", "AddCell |100|9|0|box", "AddCell 418.40|100|9|2|box|.2", "EndLine" })
            .join(QLatin1Char('\n')));

    // Built after the preview, from the same form.
    const QJsonObject root = QJsonDocument::fromJson(button->buildReportJson().toUtf8()).object();
    QStringList types;
    for (const QJsonValue &field : root.value(QLatin1String("detailFields")).toArray()) {
        const QJsonObject object = field.toObject();
        types.append(object.value(QLatin1String("name")).toString() + QLatin1Char(':')
            + object.value(QLatin1String("type")).toString() + QLatin1Char(':')
            + QString::number(object.value(QLatin1String("decimals")).toInt(-1)));
    }
    QCOMPARE(
        types.join(QLatin1Char(' ')), QStringLiteral("时间:dateTime:-1 数量:number:0 单价:number:2 金额:number:2"));
}

void TestReportAction::formWithoutGridDeletesTheProgramFoldersTable()
{
    // A relative path, so it resolves inside m_elsewhere, the current directory.
    const QString kept = QDir::current().filePath(QStringLiteral("data/table_m.cds"));
    // The same relative name under AppFiles::appFilePath.
    const QString stale = AppFiles::appFilePath(QStringLiteral("data/table_m.cds"));
    QVERIFY(QDir().mkpath(QFileInfo(kept).path()));
    QVERIFY(QDir().mkpath(QFileInfo(stale).path()));
    for (const QString &path : { kept, stale }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old rows");
    }
    PrintButton *button = shownPrintButton(QString());
    QVERIFY(button);
    // A form with no grid yields no detail fields and zero items.
    const QJsonObject root = QJsonDocument::fromJson(button->buildReportJson().toUtf8()).object();
    QCOMPARE(root.value(QLatin1String("detailFields")).toArray().size(), 0);
    QCOMPARE(root.value(QLatin1String("detailData")).toObject().value(QLatin1String("itemCount")).toInt(), 0);
    // Building the document deletes the file under AppFiles::appFilePath but leaves the same name
    // under the current directory untouched.
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(kept));
}

void TestReportAction::buttonTextAndPanel()
{
    PrintButton *button = shownPrintButton(QStringLiteral("pb.Text = '报表';"));
    QVERIFY(button);
    // The text reads back with two spaces appended, both from the script and from the inner
    // button.
    QCOMPARE(m_fx.eval(QStringLiteral("pb.Text")).toString(), QStringLiteral("报表  "));
    QCOMPARE(button->printButton()->text(), QStringLiteral("报表  "));
    // The arrow opens the panel, whose entries come in the order design, preview, export.
    QTest::mouseClick(button->dropButton(), Qt::LeftButton);
    QVERIFY(button->panel() && button->panel()->isVisible());
    QStringList captions;
    for (QPushButton *entry : button->panel()->findChildren<QPushButton *>())
        captions.append(entry->text());
    QCOMPARE(captions, QStringList({ "设计", "预览", "导出Excel" }));
    // The keyboard stays on the arrow; no entry is chosen yet.
    QVERIFY(!button->panel()->currentEntry());
    // The arrow closes what it opened; so does a press anywhere else.
    QTest::mouseClick(button->dropButton(), Qt::LeftButton);
    QVERIFY(!button->panel());
    QTest::mouseClick(button->dropButton(), Qt::LeftButton);
    QVERIFY(button->panel());
    // A press elsewhere in the 500 by 400 form's window closes the panel as well.
    QTest::mousePress(m_form->window(), Qt::LeftButton, Qt::NoModifier, QPoint(480, 380));
    QVERIFY(!button->panel());
    // 预览 from the panel closes it and previews.
    QTest::mouseClick(button->dropButton(), Qt::LeftButton);
    QPushButton *previewEntry = nullptr;
    // The preview entry is found by its dynamic property, not by its caption.
    for (QPushButton *entry : button->panel()->findChildren<QPushButton *>()) {
        if (entry->property("previewBtn").toBool())
            previewEntry = entry;
    }
    QVERIFY(previewEntry);
    ModalAnswerer closer(closeDialog);
    // The click opens the preview modal; the answerer closes it, and the panel is gone after the
    // click.
    QTest::mouseClick(previewEntry, Qt::LeftButton);
    QVERIFY(closer.answered());
    QVERIFY(!button->panel());
    // The preview command is the last one the library received.
    QCOMPARE(trace().constLast().first, QStringLiteral("Preview"));
}

QTEST_MAIN(TestReportAction)
#include "tst_reportaction.moc"
