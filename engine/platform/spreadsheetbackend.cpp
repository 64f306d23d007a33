/*
 * Reads the first sheet of an .xlsx, .xls or .csv file into a Sheet of sparse rows, and writes a
 * Workbook as .xlsx or, through an office program, as .xls. readFirstSheet picks a reader by
 * suffix and then by the file's first bytes. An .xlsx is inflated with libarchive and parsed as
 * XML. An .xls is read by FreeXL in a child start of this program that streams its cells back over
 * standard output. A .csv is decoded and split a piece at a time. Each reader stops at the sheet
 * grid, a cell count and a byte budget, and a refused file is remembered by path, size and time so
 * that asking again costs nothing. Writing goes through libxlsxwriter into a temporary folder, and
 * the result is copied over the target only once it is complete.
 */
#include "platform/spreadsheetbackend.h"

#include "platform/libarchive.h"
#include "platform/sharedlibrary.h"
#include "platform/systemcodepage.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTime>
#include <QUrl>
#include <QXmlStreamReader>

#include <freexl.h>
#include <xlsxwriter.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using ReadResult = SpreadsheetBackend::ReadResult;

// The .xls reader and the .xlsx writer are opened at their first use: reading
// runs in a child of its own, and most programs never write a workbook, so
// neither (nor what the writer brings in, a zip and a crypto library) is
// mapped at every start.
struct FreeXl
{
    // Each pointer has the type of the FreeXL function of the same name, so calls through it are
    // checked against the header when compiled.
    decltype(&::freexl_open) open = nullptr;
    decltype(&::freexl_close) close = nullptr;
    decltype(&::freexl_get_info) get_info = nullptr;
    decltype(&::freexl_select_active_worksheet) select_active_worksheet = nullptr;
    decltype(&::freexl_worksheet_dimensions) worksheet_dimensions = nullptr;
    decltype(&::freexl_get_cell_value) get_cell_value = nullptr;
    // True only when every function was bound; error then stays empty, otherwise it holds the
    // loader's message.
    bool ready = false;
    QString error;
};

const FreeXl &freexl()
{
    // Built once, at the first call, by the initialisation of a static local, which C++ runs once
    // even when threads race to it. The library object is static too, so it lives as long as the
    // table that points into it.
    static const FreeXl functions = [] {
        static SharedLibrary library(QStringLiteral("freexl"), 1);
        FreeXl f;
        // && stops at the first symbol that cannot be bound, so ready is false and the pointers
        // after it stay null.
        f.ready = library.bind(f.open, "freexl_open") && library.bind(f.close, "freexl_close")
            && library.bind(f.get_info, "freexl_get_info")
            && library.bind(f.select_active_worksheet, "freexl_select_active_worksheet")
            && library.bind(f.worksheet_dimensions, "freexl_worksheet_dimensions")
            && library.bind(f.get_cell_value, "freexl_get_cell_value");
        if (!f.ready)
            f.error = library.errorString();
        return f;
    }();
    return functions;
}

struct Lxw
{
    decltype(&::lxw_strerror) strerror = nullptr;
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_text_wrap) format_set_text_wrap = nullptr;
    decltype(&::format_set_align) format_set_align = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
    decltype(&::worksheet_write_boolean) worksheet_write_boolean = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
    decltype(&::worksheet_set_row) worksheet_set_row = nullptr;
    decltype(&::worksheet_merge_range) worksheet_merge_range = nullptr;
    bool ready = false;
    QString error;
};

const Lxw &lxw()
{
    static const Lxw functions = [] {
        // The same one-time binding as freexl(), against the run-time file of major version 4.
        static SharedLibrary library(QStringLiteral("xlsxwriter"), 4);
        Lxw f;
        f.ready = library.bind(f.strerror, "lxw_strerror") && library.bind(f.workbook_new_opt, "workbook_new_opt")
            && library.bind(f.workbook_add_worksheet, "workbook_add_worksheet")
            && library.bind(f.workbook_add_format, "workbook_add_format")
            && library.bind(f.workbook_close, "workbook_close")
            && library.bind(f.format_set_text_wrap, "format_set_text_wrap")
            && library.bind(f.format_set_align, "format_set_align")
            && library.bind(f.format_set_num_format, "format_set_num_format")
            && library.bind(f.format_set_bold, "format_set_bold")
            && library.bind(f.worksheet_write_blank, "worksheet_write_blank")
            && library.bind(f.worksheet_write_boolean, "worksheet_write_boolean")
            && library.bind(f.worksheet_write_number, "worksheet_write_number")
            && library.bind(f.worksheet_write_string, "worksheet_write_string")
            && library.bind(f.worksheet_set_column, "worksheet_set_column")
            && library.bind(f.worksheet_set_row, "worksheet_set_row")
            && library.bind(f.worksheet_merge_range, "worksheet_merge_range");
        if (!f.ready)
            f.error = library.errorString();
        return f;
    }();
    return functions;
}

// The limits of the sheet grid that every workbook format shares.
const int maxRows = 1048576;
// The grid is 1048576 rows by 16384 columns. parseRowNumber, parseCellReference, the .xls reader,
// parseXlsCells and readCsvFile all test against these, and finishSheet starts its column scan at
// maxColumns.
const int maxColumns = 16384;
// What one read inflates from an .xlsx, takes in from a .csv or hears from
// the .xls reader: a zip file of a few megabytes can hold gigabytes.
const qint64 maxReadBytes = 256LL * 1024 * 1024;
// Two minutes for the office program to convert one workbook before it is killed.
const int converterTimeoutMs = 120 * 1000;

// The first argument that makes a start of this program act as the .xls reader; readXls passes it
// with the file's path as the second, and runXlsReader checks for it.
const char xlsReaderArgument[] = "--vesk-read-xls-sheet";
// Reading the largest sheet an .xls file can hold takes a few seconds.
const int xlsReaderSeconds = 30;
// Beyond what the program maps at its start.
const qint64 xlsReaderMemory = 1024LL * 1024 * 1024;

// The cell-limit message used by the .xlsx, .xls and .csv readers alike, so each of them refuses
// in the same words.
QString tooLargeText()
{
    return QStringLiteral("the sheet holds more than %1 cells").arg(SpreadsheetBackend::maxCells);
}

// maxReadBytes in whole megabytes: 256 MB.
QString tooManyBytesText()
{
    return QStringLiteral("the workbook expands to more than %1 MB").arg(maxReadBytes / (1024 * 1024));
}

// ---- cell values ------------------------------------------------------------

enum class NumberKind { Number, Date, Time, DateTime };

// The largest serial number of a day, 9999-12-31.
const double lastSerialDay = 2958465;

// Turns a serial number into what its kind says: the whole part counts days, the fraction the time
// of day. A plain Number, or a value that is not finite, comes back as the double itself. Example:
// 0.5 as Time is 12:00:00, and 1.5 as DateTime is 1900-01-01 12:00.
QVariant serialValue(double serial, NumberKind kind, bool date1904)
{
    if (kind == NumberKind::Number || !std::isfinite(serial))
        return serial;
    // A 1904-system workbook counts from a later epoch; adding 1462 puts its serials onto the 1900
    // count that the rest of this function decodes.
    if (date1904)
        serial += 1462;
    // Below zero, or past 9999-12-31, no date can be made: the number itself becomes the value.
    if (serial < 0 || serial >= lastSerialDay + 1)
        return serial;
    // Rounding to whole seconds first lets a time just short of midnight carry into the next day:
    // 0.999996 days is 86399.65 seconds, which rounds to 86400, so the result is day 1 at 00:00
    // and not a time of 24:00.
    const qint64 seconds = std::llround(serial * 86400.0);
    const qint64 days = seconds / 86400;
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    if (kind == NumberKind::Time)
        return time;
    // The 1900 date system counts a 29 February 1900 that never was, so the
    // days before it start one day later.
    const QDate date = days < 61 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    if (kind == NumberKind::Date)
        return date;
    return QDateTime(date, time);
}

// The date part of serialValue run backwards: 1900-01-01 is 2 days after 1899-12-30, less one
// before the leap day, so 1; 1900-03-01 is 61 and stays 61. writeValue passes only dates from
// 1900-01-01 on.
double serialOf(const QDate &date)
{
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    return double(days < 61 ? days - 1 : days);
}

