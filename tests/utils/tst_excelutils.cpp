/*
 * Tests the spreadsheet reader and writer behind ExcelUtils, both through native calls and through
 * the script engine, where the same object is published as the ExcelUtils global. initTestCase has
 * Python helper scripts write .xlsx and .xls workbooks into a temporary folder, writes a
 * hand-built .xlsx beside them, and prepares the script host whose globals and type conversions
 * the script-side tests rely on. Each test then reads or writes files in that folder and compares
 * rows with compact JSON built by expected(), with a script's showRows text, or with messages
 * thrown into scripts or appended to the engine's log file. Export tests read the written workbook
 * back through a Python dump script and check its cells, merges, widths and heights.
 */
#include "applogtail.h"
#include "hostscript.h"
#include "platform/spreadsheetbackend.h"
#include "script/scriptclasses.h"
#include "testfiles.h"
#include "utils/excelutils.h"
#include "utils/fileutils.h"
#include "zipfiles.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Workbooks come from Debian's python3-openpyxl and python3-xlwt, so that the
// reader meets files that another program wrote, and openpyxl reads back what
// the engine exports.
const char openpyxlFixture[] = "make_xlsx.py";
// Writes the .xls fixture to the single path it is given, unlike the .xlsx helper, which takes a
// folder.
const char xlwtFixture[] = "make_xls.py";
// Prints one JSON object describing a workbook; dump() parses it.
const char openpyxlDump[] = "dump_xlsx.py";

// Runs a helper script from the fixture folder with the given arguments and returns what it
// printed. A run that does not finish within 60 seconds, or exits nonzero, prints its standard
// error and gives an empty array, so a caller sees an empty dump or a missing file rather than a
// hang.
QByteArray runPython(const char *script, const QStringList &arguments)
{
    QProcess python;
    // Debian's own interpreter, which the python3-* packages serve.
    python.start(QStringLiteral("/usr/bin/python3"),
        QStringList { QStringLiteral(VESK_FIXTURE_DIR "/spreadsheets/") + QLatin1String(script) } + arguments);
    // waitForFinished also returns false when the interpreter cannot start, so that case takes the
    // same empty return.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << "python3 failed:" << python.readAllStandardError();
        return {};
    }
    return python.readAllStandardOutput();
}

// A workbook written by hand, for what openpyxl never writes: the first sheet
// in a member of another name, the 1904 date system, rich and inline strings
// with phonetic guides, cells without references and a row without a number.
QByteArray craftedXlsx()
{
    // The namespace attributes are spliced into each member so that every element sits in its
    // proper namespace.
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const QByteArray type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The workbook lists "First" (rId7) before "Second" (rId1), so a reader that simply opens
    // sheet1.xml gets "wrong sheet" instead of data.xml. The absolute target
    // /xl/worksheets/data.xml and the relative strings.xml and styles.xml test both kinds of
    // target. Style 1 uses built-in format 14, a date; style 2 uses custom format 164, a number;
    // style 3 uses 165, whose y, m and d sit outside its quoted text. With date1904 set, 0 in A2
    // reads as 1904-01-01 and 1 in C2 as 1904-01-02.
    const QList<QPair<QByteArray, QByteArray>> members {
        { "xl/workbook.xml",
            "<workbook " + main
                + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                  "<workbookPr date1904=\"1\"/><sheets><sheet name=\"First\" sheetId=\"2\" r:id=\"rId7\"/>"
                  "<sheet name=\"Second\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>" },
        { "xl/_rels/workbook.xml.rels",
            "<Relationships " + rel + "><Relationship Id=\"rId1\" Type=\"" + type
                + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId7\" Type=\"" + type
                + "worksheet\" Target=\"/xl/worksheets/data.xml\"/><Relationship Id=\"rId8\" Type=\"" + type
                + "sharedStrings\" Target=\"strings.xml\"/><Relationship Id=\"rId9\" Type=\"" + type
                + "styles\" Target=\"styles.xml\"/></Relationships>" },
        { "xl/strings.xml",
            "<sst " + main
                + "><si><r><t>Ka</t></r><r><rPr><b/></rPr><t>ta</t></r><rPh sb=\"0\" eb=\"1\"><t>カ</t></rPh></si>"
                  "<si><t xml:space=\"preserve\"> x </t></si></sst>" },
        { "xl/styles.xml",
            "<styleSheet " + main
                + "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"[Red]0.00\"/>"
                  "<numFmt numFmtId=\"165\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts>"
                  "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
                  "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                  "<xf numFmtId=\"165\"/></cellXfs></styleSheet>" },
        { "xl/worksheets/sheet1.xml",
            "<worksheet " + main
                + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>wrong sheet</t></is></c></row>"
                  "</sheetData></worksheet>" },
        { "xl/worksheets/data.xml",
            "<worksheet " + main
                + "><sheetData>"
                  "<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>in</t><t>line</t></is></c>"
                  "<c t=\"b\"><v>1</v></c></row>"
                  "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>0</v></c><c r=\"B2\" s=\"2\"><v>1.5</v></c>"
                  "<c r=\"C2\" s=\"3\"><v>1</v></c><c r=\"D2\" t=\"e\"><v>#DIV/0!</v></c>"
                  "<c r=\"E2\" t=\"s\"><v>1</v></c></row>"
                  "<row><c r=\"A3\" t=\"str\"><f>A1</f><v>Kata</v></c><c r=\"B3\" s=\"2\"/></row>"
                  "</sheetData></worksheet>" },
    };
    // Every member is stored uncompressed, and zipArchive joins them in list order.
    QList<ZipMember> stored;
    for (const auto &member : members)
        stored.append(ZipMember::stored(member.first, member.second));
    return zipArchive(stored);
}

