#include "workbookexport.h"

#include "reportdocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

QFile::Permissions ordinaryPermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QFile::Permissions permissions;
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
    temporary.close();
    const QByteArray workPath = QFile::encodeName(temporary.fileName());

    lxw_workbook *workbook = workbook_new(workPath.constData());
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
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header.at(c).toUtf8().constData(), bold);
    const QVector<QStringList> rows = document.detailRows();
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            if (!row.at(c).isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), row.at(c).toUtf8().constData(), nullptr);
        }
    }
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
    temporary.setAutoRemove(false);
    return true;
}
