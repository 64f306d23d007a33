/*
 * Reads workbooks through SpreadsheetBackend::readFirstSheet and checks the ReadResult, the error
 * text and the cells. The .xlsx files are zip archives built from hand-written sheet XML, the .xls
 * files are read by a separate reader program, and the .csv files are plain text. Each test writes
 * its file into the temporary directory with write, reads it with read, and expects a refused or
 * unreadable read to leave no rows. cellsOf turns a sheet into A1-style lines, so that whole
 * sheets compare as string lists.
 */
#include "platform/spreadsheetbackend.h"
#include "testfiles.h"
#include "zipfiles.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using ReadResult = SpreadsheetBackend::ReadResult;

// The worksheet root and the shared-strings root in deeplyNestedTextReads both carry this
// namespace attribute.
const QByteArray mainNamespace = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

QByteArray worksheet(const QByteArray &sheetData)
{
    return "<worksheet " + mainNamespace + "><sheetData>" + sheetData + "</sheetData></worksheet>";
}

// Puts the worksheet XML in the member xl/worksheets/sheet1.xml and passes it to sheetWorkbook
// together with any shared strings.
QByteArray plainWorkbook(const QByteArray &sheetData, const QByteArray &sharedStrings = QByteArray())
{
    return sheetWorkbook(ZipMember::stored("xl/worksheets/sheet1.xml", worksheet(sheetData)), sharedStrings);
}

QString fixture(const char *name)
{
    return QStringLiteral(VESK_FIXTURE_DIR "/spreadsheets/") + QLatin1String(name);
}

// A sheet's cells as "A1=text" lines, for comparing whole sheets.
QStringList cellsOf(const SpreadsheetBackend::Sheet &sheet)
{
    QStringList cells;
    for (const auto &row : sheet.rows) {
        for (const auto &cell : row.cells) {
            QString letters;
            // The letters count in base 26 with no zero digit, from a zero-based column: column 27
            // gives n = 28, so (27 % 26) = 1 is 'B', then n = 1 gives 'A', which makes "AB";
            // column 16383 gives "XFD".
            for (int n = cell.column + 1; n > 0; n = (n - 1) / 26)
                letters.prepend(QChar('A' + (n - 1) % 26));
            // Rows are zero-based in the sheet, so the printed row number is row.row + 1.
            cells.append(
                QStringLiteral("%1%2=%3").arg(letters).arg(row.row + 1).arg(SpreadsheetBackend::cellText(cell.value)));
        }
    }
    return cells;
}

} // namespace

