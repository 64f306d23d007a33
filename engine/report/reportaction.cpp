#include "report/reportaction.h"

#include "core/appfiles.h"
#include "core/logutils.h"
#include "platform/reportlibrary.h"
#include "report/windowcaption.h"
#include "ui/qtmessagebox.h"
#include "ui/windowfocus.h"
#include "utils/json.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

// The library is opened by the first report actually asked for, not by every
// print button a screen shows.
ReportAction::ReportAction(QObject *parent)
    : QObject(parent)
{
}

QString ReportAction::libraryPath()
{
    return AppFiles::appFilePath(QStringLiteral("libkprint.so"));
}

bool ReportAction::loadPrintLibrary()
{
    static bool logged = false;
    const bool loaded = ReportLibrary::open(libraryPath());
    if (!loaded && !logged) {
        logged = true;
        LogUtils::error(
            QString::fromUtf8("报表组件无法加载：%1（%2）").arg(libraryPath(), ReportLibrary::errorString()));
    }
    return loaded;
}

void ReportAction::addHeaderField(const QString &name, const QString &value, int width)
{
    Q_UNUSED(value); // the values reach the library in the report data
    m_headerFields.append({ name, width, false, -1, QString() });
}

void ReportAction::addDetailField(
    const QString &name, const QString &dataField, int width, bool number, int decimals, const QString &total)
{
    Q_UNUSED(dataField);
    m_detailFields.append({ name, width, number, number ? decimals : -1, total });
}

void ReportAction::clearFields()
{
    m_headerFields.clear();
    m_detailFields.clear();
}

void ReportAction::loadReportData(const QString &json)
{
    if (loadPrintLibrary())
        ReportLibrary::loadData(json);
}

QString ReportAction::invokeCommand(const QString &name, const QVariantMap &parameters)
{
    return ReportLibrary::invoke(name, JSON::serialize(parameters));
}

bool ReportAction::libraryOrMessage()
{
    if (loadPrintLibrary())
        return true;
    // Without a word the button would seem to do nothing at all.
    QtMessageBox::error(QString::fromUtf8("没有找到报表组件 %1，无法打印、预览或导出报表。").arg(libraryPath()));
    return false;
}

void ReportAction::addLine(int cellCount)
{
    invokeCommand(QStringLiteral("AddLine"), { { QStringLiteral("CellCount"), cellCount } });
}

void ReportAction::addCell(const QString &text, int width, int fontSize, int hAlign, bool lines, int decimals)
{
    invokeCommand(QStringLiteral("AddCell"),
        { { QStringLiteral("Text"), text }, { QStringLiteral("Width"), width },
            { QStringLiteral("FontSize"), fontSize }, { QStringLiteral("LeftLine"), lines },
            { QStringLiteral("RightLine"), lines }, { QStringLiteral("TopLine"), lines },
            { QStringLiteral("BottomLine"), lines }, { QStringLiteral("LeftLineWidth"), 1 },
            { QStringLiteral("RightLineWidth"), 1 }, { QStringLiteral("TopLineWidth"), 1 },
            { QStringLiteral("BottomLineWidth"), 1 }, { QStringLiteral("WordWrap"), true },
            { QStringLiteral("Decimal"), decimals }, { QStringLiteral("HorzAlign"), hAlign },
            { QStringLiteral("VertAlign"), 1 } });
}

void ReportAction::endLine()
{
    invokeCommand(QStringLiteral("EndLine"));
}

void ReportAction::addBlankLine()
{
    addLine(1);
    addCell(QLatin1String(""), 900, 9, 0, false);
    endLine();
}

void ReportAction::buildDefaultReport()
{
    invokeCommand(QStringLiteral("CreateReport"),
        { { QStringLiteral("TemplateName"), m_templateName }, { QStringLiteral("Orientation"), 1 } });
    invokeCommand(QStringLiteral("SetReportMargin"),
        { { QStringLiteral("Left"), 20 }, { QStringLiteral("Right"), 20 }, { QStringLiteral("Top"), 5 },
            { QStringLiteral("Bottom"), 5 } });
    addLine(1);
    invokeCommand(QStringLiteral("SetReportMargin"), { { QStringLiteral("Value"), 50 } });
    addCell(m_templateName, 900, 20, 1, false);
    endLine();
    addBlankLine();

    if (!m_headerFields.isEmpty()) {
        for (int i = 0; i < m_headerFields.size(); ++i) {
            const Field &field = m_headerFields.at(i);
            if (i % 3 == 0)
                addLine(9);
            addCell(field.name, field.width, 9, 0, false);
            addCell(QLatin1Char('@') + field.name, field.width, 9, 0, false);
            if (i % 3 == 2 || i == m_headerFields.size() - 1)
                endLine();
        }
        addBlankLine();
    }

    if (!m_detailFields.isEmpty()) {
        addLine(m_detailFields.size());
        for (const Field &field : qAsConst(m_detailFields))
            addCell(field.name, field.width, 9, 0, true);
        endLine();
        addLine(m_detailFields.size());
        for (const Field &field : qAsConst(m_detailFields))
            addCell(QLatin1Char('#') + field.name, field.width, 9, field.number ? 2 : 0, true, field.decimals);
        endLine();
        addTotalLine();
    }
    invokeCommand(QStringLiteral("EndReport"));
}