// Builds the shape readRow returns for one row, a list of QString variants, so QCOMPARE can match
// it directly.
QVariantList texts(const QStringList &values)
{
    QVariantList list;
    for (const QString &value : values)
        list.append(value);
    return list;
}

// QJsonDocument writes object keys in sorted order, so expected row strings must list their keys
// alphabetically.
QString json(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// JSON written with single quotes, as the engine's compact JSON.
// The engine's log in the suite's program folder.
QString logText()
{
    // An absent or unreadable log gives an empty string, so comparing the text before and after a
    // call still works on a first run.
    QFile file(FileUtils::appFilePath(QStringLiteral("data/vesk.elf")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString expected(const char *singleQuoted)
{
    const QByteArray text = QByteArray(singleQuoted).replace('\'', '"');
    return QString::fromUtf8(QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact));
}

// A script's row list as text: keys in the order the script walks them,
// line breaks shown, a value that is no string marked with its type.
const char showRows[] = "function showRows(rows) {"
                        "  var lines = [];"
                        "  for (var i = 0; i < rows.length; ++i) {"
                        "    var fields = [];"
                        "    for (var key in rows[i]) {"
                        "      var value = rows[i][key];"
                        "      fields.push(key + '=' + (typeof value == 'string' ? '' : typeof value + ':')"
                        "                  + String(value).replace(/\\r/g, '\\\\r').replace(/\\n/g, '\\\\n'));"
                        "    }"
                        "    lines.push('{' + fields.join(',') + '}');"
                        "  }"
                        "  return (rows instanceof Array ? '' : 'not an array ') + lines.join('');"
                        "}";

// What the engine reads in one piece of a .csv file, as the reader's own
// constant; a test places what it reads across the border of two pieces.
const int csvPieceBytes = 1024 * 1024;

} // namespace

// Fixture state is shared across all slots: the temporary folder and its workbooks, the script
// host, and one ExcelUtils object called natively.
class TestExcelUtils : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the script engine; the script-side tests call ExcelUtils through its global object.
    HostScript m_script;
    // The object under test for the native calls.
    ExcelUtils m_excel;
    // These four paths are set in initTestCase, before any test reads them.
    QString m_shop;
    QString m_window;
    QString m_crafted;
    QString m_xls;

    // Records whether the log file existed before the run, so cleanup deletes only a log the tests
    // created.
    bool m_hadLog = false;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Gives an empty object if the dump script failed, which exportFormatsTheSheet checks before
    // reading any cell.
    QJsonObject dump(const QString &file) const
    {
        return QJsonDocument::fromJson(runPython(openpyxlDump, { file })).object();
    }
    // Looks up a cell by its coordinate under the dump's "cells" object; a missing cell comes back
    // as an empty object.
    QJsonObject cell(const QJsonObject &book, const char *coordinate) const
    {
        return book.value("cells").toObject().value(QLatin1String(coordinate)).toObject();
    }

private slots:
    // The order matters: the log check comes before anything can write the log, the .xls reader
    // program is set before any .xls is read, and the host is reset before publishGlobals takes
    // it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hadLog = QFileInfo::exists(FileUtils::appFilePath(QStringLiteral("data/vesk.elf")));
        // Points .xls reading at the built vesk program, so those files are read by that program.
        SpreadsheetBackend::setXlsReaderProgram(QStringLiteral(VESK_BIN_DIR "/vesk"));
        m_script.reset(new Host);
        ScriptClasses::publishGlobals(m_script.host(), m_script.engine());
        ScriptClasses::registerConversions(m_script.engine());
        m_shop = path("shop.xlsx");
        m_window = path("window.xlsx");
        m_crafted = path("crafted.xlsx");
        m_xls = path("shop.xls");
        // The return values are ignored here; the QVERIFY lines that follow catch a run that wrote
        // nothing.
        runPython(openpyxlFixture, { m_dir.path() });
        runPython(xlwtFixture, { m_xls });
        QVERIFY(QFile::exists(m_shop));
        QVERIFY(QFile::exists(m_window));
        QVERIFY(QFile::exists(m_xls));
        QVERIFY(writeFile(m_crafted, craftedXlsx()));
    }

    // rmdir removes the data folder only when it is empty, so it fails quietly if other files live
    // there.
    void cleanupTestCase()
    {
        if (!m_hadLog) {
            QFile::remove(FileUtils::appFilePath(QStringLiteral("data/vesk.elf")));
            QDir().rmdir(FileUtils::appFilePath(QStringLiteral("data")));
        }
    }

    // The rows column holds compact JSON with sorted keys; "[]" is written directly because it is
    // already in that form.
    void csvRows_data()
    {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("rows"); // JSON
        QTest::newRow("comma in quotes") << "id,name\r\n1,\"a,b\"\r\n" << expected("[{'id':'1','name':'a,b'}]");
        QTest::newRow("doubled quotes") << "id,name\r\n1,\"say \"\"hi\"\"\"\r\n"
                                        << expected("[{'id':'1','name':'say \\u0022hi\\u0022'}]");
        QTest::newRow("header only") << "id,name\r\n"
                                     << "[]";
        // Every header name is empty, so every column is unnamed and no row comes back.
        QTest::newRow("empty first row") << ",,\r\n1,2,3\r\n"
                                         << "[]";
        QTest::newRow("extra fields ignored") << "a,b\r\n1,2,3,4\r\n" << expected("[{'a':'1','b':'2'}]");
        // A line shorter than the header simply lacks the later keys; no empty values are filled
        // in.
        QTest::newRow("missing fields left out") << "a,b,c\r\n1\r\n" << expected("[{'a':'1'}]");
        // The header line is split with the same quoting rules as the data, giving the names x,y
        // and q"r.
        QTest::newRow("header as CSV fields") << "\"x,y\",\"q\"\"r\"\r\n1,2\r\n"
                                              << expected("[{'q\\u0022r':'2','x,y':'1'}]");
        QTest::newRow("unnamed column skipped") << "id,,name\r\n1,x,n\r\n" << expected("[{'id':'1','name':'n'}]");
        QTest::newRow("line break in a cell") << "id,note\r\n1,\"two\r\nlines\"\r\n2,x\r\n"
                                              << expected("[{'id':'1','note':'two\\nlines'},{'id':'2','note':'x'}]");
        QTest::newRow("bare line feeds, no last newline") << "a\n1\n2" << expected("[{'a':'1'},{'a':'2'}]");
        // An unclosed quote keeps everything up to the end of the text, the final line feed
        // included.
        QTest::newRow("unclosed quote runs to the end") << "a,b\n1,\"x,y\n" << expected("[{'a':'1','b':'x,y\\n'}]");
    }
    // rowsFromCsv is static and takes text that is already decoded, so no file or encoding is
    // involved here.
    void csvRows()
    {
        QFETCH(QString, csv);
        QFETCH(QString, rows);
        QCOMPARE(json(ExcelUtils::rowsFromCsv(csv)), rows);
    }

    // getRowCount counts the header, so 4 means a header and three data rows. Every value comes
    // back as text: dates as yyyy-mm-dd, times as hh:mm:ss, and booleans as true or false.
    void readXlsx()
    {
        QCOMPARE(m_excel.getRowCount(m_shop), 4);
        QCOMPARE(m_excel.getColumnCount(m_shop), 6);
        const QVariantList rows = m_excel.read(m_shop);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(json(rows.at(0)),
            expected(
                "{'at':'08:30:00','day':'2024-01-31','id':'1','name':'a,b','ok':'true','when':'2024-01-31 08:30:05'}"));
        // A percentage and a format with a quoted "d" are numbers, not dates.
        QCOMPARE(json(rows.at(1)),
            expected("{'at':'7','day':'0.5','id':'2.5','name':'say \\u0022hi\\u0022','ok':'false','when':''}"));
        // A short row gives empty texts, as the CSV of the whole sheet has them.
        QCOMPARE(json(rows.at(2)), expected("{'at':'','day':'','id':'007','name':'=1+1','ok':'','when':''}"));
    }

    // window.xlsx holds id/name and three rows in B3:C6.
    void readRowWindow_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("num");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("header") << 0 << 1 << QStringList { "id" };
        QTest::newRow("two rows") << 1 << 2 << QStringList { "1", "2" };
        // Asking for five rows from index 2 gives only the two that exist.
        QTest::newRow("cut at the end") << 2 << 5 << QStringList { "2", "3" };
        // Start 4 equals the row count, a negative start or a count of 0 all give an empty list
        // rather than an error.
        QTest::newRow("at the row count") << 4 << 1 << QStringList();
        QTest::newRow("negative start") << -1 << 3 << QStringList();
        QTest::newRow("no count") << 1 << 0 << QStringList();
    }
    void readRowWindow()
    {
        QFETCH(int, start);
        QFETCH(int, num);
        QFETCH(QStringList, ids);
        QCOMPARE(m_excel.getRowCount(m_window), 4);
        QCOMPARE(m_excel.getColumnCount(m_window), 2);
        QStringList firstCells;
        // Each row must have exactly the column count's fields, the first one being column B.
        for (const QVariant &row : m_excel.readRow(m_window, start, num)) {
            QCOMPARE(row.toList().size(), 2);
            firstCells.append(row.toList().value(0).toString());
        }
        QCOMPARE(firstCells, ids);
    }

    void readRowTexts()
    {
        // With no count argument, readRow returns a list holding just the one row.
        QCOMPARE(m_excel.readRow(m_window, 3), QVariantList { texts({ "3", "c" }) });
        QCOMPARE(m_excel.readRow(m_shop, 1),
            QVariantList { texts({ "1", "a,b", "2024-01-31", "08:30:00", "2024-01-31 08:30:05", "true" }) });
        // The whole-sheet read takes the sheet's first row, empty here, as its header.
        QCOMPARE(m_excel.read(m_window), QVariantList());
    }

    // The counts of 3 rows and 5 columns are those of data.xml, which shows the sheet listed first
    // was read. In row 1, shared string 0 joins its runs Ka and ta and drops the phonetic text,
    // the inline string joins its two t elements, and boolean 1 reads as true. In row 2, the 1.5
    // under the [Red]0.00 format stays 1.5, the error cell keeps its text, and shared string 1
    // keeps its spaces. Row 3 shows the formula's stored value, and an empty cell reads as "".
    void readCraftedXlsx()
    {
        QCOMPARE(m_excel.getRowCount(m_crafted), 3);
        QCOMPARE(m_excel.getColumnCount(m_crafted), 5);
        const QVariantList expected {
            texts({ "Kata", "inline", "true", "", "" }),
            texts({ "1904-01-01", "1.5", "1904-01-02", "#DIV/0!", " x " }),
            texts({ "Kata", "", "", "", "" }),
        };
        // Asking for 10 rows from index 0 returns only the 3 that exist.
        QCOMPARE(m_excel.readRow(m_crafted, 0, 10), expected);
    }

    // shop.xls holds id/name/day and two rows in B2:D4.
    void readXls()
    {
        // The sheet starts at B2, yet readRow index 0 gives its header, the same as for .xlsx
        // windows.
        QCOMPARE(m_excel.getRowCount(m_xls), 3);
        QCOMPARE(m_excel.getColumnCount(m_xls), 3);
        const QVariantList expected {
            texts({ "id", "name", "day" }),
            texts({ "1", "a,b", "2024-01-31" }),
            texts({ "2.5", "张三", "2024-02-01 09:15:00" }),
        };
        QCOMPARE(m_excel.readRow(m_xls, 0, 3), expected);
    }

    void readCsvFile()
    {
        const QString file = path("list.csv");
        // The leading UTF-8 byte order mark is dropped, so the first key is id and not the mark
        // followed by id. The final line of two empty fields is not counted: getRowCount gives 2,
        // a header and one row.
        QVERIFY(writeFile(file, "\xEF\xBB\xBFid,name\r\n007,\"a,b\"\r\n,\r\n"));
        QCOMPARE(m_excel.getRowCount(file), 2);
        QCOMPARE(json(m_excel.read(file)), expected("[{'id':'007','name':'a,b'}]"));
        // A line with fewer fields has fewer keys; an empty field still counts.
        QVERIFY(writeFile(file, "id,name,note\r\n1\r\n2,b,\r\n"));
        QCOMPARE(json(m_excel.read(file)), expected("[{'id':'1'},{'id':'2','name':'b','note':''}]"));
    }

    // A script gets the rows as objects with their keys in the order of
    // their names, every value a string, the later of two columns of one
    // name winning; empty lines count until the last filled one.
    void scriptReadsCsv_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("counts"); // rows,columns
        QTest::newRow("keys by name") << QByteArray("b,a,_,B\r\n1,2,3,4\r\n") << "{B=4,_=3,a=2,b=1}"
                                      << "2,4";
        QTest::newRow("numbers as names") << QByteArray("2,1,x\n7,8,9\n") << "{1=8,2=7,x=9}"
                                          << "2,3";
        QTest::newRow("one name twice") << QByteArray("k,v,k\r\n1,2,3\r\n4,5\r\n") << "{k=3,v=2}{k=4,v=5}"
                                        << "3,3";
        QTest::newRow("empty lines") << QByteArray("a,b\r\n1,2\r\n\r\n,\r\n3\r\n\r\n,,\r\n\r\n")
                                     << "{a=1,b=2}{a=}{a=,b=}{a=3}"
                                     << "5,2";
        QTest::newRow("only empty lines after the header") << QByteArray("a,b\r\n,\r\n\r\n") << ""
                                                           << "1,2";
        QTest::newRow("quoted line breaks")
            << QByteArray("id,note\r\n1,\"x\r\ny\"\r\n2,\"\"\"q\"\"\r\"\r") << "{id=1,note=x\\ny}{id=2,note=\"q\"\\r}"
            << "3,2";
        QTest::newRow("UTF-16 with its mark")
            << (QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u"名,价\r\n苹果,3\r\n"), 20))
            << "{价=3,名=苹果}"
            << "2,2";
        QTest::newRow("empty first line") << QByteArray("\r\na,b\r\n1,2\r\n") << ""
                                          << "2,2";
    }
    void scriptReadsCsv()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, rows);
        QFETCH(QString, counts);
        // Each data row writes its own file, named after its tag with spaces removed.
        const QString file = path(QStringLiteral("script%1.csv").arg(QTest::currentDataTag()).remove(' '));
        QVERIFY(writeFile(file, csv));
        m_script.engine()->globalObject().setProperty("file", file);
        m_script.eval(showRows);
        QCOMPARE(m_script.evalText("showRows(ExcelUtils.read(file))"), rows);
        QCOMPARE(m_script.evalText("ExcelUtils.getRowCount(file) + ',' + ExcelUtils.getColumnCount(file)"), counts);
        // Native code gets the same rows, as variant maps.
        const QVariantList native = m_excel.read(file);
        // Converting the native result back to script values must give the same text, so the
        // conversion registered in initTestCase keeps both key order and string types.
        m_script.engine()->globalObject().setProperty("native", m_script.engine()->toScriptValue(native));
        QCOMPARE(m_script.evalText("showRows(native)"), rows);
    }

    // A .csv file is read a piece at a time: a quoted field, a doubled quote
    // and a line end read the same wherever the border of two pieces falls.
    void csvAcrossPieces_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("shift");
        for (int shift = -12; shift <= 12; ++shift) {
            QTest::addRow("UTF-8 %d", shift) << false << shift;
            QTest::addRow("UTF-16 %d", shift) << true << shift;
        }
    }
    // Row 1 carries filler text so that the border between pieces falls inside the tail. The tail
    // holds a doubled quote and a CRLF inside quotes in row 2, a quoted bare CR in row 3, and an
    // empty quoted field in row 4.
    void csvAcrossPieces()
    {
        QFETCH(bool, wide);
        QFETCH(int, shift);
        const QString head = QStringLiteral("id,note\r\n1,");
        const QString tail = QStringLiteral("\r\n2,\"a\"\"b\r\nc,d\"\r\n3,\"e\r\"\r\n4,\"\"\r\n");
        const int unit = wide ? 2 : 1;
        const int mark = wide ? 2 : 0;
        // The border falls `shift` bytes after the start of the second row.
        const int filler = (csvPieceBytes - shift - mark) / unit - head.size() - 2;
        const QString text = head + QString(filler, QLatin1Char('x')) + tail;
        QByteArray bytes;
        if (wide)
            bytes = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        else
            bytes = text.toUtf8();
        const QString file = path(QStringLiteral("pieces.csv"));
        QVERIFY(writeFile(file, bytes));
        m_script.engine()->globalObject().setProperty("file", file);
        m_script.eval(showRows);
        // Expects 4 rows (the filler row and three others), a filler-row note whose length equals
        // filler, and a row count of 5 including the header.
        QCOMPARE(m_script.evalText("var rows = ExcelUtils.read(file); rows.length + ',' + rows[0].note.length + ','"
                                   " + showRows(rows.slice(1)) + ',' + ExcelUtils.getRowCount(file)"),
            QStringLiteral("4,%1,{id=2,note=a\"b\\nc,d}{id=3,note=e\\r}{id=4,note=},5").arg(filler));
        // Index 0 is the header and index 1 the filler row, so the three rows from index 2 are the
        // tail's.
        QCOMPARE(m_excel.readRow(file, 2, 3),
            QVariantList({ texts({ "2", "a\"b\nc,d" }), texts({ "3", "e\r" }), texts({ "4", "" }) }));
    }

    // A spreadsheet program on a Chinese desktop saves CSV in GBK, one here
    // in UTF-8: the same rows read the same. The whole file decides, not its
    // first piece, and a character may straddle two pieces.
    void csvInEitherEncoding_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<int>("filler"); // the length of a first row of ASCII
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << false << 0;
        QTest::newRow("UTF-8 with its mark") << QByteArray("UTF-8") << true << 0;
        QTest::newRow("GBK") << QByteArray("GBK") << false << 0;
        QTest::newRow("GBK after a first piece of ASCII") << QByteArray("GBK") << false << csvPieceBytes + 10;
        // The header takes 15 bytes and the first row the filler and 4 more:
        // the next character starts one byte before the border.
        QTest::newRow("UTF-8 character across pieces") << QByteArray("UTF-8") << false << csvPieceBytes - 20;
    }
    void csvInEitherEncoding()
    {
        QFETCH(QByteArray, codec);
        QFETCH(bool, mark);
        QFETCH(int, filler);
        QString text = QStringLiteral("名称,价格\r\n");
        if (filler > 0)
            text += QString(filler, QLatin1Char('x')) + QStringLiteral(",0\r\n");
        text += QStringLiteral("苹果,3\r\n梨,5\r\n");
        const QByteArray bytes
            = (mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + QTextCodec::codecForName(codec)->fromUnicode(text);
        const QString file = path(QStringLiteral("encoded.csv"));
        QVERIFY(writeFile(file, bytes));
        // The filler row adds one data row ahead of the two fruit rows.
        const int rowCount = filler > 0 ? 3 : 2;
        m_script.engine()->globalObject().setProperty("file", file);
        m_script.eval(showRows);
        QCOMPARE(m_script.evalText("var rows = ExcelUtils.read(file); rows.length + showRows(rows.slice(-2))"),
            QStringLiteral("%1{价格=3,名称=苹果}{价格=5,名称=梨}").arg(rowCount));
        const QVariantList native = m_excel.read(file);
        QCOMPARE(native.size(), rowCount);
        QCOMPARE(native.last(), QVariant(QVariantMap { { "名称", "梨" }, { "价格", "5" } }));
        QCOMPARE(m_excel.readRow(file, 0), QVariantList { texts({ "名称", "价格" }) });
        // Row index rowCount is the last row, because index 0 is the header.
        QCOMPARE(m_excel.readRow(file, rowCount), QVariantList { texts({ "梨", "5" }) });
    }

    // A short GBK sheet is often valid UTF-8 as well, and one Latin-1 byte
    // makes a UTF-8 sheet invalid: each still reads in its writer's encoding,
    // the stray byte replaced and the log told.
    void csvShortOrWithAStrayByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("logged");
        QTest::newRow("short GBK") << QTextCodec::codecForName("GBK")->fromUnicode(
            QStringLiteral("name,unit\r\n石头,瓶\r\n袁泉,元\r\n"))
                                   << QStringLiteral("石头 瓶|袁泉 元") << false;
        QTest::newRow("UTF-8 with a Latin-1 byte")
            << QByteArray("name,unit\r\n\xE7\x9F\xB3\xE5\xA4\xB4,Caf\xE9\r\n\xE8\xA2\x81\xE6\xB3\x89,\xE5\x85\x83\r\n")
            << QString::fromUtf8("石头 Caf\xEF\xBF\xBD|袁泉 元") << true;
    }
    void csvShortOrWithAStrayByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, rows);
        QFETCH(bool, logged);
        const QString file = path(QStringLiteral("short.csv"));
        QVERIFY(writeFile(file, bytes));
        // Created before the read, so newText holds only the lines the read adds.
        AppLogTail log;
        QStringList read;
        for (const QVariant &row : m_excel.read(file)) {
            const QVariantMap map = row.toMap();
            read << map.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                    + map.value(QStringLiteral("unit")).toString();
        }
        QCOMPARE(read.join(QLatin1Char('|')), rows);
        QCOMPARE(
            log.newText().contains(file + QString::fromUtf8("：读作 UTF-8，其中 1 处不是 UTF-8 的字节换作了 U+FFFD")),
            logged);
    }

    // A file that breaks the .xls library is a script error; the engine and
    // its script go on.
    void hostileXlsIsAScriptError()
    {
        const QString file = path("hostile.xls");
        QVERIFY(writeFile(file, readFile(VESK_FIXTURE_DIR "/spreadsheets/reader_segv.xls")));
        m_script.engine()->globalObject().setProperty("hostile", file);
        const QString calls = "var errors = [];"
                              "[function () { return ExcelUtils.getRowCount(hostile); },"
                              " function () { return ExcelUtils.getColumnCount(hostile); },"
                              " function () { return ExcelUtils.readRow(hostile, 0); },"
                              " function () { return ExcelUtils.read(hostile); }].forEach(function (f) {"
                              "  try { f(); errors.push('none'); } catch (e) { errors.push(e.message); } });"
                              "errors.join('|') + '|' + ExcelUtils.getRowCount(dir + '/shop.xlsx')";
        m_script.engine()->globalObject().setProperty("dir", m_dir.path());
        const QStringList results = m_script.eval(calls).toString().split('|');
        // Clears the engine's exception state so later evaluations start clean.
        m_script.engine()->clearExceptions();
        QCOMPARE(results.size(), 5);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(results.at(i).startsWith(QStringLiteral("无法读取表格文件 ") + file + QStringLiteral("：")),
                qPrintable(results.at(i)));
        QCOMPARE(results.at(4), QStringLiteral("4"));
    }

    // A whole-sheet read turns every cell from A1 to the far corner into a
    // value: a sheet of two cells far apart is refused, while its rows read.
    void wholeSheetReadIsBounded()
    {
        const QString file = path("far.xlsx");
        QVERIFY(writeFile(file,
            sheetWorkbook(ZipMember::stored("xl/worksheets/sheet1.xml",
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c></row>"
                "<row r=\"1000000\"><c r=\"XFD1000000\" t=\"b\"><v>1</v></c></row></sheetData></worksheet>"))));
        m_script.engine()->globalObject().setProperty("far", file);
        QCOMPARE(m_script.eval("ExcelUtils.getRowCount(far) + ',' + ExcelUtils.readRow(far, 0)[0].length").toString(),
            QStringLiteral("1000000,16384"));
        QCOMPARE(
            m_script.eval("var m; try { ExcelUtils.read(far); m = 'none'; } catch (e) { m = e.message; } m").toString(),
            QStringLiteral("无法读取表格文件 %1：the sheet spans more than 4000000 cells").arg(file));
        // Clears the caught error so later evaluations start clean.
        m_script.engine()->clearExceptions();
    }

    // A sheet has at most 1,048,576 rows and 16,384 columns: a CSV file
    // beyond either is refused whole, with the limit and the file in the
    // log, rather than read up to the edge as if that were all of it.
    void csvBeyondTheGridIsRefused_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("fields");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("every row of the grid") << 1048576 << 1 << QString();
        QTest::newRow("one line more") << 1048577 << 1
                                       << "the file has more than 1048576 lines, the most rows a sheet can hold";
        QTest::newRow("every column of the grid") << 2 << 16384 << QString();
        QTest::newRow("one field more") << 2 << 16385
                                        << "line 1 has more than 16384 fields, the most columns a sheet can hold";
    }
    // The header is c0,c1,…; each later line is its row number followed by the header's fields
    // after the first comma, so every line has the same field count. With one field, indexOf gives
    // -1, so mid starts at the end and adds nothing.
    void csvBeyondTheGridIsRefused()
    {
        QFETCH(int, lines);
        QFETCH(int, fields);
        QFETCH(QString, refusal);
        const QString file = path(QStringLiteral("wide%1x%2.csv").arg(lines).arg(fields));
        QByteArray line;
        for (int c = 0; c < fields; ++c)
            line += (c ? ",c" : "c") + QByteArray::number(c);
        QByteArray text = line + "\n";
        for (int r = 1; r < lines; ++r)
            text += QByteArray::number(r) + line.mid(line.indexOf(',') < 0 ? line.size() : line.indexOf(',')) + "\n";
        QVERIFY(writeFile(file, text));
        // Taken before any read, so what the read appends can be told apart from earlier text.
        const QString logged = logText();
        m_script.engine()->globalObject().setProperty("file", file);
        if (refusal.isEmpty()) {
            // The whole sheet, its last row and last column included.
            QCOMPARE(m_script
                         .eval("[ExcelUtils.getRowCount(file), ExcelUtils.getColumnCount(file),"
                               " ExcelUtils.readRow(file, ExcelUtils.getRowCount(file) - 1)[0][0].slice(-6)].join()")
                         .toString(),
                QStringLiteral("%1,%2,%3").arg(lines).arg(fields).arg(QString::number(lines - 1).right(6)));
            QCOMPARE(logText(), logged);
            return;
        }
        const QString result
            = m_script.eval("var m; try { ExcelUtils.read(file); m = 'none'; } catch (e) { m = e.message; } m")
                  .toString();
        m_script.engine()->clearExceptions();
        // The refusal reaches the script as an exception, the log gains the same text, and native
        // calls then see an empty sheet with 0 rows.
        QCOMPARE(result, QStringLiteral("无法读取表格文件 %1：%2").arg(file, refusal));
        QVERIFY(logText().startsWith(logged));
        const QString added = logText().mid(logged.size());
        QVERIFY2(added.contains(QStringLiteral("无法读取表格文件 %1：%2").arg(file, refusal)), qPrintable(added));
        QCOMPARE(m_excel.read(file), QVariantList());
        QCOMPARE(m_excel.getRowCount(file), 0);
    }

    // book.et has a suffix with no reader, page.xls is HTML under an .xls name, and none.xlsx does
    // not exist.
    void unreadableFiles()
    {
        QVERIFY(writeFile(path("book.et"), "not for us"));
        QVERIFY(writeFile(path("page.xls"), "<html></html>"));
        m_script.engine()->globalObject().setProperty("dir", m_dir.path());
        // A kind of file without a reader asks for an office program.
        QCOMPARE(
            m_script
                .eval("var m; try { ExcelUtils.read(dir + '/book.et'); m = 'none'; } catch (e) { m = e.message; } m")
                .toString(),
            QStringLiteral("对不起，请先安装Office软件"));
        m_script.engine()->clearExceptions();
        // The counts and rows stay quiet; a missing or damaged file reads as empty.
        QCOMPARE(m_script
                     .eval("[ExcelUtils.getRowCount(dir + '/book.et'), ExcelUtils.readRow(dir + '/book.et', 0).length,"
                           " ExcelUtils.read(dir + '/page.xls').length, ExcelUtils.getColumnCount(dir + '/none.xlsx'),"
                           " ExcelUtils.read(dir + '/none.xlsx').length, ExcelUtils.canStartOffice()].join()")
                     .toString(),
            QStringLiteral("0,0,0,0,0,true"));
    }

    // A header named ← joins its cell to the one on its left, giving A1:B1. A value of ↑ joins its
    // cell to the one above: row 3's id gives A2:A3 and row 4's amount gives D3:D4. Column x has
    // no data at all.
    void exportFormatsTheSheet()
    {
        const QString file = path("export.xlsx");
        const QVariantList head {
            QVariantMap { { "name", "Id" }, { "key", "id" }, { "width", 10 }, { "align", 3 } },
            QVariantMap { { "name", "←" }, { "key", "x" } },
            QVariantMap { { "name", "Name" }, { "key", "name" }, { "align", 2 }, { "type", "@" } },
            QVariantMap { { "name", "Amount" }, { "key", "amount" }, { "type", "0.00" }, { "align", 7 } },
            QVariantMap { { "name", "Code" }, { "key", "code" } },
            QVariantMap { { "name", "Day" }, { "key", "day" } },
        };
        const QVariantList data {
            QVariantMap {
                { "id", 5 }, { "name", "007" }, { "amount", 12.5 }, { "code", "=1+1" }, { "day", QDate(2024, 1, 31) } },
            QVariantMap { { "id", "↑" }, { "name", "a<b>c \"q\"" }, { "amount", 3 },
                { "code", QVariant(qlonglong(1234567890123456789LL)) } },
            QVariantMap { { "id", 7 }, { "amount", "↑" }, { "code", "123456789012345678901" } },
        };
        QVERIFY(m_excel.write(file, data, head));
        const QJsonObject book = dump(file);
        QVERIFY(!book.isEmpty());
        QCOMPARE(book.value("merges").toArray(), QJsonArray({ "A1:B1", "A2:A3", "D3:D4" }));
        // No cell is written as a formula, the text =1+1 included.
        QVERIFY(!book.value("formulas").toBool());

        const double width = book.value("widths").toObject().value("A").toDouble();
        // A width of 10 must come back between 10 and 11.
        QVERIFY2(width >= 10 && width < 11, qPrintable(QString::number(width)));
        QVERIFY(cell(book, "A2").value("wrap").toBool());
        QVERIFY(!cell(book, "C2").value("wrap").toBool());
        // In this sheet, align 3 reads back as right, 2 as center and 7 as left; E2, with no
        // align, has no alignment.
        QCOMPARE(cell(book, "A2").value("h").toString(), QStringLiteral("right"));
        QCOMPARE(cell(book, "C2").value("h").toString(), QStringLiteral("center"));
        QCOMPARE(cell(book, "D2").value("h").toString(), QStringLiteral("left"));
        QVERIFY(cell(book, "E2").value("h").isNull());
        QCOMPARE(cell(book, "D2").value("fmt").toString(), QStringLiteral("0.00"));

        // B1 is left out because it lies inside the A1:B1 merge.
        for (const char *header : { "A1", "C1", "D1", "F1" }) {
            QVERIFY2(cell(book, header).value("bold").toBool(), header);
            QCOMPARE(cell(book, header).value("h").toString(), QStringLiteral("center"));
            QCOMPARE(cell(book, header).value("fmt").toString(), QStringLiteral("@"));
        }
        QVERIFY(!cell(book, "A2").value("bold").toBool());
        QCOMPARE(cell(book, "A1").value("v").toString(), QStringLiteral("Id"));
        QVERIFY(cell(book, "B1").value("v").isNull());
        const QJsonObject heights = book.value("heights").toObject();
        // Four rows, the header and three data rows, each with height 20.
        QCOMPARE(heights.size(), 4);
        for (const QString &row : heights.keys())
            QCOMPARE(heights.value(row).toDouble(), 20.0);

        // Text stays as typed; numbers and dates are numbers.
        struct Expected
        {
            const char *cell;
            QJsonValue value;
            const char *type; // openpyxl's: s text, n number, d date
        };
        // 1234567890123456789 is past the range where a double holds every integer exactly, and it
        // is stored as text like the 21-digit string. The QDate becomes a date cell with the
        // yyyy-mm-dd format.
        const Expected values[] {
            { "A2", 5, "n" },
            { "C2", "007", "s" },
            { "D2", 12.5, "n" },
            { "E2", "=1+1", "s" },
            { "F2", "2024-01-31 00:00:00", "d" },
            { "C3", "a<b>c \"q\"", "s" },
            { "E3", "1234567890123456789", "s" },
            { "A4", 7, "n" },
            { "E4", "123456789012345678901", "s" },
        };
        for (const Expected &value : values) {
            QCOMPARE(cell(book, value.cell).value("v"), value.value);
            QCOMPARE(cell(book, value.cell).value("t").toString(), QLatin1String(value.type));
        }
        QCOMPARE(cell(book, "F2").value("fmt").toString(), QStringLiteral("yyyy-mm-dd"));
        // A3 is inside the A2:A3 merge, so it holds no value.
        QVERIFY(cell(book, "A3").value("v").isNull());
    }

    // A2 and A3 join upward into A1, which touches A1:B1, so the two grow into A1:B3. In column d,
    // row 2's ↑ gives D1:D2, C3 and C4 join C2, and D4 joins D3. Every range touches another, so
    // they become C1:D4.
    void mergesJoinWhenTheyTouch()
    {
        const QString file = path("joined.xlsx");
        const QVariantList head {
            QVariantMap { { "name", "←" }, { "key", "a" } },
            QVariantMap { { "name", "←" }, { "key", "b" } },
            QVariantMap { { "name", "C" }, { "key", "c" } },
            QVariantMap { { "name", "←" }, { "key", "d" } },
        };
        const QVariantList data {
            QVariantMap { { "a", "↑" }, { "c", "x" }, { "d", "↑" } },
            QVariantMap { { "a", "↑" }, { "c", "↑" }, { "d", "y" } },
            QVariantMap { { "a", "z" }, { "c", "↑" }, { "d", "↑" } },
        };
        QVERIFY(m_excel.write(file, data, head));
        // The first column's arrow joins nothing to its left. Ranges that touch
        // grow into one: C1:D1 takes in D1:D2, which reaches C2:C4.
        const QJsonArray merges = dump(file).value("merges").toArray();
        // On failure the merges found are printed as JSON.
        QVERIFY2(merges == QJsonArray({ "A1:B3", "C1:D4" }), QJsonDocument(merges).toJson());
    }

    // Every failed write must leave the old file byte for byte, with no temporary file left beside
    // it.
    void exportReplacesOnlyACompleteWorkbook()
    {
        const QString file = path("kept.xlsx");
        QVERIFY(writeFile(file, "old"));
        const QVariantList head { QVariantMap { { "name", "Note" }, { "key", "note" } } };
        // Nothing to write leaves the file alone.
        QVERIFY(!m_excel.write(file, {}, head));
        QCOMPARE(readFile(file), QByteArray("old"));
        // A cell longer than a workbook can hold fails the whole export.
        QVERIFY(!m_excel.write(file, { QVariantMap { { "note", QString(40000, 'x') } } }, head));
        QCOMPARE(readFile(file), QByteArray("old"));
        QVERIFY(!m_excel.write(path("no/such/folder/a.xlsx"), { QVariantMap { { "note", "n" } } }, head));
        // Only kept.xlsx matches, so the failed writes left no other kept* file behind.
        QCOMPARE(QDir(m_dir.path()).entryList({ "kept*" }, QDir::Files), QStringList { "kept.xlsx" });
        // An upper-case suffix still gets a workbook of that format.
        QVERIFY(m_excel.write(path("KEPT.XLSX"), { QVariantMap { { "note", "n" } } }, head));
        // PK\x03\x04 is the signature at the start of a zip archive, and so of an .xlsx workbook.
        QVERIFY(readFile(path("KEPT.XLSX")).startsWith("PK\x03\x04"));
        QVERIFY(m_excel.write(file, { QVariantMap { { "note", "new" } } }, head));
        // The header's name Note, not its key note, becomes the key on reading.
        QCOMPARE(json(m_excel.read(file)), expected("[{'Note':'new'}]"));
    }

    // Without an office program the engine still writes .xlsx, so that is
    // what canStartOffice answers for, and any other name is refused with a
    // message saying so.
    void xlsNeedsAnOfficeProgram()
    {
        const QByteArray savedPath = qgetenv("PATH");
        QTemporaryDir bin;
        // Replaces PATH for the whole process until it is restored after the conversion call.
        qputenv("PATH", bin.path().toLocal8Bit());
        const QString target = path("report.xls");
        QVERIFY(writeFile(target, "old"));
        m_script.engine()->globalObject().setProperty("dir", m_dir.path());
        m_script.engine()->globalObject().setProperty("target", target);
        // Returns write's result as text, or the thrown message, so one eval can hold several
        // attempts.
        const QString attempt = "function attempt(name) { try { return String(ExcelUtils.write(name, [{a: 1}],"
                                " [{name: 'A', key: 'a'}])); } catch (e) { return e.message; } }";
        m_script.eval(attempt);
        const QString refusal = QStringLiteral(
            "对不起，无法写入 %1：只能写入 .xlsx 文件，其他文件名（写成 .xls 工作簿）须先安装 LibreOffice");
        QCOMPARE(m_script.eval("[ExcelUtils.canStartOffice(), attempt(dir + '/jobs.xlsx')].join()").toString(),
            QStringLiteral("true,true"));
        QCOMPARE(m_script.eval("attempt(dir + '/jobs.csv')").toString(), refusal.arg(path("jobs.csv")));
        QCOMPARE(m_script.eval("attempt(target)").toString(), refusal.arg(target));
        m_script.engine()->clearExceptions();
        QCOMPARE(readFile(target), QByteArray("old"));
        QVERIFY(!QFile::exists(path("jobs.csv")));
        QCOMPARE(json(m_excel.read(path("jobs.xlsx"))), expected("[{'A':'1'}]"));
        const QString call = "attempt(target)";

        // The office program converts the .xlsx that the engine writes.
        QVERIFY(writeFile(bin.filePath("soffice"),
            "#!/bin/sh\n"
            "echo \"$@\" > \"${0%/*}/arguments\"\n"
            "for a in \"$@\"; do [ \"$previous\" = --outdir ] && out=\"$a\"; previous=\"$a\"; done\n"
            "name=${previous##*/}\n"
            "/bin/mkdir -p \"$out\" && /bin/cp \"$previous\" \"$out/${name%.xlsx}.xls\"\n"));
        // Owner execute permission is needed for the script to be run from PATH.
        QVERIFY(QFile::setPermissions(bin.filePath("soffice"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(m_script.eval(call).toString(), QStringLiteral("true"));
        qputenv("PATH", savedPath);
        QVERIFY(readFile(target).startsWith("PK\x03\x04"));
        const QString arguments = QString::fromLocal8Bit(readFile(bin.filePath("arguments")));
        QVERIFY2(arguments.contains("--headless") && arguments.contains("--convert-to xls:MS Excel 97"),
            qPrintable(arguments));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestExcelUtils)
#include "tst_excelutils.moc"
