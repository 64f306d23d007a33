#include "utils/excelutils.h"

#include "core/logutils.h"
#include "platform/spreadsheetbackend.h"
#include "utils/fileutils.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptString>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using Sheet = SpreadsheetBackend::Sheet;
using ReadResult = SpreadsheetBackend::ReadResult;

const char officeMissing[] = "对不起，请先安装Office软件";
const char onlyXlsx[] = "对不起，无法写入 %1：只能写入 .xlsx 文件，其他文件名（写成 .xls 工作簿）须先安装 LibreOffice";
const char noWriter[] = "对不起，无法写入 %1：缺少写 .xlsx 文件的库 libxlsxwriter";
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

// The shape of a sheet, which a count asks for: a .csv file is counted as it
// is read, without keeping its rows. Scripts ask again for every row of a
// loop, so the answer for the file read last is kept until the file changes.
struct SheetShape
{
    int rowCount = 0;
    int columnCount = 0;
};

class ShapeCounter
{
public:
    void add(const QStringList &fields)
    {
        for (int c = 0; c < fields.size(); ++c) {
            if (fields.at(c).isEmpty())
                continue;
            if (m_firstRow < 0)
                m_firstRow = m_record;
            m_lastRow = m_record;
            m_firstColumn = m_firstColumn < 0 ? c : std::min(m_firstColumn, c);
            m_lastColumn = std::max(m_lastColumn, c);
        }
        ++m_record;
    }
    SheetShape shape() const
    {
        if (m_firstRow < 0)
            return {};
        return { m_lastRow - m_firstRow + 1, m_lastColumn - m_firstColumn + 1 };
    }

private:
    int m_record = 0;
    int m_firstRow = -1;
    int m_lastRow = -1;
    int m_firstColumn = -1;
    int m_lastColumn = -1;
};

ReadResult loadShape(QScriptContext *context, const QString &fileName, SheetShape *shape)
{
    if (!SpreadsheetBackend::isCsvPath(fileName)) {
        std::shared_ptr<const Sheet> sheet;
        const ReadResult result = loadSheet(context, fileName, &sheet);
        if (result == ReadResult::Ok)
            *shape = { sheet->rowCount, sheet->columnCount };
        return result;
    }
    static QMutex mutex;
    static QString lastPath;
    static qint64 lastSize = -1;
    static QDateTime lastModified;
    static SheetShape lastShape;
    const QFileInfo info(FileUtils::appFilePath(fileName));
    const QString path = info.absoluteFilePath();
    {
        QMutexLocker locker(&mutex);
        if (lastPath == path && info.isFile() && lastSize == info.size() && lastModified == info.lastModified()) {
            *shape = lastShape;
            return ReadResult::Ok;
        }
    }
    ShapeCounter counter;
    QString error;
    const ReadResult result = SpreadsheetBackend::readCsvRecords(
        path, [&](const QStringList &fields) { counter.add(fields); }, &error);
    if (result == ReadResult::Refused) {
        LogUtils::error(refusalText(path, error));
        throwRefusal(context, fileName, error);
        return result;
    }
    if (result != ReadResult::Ok) {
        qWarning().noquote() << "spreadsheet" << path << "cannot be read:" << error;
        return result;
    }
    *shape = counter.shape();
    QMutexLocker locker(&mutex);
    lastPath = path;
    lastSize = info.size();
    lastModified = info.lastModified();
    lastShape = *shape;
    return result;
}

// Makes the rows of a whole-sheet read from the records of the sheet's CSV
// text, the first of which names the keys: straight as the objects of the
// calling script's engine when a script asked, else as variant maps. A row
// holds its keys in the order of a variant map, which is how scripts always
// got them.
class RowMaker
{
public:
    explicit RowMaker(QScriptEngine *engine)
        : m_engine(engine)
    {
        if (m_engine) {
            m_array = m_engine->newArray();
            m_emptyText = QScriptValue(m_engine, QString());
        }
    }

    void add(const QStringList &fields)
    {
        const int record = m_records++;
        bool filled = false;
        for (int c = 0; c < fields.size(); ++c) {
            if (!fields.at(c).isEmpty()) {
                filled = true;
                m_lastColumn = std::max(m_lastColumn, c);
            }
        }
        if (filled)
            m_lastFilledRecord = record;
        if (record == 0) {
            nameKeys(fields);
            return;
        }
        if (m_keys.isEmpty())
            return;
        // A sheet ends with its last row that holds a value: empty lines
        // count only once a filled one follows them.
        if (!filled) {
            m_emptyLines.append(fields.size());
            return;
        }
        for (const int fieldCount : qAsConst(m_emptyLines))
            addEmptyRow(fieldCount);
        m_emptyLines.clear();
        addRow(fields);
    }