// The fraction of a day: 12:00 is 43200000 ms of 86400000, so 0.5.
double serialOf(const QTime &time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

// Number formats known by id alone. 14 to 17 are dates, 18 to 21 and 45 to 47 times, and 22 is
// date and time. An id not listed, such as 0 or 2, is a plain number. styleKinds uses this table
// only for ids that the styles part does not define itself.
NumberKind builtinFormatKind(int id)
{
    if (id >= 14 && id <= 17)
        return NumberKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return NumberKind::Time;
    if (id == 22)
        return NumberKind::DateTime;
    // The built-in formats of Chinese, Japanese and Korean editions.
    if ((id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 || id == 58)
        return NumberKind::Date;
    if ((id >= 32 && id <= 35) || id == 55 || id == 56)
        return NumberKind::Time;
    return NumberKind::Number;
}

// Whether a format code shows a date, a time or both: the letters outside
// quoted text, escapes and bracketed colours or locales decide.
NumberKind formatCodeKind(const QString &code)
{
    // plain collects the code's letters in lower case, leaving out quoted text, the character
    // after an escape, padding or fill mark, and bracketed sections, except that an elapsed-time
    // bracket adds an h. Example: [h]:mm gives h:mm, which is a Time.
    QString plain;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote runs to the end of the code.
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // Skips the character that follows, so a padding or fill character, which is never a
            // date or time letter, is never read as one.
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i + 1);
            // inner is the bracket's content in lower case: [hh] or [ss] is made of one repeated
            // letter from h, m or s and counts as a time, while a colour such as [red] adds
            // nothing.
            const QString inner = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1).toLower();
            // Elapsed hours, minutes or seconds.
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size()
                && QStringLiteral("hms").contains(inner.at(0)))
                plain += QLatin1Char('h');
            i = end < 0 ? code.size() : end;
        } else {
            plain += c.toLower();
        }
    }
    // An h, an s or an AM/PM marker means a time. An m alone cannot tell: beside an h or s it
    // stands for minutes, otherwise for months. So mm:ss is a Time, mmm a Date, and yyyy-mm-dd
    // hh:mm a DateTime.
    const bool time = plain.contains(QLatin1Char('h')) || plain.contains(QLatin1Char('s'))
        || plain.contains(QLatin1String("am/pm")) || plain.contains(QLatin1String("a/p"));
    bool date = plain.contains(QLatin1Char('y')) || plain.contains(QLatin1Char('d'));
    if (!date && !time && plain.contains(QLatin1Char('m')))
        date = true;
    if (date && time)
        return NumberKind::DateTime;
    return date ? NumberKind::Date : time ? NumberKind::Time : NumberKind::Number;
}

// Rows and cells ascending and unique, the used range spanning them.
void finishSheet(SpreadsheetBackend::Sheet *sheet)
{
    using Cell = SpreadsheetBackend::Cell;
    using Row = SpreadsheetBackend::Row;
    auto &rows = sheet->rows;
    // The sort is stable, so rows with the same number keep the order they were read in. The merge
    // below appends the later row's cells after the earlier row's, which lets the later of two
    // cells in one place win.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.row < b.row; });
    QVector<Row> unique;
    for (auto &row : rows) {
        if (!unique.isEmpty() && unique.last().row == row.row)
            unique.last().cells += row.cells;
        else
            unique.append(std::move(row));
    }
    rows = std::move(unique);
    // Starts at the width of the grid, so that the first row's first column lowers it.
    int firstColumn = maxColumns;
    int lastColumn = -1;
    for (auto &row : rows) {
        auto &cells = row.cells;
        std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.column < b.column; });
        // Of two cells in one place the later one wins.
        const auto kept = std::unique(
            cells.rbegin(), cells.rend(), [](const Cell &a, const Cell &b) { return a.column == b.column; });
        // unique over the reversed row keeps the last cell of each run of equal columns and
        // gathers the kept cells at the back; kept.base() is where they start. Columns 2a, 2b, 5
        // reverse to 5, 2b, 2a; 5 and 2b are kept, and erasing the front cell leaves 2b, 5.
        cells.erase(cells.begin(), kept.base());
        // first() and last() need a cell in each row; each reader appends a row only when it holds
        // a cell.
        firstColumn = std::min(firstColumn, cells.first().column);
        lastColumn = std::max(lastColumn, cells.last().column);
    }
    // An empty sheet has zero for every bound, and csvText then writes nothing.
    if (rows.isEmpty()) {
        sheet->firstRow = sheet->firstColumn = sheet->rowCount = sheet->columnCount = 0;
        return;
    }
    sheet->firstRow = rows.first().row;
    // Example: rows 2 and 5 give firstRow 2 and rowCount 4; the rows between need not exist.
    sheet->rowCount = rows.last().row - sheet->firstRow + 1;
    sheet->firstColumn = firstColumn;
    sheet->columnCount = lastColumn - firstColumn + 1;
}

// ---- .xlsx ------------------------------------------------------------------

// Reads the named members of a zip file; a member that is missing stays out
// of the result. What is inflated is taken from *budget; a read that would
// take more than is left is refused.
ReadResult readZipMembers(const QString &path, const QSet<QString> &names, QHash<QString, QByteArray> *members,
    qint64 *budget, QString *error)
{
    // Without every libarchive function bound, nothing can be read, and loadError says why.
    const LibArchive::Functions &la = LibArchive::functions();
    if (!la.complete) {
        *error = la.loadError;
        return ReadResult::Unreadable;
    }
    LibArchive::Reader a(la.readNew());
    la.supportFormatZip(a.get());
    // Reads in 64 KB blocks; the path is passed in the file system's encoding.
    if (la.openFilename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(LibArchive::lastError(a.get()));
        return ReadResult::Unreadable;
    }
    archive_entry *entry = nullptr;
    // Stops as soon as every wanted member is in, without reading the rest of the zip. A member
    // that is missing costs a walk to the end.
    while (members->size() < names.size()) {
        const int status = la.nextHeader(a.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Statuses below ARCHIVE_WARN are failures; an entry that comes with a warning is still
        // read.
        if (status < ARCHIVE_WARN) {
            *error = QString::fromLocal8Bit(LibArchive::lastError(a.get()));
            return ReadResult::Unreadable;
        }
        const QString name = QString::fromUtf8(LibArchive::entryName(entry));
        // Of two entries with one name, the first is kept.
        if (!names.contains(name) || members->contains(name))
            continue;
        QByteArray bytes;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = la.readData(a.get(), buffer, sizeof buffer);
            if (n < 0) {
                *error = QString::fromLocal8Bit(LibArchive::lastError(a.get()));
                return ReadResult::Unreadable;
            }
            if (n == 0)
                break;
            // Each block is checked against the budget before it is kept, so no more than the
            // budget is ever held from the zip across all the reads that share it.
            if (n > *budget) {
                *error = tooManyBytesText();
                return ReadResult::Refused;
            }
            *budget -= n;
            bytes.append(buffer, int(n));
        }
        members->insert(name, bytes);
    }
    return ReadResult::Ok;
}

// Compares the local name only, so an element with a namespace prefix matches too.
bool isName(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name);
}

// The text of a shared or inline string: its runs joined, without the
// phonetic guides that East Asian editions add. Elements nested in a text
// add their text; the walk counts the depth instead of recursing, since a
// file may nest them as deep as it likes.
QString readStringItem(QXmlStreamReader &xml)
{
    // Called just after the start tag of an si or is element: depth 1 stands for that element, and
    // the loop ends at its end tag, where the reader is left for the caller.
    QString text;
    int depth = 1;
    int textDepth = 0; // the depth of the <t> being read, 0 outside one
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // skipCurrentElement reads through the guide's end tag, so the guide never changes
            // depth. Inside a t, an rPh is read like any other element and its text is kept.
            if (textDepth == 0 && isName(xml, "rPh")) {
                xml.skipCurrentElement();
                break;
            }
            ++depth;
            // Only the outermost t sets textDepth. A t nested in it changes nothing, and the
            // nested t's end tag does not match textDepth, so text is still taken.
            if (textDepth == 0 && isName(xml, "t"))
                textDepth = depth;
            break;
        case QXmlStreamReader::EndElement:
            if (depth == textDepth)
                textDepth = 0;
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // The text of unresolved entity references is kept along with the characters.
            if (textDepth > 0)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Returns the value of the first attribute named id that has a namespace; an id without a
// namespace is passed over. Empty when there is none.
QString relationshipId(const QXmlStreamReader &xml)
{
    for (const auto &attribute : xml.attributes()) {
        if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty())
            return attribute.value().toString();
    }
    return {};
}

// A target of a relationship of xl/workbook.xml as a member name.
QString workbookMember(const QString &target)
{
    // A target is relative to xl/ unless it starts at the root: worksheets/sheet1.xml becomes
    // xl/worksheets/sheet1.xml, and /xl/worksheets/sheet2.xml becomes xl/worksheets/sheet2.xml.
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

// The usual member names, kept when the workbook or its relationships do not name a part; a
// missing relationships member gives empty bytes, and then all three defaults stay.
struct WorkbookParts
{
    QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    QString sharedStrings = QStringLiteral("xl/sharedStrings.xml");
    QString styles = QStringLiteral("xl/styles.xml");
    bool date1904 = false;
};

WorkbookParts workbookParts(const QByteArray &workbook, const QByteArray &relationships)
{
    WorkbookParts parts;
    // Only the first sheet element is taken: that is the sheet this module reads.
    QString sheetId;
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (isName(xml, "workbookPr")) {
            const auto value = xml.attributes().value(QLatin1String("date1904"));
            // The date system is 1904 when the attribute is 1 or true; anything else, or no
            // attribute, keeps the 1900 system.
            parts.date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (isName(xml, "sheet") && sheetId.isEmpty()) {
            sheetId = relationshipId(xml);
        }
    }
    QXmlStreamReader rels(relationships);
    while (!rels.atEnd()) {
        if (rels.readNext() != QXmlStreamReader::StartElement || !isName(rels, "Relationship"))
            continue;
        const auto attributes = rels.attributes();
        const QString target = workbookMember(attributes.value(QLatin1String("Target")).toString());
        const auto type = attributes.value(QLatin1String("Type"));
        // The relationship whose Id matches the sheet's is the sheet and nothing else. Other
        // relationships are told apart by the end of their Type, and any other type is passed
        // over.
        if (!sheetId.isEmpty() && attributes.value(QLatin1String("Id")) == sheetId)
            parts.sheet = target;
        else if (type.endsWith(QLatin1String("/sharedStrings")))
            parts.sharedStrings = target;
        else if (type.endsWith(QLatin1String("/styles")))
            parts.styles = target;
    }
    return parts;
}

// Item i of the result is the i-th si, which is what a cell of type s holds in its v. A missing
// part gives empty bytes and no strings, and every s cell is then dropped.
QVector<QString> sharedStrings(const QByteArray &bytes)
{
    QVector<QString> strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && isName(xml, "si"))
            strings.append(readStringItem(xml));
    }
    return strings;
}

