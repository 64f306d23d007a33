// The entry points of the report library: the engine hands over the report
// data with TavikLoadData and builds and runs a report with TavikInvoke, one
// command at a time, its parameters as JSON text. Text travels as
// zero-terminated UTF-16 both ways.
//
// When the environment variable KPRINT_TRACE names a file, every call is
// appended to it as one line of UTF-8: the command name, a tab and the
// parameters (the data document for "LoadData"), so that what crossed the
// interface can be read back exactly.

#include "reportdocument.h"
#include "reportpainter.h"
#include "workbookexport.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QtGlobal>

namespace {

ReportDocument &report()
{
    static ReportDocument document;
    return document;
}

// The text the last call returns: it stays valid until the next call.
QString &lastResult()
{
    static QString result;
    return result;
}

void trace(const QString &name, const QString &text)
{
    const QByteArray path = qgetenv("KPRINT_TRACE");
    if (path.isEmpty())
        return;
    QFile file(QFile::decodeName(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((name + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
}

QString fromUtf16(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// Messages are for the person at the screen; they never wait for an answer,
// so a report command always returns to the engine.
void tellUser(const QString &text)
{
    qWarning("kprint: %s", qUtf8Printable(text));
    trace(QStringLiteral("Message"), text);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("报表"), text, QMessageBox::NoButton);
    box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("kprintMessage"));
    box->show();
}

ReportDocument::Cell cellFrom(const QJsonObject &p)
{
    ReportDocument::Cell cell;
    cell.text = p.value(QLatin1String("Text")).toString();
    cell.width = p.value(QLatin1String("Width")).toInt();
    cell.fontSize = p.value(QLatin1String("FontSize")).toInt(9);
    cell.lines = p.value(QLatin1String("LeftLine")).toBool() || p.value(QLatin1String("RightLine")).toBool()
        || p.value(QLatin1String("TopLine")).toBool() || p.value(QLatin1String("BottomLine")).toBool();
    cell.wordWrap = p.value(QLatin1String("WordWrap")).toBool(true);
    cell.hAlign = p.value(QLatin1String("HorzAlign")).toInt();
    cell.vAlign = p.value(QLatin1String("VertAlign")).toInt(1);
    cell.decimals = p.value(QLatin1String("Decimal")).toInt(-1);
    return cell;
}

// The window the caller works in, which the preview belongs to: the open
// modal window, else the active one. Never a drop-down or tool window, which
// may close (and delete its children) while the preview runs.
QWidget *callerWindow()
{
    for (QWidget *window : { QApplication::activeModalWidget(), QApplication::activeWindow() }) {
        if (window && window->isVisible() && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
            return window;
    }
    return nullptr;
}

void preview(const QString &title)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        lastResult() = QStringLiteral("no screen to preview on");
        return;
    }
    QPrinter printer(QPrinter::ScreenResolution);
    QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(&printer, callerWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setObjectName(QStringLiteral("kprintPreview"));
    dialog->setWindowTitle(title);
    const ReportPainter painter(report());
    QObject::connect(
        dialog.data(), &QPrintPreviewDialog::paintRequested, [&painter](QPrinter *target) { painter.print(target); });
    // Without a window manager nothing else lifts it or gives it the keyboard.
    QTimer::singleShot(0, dialog.data(), [dialog] {
        dialog->raise();
        dialog->activateWindow();
    });
    dialog->exec();
    delete dialog.data();
}

void print()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        lastResult() = QStringLiteral("no default printer");
        tellUser(QStringLiteral("没有默认打印机，报表没有打印。"));
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    ReportPainter(report()).print(&printer);
}

void exportData(const QJsonObject &parameters)
{
    const QString path = parameters.value(QLatin1String("ExportFullName")).toString();
    QString error;
    if (!exportWorkbook(report(), path, &error)) {
        lastResult() = error;
        tellUser(QStringLiteral("导出失败：%1").arg(error));
    }
}

void invoke(const QString &command, const QJsonObject &p)
{
    if (command == QLatin1String("CreateReport")) {
        report().createReport(
            p.value(QLatin1String("TemplateName")).toString(), p.value(QLatin1String("Orientation")).toInt(1));
    } else if (command == QLatin1String("SetReportMargin")) {
        report().setMargins(p);
    } else if (command == QLatin1String("AddLine")) {
        report().addLine(p.value(QLatin1String("CellCount")).toInt());
    } else if (command == QLatin1String("AddCell")) {
        report().addCell(cellFrom(p));
    } else if (command == QLatin1String("EndLine")) {
        report().endLine();
    } else if (command == QLatin1String("EndReport")) {
        report().endReport();
    } else if (command == QLatin1String("Preview")) {
        preview(QStringLiteral("%1 - 预览").arg(report().templateName()));
    } else if (command == QLatin1String("Design")) {
        // No designer comes with this library: the report is shown as it is.
        qWarning("kprint: no report designer here; the layout of \"%s\" cannot be edited",
            qUtf8Printable(report().templateName()));
        trace(QStringLiteral("Message"), QStringLiteral("no report designer; the layout cannot be edited"));
        preview(QStringLiteral("%1 - 预览（不能编辑版式）").arg(report().templateName()));
    } else if (command == QLatin1String("Print")) {
        print();
    } else if (command == QLatin1String("ExportDataByName")) {
        exportData(p);
    } else {
        lastResult() = QStringLiteral("unknown command %1").arg(command);
    }
}

} // namespace

extern "C" {

Q_DECL_EXPORT const char16_t *TavikInvoke(const char16_t *command, const char16_t *parameters)
{
    const QString name = fromUtf16(command);
    const QString text = fromUtf16(parameters);
    trace(name, text);
    lastResult() = QStringLiteral("OK");
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!text.isEmpty() && !document.isObject())
        lastResult() = QStringLiteral("the parameters of %1 are no JSON object").arg(name);
    else
        invoke(name, document.object());
    return reinterpret_cast<const char16_t *>(lastResult().utf16());
}

Q_DECL_EXPORT void TavikLoadData(const char16_t *json, int reserved)
{
    Q_UNUSED(reserved);
    const QString text = fromUtf16(json);
    trace(QStringLiteral("LoadData"), text);
    QString error;
    if (!report().loadData(text, &error))
        qWarning("kprint: the report data cannot be read: %s", qUtf8Printable(error));
}
}