    // How many cells the rectangle from A1 to the far corner of the sheet holds.
    qint64 span() const
    {
        if (m_spanRefused)
            return std::numeric_limits<qint64>::max();
        return m_lastFilledRecord < 0 ? 0 : (m_lastFilledRecord + 1) * qint64(m_lastColumn + 1);
    }
    // For a sheet whose span is known beforehand.
    void refuseSpan() { m_spanRefused = true; }

    ScriptList rows() const { return m_engine ? ScriptList::madeForScript(m_array) : ScriptList(m_list); }

    // The script engine's heap grows at each of its collections to twice
    // what is alive, and the cells it adds are in memory at once: a large
    // read that happens to end just after a collection holds twice the
    // cells its rows need. Collected once the rows are half made, the heap
    // grows to what the whole read needs and has no cause to grow again.
    void expectRows(qint64 rows) { m_collectAt = rows / 2 >= minRowsToCollect ? rows / 2 : 0; }

private:
    struct Key
    {
        QString name;
        QScriptString handle;
        QVector<int> columns; // ascending: a later column of the same name wins
        QHash<QString, QScriptValue> texts;
        qint64 repeats = 0;
        bool keepsTexts = true;
    };
    static const int keptTextsPerColumn = 4096;
    static const int minRowsToCollect = 20000;

    void nameKeys(const QStringList &header)
    {
        QMap<QString, QVector<int>> columns;
        for (int c = 0; c < header.size(); ++c) {
            // A column without a name is left out.
            if (!header.at(c).isEmpty())
                columns[header.at(c)].append(c);
        }
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            m_keys.append(
                { it.key(), m_engine ? m_engine->toStringHandle(it.key()) : QScriptString(), it.value(), {} });
    }

    // The field of the key's last column that the line has; -1 when it is too short.
    static int columnOf(const Key &key, int fieldCount)
    {
        for (int i = key.columns.size() - 1; i >= 0; --i) {
            if (key.columns.at(i) < fieldCount)
                return key.columns.at(i);
        }
        return -1;
    }

    // The script's text of a value. Sheets repeat much of what their columns
    // hold (quantities, prices, units, dates): a text met before in the
    // column is the same script string again, which costs a script nothing,
    // as its strings never change.
    QScriptValue scriptText(Key &key, const QString &text)
    {
        if (text.isEmpty())
            return m_emptyText;
        if (key.keepsTexts) {
            const auto seen = key.texts.constFind(text);
            if (seen != key.texts.constEnd()) {
                ++key.repeats;
                return *seen;
            }
        }
        const QScriptValue value(m_engine, text);
        if (key.keepsTexts && key.texts.size() < keptTextsPerColumn) {
            key.texts.insert(text, value);
            // A column of codes and numbers that never come back (a
            // barcode, an id) would only pay for looking.
            if (key.texts.size() == keptTextsPerColumn && key.repeats < keptTextsPerColumn) {
                key.keepsTexts = false;
                key.texts = {};
            }
        }
        return value;
    }

    void addRow(const QStringList &fields)
    {
        if (m_engine) {
            QScriptValue row = m_engine->newObject();
            for (Key &key : m_keys) {
                const int c = columnOf(key, fields.size());
                if (c >= 0)
                    row.setProperty(key.handle, scriptText(key, fields.at(c)));
            }
            m_array.setProperty(m_length++, row);
            if (m_length == m_collectAt)
                m_engine->collectGarbage();
            return;
        }
        QVariantMap row;
        for (const Key &key : qAsConst(m_keys)) {
            const int c = columnOf(key, fields.size());
            if (c >= 0)
                row.insert(key.name, fields.at(c));
        }
        m_list.append(row);
    }

    void addEmptyRow(int fieldCount)
    {
        if (m_engine) {
            QScriptValue row = m_engine->newObject();
            for (const Key &key : qAsConst(m_keys)) {
                if (columnOf(key, fieldCount) >= 0)
                    row.setProperty(key.handle, m_emptyText);
            }
            m_array.setProperty(m_length++, row);
            return;
        }
        QVariantMap row;
        for (const Key &key : qAsConst(m_keys)) {
            if (columnOf(key, fieldCount) >= 0)
                row.insert(key.name, QString());
        }
        m_list.append(row);
    }