// The kind of number each cell style shows.
QVector<NumberKind> styleKinds(const QByteArray &bytes)
{
    // One kind per xf inside cellXfs, in order, so that a cell's s attribute indexes it. A numFmt
    // read earlier takes its kind from its formatCode; any other id goes to the built-in table.
    QHash<int, NumberKind> custom;
    QVector<NumberKind> kinds;
    bool inCellXfs = false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // Counting xf only inside cellXfs keeps the xf elements elsewhere in the part out of the
        // list, so the indexes line up with the cells' style numbers.
        if (token == QXmlStreamReader::EndElement && isName(xml, "cellXfs"))
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (isName(xml, "numFmt")) {
            custom.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                formatCodeKind(attributes.value(QLatin1String("formatCode")).toString()));
        } else if (isName(xml, "cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && isName(xml, "xf")) {
            const int id = attributes.value(QLatin1String("numFmtId")).toInt();
            // A missing numFmtId reads as 0, which the built-in table calls a plain number unless
            // the part defines 0 itself.
            kinds.append(custom.contains(id) ? custom.value(id) : builtinFormatKind(id));
        }
    }
    return kinds;
}

// A row number "1" to "1048576" as a 0-based row; -1 for anything else.
int parseRowNumber(const QStringRef &digits)
{
    // More than seven digits cannot be a row, since the last is 1048576, and the cap also keeps
    // number from overflowing. 0 gives -1, and 007 gives row 6.
    if (digits.isEmpty() || digits.size() > 7)
        return -1;
    int number = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        number = number * 10 + (c.unicode() - '0');
    }
    return number >= 1 && number <= maxRows ? number - 1 : -1;
}

// "BC12" as 0-based column and row; false for anything that is not a cell
// of the sheet grid.
bool parseCellReference(const QStringRef &reference, int *column, int *row)
{
    int i = 0;
    int letters = 0;
    // At most three letters, the width of XFD, the last column: X, F and D count 24, 6 and 4, and
    // 24*676 + 6*26 + 4 = 16384. A fourth letter is left to parseRowNumber, which refuses it.
    for (; i < reference.size() && i < 3; ++i) {
        const ushort c = reference.at(i).toUpper().unicode();
        if (c < 'A' || c > 'Z')
            break;
        // Letters count in base 26 from 1: BC is 2*26 + 3 = 55, so BC12 is column 54, row 11.
        letters = letters * 26 + (c - 'A' + 1);
    }
    if (letters == 0 || letters > maxColumns)
        return false;
    *column = letters - 1;
    *row = parseRowNumber(reference.mid(i));
    return *row >= 0;
}

// What a cell's type and style need in order to be read: the shared strings, the kind each style
// shows and the date system.
struct SheetContext
{
    QVector<QString> strings;
    QVector<NumberKind> styles;
    bool date1904 = false;
};

// Decides by the t attribute. s indexes the shared strings, inlineStr takes the is text or else v,
// str and e keep v as text, b is a boolean, d an ISO date or date-time, and anything else a number
// that a date style turns into a date or time. An invalid result means the cell has no value and
// is dropped.
QVariant cellValue(const QStringRef &type, int style, const QString &v, bool hasV, const QString &inlineText,
    bool hasInline, const SheetContext &context)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = v.toInt(&ok);
        // An index that does not parse, or that lies outside the table, gives no value rather than
        // its digits.
        return ok && index >= 0 && index < context.strings.size() ? context.strings.at(index) : QVariant();
    }
    if (type == QLatin1String("inlineStr"))
        return hasInline ? inlineText : hasV ? v : QVariant();
    if (!hasV)
        return {};
    if (type == QLatin1String("str") || type == QLatin1String("e"))
        return v;
    if (type == QLatin1String("b"))
        return v == QLatin1String("1") || v == QLatin1String("true");
    if (type == QLatin1String("d")) {
        // A d value without a T is a plain date; a date-time that does not parse is kept as its
        // text.
        if (!v.contains(QLatin1Char('T')))
            return QDate::fromString(v, Qt::ISODate);
        const QDateTime dateTime = QDateTime::fromString(v, Qt::ISODate);
        return dateTime.isValid() ? QVariant(dateTime) : QVariant(v);
    }
    bool ok = false;
    const double number = v.toDouble(&ok);
    // Text in a number cell is kept as text, not dropped.
    if (!ok)
        return v;
    // A style index outside the list, or no s attribute (-1), shows as a plain number.
    const NumberKind kind = style >= 0 && style < context.styles.size() ? context.styles.at(style) : NumberKind::Number;
    return serialValue(number, kind, context.date1904);
}

