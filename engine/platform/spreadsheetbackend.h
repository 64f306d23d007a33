#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

// Stands in for the spreadsheet application that the spreadsheet utilities
// drive: reads the first sheet of .xlsx, .xls and .csv files and writes
// formatted workbooks (.xlsx directly, .xls through LibreOffice when it is
// installed).
//
// The .xls library does not survive every damaged file, so .xls files are
// read by a child process (the engine program in a mode of its own) under
// limits of memory and time: a file that breaks it costs that child only.
class SpreadsheetBackend
{
public:
    SpreadsheetBackend() = delete;

    // A read expands no more cells than this: the cells a sheet holds, and
    // the rectangle from A1 to the used range's far corner when every cell
    // of it becomes a value, as a whole-sheet read does.
    static constexpr qint64 maxCells = 4000000;

    struct Cell
    {
        int column = 0;
        // Text, a number (double), a bool, or a QDate, QTime or QDateTime
        // when the cell's number format shows a date or a time.
        QVariant value;
    };
    struct Row
    {
        int row = 0;
        QVector<Cell> cells; // ascending by column
    };
    // The cells of a sheet that hold a value. Rows and columns count from 0
    // at A1; the used range is the smallest rectangle holding every cell.
    struct Sheet
    {
        int firstRow = 0;
        int firstColumn = 0;
        int rowCount = 0;
        int columnCount = 0;
        QVector<Row> rows; // ascending by row
        // Of a sheet read from a .csv file: how many fields each line has,
        // empty ones included, so that a short line stays short.
        QVector<int> lineFields;

        QVariant value(int row, int column) const;
    };

    enum class ReadResult {
        Ok,
        UnknownFormat, // a kind of file the engine has no reader for
        Unreadable, // missing, damaged or protected
        // Beyond the bounds of a read, or the file broke the reader. The
        // refusal is remembered: the same file, unchanged, is refused again
        // without another attempt.
        Refused,
    };
    static ReadResult readFirstSheet(const QString &path, Sheet *sheet, QString *error);

    // Whether readFirstSheet reads the file as CSV text (its suffix, in any case).
    static bool isCsvPath(const QString &path);
    // Reads a .csv file as readFirstSheet does, within the same bounds and
    // with the same remembered refusals, but a piece at a time, so that
    // neither its text nor its fields are ever held whole: `record` is given
    // each record's fields in order and may take them. Some bounds show only
    // at the end: what `record` was given counts only when the result is Ok.
    using CsvRecord = std::function<void(QStringList &fields)>;
    static ReadResult readCsvRecords(const QString &path, const CsvRecord &record, QString *error);

    // The program that reads .xls files for the engine; by default the
    // engine program beside the running one.
    static void setXlsReaderProgram(const QString &program);
    // The child's side: when the arguments ask for the .xls reader, reads
    // the file they name and returns the exit code; otherwise returns -1 at
    // once. Runs before any application object exists.
    static int runXlsReader(int argc, char **argv);

    // The sheet saved as CSV: every row from row 1 to the used range's last,
    // each with every column from A to the used range's last (a line of a
    // .csv file keeps its own number of fields), lines ended by "\r\n", a
    // field quoted (quotes doubled) when it holds a comma, a double quote or
    // a line break. Empty when the rectangle holds more than maxCells.
    static QString csvText(const Sheet &sheet);
    // Splits CSV text into records of fields: a field that starts with a
    // double quote runs to the closing one (two quotes stand for one) and may
    // hold commas and line breaks; lines end with "\r\n", "\n" or "\r".
    static QVector<QStringList> csvRecords(const QString &text);
    // A value as a cell shows it: dates "yyyy-MM-dd", times "HH:mm:ss",
    // date-times "yyyy-MM-dd HH:mm:ss", numbers to 15 significant digits.
    static QString cellText(const QVariant &value);

    struct Column
    {
        QString header;
        double width = -1; // below 0: the default width
        bool wrap = false;
        QString numberFormat; // empty: General
        enum Align { AlignNone, AlignLeft, AlignCenter, AlignRight } align = AlignNone;
    };
    struct Range
    {
        int firstRow = 0;
        int firstColumn = 0;
        int lastRow = 0;
        int lastColumn = 0;
    };
    // One sheet: a bold, centred text header row of the column headers, then
    // the data rows. Merged ranges count rows from the header (row 0) and
    // must not overlap; a merged range shows its top-left value.
    struct Workbook
    {
        QVector<Column> columns;
        QVector<QVector<QVariant>> rows;
        QVector<Range> merges;
        double rowHeight = -1; // of the header and every data row; below 0: the default
    };

    // Whether write can produce the format that the path's suffix asks for:
    // .xlsx when the .xlsx writer's library is there, any other name only
    // with an office program besides.
    static bool canWrite(const QString &path);
    static bool canWriteXlsx();
    // Writes the workbook in the format of the path's suffix (".xlsx" in any
    // case, else .xls). An existing file is replaced only once the new one is
    // complete. Text values stay text, whatever they look like.
    static bool write(const QString &path, const Workbook &book, QString *error);
};