    QScriptEngine *m_engine;
    QVector<Key> m_keys;
    QVector<int> m_emptyLines; // the field counts of the empty lines not yet followed by a filled one
    qint64 m_records = 0;
    qint64 m_lastFilledRecord = -1;
    int m_lastColumn = -1;
    bool m_spanRefused = false;
    QScriptValue m_array;
    QScriptValue m_emptyText;
    quint32 m_length = 0;
    qint64 m_collectAt = 0;
    QVariantList m_list;
};

// About how many lines a text file holds, at the cost of reading its bytes
// once: a line break inside quotes counts too. A file larger than any read
// takes in is refused before its lines would matter.
qint64 lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 256LL * 1024 * 1024)
        return 0;
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    qint64 feeds = 0;
    qint64 returns = 0;
    qint64 read;
    while ((read = file.read(piece.data(), piece.size())) > 0) {
        const char *const end = piece.constData() + read;
        feeds += std::count(piece.constData(), end, '\n');
        returns += std::count(piece.constData(), end, '\r');
    }
    return std::max(feeds, returns);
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

ScriptList ExcelUtils::read(const QString &value)
{
    const qint64 maxSpan = SpreadsheetBackend::maxCells;
    free();
    // A script gets its rows made in its own engine, and they are kept as
    // that array: a second copy of every row would double a large read.
    RowMaker rows(context() ? engine() : nullptr);
    if (SpreadsheetBackend::isCsvPath(value)) {
        // Read record by record: neither the text nor the fields of a large
        // file are held whole beside the rows made of them.
        const QString path = QFileInfo(FileUtils::appFilePath(value)).absoluteFilePath();
        rows.expectRows(lineCount(path));
        QString error;
        const ReadResult result = SpreadsheetBackend::readCsvRecords(
            path,
            [&](QStringList &fields) {
                // A whole-sheet read has always taken a "\r\n" inside a cell for
                // a line break, as it took the one of a line's end.
                for (QString &field : fields) {
                    if (field.contains(QLatin1Char('\r')))
                        field.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                }
                rows.add(fields);
            },
            &error);
        if (result == ReadResult::Refused) {
            LogUtils::error(refusalText(path, error));
            throwRefusal(context(), value, error);
            return {};
        }
        if (result != ReadResult::Ok) {
            qWarning().noquote() << "spreadsheet" << path << "cannot be read:" << error;
            return {};
        }
    } else {
        std::shared_ptr<const Sheet> sheet;
        const ReadResult result = loadSheet(context(), value, &sheet);
        if (result == ReadResult::UnknownFormat && context())
            context()->throwError(QString::fromUtf8(officeMissing));
        if (result != ReadResult::Ok)
            return {};
        if (qint64(sheet->firstRow + sheet->rowCount) * (sheet->firstColumn + sheet->columnCount) <= maxSpan) {
            rows.expectRows(sheet->firstRow + sheet->rowCount);
            for (const QStringList &fields : SpreadsheetBackend::csvRecords(SpreadsheetBackend::csvText(*sheet)))
                rows.add(fields);
        } else {
            rows.refuseSpan();
        }
    }
    // Every cell from A1 to the far corner becomes a value of a row map.
    if (rows.span() > maxSpan) {
        throwRefusal(context(), value, QStringLiteral("the sheet spans more than %1 cells").arg(maxSpan));
        return {};
    }
    const ScriptList list = rows.rows();
    if (list.array().isValid())
        m_keptArray = list.array();
    else
        keepRows(list);
    return list;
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
    SheetShape shape;
    if (!FileUtils::exists(fileName) || loadShape(context(), fileName, &shape) != ReadResult::Ok)
        return 0;
    return shape.rowCount;
}

int ExcelUtils::getColumnCount(const QString &fileName)
{
    SheetShape shape;
    if (!FileUtils::exists(fileName) || loadShape(context(), fileName, &shape) != ReadResult::Ok)
        return 0;
    return shape.columnCount;
}

bool ExcelUtils::write(const QString &value, const QVariantList &data, const QVariantList &dataHead)
{
    if (data.isEmpty())
        return false;
    const QString target = FileUtils::appFilePath(value);
    if (!SpreadsheetBackend::canWrite(target)) {
        // The script learns what it can write instead, not to install
        // something that would not help.
        const char *reason = SpreadsheetBackend::canWriteXlsx() ? onlyXlsx : noWriter;
        if (context())
            context()->throwError(QString::fromUtf8(reason).arg(value));
        LogUtils::error(QString::fromUtf8(reason).arg(target));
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
    m_keptArray = QScriptValue();
}

// The engine itself stands in for the office program: it reads every sheet
// and writes .xlsx workbooks whenever their library is there, and write says
// what it cannot write.
bool ExcelUtils::canStartOffice()
{
    return SpreadsheetBackend::canWriteXlsx();
}
