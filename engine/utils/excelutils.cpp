#include "utils/excelutils.h"

#include "core/logutils.h"
#include "platform/spreadsheetbackend.h"
#include "utils/fileutils.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QScriptContext>
#include <QUrl>

#include <memory>

namespace {

using Sheet = SpreadsheetBackend::Sheet;
using ReadResult = SpreadsheetBackend::ReadResult;

const char officeMissing[] = "对不起，请先安装Office软件";
const QString leftArrow = QStringLiteral("←");
const QString upArrow = QStringLiteral("↑");

QMutex &keptMutex()
{
    static QMutex mutex;
    return mutex;
}

QVariantList &keptRows()
{
    static QVariantList rows;
    return rows;
}

void keepRows(const QVariantList &rows)
{
    QMutexLocker locker(&keptMutex());
    keptRows() = rows;
}

// Scripts read a sheet row by row, one call per row: the sheet read last is
// kept until its file changes.
struct LoadedSheet
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    std::shared_ptr<const Sheet> sheet;
};

QString refusalText(const QString &fileName, const QString &error)
{
    return QString::fromUtf8("无法读取表格文件 %1：%2").arg(fileName, error);
}

ReadResult loadSheet(const QString &fileName, std::shared_ptr<const Sheet> *sheet, QString *error)
{
    static QMutex mutex;
    static LoadedSheet last;
    const QFileInfo info(FileUtils::appFilePath(fileName));
    const QString path = info.absoluteFilePath();
    {
        QMutexLocker locker(&mutex);
        if (last.sheet && last.path == path && info.isFile() && last.size == info.size()
            && last.modified == info.lastModified()) {
            *sheet = last.sheet;
            return ReadResult::Ok;
        }
    }
    auto loaded = std::make_shared<Sheet>();
    const ReadResult result = SpreadsheetBackend::readFirstSheet(path, loaded.get(), error);
    if (result == ReadResult::Refused) {
        LogUtils::error(refusalText(path, *error));
        return result;
    }
    if (result != ReadResult::Ok) {
        qWarning().noquote() << "spreadsheet" << path << "cannot be read:" << *error;
        return result;
    }
    QMutexLocker locker(&mutex);
    last = { path, info.size(), info.lastModified(), loaded };
    *sheet = loaded;
    return ReadResult::Ok;
}

void throwRefusal(QScriptContext *context, const QString &fileName, const QString &error)
{
    if (context)
        context->throwError(refusalText(fileName, error));
}

// A file the engine will not read (too large, or it broke the reader) is a
// script error; an unreadable one reads as empty, as a spreadsheet
// application that cannot open it leaves the script.
ReadResult loadSheet(QScriptContext *context, const QString &fileName, std::shared_ptr<const Sheet> *sheet)
{
    QString error;
    const ReadResult result = loadSheet(fileName, sheet, &error);
    if (result == ReadResult::Refused)
        throwRefusal(context, fileName, error);
    return result;
}

// Excel's local name of the General format.
QString numberFormat(const QString &type)
{
    return type == QStringLiteral("G/通用格式") ? QStringLiteral("General") : type;
}

SpreadsheetBackend::Column columnOf(const QVariantMap &description)
{
    SpreadsheetBackend::Column column;
    column.header = description.value(QStringLiteral("name")).toString();
    if (description.contains(QStringLiteral("width"))) {
        column.width = description.value(QStringLiteral("width")).toInt();
        column.wrap = true;
    }
    if (description.contains(QStringLiteral("type")))
        column.numberFormat = numberFormat(description.value(QStringLiteral("type")).toString());
    if (description.contains(QStringLiteral("align"))) {
        switch (description.value(QStringLiteral("align")).toInt()) {
        case 2:
            column.align = SpreadsheetBackend::Column::AlignCenter;
            break;
        case 3:
            column.align = SpreadsheetBackend::Column::AlignRight;
            break;
        default:
            column.align = SpreadsheetBackend::Column::AlignLeft;
            break;
        }
    }
    return column;
}

// "←" as a header joins the header cell with the one to its left; "↑" as a
// value joins the cell with the one above it, the header included. Ranges
// that touch become one, as they do when a spreadsheet merges them one by one.
QVector<SpreadsheetBackend::Range> mergesOf(const SpreadsheetBackend::Workbook &book)
{
    using Range = SpreadsheetBackend::Range;
    const int columns = book.columns.size();
    QVector<QVector<Range>> runs(columns);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < book.rows.size(); ++r) {
            if (book.rows.at(r).at(c).toString() != upArrow)
                continue;
            const int sheetRow = r + 1;
            if (!runs[c].isEmpty() && runs[c].last().lastRow == sheetRow - 1)
                runs[c].last().lastRow = sheetRow;
            else
                runs[c].append({ sheetRow - 1, c, sheetRow, c });
        }
    }
    QVector<int> taken(columns, 0);
    QVector<Range> merges;
    for (int c = 1; c < columns;) {
        if (book.columns.at(c).header != leftArrow) {
            ++c;
            continue;
        }
        Range box { 0, c - 1, 0, c - 1 };
        while (c < columns && book.columns.at(c).header == leftArrow)
            box.lastColumn = c++;
        // Runs start in order, so the ones a growing box reaches are a
        // prefix of each column's runs.
        for (bool grown = true; grown;) {
            grown = false;
            for (int col = box.firstColumn; col <= box.lastColumn; ++col) {
                while (taken[col] < runs[col].size() && runs[col].at(taken[col]).firstRow <= box.lastRow) {
                    const int last = runs[col].at(taken[col]++).lastRow;
                    if (last > box.lastRow) {
                        box.lastRow = last;
                        grown = true;
                    }
                }
            }
        }
        merges.append(box);
    }
    for (int c = 0; c < columns; ++c)
        merges += runs[c].mid(taken[c]);
    return merges;
}