// Walks the sheet XML in one pass, keeping each row element that ends with at least one value.
// Rows and cells are left in file order, and finishSheet sorts them later. Any row or column
// outside the grid makes the whole sheet unreadable rather than cut short.
ReadResult parseWorksheet(
    const QByteArray &bytes, const SheetContext &context, SpreadsheetBackend::Sheet *sheet, QString *error)
{
    QXmlStreamReader xml(bytes);
    SpreadsheetBackend::Row row;
    int rowIndex = -1;
    int nextColumn = 0;
    qint64 cells = 0;
    const auto outside = [error] {
        *error = QStringLiteral("a row or cell lies outside the sheet grid");
        return ReadResult::Unreadable;
    };
    // Moves the row out only when it holds cells, then starts a fresh one, so a row with no values
    // is not kept.
    auto flush = [&] {
        if (!row.cells.isEmpty())
            sheet->rows.append(std::move(row));
        row = SpreadsheetBackend::Row();
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && isName(xml, "row")) {
            flush();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (isName(xml, "row")) {
            flush();
            // A row without a number follows the one before it.
            const auto attributes = xml.attributes();
            // Without r, the row counts on from the one before, so a first row without a number is
            // row 0.
            rowIndex = attributes.hasAttribute(QLatin1String("r"))
                ? parseRowNumber(attributes.value(QLatin1String("r")))
                : rowIndex + 1;
            // parseRowNumber gives -1 for a bad number, and counting on from row 1048575 reaches
            // maxRows; either way the file is refused.
            if (rowIndex < 0 || rowIndex >= maxRows)
                return outside();
            row.row = rowIndex;
            // Cells without a reference in this row start from column A.
            nextColumn = 0;
        } else if (isName(xml, "c")) {
            const auto attributes = xml.attributes();
            // A cell without a reference follows the one before it.
            int column = nextColumn;
            int referencedRow = -1;
            // With a reference, the column comes from it and nextColumn moves past it. The row it
            // names is parsed only to check it; the cell stays in the row element it sits in.
            if (attributes.hasAttribute(QLatin1String("r"))
                && !parseCellReference(attributes.value(QLatin1String("r")), &column, &referencedRow))
                return outside();
            // A cell that counts on past column XFD lies outside too.
            if (column >= maxColumns)
                return outside();
            nextColumn = column + 1;
            const QStringRef type = attributes.value(QLatin1String("t"));
            bool styled = false;
            const int style = attributes.value(QLatin1String("s")).toInt(&styled);
            QString v;
            QString inlineText;
            bool hasV = false;
            bool hasInline = false;
            // Reads the cell's children up to its end tag: v and is are kept, and anything else, a
            // formula among them, is skipped whole.
            while (xml.readNextStartElement()) {
                if (isName(xml, "v")) {
                    v = xml.readElementText();
                    hasV = true;
                } else if (isName(xml, "is")) {
                    inlineText = readStringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            const QVariant value = cellValue(type, styled ? style : -1, v, hasV, inlineText, hasInline, context);
            // Cells before any row element have nowhere to go and are dropped, as are cells
            // without a value.
            if (!value.isValid() || rowIndex < 0)
                continue;
            // Only kept cells count toward maxCells.
            if (++cells > SpreadsheetBackend::maxCells) {
                *error = tooLargeText();
                return ReadResult::Refused;
            }
            row.cells.append({ column, value });
        }
    }
    // Rows kept so far are flushed before the error check; readFirstSheet clears the sheet
    // whenever the result is not Ok.
    flush();
    if (xml.hasError()) {
        *error = xml.errorString();
        return ReadResult::Unreadable;
    }
    return ReadResult::Ok;
}

// Reads the zip twice. The first read takes the workbook and its relationships, which name the
// first sheet's member; the second takes that sheet with the shared strings and styles. One budget
// covers both reads, so all that is inflated stays within maxReadBytes.
ReadResult readXlsx(const QString &path, SpreadsheetBackend::Sheet *sheet, QString *error)
{
    const QString workbookName = QStringLiteral("xl/workbook.xml");
    const QString relationshipsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    qint64 budget = maxReadBytes;
    QHash<QString, QByteArray> members;
    ReadResult result = readZipMembers(path, { workbookName, relationshipsName }, &members, &budget, error);
    if (result != ReadResult::Ok)
        return result;
    if (!members.contains(workbookName)) {
        *error = QStringLiteral("no workbook inside");
        return ReadResult::Unreadable;
    }
    const WorkbookParts parts = workbookParts(members.value(workbookName), members.value(relationshipsName));
    // The workbook's bytes are not needed past this point.
    members.clear();
    result = readZipMembers(path, { parts.sheet, parts.sharedStrings, parts.styles }, &members, &budget, error);
    if (result != ReadResult::Ok)
        return result;
    if (!members.contains(parts.sheet)) {
        *error = QStringLiteral("no first sheet inside");
        return ReadResult::Unreadable;
    }
    SheetContext context;
    // take removes the bytes from the hash as they are parsed, so they are freed before the sheet
    // is read. A missing part gives empty bytes, and so no strings or styles.
    context.strings = sharedStrings(members.take(parts.sharedStrings));
    context.styles = styleKinds(members.take(parts.styles));
    context.date1904 = parts.date1904;
    return parseWorksheet(members.value(parts.sheet), context, sheet, error);
}

// ---- .xls -------------------------------------------------------------------

// The .xls reader's answer on its standard output, in QDataStream form: a
// cell record per cell that holds a value, then one closing record.
enum XlsRecord : quint8 {
    XlsCell = 'C', // quint32 row, quint16 column, quint8 FreeXL cell type, the value
    XlsDone = 'E',
    XlsUnreadable = 'U', // QByteArray message
    XlsTooLarge = 'L', // QByteArray message
};

// Both ends fix the stream version, so the child writes doubles and byte arrays in exactly the
// form the parent reads them.
const QDataStream::Version xlsStreamVersion = QDataStream::Qt_5_15;

// Guards the reader program's path, which setXlsReaderProgram may change while readXls runs on
// another thread.
QMutex &xlsReaderMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty until setXlsReaderProgram is called; readXls then uses vesk in the program's folder.
QString &xlsReaderProgram()
{
    static QString program;
    return program;
}

// The child's own limits: what the program maps at its start, and a
// gigabyte more.
void limitXlsReader()
{
    // At the soft limit of 30 CPU seconds the child gets SIGXCPU, which ends it by default; at 31
    // seconds it is killed.
    rlimit cpu { rlim_t(xlsReaderSeconds), rlim_t(xlsReaderSeconds + 1) };
    setrlimit(RLIMIT_CPU, &cpu);
    // The address sanitizer reserves terabytes of address space up front.
#if defined(__SANITIZE_ADDRESS__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return;
#endif
#endif
    // The first field of /proc/self/statm is the size of the whole address space in pages. It
    // stays 0 when the file cannot be read, and the limit is then the gigabyte alone.
    unsigned long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // Example: 50000 pages of 4096 bytes are about 205 MB, so the child may map about 1.28 GB in
    // all; allocations beyond that fail.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(xlsReaderMemory);
    rlimit memory { limit, limit };
    setrlimit(RLIMIT_AS, &memory);
}

// Runs in the child: reads the first sheet with FreeXL and writes one record per cell that holds a
// value. Whichever way it ends, the stream closes with exactly one XlsDone, XlsUnreadable or
// XlsTooLarge record, which parseXlsCells needs in order to accept it.
void writeXlsCells(const char *path, QDataStream &out)
{
    if (!freexl().ready) {
        out << quint8(XlsUnreadable) << freexl().error.toUtf8();
        return;
    }
    const void *handle = nullptr;
    const int opened = freexl().open(path, &handle);
    // Closes the workbook on every return, including after a failed open that still set the
    // handle.
    const auto closer = qScopeGuard([&] {
        if (handle)
            freexl().close(handle);
    });
    if (opened == FREEXL_INSUFFICIENT_MEMORY) {
        out << quint8(XlsTooLarge) << QByteArray("the workbook needs more memory than a read may take");
        return;
    }
    if (opened != FREEXL_OK) {
        out << quint8(XlsUnreadable)
            << QByteArray("not a readable .xls workbook (code ") + QByteArray::number(opened) + QByteArray(")");
        return;
    }
    unsigned int sheets = 0;
    // A workbook without sheets reads as an empty one, not as an error.
    if (freexl().get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        out << quint8(XlsDone);
        return;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl().select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl().worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        out << quint8(XlsUnreadable) << QByteArray("the first sheet cannot be read");
        return;
    }
    qint64 cells = 0;
    // The loops stop at the edge of the grid, so cells beyond it are never asked for.
    for (unsigned int r = 0; r < rows && r < unsigned(maxRows); ++r) {
        for (unsigned short c = 0; c < columns && c < maxColumns; ++c) {
            FreeXL_CellValue cell;
            if (freexl().get_cell_value(handle, r, c, &cell) != FREEXL_OK || cell.type == FREEXL_CELL_NULL)
                continue;
            if (++cells > SpreadsheetBackend::maxCells) {
                out << quint8(XlsTooLarge) << tooLargeText().toUtf8();
                return;
            }
            // The FreeXL type goes before the value so that xlsValue knows what follows: an int32,
            // a double, or a byte string for any other type.
            out << quint8(XlsCell) << quint32(r) << quint16(c) << quint8(cell.type);
            switch (cell.type) {
            case FREEXL_CELL_INT:
                out << qint32(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                out << cell.value.double_value;
                break;
            default:
                // Text, dates and times all go as text; a null pointer goes as an empty string.
                out << QByteArray(cell.value.text_value ? cell.value.text_value : "");
                break;
            }
        }
    }
    out << quint8(XlsDone);
}

// Reads the value in the form that writeXlsCells chose for the type. Integers become doubles, like
// the other numbers read. The text of an unknown type is still read, so the stream stays in step,
// but it gives no value.
QVariant xlsValue(quint8 type, QDataStream &in)
{
    switch (type) {
    case FREEXL_CELL_INT: {
        qint32 number = 0;
        in >> number;
        return double(number);
    }
    case FREEXL_CELL_DOUBLE: {
        double number = 0;
        in >> number;
        return number;
    }
    default:
        break;
    }
    QByteArray text;
    in >> text;
    switch (type) {
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(text);
    case FREEXL_CELL_DATE:
        return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
    case FREEXL_CELL_DATETIME:
        return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FREEXL_CELL_TIME:
        return QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
    default:
        return {};
    }
}

// Anything that is not the records writeXlsCells writes ends as a broken answer and a refusal: a
// cut-off record, a cell outside the grid, more than maxCells cells, an unknown tag or bytes after
// XlsDone.
ReadResult parseXlsCells(const QByteArray &output, SpreadsheetBackend::Sheet *sheet, QString *error)
{
    QDataStream in(output);
    in.setVersion(xlsStreamVersion);
    qint64 cells = 0;
    for (;;) {
        quint8 tag = 0;
        in >> tag;
        if (tag == XlsCell) {
            quint32 row = 0;
            quint16 column = 0;
            quint8 type = 0;
            in >> row >> column >> type;
            const QVariant value = xlsValue(type, in);
            // The status is checked after the value, so a record cut off anywhere is caught before
            // its value is used.
            if (in.status() != QDataStream::Ok || row >= quint32(maxRows) || column >= maxColumns
                || ++cells > SpreadsheetBackend::maxCells)
                break;
            if (!value.isValid())
                continue;
            // The child sends cells row by row, so a new Row starts only when the row number
            // changes.
            if (sheet->rows.isEmpty() || sheet->rows.last().row != int(row)) {
                sheet->rows.append(SpreadsheetBackend::Row());
                sheet->rows.last().row = int(row);
            }
            sheet->rows.last().cells.append({ int(column), value });
            continue;
        }
        if (in.status() != QDataStream::Ok)
            break;
        // XlsDone counts only as the last byte: with more output after it, the answer is not used.
        if (tag == XlsDone && in.atEnd())
            return ReadResult::Ok;
        if (tag == XlsUnreadable || tag == XlsTooLarge) {
            QByteArray message;
            in >> message;
            if (in.status() != QDataStream::Ok)
                break;
            *error = QString::fromUtf8(message);
            return tag == XlsUnreadable ? ReadResult::Unreadable : ReadResult::Refused;
        }
        break;
    }
    *error = QStringLiteral("the .xls reader gave a broken answer");
    return ReadResult::Refused;
}

// Runs the reader as a child: this program, started with the marker argument. A file that crashes
// FreeXL, makes it loop or makes it take memory ends the child, not the program; the child's own
// limits and the deadline below bound it.
ReadResult readXls(const QString &path, SpreadsheetBackend::Sheet *sheet, QString *error)
{
    QString program;
    {
        QMutexLocker locker(&xlsReaderMutex());
        // Copied under the lock, then used without it while the child runs.
        program = xlsReaderProgram();
    }
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/vesk");
    QProcess child;
    // The child's error output goes straight to the program's own; only its standard output is
    // read.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { QString::fromLatin1(xlsReaderArgument), path }, QIODevice::ReadOnly);
    if (!child.waitForStarted()) {
        *error = QStringLiteral("the .xls reader %1 cannot start: %2").arg(program, child.errorString());
        return ReadResult::Refused;
    }
    // Kills the child and waits for it, so the process is reaped before the result returns.
    const auto stop = [&child] {
        child.kill();
        child.waitForFinished();
    };
    // A wall-clock limit as long as the child's CPU limit, for a child that hangs without using
    // CPU.
    const QDeadlineTimer deadline(xlsReaderSeconds * 1000);
    QByteArray output;
    for (;;) {
        output += child.readAllStandardOutput();
        // Checked as the output grows, so a child that writes without end is stopped at
        // maxReadBytes.
        if (output.size() > maxReadBytes) {
            stop();
            *error = tooManyBytesText();
            return ReadResult::Refused;
        }
        // Checked after each read, and the rest is read once more after the loop, so output
        // written just before the exit is not lost.
        if (child.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired()) {
            stop();
            *error = QStringLiteral("reading the .xls file took longer than %1 seconds").arg(xlsReaderSeconds);
            return ReadResult::Refused;
        }
        // Waits at most a second, so that the state and the deadline are looked at again even when
        // no output comes.
        child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
    output += child.readAllStandardOutput();
    // A crash, a kill by the child's limits or exit code 2 all refuse the file, and readFirstSheet
    // then remembers the refusal.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = QStringLiteral("the .xls reader broke down on this file");
        return ReadResult::Refused;
    }
    return parseXlsCells(output, sheet, error);
}

// ---- .csv -------------------------------------------------------------------

// Splits CSV text into records as it comes, a piece at a time: a field that
// starts with a double quote runs to the closing one (two quotes stand for
// one) and may hold commas and line breaks; lines end with "\r\n", "\n" or
// "\r", and a "\r\n" inside quotes is kept as "\n".
class CsvSplitter
{
public:
    // Splits `text` and returns how much of it was taken: all of it, but for
    // a last "\r" or double quote whose meaning the next piece tells, unless
    // this is the last piece.
    template <typename Record>
    int feed(const QChar *text, int size, bool last, Record &&record)
    {
        const QChar quote = QLatin1Char('"');
        const QChar comma = QLatin1Char(',');
        const QChar cr = QLatin1Char('\r');
        const QChar lf = QLatin1Char('\n');
        // Example: a,"b""c" followed by CR LF gives one record with the fields a and b"c.
        int i = 0;
        while (i < size) {
            // Inside quotes, everything up to the next quote or CR is field text, commas and line
            // feeds included.
            if (m_quoted) {
                int j = i;
                while (j < size && text[j] != quote && text[j] != cr)
                    ++j;
                take(text + i, j - i);
                i = j;
                if (i == size)
                    break;
                const bool hasNext = i + 1 < size;
                // A quote or CR at the end of a piece that is not the last is handed back: whether
                // it is a doubled quote, or part of CR LF, shows only in the next piece, which the
                // caller starts with it.
                if (!hasNext && !last)
                    return i;
                if (text[i] == quote) {
                    // Two quotes stand for one literal quote; a single one closes the quoted part.
                    // Any text after it, up to the comma, joins the field, so "ab"cd reads as
                    // abcd.
                    if (hasNext && text[i + 1] == quote) {
                        take(text + i, 1);
                        ++i;
                    } else {
                        m_quoted = false;
                    }
                } else if (!hasNext || text[i + 1] != lf) {
                    take(text + i, 1);
                }
                ++i;
                continue;
            }
            const QChar ch = text[i];
            // Any character outside quotes, even a lone line break, makes a record: an empty line
            // gives one empty field.
            m_recordStarted = true;
            // A quote opens a quoted part only at the start of a field; anywhere else it is
            // ordinary text, as in 5".
            if (ch == quote && m_fieldStart) {
                m_quoted = true;
                m_fieldStart = false;
                ++i;
            } else if (ch == comma) {
                endField();
                m_fieldStart = true;
                ++i;
            } else if (ch == lf || ch == cr) {
                if (ch == cr) {
                    // A CR at the end of a piece that is not the last waits for the next piece to
                    // tell whether an LF follows.
                    if (i + 1 == size && !last)
                        return i;
                    if (i + 1 < size && text[i + 1] == lf)
                        ++i;
                }
                ++i;
                endRecord(record);
            } else {
                // Plain text runs up to the next comma or line break and is taken as a whole, not
                // a character at a time.
                int j = i + 1;
                while (j < size && text[j] != comma && text[j] != lf && text[j] != cr)
                    ++j;
                take(text + i, j - i);
                m_fieldStart = false;
                i = j;
            }
        }
        // On the last piece, text that ends without a line break still ends its record; a file
        // that does end in a line break gives no empty record after it.
        if (last && m_recordStarted)
            endRecord(record);
        return size;
    }

private:
    void take(const QChar *text, int size)
    {
        // Empty runs add nothing, so a field that is never given text stays a null QString.
        if (size <= 0)
            return;
        // Most fields are one run of the text: made at their size, they
        // waste nothing while a sheet keeps them.
        if (m_field.isEmpty())
            m_field = QString(text, size);
        else
            m_field.append(text, size);
    }
    void endField()
    {
        // The field is appended as it is, then replaced by a fresh string, so each field keeps a
        // string of its own.
        m_fields.append(m_field);
        m_field = QString();
    }
    template <typename Record>
    void endRecord(Record &&record)
    {
        endField();
        // The callback may move fields out of the list it is given; the list is cleared afterwards
        // either way.
        record(m_fields);
        m_fields.clear();
        m_fieldStart = true;
        m_recordStarted = false;
    }

    QStringList m_fields;
    QString m_field;
    // The state carried from one piece to the next: inside quotes, at the start of a field, and
    // whether the current record has begun.
    bool m_quoted = false;
    bool m_fieldStart = true;
    bool m_recordStarted = false;
};

// What a .csv file is read in: big enough that a piece costs little, small
// enough that it costs no memory worth naming.
const int csvPieceBytes = 1024 * 1024;

// Every text codec but those of UTF-16 and UTF-32 keeps "\n" and "\r" as
// single bytes that are never part of another character.
bool isWideCodec(const QTextCodec *codec)
{
    // In these encodings a 0x0A or 0x0D byte is often half of another character, so a piece cannot
    // be cut at one. Such codecs get a decoder that keeps state, and pieces are cut at multiples
    // of four bytes.
    switch (codec->mibEnum()) {
    case 1013: // UTF-16BE
    case 1014: // UTF-16LE
    case 1015: // UTF-16
    case 1017: // UTF-32
    case 1018: // UTF-32BE
    case 1019: // UTF-32LE
        return true;
    default:
        return false;
    }
}

// Decodes a .csv file piece by piece into text that reads as the whole
// file decoded at once would.
class CsvDecoder
{
public:
    explicit CsvDecoder(QFile *file)
        : m_file(file)
    {
        // Room for a kept tail of up to a piece plus the next piece, so the buffer is not
        // reallocated in the usual case.
        m_bytes.reserve(2 * csvPieceBytes);
    }

    // The next piece of text; false at the end of the file or on a failure.
    bool next(QString *text, bool *last)
    {
        // Reads until there is text to give. A piece without a place to cut is kept whole and
        // grows with the next read.
        while (!m_atEnd) {
            // Into the same buffer each time: a new one would cost the
            // system a fresh mapping of a piece's memory every time.
            const int kept = m_bytes.size();
            m_bytes.resize(kept + csvPieceBytes);
            const qint64 read = m_file->read(m_bytes.data() + kept, csvPieceBytes);
            if (read < 0) {
                m_failed = true;
                return false;
            }
            m_bytes.resize(kept + int(read));
            // A short read is not taken for the end; only a read of zero or atEnd() is.
            m_atEnd = read == 0 || m_file->atEnd();
            if (!m_codec) {
                // A byte-order mark names the encoding; otherwise the whole
                // file decides, so that a file is never read in two.
                m_codec = QTextCodec::codecForUtfText(m_bytes, nullptr);
                // With nullptr as the default, no byte-order mark gives null and the weighing of
                // the whole file decides. A failed read or seek there fails the decoder.
                if (!m_codec && !(m_codec = unmarkedCodec())) {
                    m_failed = true;
                    return false;
                }
                // Only the wide codecs need a decoder that keeps state across pieces; the others
                // decode each piece on its own.
                if (isWideCodec(m_codec))
                    m_decoder.reset(m_codec->makeDecoder());
            }
            int cut = m_bytes.size();
            if (!m_atEnd) {
                if (m_decoder) {
                    // Example: 1048579 bytes are cut at 1048576, and the 3 left over start the
                    // next piece. A character that the cut splits is finished by the decoder's
                    // kept state.
                    cut -= cut % 4;
                } else {
                    // Each piece but the first starts at a line break, so
                    // that no piece starts with what a codec takes for a
                    // byte-order mark, and no character is cut in two.
                    cut = lastLineBreak(m_bytes);
                }
            }
            // No line break in what is held: another piece is read before anything is given.
            if (cut <= 0)
                continue;
            *text = m_decoder ? m_decoder->toUnicode(m_bytes.constData(), cut)
                              : m_codec->toUnicode(m_bytes.constData(), cut);
            // The bytes from the cut on, starting with a line break, are kept for the next call.
            // last is set only once the file is at its end and no bytes are left.
            m_bytes.remove(0, cut);
            // A byte-order mark that the codec left in is removed from the first text only.
            if (!m_started && !text->isEmpty()) {
                m_started = true;
                if (text->startsWith(QChar(0xFEFF)))
                    text->remove(0, 1);
            }
            *last = m_atEnd && m_bytes.isEmpty();
            return true;
        }
        // Reached only at the end of the file with no bytes left, as with an empty file.
        return false;
    }
    bool failed() const { return m_failed; }

private:
    // The whole file weighed as one text (a Chinese spreadsheet program saves
    // its CSV files in GBK): the rest is looked at once ahead and read again
    // after; null when it cannot be read.
    QTextCodec *unmarkedCodec()
    {
        // Feeds the bytes held, then the rest of the file a piece at a time, and seeks back to
        // where reading stopped, so next() goes on as if nothing had been read.
        SystemCodePage::Weighing weighing;
        weighing.feed(m_bytes.constData(), m_bytes.size());
        if (!m_atEnd) {
            const qint64 resume = m_file->pos();
            QByteArray piece(csvPieceBytes, Qt::Uninitialized);
            for (;;) {
                const qint64 read = m_file->read(piece.data(), csvPieceBytes);
                if (read < 0)
                    return nullptr;
                if (read == 0)
                    break;
                weighing.feed(piece.constData(), read);
            }
            if (!m_file->seek(resume))
                return nullptr;
        }
        const SystemCodePage::Reading reading = weighing.reading();
        SystemCodePage::tellDoubt(reading, m_file->fileName());
        // A null codec here fails the decoder in next().
        return reading.codec;
    }

    // The index of the last CR or LF, or 0 when there is none, which next() takes as nothing to
    // cut yet. A break at index 0 also gives 0, so a piece whose only break is its first byte
    // waits for more.
    static int lastLineBreak(const QByteArray &bytes)
    {
        for (int i = bytes.size() - 1; i >= 0; --i) {
            if (bytes.at(i) == '\n' || bytes.at(i) == '\r')
                return i;
        }
        return 0;
    }

    // Not owned: readCsvFile's QFile outlives the decoder.
    QFile *m_file;
    QTextCodec *m_codec = nullptr;
    std::unique_ptr<QTextDecoder> m_decoder;
    QByteArray m_bytes;
    bool m_atEnd = false;
    bool m_started = false;
    bool m_failed = false;
};

// A sheet holds no more rows and columns than the grid: a file beyond it is
// refused whole, never read up to the grid's edge as if that were all. Some
// of that shows only at the end of the file, after its records were given.
ReadResult readCsvFile(const QString &path, const SpreadsheetBackend::CsvRecord &record, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return ReadResult::Unreadable;
    }
    // Refused before any reading: the file's size bounds all the text it can hold.
    if (file.size() > maxReadBytes) {
        *error = tooManyBytesText();
        return ReadResult::Refused;
    }
    qint64 records = 0;
    qint64 cells = 0;
    QString beyond; // the first record beyond the bounds of the grid
    // Counts every record, including those past the grid. Once one record is beyond the grid, the
    // rest are counted but not passed on, and the first reason found is kept.
    const auto take = [&](QStringList &fields) {
        // Records past maxRows are not passed on; the loop below stops at the first of them.
        if (++records > maxRows || !beyond.isEmpty())
            return;
        if (fields.size() > maxColumns) {
            beyond = QStringLiteral("line %1 has more than %2 fields, the most columns a sheet can hold")
                         .arg(records)
                         .arg(maxColumns);
            return;
        }
        for (const QString &field : qAsConst(fields)) {
            // Only non-empty fields count as cells, as readCsv stores only those.
            if (!field.isEmpty() && ++cells > SpreadsheetBackend::maxCells) {
                beyond = tooLargeText();
                return;
            }
        }
        record(fields);
    };
    CsvDecoder decoder(&file);
    CsvSplitter splitter;
    QString text;
    QString carried;
    // Past the last row of the grid nothing the rest holds can change the answer.
    for (bool last = false; !last && records <= maxRows;) {
        // A false next() without a failure is the end of the file: an empty last piece lets the
        // splitter end a record that the text left open.
        if (!decoder.next(&text, &last)) {
            if (decoder.failed()) {
                *error = file.errorString();
                return ReadResult::Unreadable;
            }
            // The end of the file ends the last record.
            text.clear();
            last = true;
        }
        // What the splitter handed back from the last piece goes in front of the next one.
        if (!carried.isEmpty()) {
            text.prepend(carried);
            carried.clear();
        }
        const int taken = splitter.feed(text.constData(), text.size(), last, take);
        // carried is at most one character: a final CR or quote that the splitter held back.
        carried = text.mid(taken);
    }
    // Too many rows is reported before any other reason; records stops counting at maxRows + 1.
    if (records > maxRows) {
        *error = QStringLiteral("the file has more than %1 lines, the most rows a sheet can hold").arg(maxRows);
        return ReadResult::Refused;
    }
    if (!beyond.isEmpty()) {
        *error = beyond;
        return ReadResult::Refused;
    }
    return ReadResult::Ok;
}

// Numbers the records from 0, one row each. lineFields keeps each line's field count, even for a
// line with no value, so that csvText writes each line back with as many fields as it had. Empty
// fields are not stored as cells.
ReadResult readCsv(const QString &path, SpreadsheetBackend::Sheet *sheet, QString *error)
{
    int r = 0;
    return readCsvFile(
        path,
        [&](QStringList &fields) {
            SpreadsheetBackend::Row row;
            row.row = r++;
            sheet->lineFields.append(fields.size());
            for (int c = 0; c < fields.size(); ++c) {
                // The field is moved into the cell; the splitter clears the list afterwards.
                if (!fields.at(c).isEmpty())
                    row.cells.append({ c, std::move(fields[c]) });
            }
            if (!row.cells.isEmpty())
                sheet->rows.append(std::move(row));
        },
        error);
}

// The first four bytes, or empty when the file cannot be opened; readFirstSheet compares them with
// the two signatures it knows.
QByteArray fileStart(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
}

// ---- writing ----------------------------------------------------------------

bool isXlsxPath(const QString &path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

// soffice found on the PATH, or empty when there is none.
QString officeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Called only once lxw() is ready, when strerror is bound.
QString lxwText(lxw_error code)
{
    return QString::fromUtf8(lxw().strerror(code));
}

// Integers beyond 2^53 lose digits as numbers: such long identifiers go in as text.
bool exactAsNumber(const QVariant &value)
{
    // 2^53, up to which doubles hold every integer exactly. Example: 10^16 as a long long is past
    // it and goes in as text, as does a double that is not finite.
    const double limit = 9007199254740992.0;
    switch (value.userType()) {
    case QMetaType::LongLong:
        return std::fabs(double(value.toLongLong())) <= limit;
    case QMetaType::ULongLong:
        return double(value.toULongLong()) <= limit;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    default:
        return true;
    }
}

// Writes a Workbook as one sheet: a header row from the columns, then the data rows, with each
// column's formats made once. It holds a reference to the book, which must outlive write().
class XlsxWriter
{
public:
    explicit XlsxWriter(const SpreadsheetBackend::Workbook &book)
        : m_book(book)
    {
    }

    bool write(const QString &path, const QString &tempFolder, QString *error)
    {
        if (!lxw().ready) {
            *error = lxw().error;
            return false;
        }
        // options.tmpdir points into folder, which lives until write() returns.
        QByteArray folder = QFile::encodeName(tempFolder);
        lxw_workbook_options options {};
        options.tmpdir = folder.data();
        m_workbook = lxw().workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_workbook) {
            *error = QStringLiteral("cannot create the workbook");
            return false;
        }
        m_sheet = lxw().workbook_add_worksheet(m_workbook, nullptr);
        // A sheet that could not be added is reported as a failed allocation.
        lxw_error status = m_sheet ? fill() : LXW_ERROR_MEMORY_MALLOC_FAILED;
        // workbook_close writes the file and frees the workbook, so it runs whatever fill
        // returned; the first error found is the one reported.
        const lxw_error closed = lxw().workbook_close(m_workbook);
        if (status == LXW_NO_ERROR)
            status = closed;
        if (status != LXW_NO_ERROR)
            *error = lxwText(status);
        return status == LXW_NO_ERROR;
    }

private:
    // The formats made for one column: the header's, the data's, and date formats that are made
    // only when a date of that kind is written to the column.
    struct ColumnFormats
    {
        lxw_format *header = nullptr;
        lxw_format *data = nullptr;
        lxw_format *dates[3] = {}; // Date, Time, DateTime when the column has no number format
    };

    // Wrap and alignment from the column, shared by its header, data and date formats.
    void applyColumn(lxw_format *format, const SpreadsheetBackend::Column &column)
    {
        if (column.wrap)
            lxw().format_set_text_wrap(format);
        switch (column.align) {
        case SpreadsheetBackend::Column::AlignLeft:
            lxw().format_set_align(format, LXW_ALIGN_LEFT);
            break;
        case SpreadsheetBackend::Column::AlignCenter:
            lxw().format_set_align(format, LXW_ALIGN_CENTER);
            break;
        case SpreadsheetBackend::Column::AlignRight:
            lxw().format_set_align(format, LXW_ALIGN_RIGHT);
            break;
        case SpreadsheetBackend::Column::AlignNone:
            break;
        }
    }

    // A column with its own number format shows dates in it. Otherwise a date format of the kind
    // is made at first use and kept. kind is Date, Time or DateTime here, so int(kind) - 1 is 0, 1
    // or 2.
    lxw_format *dateFormat(int column, NumberKind kind)
    {
        ColumnFormats &formats = m_formats[column];
        if (!m_book.columns.at(column).numberFormat.isEmpty())
            return formats.data;
        lxw_format *&format = formats.dates[int(kind) - 1];
        if (!format) {
            format = lxw().workbook_add_format(m_workbook);
            applyColumn(format, m_book.columns.at(column));
            lxw().format_set_num_format(format,
                kind == NumberKind::Date       ? "yyyy-mm-dd"
                    : kind == NumberKind::Time ? "hh:mm:ss"
                                               : "yyyy-mm-dd hh:mm:ss");
        }
        return format;
    }

    lxw_error writeValue(int row, int column, const QVariant &value)
    {
        // Row 0 is the header row.
        lxw_format *format = row == 0 ? m_formats[column].header : m_formats[column].data;
        // Blanks are written with the format, so that empty cells keep the column's look.
        if (!value.isValid() || value.isNull())
            return lxw().worksheet_write_blank(m_sheet, row, column, format);
        switch (value.userType()) {
        case QMetaType::Bool:
            return lxw().worksheet_write_boolean(m_sheet, row, column, value.toBool(), format);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            // Integers past 2^53 and numbers that are not finite fall through to text below.
            if (exactAsNumber(value))
                return lxw().worksheet_write_number(m_sheet, row, column, value.toDouble(), format);
            break;
        case QMetaType::QDate:
            // A date before 1900 has no serial for the format to show; it falls through to text,
            // as yyyy-MM-dd.
            if (value.toDate() >= QDate(1900, 1, 1))
                return lxw().worksheet_write_number(
                    m_sheet, row, column, serialOf(value.toDate()), dateFormat(column, NumberKind::Date));
            break;
        case QMetaType::QTime:
            return lxw().worksheet_write_number(
                m_sheet, row, column, serialOf(value.toTime()), dateFormat(column, NumberKind::Time));
        case QMetaType::QDateTime: {
            const QDateTime dateTime = value.toDateTime();
            // Example: 1900-03-01 12:00 is written as 61 + 0.5 = 61.5.
            if (dateTime.date() >= QDate(1900, 1, 1))
                return lxw().worksheet_write_number(m_sheet, row, column,
                    serialOf(dateTime.date()) + serialOf(dateTime.time()), dateFormat(column, NumberKind::DateTime));
            break;
        }
        default:
            break;
        }
        // Anything else goes in as cellText writes it: strings as they are, dates and times in ISO
        // form, other numbers to 15 digits.
        const QString text = SpreadsheetBackend::cellText(value);
        if (text.isEmpty())
            return lxw().worksheet_write_blank(m_sheet, row, column, format);
        return lxw().worksheet_write_string(m_sheet, row, column, text.toUtf8().constData(), format);
    }

    // Row 0 is the header and row r is the book's row r - 1; a row shorter than the columns gives
    // blanks for the rest.
    QVariant valueAt(int row, int column) const
    {
        if (row == 0)
            return m_book.columns.at(column).header;
        const auto &values = m_book.rows.at(row - 1);
        return column < values.size() ? values.at(column) : QVariant();
    }

    // Makes every column's formats before any cell is written, since writeValue and the merges
    // look them up by column. The first error the library returns stops the fill.
    lxw_error fill()
    {
        const int columns = m_book.columns.size();
        m_formats.resize(columns);
        for (int c = 0; c < columns; ++c) {
            const SpreadsheetBackend::Column &column = m_book.columns.at(c);
            ColumnFormats &formats = m_formats[c];
            formats.data = lxw().workbook_add_format(m_workbook);
            applyColumn(formats.data, column);
            if (!column.numberFormat.isEmpty())
                lxw().format_set_num_format(formats.data, column.numberFormat.toUtf8().constData());
            formats.header = lxw().workbook_add_format(m_workbook);
            applyColumn(formats.header, column);
            lxw().format_set_align(formats.header, LXW_ALIGN_CENTER);
            // @ is the text format, so a header that looks like a number or a date stays as
            // written.
            lxw().format_set_num_format(formats.header, "@");
            lxw().format_set_bold(formats.header);
            // A negative width means none was set, and the library's default is used.
            const double width = column.width >= 0 ? column.width : LXW_DEF_COL_WIDTH;
            if (lxw_error e = lxw().worksheet_set_column(m_sheet, c, c, width, formats.data))
                return e;
        }
        // One row more than the book holds, for the header.
        const int rows = m_book.rows.size() + 1;
        for (int r = 0; r < rows; ++r) {
            // A negative height means none was set, and each row keeps the library's default.
            if (m_book.rowHeight >= 0) {
                if (lxw_error e = lxw().worksheet_set_row(m_sheet, r, m_book.rowHeight, nullptr))
                    return e;
            }
            for (int c = 0; c < columns; ++c) {
                if (lxw_error e = writeValue(r, c, valueAt(r, c)))
                    return e;
            }
        }
        // Merging blanks every cell of the range in one format: the covered
        // cells get their own formats back and the first cell its value.
        for (const auto &range : m_book.merges) {
            // The merge writes an empty string with the first column's data format; m_formats is
            // indexed by the range's columns, which must lie within the book's columns.
            if (lxw_error e = lxw().worksheet_merge_range(m_sheet, range.firstRow, range.firstColumn, range.lastRow,
                    range.lastColumn, "", m_formats[range.firstColumn].data))
                return e;
            // Rewriting each cell of the range restores its own format and puts the value back in
            // the first cell; a cell in row 0 takes the header format again.
            for (int r = range.firstRow; r <= range.lastRow; ++r) {
                for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
                    const bool first = r == range.firstRow && c == range.firstColumn;
                    if (lxw_error e = writeValue(r, c, first ? valueAt(r, c) : QVariant()))
                        return e;
                }
            }
        }
        return LXW_NO_ERROR;
    }

    // A reference: the Workbook passed in must outlive the writer.
    const SpreadsheetBackend::Workbook &m_book;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QVector<ColumnFormats> m_formats;
};

// Converts the .xlsx to .xls with the office program, headless, into an out folder inside the work
// folder. The output is named after the input, so book.xlsx becomes out/book.xls, which is where
// the result is looked for.
bool convertToXls(const QString &xlsxPath, const QTemporaryDir &work, QString *xlsPath, QString *error)
{
    const QString program = officeProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("no office program to write .xls");
        return false;
    }
    const QString outFolder = work.filePath(QStringLiteral("out"));
    QProcess process;
    process.setProgram(program);
    // A profile of its own, so that an office program the user has open
    // neither takes the job over nor sees it.
    process.setArguments({ QStringLiteral("--headless"), QStringLiteral("--norestore"),
        QStringLiteral("-env:UserInstallation=")
            + QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
        QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"), outFolder,
        xlsxPath });
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // Two minutes at most; a program that does not finish is killed and waited for.
    if (!process.waitForFinished(converterTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("the office program did not convert the workbook");
        return false;
    }
    *xlsPath = outFolder + QLatin1Char('/') + QFileInfo(xlsxPath).completeBaseName() + QStringLiteral(".xls");
    // A zero exit is not enough: the converted file must also be there.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo(*xlsPath).isFile()) {
        *error = QStringLiteral("the office program failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// Copies source over target through QSaveFile, which writes a temporary file beside the target and
// puts it in place on commit, so the target is either the old file or the whole new one.
bool replaceWith(const QString &target, const QString &source, QString *error)
{
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        *error = in.isOpen() ? out.errorString() : in.errorString();
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        // A short write counts as a failure; cancelWriting drops the temporary file, and the
        // target stays as it was.
        if (n < 0 || (n > 0 && out.write(buffer, n) != n)) {
            out.cancelWriting();
            *error = n < 0 ? in.errorString() : out.errorString();
            return false;
        }
        if (n == 0)
            break;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Files refused once, so that a script asking again and again, row by row,
// does not pay for the refusal each time.
struct Refusal
{
    // A file counts as the same one only with the same path, size and modification time, so a
    // changed file is read again.
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QString error;
};

QMutex &refusalMutex()
{
    static QMutex mutex;
    return mutex;
}

QVector<Refusal> &refusals()
{
    static QVector<Refusal> list;
    return list;
}

// At most 32 refusals are kept, the oldest dropped first.
const int keptRefusals = 32;

// The file as seen now, with no error yet; rememberRefusal fills the error in.
Refusal refusalOf(const QFileInfo &info)
{
    return { info.absoluteFilePath(), info.size(), info.lastModified(), QString() };
}

// Looks the file up under the same lock that rememberRefusal takes.
bool wasRefused(const Refusal &seen, QString *error)
{
    QMutexLocker locker(&refusalMutex());
    for (const Refusal &refusal : refusals()) {
        if (refusal.path == seen.path && refusal.size == seen.size && refusal.modified == seen.modified) {
            *error = refusal.error;
            return true;
        }
    }
    return false;
}

void rememberRefusal(Refusal seen, const QString &error)
{
    QMutexLocker locker(&refusalMutex());
    auto &list = refusals();
    // A path has at most one entry: an older refusal of it is removed before the new one is added.
    auto kept = std::remove_if(list.begin(), list.end(), [&](const Refusal &r) { return r.path == seen.path; });
    list.erase(kept, list.end());
    // When the list is full, the oldest entry, at the front, makes room.
    if (list.size() >= keptRefusals)
        list.removeFirst();
    seen.error = error;
    list.append(seen);
}

} // namespace

// Binary search over the rows, then over the row's cells, which finishSheet leaves ascending and
// unique; a place without a cell gives an invalid QVariant.
QVariant SpreadsheetBackend::Sheet::value(int row, int column) const
{
    const auto r = std::lower_bound(rows.begin(), rows.end(), row, [](const Row &a, int n) { return a.row < n; });
    if (r == rows.end() || r->row != row)
        return {};
    const auto c
        = std::lower_bound(r->cells.begin(), r->cells.end(), column, [](const Cell &a, int n) { return a.column < n; });
    return c != r->cells.end() && c->column == column ? c->value : QVariant();
}

SpreadsheetBackend::ReadResult SpreadsheetBackend::readFirstSheet(const QString &path, Sheet *sheet, QString *error)
{
    *sheet = Sheet();
    // The suffix decides only between CSV and workbook; an .xls or .xlsx file is then told apart
    // by its content.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("xls") && suffix != QLatin1String("csv")) {
        *error = QStringLiteral("no reader for .%1 files").arg(suffix);
        return ReadResult::UnknownFormat;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("no such file");
        return ReadResult::Unreadable;
    }
    const Refusal seen = refusalOf(info);
    // A file refused before and unchanged since is refused again without reading it.
    if (wasRefused(seen, error))
        return ReadResult::Refused;
    ReadResult result = ReadResult::Unreadable;
    if (suffix == QLatin1String("csv")) {
        result = readCsv(path, sheet, error);
    } else {
        // Files are often saved under the other suffix: the content decides.
        const QByteArray start = fileStart(path);
        // Content that starts with PK and bytes 3 and 4 goes to the .xlsx reader, the bytes
        // d0cf11e0 to the .xls reader; anything else is not a workbook.
        if (start.startsWith("PK\x03\x04"))
            result = readXlsx(path, sheet, error);
        else if (start == QByteArray::fromHex("d0cf11e0"))
            result = readXls(path, sheet, error);
        else
            *error = QStringLiteral("not a workbook");
    }
    // A failed read leaves no partial rows behind, and only a refusal is remembered; an unreadable
    // file is tried again on the next call.
    if (result != ReadResult::Ok) {
        *sheet = Sheet();
        if (result == ReadResult::Refused)
            rememberRefusal(seen, *error);
        return result;
    }
    // The readers leave rows in file order; finishSheet sorts them and works out the used range.
    finishSheet(sheet);
    return ReadResult::Ok;
}

bool SpreadsheetBackend::isCsvPath(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("csv");
}

// Passes each record to the caller as it is read, without building a sheet, under the same limits
// and refusal memory as readFirstSheet. A refusal found late, after records were passed on, still
// comes back as Refused.
SpreadsheetBackend::ReadResult SpreadsheetBackend::readCsvRecords(
    const QString &path, const CsvRecord &record, QString *error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("no such file");
        return ReadResult::Unreadable;
    }
    const Refusal seen = refusalOf(info);
    if (wasRefused(seen, error))
        return ReadResult::Refused;
    const ReadResult result = readCsvFile(path, record, error);
    if (result == ReadResult::Refused)
        rememberRefusal(seen, *error);
    return result;
}

void SpreadsheetBackend::setXlsReaderProgram(const QString &program)
{
    // Copied under the lock that readXls takes when it reads the path.
    QMutexLocker locker(&xlsReaderMutex());
    xlsReaderProgram() = program;
}

// The child's entry point: -1 when argv is not the reader's call, otherwise 0 when every record
// was written and flushed and 2 when not. The limits are set before FreeXL runs.
int SpreadsheetBackend::runXlsReader(int argc, char **argv)
{
    if (argc != 3 || qstrcmp(argv[1], xlsReaderArgument) != 0)
        return -1;
    limitXlsReader();
    QFile out;
    // Standard output wrapped in a QFile, so that QDataStream can write to it.
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    QDataStream stream(&out);
    stream.setVersion(xlsStreamVersion);
    writeXlsCells(argv[2], stream);
    out.close();
    // close() passes QFile's buffer on to stdout, and fflush then pushes it to the pipe; a failure
    // there gives 2, which readXls refuses.
    return std::fflush(stdout) == 0 && stream.status() == QDataStream::Ok ? 0 : 2;
}

// Example: 0.1 + 0.2 is 0.30000000000000004 as a double, written as 0.3 with 15 significant
// digits.
QString SpreadsheetBackend::cellText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString SpreadsheetBackend::csvText(const Sheet &sheet)
{
    // Rows and columns are written from 0, not from firstRow or firstColumn, so blank leading rows
    // and columns stay in place. More than maxCells in that rectangle gives no text at all.
    const int rows = sheet.firstRow + sheet.rowCount;
    const int columns = sheet.firstColumn + sheet.columnCount;
    if (sheet.rowCount <= 0 || qint64(rows) * columns > maxCells)
        return {};
    QString text;
    int next = 0;
    for (int r = 0; r < rows; ++r) {
        // Rows are sparse and ascending: next walks them as r goes up, and a row number without a
        // Row is written as empty fields.
        const Row *row = next < sheet.rows.size() && sheet.rows.at(next).row == r ? &sheet.rows.at(next++) : nullptr;
        // A sheet read from CSV gives each line as many fields as it had, at most the used width;
        // any other sheet gives every line the full width. Example: lineFields 1 and 3 with 3
        // columns write the first line without commas and the second with two.
        const int fields = r < sheet.lineFields.size() ? std::min(columns, sheet.lineFields.at(r)) : columns;
        int cell = 0;
        for (int c = 0; c < fields; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            // The comma goes in before this check, so empty fields still keep their place.
            if (!row || cell >= row->cells.size() || row->cells.at(cell).column != c)
                continue;
            const QString field = cellText(row->cells.at(cell++).value);
            // Quoted when a comma, a quote or a line break would break the field, with each quote
            // doubled: a"b becomes "a""b".
            if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
                || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
                text += QLatin1Char('"');
                text += QString(field).replace(QLatin1Char('"'), QLatin1String("\"\""));
                text += QLatin1Char('"');
            } else {
                text += field;
            }
        }
        // CR LF after every line, the last one included.
        text += QLatin1String("\r\n");
    }
    return text;
}