// The line under the rows that the grid's footer shows on screen: the totals
// of the summed fields, the word for it in the first field that has none.
void ReportAction::addTotalLine()
{
    bool anyTotal = false;
    for (const Field &field : qAsConst(m_detailFields))
        anyTotal = anyTotal || !field.total.isEmpty();
    if (!anyTotal)
        return;
    addLine(m_detailFields.size());
    bool labelled = false;
    for (const Field &field : qAsConst(m_detailFields)) {
        if (!field.total.isEmpty()) {
            addCell(field.total, field.width, 9, 2, true, field.decimals);
        } else if (!labelled) {
            labelled = true;
            addCell(QString::fromUtf8("合计"), field.width, 9, 0, true);
        } else {
            addCell(QLatin1String(""), field.width, 9, 0, true);
        }
    }
    endLine();
}

void ReportAction::design()
{
    if (!libraryOrMessage())
        return;
    buildDefaultReport();
    // The library's windows (its preview, a notice) come above the window
    // that asked, and the keyboard goes back there when they close.
    DialogOpener opener;
    // On a kiosk its title and how to close it show inside the window.
    WindowCaption caption;
    invokeCommand(QStringLiteral("Design"));
}

void ReportAction::print()
{
    if (!libraryOrMessage())
        return;
    buildDefaultReport();
    // The library's windows (its preview, a notice) come above the window
    // that asked, and the keyboard goes back there when they close.
    DialogOpener opener;
    invokeCommand(QStringLiteral("Print"));
}

void ReportAction::preview()
{
    if (!libraryOrMessage())
        return;
    buildDefaultReport();
    // The library's windows (its preview, a notice) come above the window
    // that asked, and the keyboard goes back there when they close.
    DialogOpener opener;
    // On a kiosk its title and how to close it show inside the window.
    WindowCaption caption;
    invokeCommand(QStringLiteral("Preview"));
}

namespace {

// Where the last export of this run went; empty before the first.
QString &lastExportFolder()
{
    static QString folder;
    return folder;
}

// A user's exports belong with their documents (their home when there is no
// such folder), not in the program folder; once a folder has been chosen, the
// next export starts there.
QString exportFolder()
{
    if (!lastExportFolder().isEmpty() && QFileInfo(lastExportFolder()).isDir())
        return lastExportFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

QString ReportAction::exportFileName(const QString &chosen)
{
    // Only the file's own name counts: a folder's dots are no suffix. A name
    // typed without a suffix would give a file no spreadsheet program
    // recognises, so it gets the suffix of what the library writes (Office
    // Open XML); a suffix the user typed is theirs.
    if (!QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen.endsWith(QLatin1Char('.')) ? chosen + QLatin1String("xlsx") : chosen + QLatin1String(".xlsx");
}

void ReportAction::exportToExcel()
{
    if (!libraryOrMessage())
        return;
    const QDateTime started = QDateTime::currentDateTime();
    const QString time = started.toString(QStringLiteral("yyyyMMddHHmmss"));
    // The library writes Office Open XML: a name ending in .xls would make
    // spreadsheet programs warn or refuse. The filter lists older .xls files
    // too, so the user sees every earlier export in the folder.
    const QString suggested = QDir(exportFolder()).filePath(QStringLiteral("%0-%1.xlsx").arg(m_templateName, time));
    QString name;
    {
        DialogOpener opener;
        QFileDialog dialog(opener.window(), QString::fromUtf8("请选择文件保存位置"), suggested,
            QStringLiteral("Excel (*.xlsx *.xls)"));
        dialog.setObjectName(QStringLiteral("exportToExcel"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (dialog.exec() == QDialog::Accepted)
            name = dialog.selectedFiles().value(0);
    }
    if (name.isEmpty())
        return;
    name = exportFileName(name);
    lastExportFolder() = QFileInfo(name).absolutePath();
    buildDefaultReport();
    invokeCommand(QStringLiteral("ExportDataByName"), { { QStringLiteral("ExportFullName"), name } });
    // The library tells of its own failures; the user also learns where a
    // file that was written went. The time is compared in whole seconds,
    // the finest that every file system keeps.
    const QFileInfo written(name);
    if (written.isFile() && written.lastModified().toSecsSinceEpoch() >= started.toSecsSinceEpoch()) {
        LogUtils::info(QString::fromUtf8("报表已导出：%1").arg(written.absoluteFilePath()));
        QtMessageBox::show(
            QString::fromUtf8("已导出到：\n%1").arg(QDir::toNativeSeparators(written.absoluteFilePath())));
    }
}
