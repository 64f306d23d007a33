#include "platform/winusb.h"

#include "platform/sharedlibrary.h"

#include <QUrl>

#include <cups/cups.h>

#include <cerrno>
#include <sys/socket.h>

namespace {

const char documentName[] = "MyPrintJob";
// A print server answers a request of a receipt's size at once; one that is
// silent this long has stopped (and would otherwise hold the till for minutes).
const int serverTimeoutMs = 5000;

// The few calls of libcups a raw job needs, bound once per process.
struct Cups
{
    Cups()
        : library(QStringLiteral("cups"), 2)
    {
        ok = library.bind(server, "cupsServer") && library.bind(port, "ippPort")
            && library.bind(encryption, "cupsEncryption") && library.bind(connect, "httpConnect2")
            && library.bind(setTimeout, "httpSetTimeout") && library.bind(closeConnection, "httpClose")
            && library.bind(user, "cupsUser") && library.bind(newRequest, "ippNewRequest")
            && library.bind(addString, "ippAddString") && library.bind(findAttribute, "ippFindAttribute")
            && library.bind(integer, "ippGetInteger") && library.bind(deleteMessage, "ippDelete")
            && library.bind(doRequest, "cupsDoRequest") && library.bind(lastError, "cupsLastError")
            && library.bind(startDocument, "cupsStartDocument")
            && library.bind(writeRequestData, "cupsWriteRequestData")
            && library.bind(finishDocument, "cupsFinishDocument") && library.bind(cancelJob, "cupsCancelJob2")
            && library.bind(lastErrorString, "cupsLastErrorString") && library.bind(httpErrorOf, "httpError");
    }

    SharedLibrary library;
    bool ok = false;
    decltype(&::cupsServer) server = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpSetTimeout) setTimeout = nullptr;
    decltype(&::httpClose) closeConnection = nullptr;
    decltype(&::cupsUser) user = nullptr;
    decltype(&::ippNewRequest) newRequest = nullptr;
    decltype(&::ippAddString) addString = nullptr;
    decltype(&::ippFindAttribute) findAttribute = nullptr;
    decltype(&::ippGetInteger) integer = nullptr;
    decltype(&::ippDelete) deleteMessage = nullptr;
    decltype(&::cupsDoRequest) doRequest = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsStartDocument) startDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDocument) finishDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    decltype(&::httpError) httpErrorOf = nullptr;

    // A server that stopped answering leaves the connection timed out, and in
    // libcups's own error just "Success".
    QString lastErrorText(http_t *connection) const
    {
        if (!connection)
            return QString::fromUtf8(lastErrorString());
        const int error = httpErrorOf(connection);
        if (error == ETIMEDOUT || error == EWOULDBLOCK || lastError() <= IPP_STATUS_OK_CONFLICTING)
            return QStringLiteral("打印服务 %1 秒内没有应答").arg(serverTimeoutMs / 1000);
        return QString::fromUtf8(lastErrorString());
    }
};

Cups *cups()
{
    static Cups instance;
    return instance.ok ? &instance : nullptr;
}

// A new job on the queue, asked for on `connection`: cupsCreateJob would first
// look the queue up over the shared connection of libcups, which waits for
// a silent server without bound. 0 when the server refused or did not answer.
int createJob(Cups *c, http_t *connection, const QByteArray &printer)
{
    const QByteArray resource = "/printers/" + QUrl::toPercentEncoding(QString::fromUtf8(printer));
    const QByteArray uri = "ipp://localhost" + resource;
    ipp_t *request = c->newRequest(IPP_OP_CREATE_JOB);
    c->addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    c->addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, c->user());
    c->addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, documentName);
    // cupsDoRequest frees the request.
    ipp_t *response = c->doRequest(connection, request, resource.constData());
    int job = 0;
    if (response && c->lastError() <= IPP_STATUS_OK_CONFLICTING) {
        if (ipp_attribute_t *id = c->findAttribute(response, "job-id", IPP_TAG_INTEGER))
            job = c->integer(id, 0);
    }
    c->deleteMessage(response);
    return job;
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
    // A connection of the job's own: the shared default one of libcups has
    // no bound on how long it waits for the server.
    const QString server = QString::fromUtf8(c->server());
    m_connection = c->connect(c->server(), c->port(), nullptr, AF_UNSPEC, c->encryption(), 1, serverTimeoutMs, nullptr);
    if (!m_connection) {
        setErrorString(QStringLiteral("打印机 %1 的打印服务 %2 无法连接：%3")
                           .arg(m_printer, server, c->lastErrorText(m_connection)));
        return false;
    }
    c->setTimeout(m_connection, serverTimeoutMs / 1000.0, nullptr, nullptr);
    const QByteArray name = m_printer.toUtf8();
    m_job = createJob(c, m_connection, name);
    if (m_job <= 0) {
        m_job = 0;
        setErrorString(QStringLiteral("打印机 %1 无法建立打印任务：%2").arg(m_printer, c->lastErrorText(m_connection)));
        disconnect();
        return false;
    }
    if (c->startDocument(m_connection, name.constData(), m_job, documentName, CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        setErrorString(QStringLiteral("打印机 %1 无法开始打印：%2").arg(m_printer, c->lastErrorText(m_connection)));
        cancelJob();
        disconnect();
        return false;
    }
    m_documentOpen = true;
    return true;
}

bool WinUsb::close()
{
    if (!m_connection)
        return true;
    bool finished = true;
    if (m_documentOpen) {
        m_documentOpen = false;
        Cups *c = cups();
        // The answer to the finished document says whether the server took
        // the job: one it refused (a body over its limit, say) never prints.
        const ipp_status_t status = c->finishDocument(m_connection, m_printer.toUtf8().constData());
        finished = status == IPP_STATUS_OK || status == IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED
            || status == IPP_STATUS_OK_CONFLICTING;
        if (!finished) {
            setErrorString(QStringLiteral("打印机 %1 的打印任务 %2 未被接受：%3")
                               .arg(m_printer)
                               .arg(m_job)
                               .arg(c->lastErrorText(m_connection)));
            cancelJob();
        }
    } else if (m_job > 0) {
        // A job given up after a failed write: none of it prints.
        finished = false;
        cancelJob();
    }
    m_job = 0;
    disconnect();
    return finished;
}

// On a connection of its own: the job's may be stuck in the middle of a
// request that failed or timed out.
void WinUsb::cancelJob()
{
    disconnect();
    if (m_job <= 0)
        return;
    Cups *c = cups();
    m_connection = c->connect(c->server(), c->port(), nullptr, AF_UNSPEC, c->encryption(), 1, serverTimeoutMs, nullptr);
    if (m_connection) {
        c->setTimeout(m_connection, serverTimeoutMs / 1000.0, nullptr, nullptr);
        c->cancelJob(m_connection, m_printer.toUtf8().constData(), m_job, 0);
    }
    disconnect();
}

void WinUsb::disconnect()
{
    if (m_connection)
        cups()->closeConnection(m_connection);
    m_connection = nullptr;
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
    if (c->writeRequestData(m_connection, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        setErrorString(QStringLiteral("打印机 %1 写入失败：%2").arg(m_printer, c->lastErrorText(m_connection)));
        // The job is left unfinished; close() cancels it.
        m_documentOpen = false;
        return false;
    }
    return true;
}