SpreadsheetBackend::Workbook workbookOf(const QVariantList &data, const QVariantList &dataHead)
{
    SpreadsheetBackend::Workbook book;
    QStringList keys;
    for (const QVariant &item : dataHead) {
        const QVariantMap description = item.toMap();
        book.columns.append(columnOf(description));
        keys.append(description.value(QStringLiteral("key")).toString());
    }
    book.rows.reserve(data.size());
    for (const QVariant &item : data) {
        const QVariantMap row = item.toMap();
        QVector<QVariant> values;
        values.reserve(keys.size());
        for (const QString &key : keys)
            values.append(row.value(key));
        book.rows.append(values);
    }
    book.merges = mergesOf(book);
    book.rowHeight = 20;
    return book;
}

} // namespace

ExcelUtils::ExcelUtils(QObject *parent)
    : QObject(parent)
{
}

ExcelUtils::~ExcelUtils()
{
    free();
}

QVariantList ExcelUtils::rowsFromCsv(const QString &csvText)
{
    const QVector<QStringList> records = SpreadsheetBackend::csvRecords(csvText);
    if (records.size() < 2)
        return {};
    const QStringList &header = records.first();
    if (std::all_of(header.begin(), header.end(), [](const QString &name) { return name.isEmpty(); }))
        return {};
    QVariantList rows;
    rows.reserve(records.size() - 1);
    for (int r = 1; r < records.size(); ++r) {
        const QStringList &fields = records.at(r);
        QVariantMap row;
        // A column without a name is left out; fields beyond the header are ignored.
        for (int k = 0; k < fields.size() && k < header.size(); ++k) {
            if (!header.at(k).isEmpty())
                row.insert(header.at(k), fields.at(k));
        }
        rows.append(row);
    }
    return rows;
}

void ExcelUtils::open(const QString &value)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FileUtils::appFilePath(value))) && context())
        context()->throwError(QString::fromUtf8(officeMissing));
}

QVariantList ExcelUtils::read(const QString &value)
{
    keepRows({});
    std::shared_ptr<const Sheet> sheet;
    const ReadResult result = loadSheet(context(), value, &sheet);
    if (result == ReadResult::UnknownFormat && context())
        context()->throwError(QString::fromUtf8(officeMissing));
    if (result != ReadResult::Ok)
        return {};
    // Every cell from A1 to the far corner becomes a value of a row map.
    if (qint64(sheet->firstRow + sheet->rowCount) * (sheet->firstColumn + sheet->columnCount)
        > SpreadsheetBackend::maxCells) {
        throwRefusal(
            context(), value, QStringLiteral("the sheet spans more than %1 cells").arg(SpreadsheetBackend::maxCells));
        return {};
    }
    const QVariantList rows = rowsFromCsv(SpreadsheetBackend::csvText(*sheet));
    keepRows(rows);
    return rows;
}

QVariantList ExcelUtils::readRow(const QString &fileName, int start, int num)
{
    std::shared_ptr<const Sheet> sheet;
    if (start < 0 || num <= 0 || loadSheet(context(), fileName, &sheet) != ReadResult::Ok)
        return {};
    QVariantList rows;
    const qint64 end = std::min<qint64>(qint64(start) + num, sheet->rowCount);
    for (qint64 r = start; r < end; ++r) {
        QVariantList texts;
        texts.reserve(sheet->columnCount);
        for (int c = 0; c < sheet->columnCount; ++c)
            texts.append(SpreadsheetBackend::cellText(sheet->value(sheet->firstRow + r, sheet->firstColumn + c)));
        rows.append(QVariant(texts));
    }
    return rows;
}

QVariantList ExcelUtils::readRow(const QString &fileName, int start)
{
    return readRow(fileName, start, 1);
}

int ExcelUtils::getRowCount(const QString &fileName)
{
    std::shared_ptr<const Sheet> sheet;
    if (!FileUtils::exists(fileName) || loadSheet(context(), fileName, &sheet) != ReadResult::Ok)
        return 0;
    return sheet->rowCount;
}

int ExcelUtils::getColumnCount(const QString &fileName)
{
    std::shared_ptr<const Sheet> sheet;
    if (!FileUtils::exists(fileName) || loadSheet(context(), fileName, &sheet) != ReadResult::Ok)
        return 0;
    return sheet->columnCount;
}

bool ExcelUtils::write(const QString &value, const QVariantList &data, const QVariantList &dataHead)
{
    if (data.isEmpty())
        return false;
    const QString target = FileUtils::appFilePath(value);
    if (!SpreadsheetBackend::canWrite(target)) {
        if (context())
            context()->throwError(QString::fromUtf8(officeMissing));
        return false;
    }
    QString error;
    if (!SpreadsheetBackend::write(target, workbookOf(data, dataHead), &error)) {
        qWarning().noquote() << "spreadsheet" << target << "was not written:" << error;
        return false;
    }
    return true;
}

void ExcelUtils::free()
{
    keepRows({});
}

bool ExcelUtils::canStartOffice()
{
    return true;
}
