#include "platform/winusb.h"

#include "platform/sharedlibrary.h"

#include <cups/cups.h>

namespace {

const char documentName[] = "MyPrintJob";

// The few calls of libcups a raw job needs, bound once per process.
struct Cups
{
    Cups()
        : library(QStringLiteral("cups"), 2)
    {
        ok = library.bind(createJob, "cupsCreateJob") && library.bind(startDocument, "cupsStartDocument")
            && library.bind(writeRequestData, "cupsWriteRequestData")
            && library.bind(finishDocument, "cupsFinishDocument") && library.bind(cancelJob, "cupsCancelJob2")
            && library.bind(lastErrorString, "cupsLastErrorString");
    }

    SharedLibrary library;
    bool ok = false;
    decltype(&::cupsCreateJob) createJob = nullptr;
    decltype(&::cupsStartDocument) startDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDocument) finishDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;

    QString lastError() const { return QString::fromUtf8(lastErrorString()); }
};

Cups *cups()
{
    static Cups instance;
    return instance.ok ? &instance : nullptr;
}

} // namespace

WinUsb::WinUsb(const QString &printerName)
    : m_printer(printerName)
{
}

WinUsb::~WinUsb()
{
    close();
}

bool WinUsb::open()
{
    close();
    if (m_printer.isEmpty()) {
        setErrorString(QStringLiteral("没有指定打印机"));
        return false;
    }
    Cups *c = cups();
    if (!c) {
        setErrorString(QStringLiteral("无法使用打印服务：libcups.so.2 不可用"));
        return false;
    }
    const QByteArray name = m_printer.toUtf8();
    m_job = c->createJob(CUPS_HTTP_DEFAULT, name.constData(), documentName, 0, nullptr);
    if (m_job <= 0) {
        m_job = 0;
        setErrorString(QStringLiteral("打印机 %1 无法建立打印任务：%2").arg(m_printer, c->lastError()));
        return false;
    }
    if (c->startDocument(CUPS_HTTP_DEFAULT, name.constData(), m_job, documentName, CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        setErrorString(QStringLiteral("打印机 %1 无法开始打印：%2").arg(m_printer, c->lastError()));
        c->cancelJob(CUPS_HTTP_DEFAULT, name.constData(), m_job, 0);
        m_job = 0;
        return false;
    }
    m_documentOpen = true;
    return true;
}

bool WinUsb::close()
{
    if (!m_documentOpen)
        return true;
    m_documentOpen = false;
    Cups *c = cups();
    const bool finished = c->finishDocument(CUPS_HTTP_DEFAULT, m_printer.toUtf8().constData()) == IPP_STATUS_OK;
    if (!finished)
        setErrorString(QStringLiteral("打印机 %1 的打印任务未完成：%2").arg(m_printer, c->lastError()));
    m_job = 0;
    return finished;
}

QByteArray WinUsb::read(int)
{
    return QByteArray();
}

bool WinUsb::write(const QByteArray &bytes)
{
    if (!m_documentOpen) {
        setErrorString(QStringLiteral("打印机 %1 未打开").arg(m_printer));
        return false;
    }
    Cups *c = cups();
    if (c->writeRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        setErrorString(QStringLiteral("打印机 %1 写入失败：%2").arg(m_printer, c->lastError()));
        return false;
    }
    return true;
}