// All files live in m_dir, which stays for the whole run, so each file name must be unique across
// tests and data rows.
class TestSpreadsheetBackend : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns an empty path when the write fails, so a caller that checks the path sees the
    // failure before reading.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        return writeFile(path, content) ? path : QString();
    }

    // The error message is always collected, and passing a null error pointer simply drops it.
    ReadResult read(const QString &path, SpreadsheetBackend::Sheet *sheet, QString *error = nullptr)
    {
        QString message;
        const ReadResult result = SpreadsheetBackend::readFirstSheet(path, sheet, &message);
        if (error)
            *error = message;
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // By default the vesk binary reads .xls files in a child process; brokenXlsReaderIsRefused
        // swaps in scripts for a while.
        SpreadsheetBackend::setXlsReaderProgram(QStringLiteral(VESK_BIN_DIR "/vesk"));
    }

    // Files that crash the .xls library: the child that reads them breaks,
    // this process goes on.
    void hostileXlsIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("crashes");
        QTest::newRow("crashes on open") << fixture("reader_segv.xls") << true;
        // Overruns a buffer: only a sanitizer sees it, otherwise the library
        // reports the file as damaged.
        QTest::newRow("overruns a buffer") << fixture("reader_overrun.xls") << false;
    }
    void hostileXlsIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(bool, crashes);
        const QString copy = write(QFileInfo(file).fileName(), readFile(file));
        SpreadsheetBackend::Sheet sheet;
        QString error;
        const ReadResult result = read(copy, &sheet, &error);
        // A crash in the child must end as Refused; the overrun file may be Refused or reported
        // Unreadable by the library.
        if (crashes)
            QCOMPARE(result, ReadResult::Refused);
        else
            QVERIFY2(result == ReadResult::Refused || result == ReadResult::Unreadable, qPrintable(error));
        // In both cases the read must explain itself and leave no rows.
        QVERIFY(!error.isEmpty());
        QVERIFY(sheet.rows.isEmpty());
    }

    // Whatever goes wrong in the child, the answer is a refusal, never a
    // sheet made of half an answer.
    void brokenXlsReaderIsRefused_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no such program
        QTest::addColumn<QString>("message");
        // An empty script means the program file is never written, so the reader path does not
        // exist.
        QTest::newRow("cannot start") << QByteArray() << QStringLiteral("cannot start");
        // The shell kills itself with SIGSEGV; like the non-zero exit below, this is expected to
        // read as "broke down".
        QTest::newRow("killed") << QByteArray("kill -SEGV $$") << QStringLiteral("broke down");
        QTest::newRow("failed") << QByteArray("exit 3") << QStringLiteral("broke down");
        // A clean exit with no output at all is still a broken answer, not an empty sheet.
        QTest::newRow("no answer") << QByteArray("exit 0") << QStringLiteral("broken answer");
        QTest::newRow("garbage") << QByteArray("printf 'C\\0\\0\\0'") << QStringLiteral("broken answer");
        // A cell, then the end of the output without the closing record.
        QTest::newRow("cut short") << QByteArray("printf 'C\\0\\0\\0\\0\\0\\0\\147\\0\\0\\0\\1\\0\\0\\0\\0'")
                                   << QStringLiteral("broken answer");
    }
    void brokenXlsReaderIsRefused()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        // Each data row gets its own script path, so no row runs another row's script.
        const QString program = m_dir.filePath(QStringLiteral("reader-%1").arg(QTest::currentDataTag()));
        if (!script.isEmpty()) {
            QVERIFY(writeFile(program, "#!/bin/sh\n" + script + "\n"));
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QString file
            = write(QStringLiteral("reader-%1.xls").arg(QTest::currentDataTag()), readFile(fixture("reader_segv.xls")));
        SpreadsheetBackend::setXlsReaderProgram(program);
        SpreadsheetBackend::Sheet sheet;
        QString error;
        const ReadResult result = read(file, &sheet, &error);
        // The real reader is set back before any comparison, because a failing QCOMPARE returns at
        // once and would leave the script in place for later tests.
        SpreadsheetBackend::setXlsReaderProgram(QStringLiteral(VESK_BIN_DIR "/vesk"));
        QCOMPARE(result, ReadResult::Refused);
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(sheet.rows.isEmpty());
    }

    // Text nested far deeper than any stack would recurse.
    void deeplyNestedTextReads()
    {
        const int depth = 200000;
        const QByteArray nested = QByteArray("<x>").repeated(depth) + "deep" + QByteArray("</x>").repeated(depth);
        // The first shared string has nested elements inside its text, expected to join into
        // "adeepb"; the second is a run, and its phonetic rPh part must be skipped, leaving "c".
        const QByteArray strings = "<sst " + mainNamespace + "><si><t>a" + nested + "b</t></si><si><r><t>c</t></r>"
            + "<rPh><t>skipped</t></rPh></si></sst>";
        // A1 and B1 are shared strings 0 and 1, and C1 holds the same deep nesting inline.
        const QString path = write("deep.xlsx",
            plainWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                          "<c r=\"C1\" t=\"inlineStr\"><is><t>"
                    + nested + "</t></is></c></row>",
                strings));
        SpreadsheetBackend::Sheet sheet;
        QString error;
        QCOMPARE(read(path, &sheet, &error), ReadResult::Ok);
        QCOMPARE(cellsOf(sheet), QStringList({ "A1=adeepb", "B1=c", "C1=deep" }));
    }

    // Row numbers and cell references count within the sheet grid; one
    // outside it makes the file damaged rather than moving a count past
    // the largest integer.
    void cellReferences_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QStringList>("cells"); // empty: the file is damaged
        // This cell has no reference, so it takes the position after the cell before it.
        const QByteArray one = "<c t=\"inlineStr\"><is><t>x</t></is></c>";
        // XFD1048576 is the last cell of the grid: column 16384 and row 1048576.
        QTest::newRow("last row and column")
            << QByteArray("<row r=\"1048576\"><c r=\"XFD1048576\" t=\"b\"><v>1</v></c></row>")
            << QStringList { "XFD1048576=true" };
        // The lower-case "b3" reads as B3, the cell after it without a reference lands on C3, and
        // the row without a number becomes row 4, starting at A4.
        QTest::newRow("rows and cells without numbers follow")
            << QByteArray("<row r=\"3\"><c r=\"b3\" t=\"b\"><v>1</v></c>" + one + "</row><row>" + one + "</row>")
            << QStringList { "B3=true", "C3=x", "A4=x" };
        QTest::newRow("row past the grid") << QByteArray("<row r=\"1048577\">" + one + "</row>") << QStringList();
        QTest::newRow("rows counted past the grid")
            << QByteArray("<row r=\"1048576\">" + one + "</row><row>" + one + "</row>") << QStringList();
        // 2147483647 is the largest 32-bit int, so the rows after it would count past it.
        QTest::newRow("largest integer, then rows without numbers")
            << QByteArray("<row r=\"2147483647\">" + one + "</row><row>" + one + "</row><row>" + one + "</row>")
            << QStringList();
        QTest::newRow("row number that overflows")
            << QByteArray("<row r=\"99999999999999999999\">" + one + "</row>") << QStringList();
        QTest::newRow("row zero") << QByteArray("<row r=\"0\">" + one + "</row>") << QStringList();
        QTest::newRow("column past the grid")
            << QByteArray("<row r=\"1\"><c r=\"XFE1\" t=\"b\"><v>1</v></c></row>") << QStringList();
        QTest::newRow("four letters") << QByteArray("<row r=\"1\"><c r=\"AAAA1\" t=\"b\"><v>1</v></c></row>")
                                      << QStringList();
        QTest::newRow("reference without a row")
            << QByteArray("<row r=\"1\"><c r=\"A\" t=\"b\"><v>1</v></c></row>") << QStringList();
        // A cell after XFD would fall in column 16385.
        QTest::newRow("cells counted past the last column")
            << QByteArray("<row r=\"1\"><c r=\"XFD1\" t=\"b\"><v>1</v></c>" + one + "</row>") << QStringList();
    }
    void cellReferences()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QStringList, cells);
        const QString path
            = write(QStringLiteral("refs-%1.xlsx").arg(QTest::currentDataTag()), plainWorkbook(sheetData));
        SpreadsheetBackend::Sheet sheet;
        QString error;
        const ReadResult result = read(path, &sheet, &error);
        // An empty expected list marks the file as damaged: it must read as Unreadable and leave
        // no rows.
        if (cells.isEmpty()) {
            QCOMPARE(result, ReadResult::Unreadable);
            QVERIFY(sheet.rows.isEmpty());
        } else {
            QCOMPARE(result, ReadResult::Ok);
            QCOMPARE(cellsOf(sheet), cells);
        }
    }

    // Small files that expand beyond what a read takes in.
    void expansionIsBounded_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QString>("message");
        const QByteArray start = "<worksheet " + mainNamespace + "><sheetData>";
        const QByteArray end = "</sheetData></worksheet>";
        // More cells than a read takes, in rows of 16 cells.
        const QByteArray row = "<row>" + QByteArray("<c t=\"b\"><v>1</v></c>").repeated(16) + "</row>";
        const ZipMember cells
            = ZipMember::repeated("xl/worksheets/sheet1.xml", start, row, SpreadsheetBackend::maxCells / 16 + 1, end);
        QTest::newRow("cells") << sheetWorkbook(cells) << QStringLiteral("more than 4000000 cells");
        // 300 MB of white space.
        const ZipMember blank
            = ZipMember::repeated("xl/worksheets/sheet1.xml", start, QByteArray(64, ' '), 300 * 1024 * 16, end);
        QTest::newRow("bytes") << sheetWorkbook(blank) << QStringLiteral("more than 256 MB");
        const QByteArray line = "a,b,c,d,e,f,g,h\n";
        // Eight fields per line and maxCells / 8 + 1 lines give 500001 lines, or 4000008 cells.
        QTest::newRow("csv cells") << line.repeated(int(SpreadsheetBackend::maxCells / 8) + 1)
                                   << QStringLiteral("more than 4000000 cells");
    }
    void expansionIsBounded()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(QString, message);
        // A zip archive begins with "PK", so the built workbooks get .xlsx and the text rows get
        // .csv.
        const QString suffix = workbook.startsWith("PK") ? "xlsx" : "csv";
        const QString path = write(QStringLiteral("bomb-%1.%2").arg(QTest::currentDataTag(), suffix), workbook);
        QVERIFY(!path.isEmpty());
        // A zipped workbook must stay under 8 MiB on disk, so any refusal comes from what it
        // expands to; .csv rows are not held to this bound.
        QVERIFY2(workbook.size() < 8 * 1024 * 1024 || suffix == "csv", qPrintable(QString::number(workbook.size())));
        SpreadsheetBackend::Sheet sheet;
        QString error;
        const ReadResult result = read(path, &sheet, &error);
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(result, ReadResult::Refused);
        QVERIFY(sheet.rows.isEmpty());
    }

    // The same file, unchanged, is refused without another read; a change
    // of its content or its time reads it again.
    void refusalIsRemembered()
    {
        // Here the spaces sit directly in the worksheet with no sheetData, in the same 300 MiB
        // member as in the "bytes" row.
        const QByteArray bomb = sheetWorkbook(ZipMember::repeated("xl/worksheets/sheet1.xml",
            "<worksheet " + mainNamespace + ">", QByteArray(64, ' '), 300 * 1024 * 16, "</worksheet>"));
        const QString path = write("remembered.xlsx", bomb);
        SpreadsheetBackend::Sheet sheet;
        QString first;
        QCOMPARE(read(path, &sheet, &first), ReadResult::Refused);

        // Same size and time, other content: only the remembered refusal
        // can still refuse it.
        QFile file(path);
        // The bytes are overwritten with the same count of 'x' and the old time is set back, so
        // size and time match the first read while the content is no longer a workbook.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        QVERIFY(file.write(QByteArray(bomb.size(), 'x')) == bomb.size());
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        QString again;
        QCOMPARE(read(path, &sheet, &again), ReadResult::Refused);
        // The second refusal must give the same message word for word as the first.
        QCOMPARE(again, first);

        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moving the time back 60 s makes the file a different one, so it is read again, and its
        // 'x' bytes are not a zip.
        QVERIFY(file.setFileTime(modified.addSecs(-60), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(read(path, &sheet), ReadResult::Unreadable);

        // Another file of the same size is read for itself.
        const QString other = write("other.xlsx", QByteArray(bomb.size(), 'x'));
        // Same size and same bytes, but another path, so the refusal remembered for
        // remembered.xlsx does not apply.
        QCOMPARE(read(other, &sheet), ReadResult::Unreadable);
    }

    // A short line of a .csv file stays short, so that a whole-sheet read
    // leaves out the fields it does not have.
    void csvLinesKeepTheirLength()
    {
        // The header has three fields, then come a one-field line, a line ending in an empty
        // field, a blank line, and a line with an empty middle field.
        const QString path = write("short.csv", "id,name,note\r\n1\r\n2,b,\r\n\r\n3,,c\r\n");
        SpreadsheetBackend::Sheet sheet;
        QCOMPARE(read(path, &sheet), ReadResult::Ok);
        // The column count comes from the widest line, the header.
        QCOMPARE(sheet.columnCount, 3);
        // Written back, the text is the same bytes, CRLF endings, short line and blank line
        // included.
        QCOMPARE(SpreadsheetBackend::csvText(sheet), QStringLiteral("id,name,note\r\n1\r\n2,b,\r\n\r\n3,,c\r\n"));
    }
};

QTEST_MAIN(TestSpreadsheetBackend)
#include "tst_spreadsheetbackend.moc"