QVector<QStringList> SpreadsheetBackend::csvRecords(const QString &text)
{
    QVector<QStringList> records;
    // The whole text is one last piece, so nothing is held back and a final record without a line
    // break still ends.
    CsvSplitter().feed(text.constData(), text.size(), true, [&](QStringList &fields) { records.append(fields); });
    return records;
}

bool SpreadsheetBackend::canWrite(const QString &path)
{
    // Every path needs the .xlsx writer; any suffix but .xlsx also needs the office program to
    // convert.
    return canWriteXlsx() && (isXlsxPath(path) || !officeProgram().isEmpty());
}

bool SpreadsheetBackend::canWriteXlsx()
{
    return lxw().ready;
}

bool SpreadsheetBackend::write(const QString &path, const Workbook &book, QString *error)
{
    // The workbook is made in a temporary folder first, so the target is touched only by the final
    // copy; the folder and everything in it are removed when work goes out of scope.
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = work.errorString();
        return false;
    }
    const QString made = work.filePath(QStringLiteral("book.xlsx"));
    if (!XlsxWriter(book).write(made, work.path(), error))
        return false;
    QString result = made;
    // Any suffix but .xlsx is converted to .xls, and result then names the converted file.
    if (!isXlsxPath(path) && !convertToXls(made, work, &result, error))
        return false;
    return replaceWith(path, result, error);
}
