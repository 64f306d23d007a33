/*
 * Writes a report's detail table to an .xlsx workbook with libxlsxwriter and moves it into place.
 * exportWorkbook reserves an empty temporary file in the target's folder, builds the workbook at
 * that path, then renames it over the target. Each data cell goes through writeCell, which picks a
 * number, date or text cell from its field's type. CellFormats makes each cell format once per
 * workbook and hands the same lxw_format back for later cells. On any failure, error gets a
 * message, false is returned and the QTemporaryFile removes its file.
 */
#include "workbookexport.h"

#include "reportdocument.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

QFile::Permissions ordinaryPermissions()
{
    // The umask can only be read by setting it, so the second call puts the old value back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QFile::Permissions permissions;
    // For example, a mask of 022 gives 0644: the owner reads and writes, group and others only
    // read.
    const mode_t mode = 0666 & ~mask;
    if (mode & S_IRUSR)
        permissions |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR)
        permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IRGRP)
        permissions |= QFile::ReadGroup;
    if (mode & S_IWGRP)
        permissions |= QFile::WriteGroup;
    if (mode & S_IROTH)
        permissions |= QFile::ReadOther;
    if (mode & S_IWOTH)
        permissions |= QFile::WriteOther;
    return permissions;
}

QString numberFormat(int decimals)
{
    // For example, 2 decimals gives "0.00"; more than 15 decimals still give 15 zeros.
    if (decimals <= 0)
        return QStringLiteral("0");
    return QStringLiteral("0.") + QString(std::min(decimals, 15), QLatin1Char('0'));
}

// The workbook's own formats, made once per workbook and per kind of cell.
class CellFormats
{
public:
    explicit CellFormats(lxw_workbook *workbook)
        : m_workbook(workbook)
    {
    }
    lxw_format *number(int decimals)
    {
        // Negative decimals get no format, so the cell falls back to the sheet's default.
        if (decimals < 0)
            return nullptr;
        // The first lookup inserts a null entry that is filled at once, so each count of decimals
        // gets exactly one format.
        lxw_format *&format = m_numbers[decimals];
        if (!format)
            format = withNumberFormat(numberFormat(decimals));
        return format;
    }
    lxw_format *date()
    {
        if (!m_date)
            m_date = withNumberFormat(QStringLiteral("yyyy-mm-dd"));
        return m_date;
    }
    lxw_format *dateTime()
    {
        if (!m_dateTime)
            m_dateTime = withNumberFormat(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        return m_dateTime;
    }

private:
    lxw_format *withNumberFormat(const QString &text)
    {
        lxw_format *format = workbook_add_format(m_workbook);
        format_set_num_format(format, text.toUtf8().constData());
        return format;
    }

    lxw_workbook *m_workbook;
    // Number formats keyed by their count of decimals.
    QMap<int, lxw_format *> m_numbers;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
};

lxw_datetime toLxw(const QDateTime &moment)
{
    const QDate day = moment.date();
    const QTime time = moment.time();
    // Only whole seconds are carried; the time's milliseconds are not.
    return { day.year(), day.month(), day.day(), time.hour(), time.minute(), double(time.second()) };
}

// A moment as the engine writes dates and times; an invalid one for other texts.
QDateTime momentOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The longest pattern is tried first, so a text with a time keeps its time.
    for (const char *pattern : { "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd" }) {
        const QDateTime moment = QDateTime::fromString(trimmed, QLatin1String(pattern));
        if (moment.isValid())
            return moment;
    }
    return QDateTime();
}

// One cell of the detail table in the type its field holds. A text that does
// not read as that type goes out as the text it is, so nothing is lost.
void writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text,
    const ReportDocument::Field &field, CellFormats &formats)
{
    switch (field.type) {
    case ReportDocument::ValueType::Number: {
        bool ok = false;
        // Surrounding spaces are allowed; an unparsable, infinite or NaN value falls through to a
        // text cell.
        const double number = text.trimmed().toDouble(&ok);
        if (ok && std::isfinite(number)) {
            worksheet_write_number(sheet, row, column, number, formats.number(field.decimals));
            return;
        }
        break;
    }
    case ReportDocument::ValueType::Date:
    case ReportDocument::ValueType::DateTime: {
        const QDateTime moment = momentOf(text);
        if (moment.isValid()) {
            lxw_datetime value = toLxw(moment);
            worksheet_write_datetime(sheet, row, column, &value,
                field.type == ReportDocument::ValueType::Date ? formats.date() : formats.dateTime());
            return;
        }
        break;
    }
    case ReportDocument::ValueType::Text:
        break;
    }
    // Reached for text fields and for any value that did not parse as its field's type.
    worksheet_write_string(sheet, row, column, text.toUtf8().constData(), nullptr);
}

} // namespace

bool exportWorkbook(const ReportDocument &document, const QString &path, QString *error)
{
    const QFileInfo target(path);
    if (path.isEmpty() || !target.dir().exists()) {
        *error = QStringLiteral("no folder for %1").arg(path);
        return false;
    }
    // A name of our own beside the target, so that the final rename stays on one file system.
    QTemporaryFile temporary(target.dir().filePath(QStringLiteral(".kprint-XXXXXX")));
    if (!temporary.open()) {
        *error = temporary.errorString();
        return false;
    }
    // Closing keeps the reserved name on disk while libxlsxwriter opens the same path itself.
    temporary.close();
    const QByteArray workPath = QFile::encodeName(temporary.fileName());

    lxw_workbook *workbook = workbook_new(workPath.constData());
    // A null name gives the sheet its default name.
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
    if (!sheet) {
        if (workbook)
            workbook_close(workbook);
        *error = QStringLiteral("cannot start a workbook");
        return false;
    }
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    const QStringList header = document.detailHeader();
    // The heading takes row 0, so data row r is written at row r + 1.
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header.at(c).toUtf8().constData(), bold);
    const QVector<ReportDocument::Field> &fields = document.detailFields();
    // Dates need room for all their digits, or a spreadsheet shows "####".
    for (int c = 0; c < fields.size(); ++c) {
        if (fields.at(c).type == ReportDocument::ValueType::Date)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 12, nullptr);
        else if (fields.at(c).type == ReportDocument::ValueType::DateTime)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 20, nullptr);
    }
    CellFormats formats(workbook);
    const QVector<QStringList> rows = document.detailRows();
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        // Texts beyond the last field are not written, and empty texts leave the cell blank.
        for (int c = 0; c < row.size() && c < fields.size(); ++c) {
            if (!row.at(c).isEmpty())
                writeCell(sheet, lxw_row_t(r + 1), lxw_col_t(c), row.at(c), fields.at(c), formats);
        }
    }
    // Closing is what writes the file, so it has to finish before the permissions are set and the
    // rename is done.
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(closed));
        return false;
    }
    // The temporary file is private to its owner; the workbook is an ordinary file.
    const QFile::Permissions permissions = target.exists() ? QFile::permissions(path) : ordinaryPermissions();
    QFile::setPermissions(temporary.fileName(), permissions);
    // rename() replaces the old file in one step: it is either whole or untouched.
    if (std::rename(workPath.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // The temporary name is gone after the rename, so the destructor must not remove anything at
    // that path.
    temporary.setAutoRemove(false);
    return true;
}
