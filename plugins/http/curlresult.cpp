#include "curlresult.h"

#include "platform/httpplugin.h"
#include "platform/urlpasswords.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QSslError>

#include <cerrno>
#include <cstring>

namespace {

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The texts Qt gave for a failed connection; translated like Qt's own.
QString connectionRefused()
{
    return QCoreApplication::translate("QNativeSocketEngine", "Connection refused");
}

QString hostNotFound()
{
    return QCoreApplication::translate("QHostInfoAgent", "Host not found");
}

// No answer at all: nothing, or no more than an interim one, came before
// the close or the reset.
QString connectionClosed()
{
    return QString::fromUtf8("服务端没有应答就关闭了连接");
}

// The certificate checks of OpenSSL (X509_V_ERR_*) and the QSslError whose
// text scripts saw for them.
QSslError::SslError certificateError(long verifyResult)
{
    switch (verifyResult) {
    case 0: // the chain was good: libcurl's own host name check failed
        return QSslError::HostNameMismatch;
    case 9:
        return QSslError::CertificateNotYetValid;
    case 10:
        return QSslError::CertificateExpired;
    case 18:
        return QSslError::SelfSignedCertificate;
    case 19:
        return QSslError::SelfSignedCertificateInChain;
    case 20:
        return QSslError::UnableToGetLocalIssuerCertificate;
    case 21:
        return QSslError::UnableToVerifyFirstCertificate;
    case 23:
        return QSslError::CertificateRevoked;
    case 62: // the host name, e-mail or IP address checks of OpenSSL itself
    case 63:
    case 64:
        return QSslError::HostNameMismatch;
    case 7:
        return QSslError::CertificateSignatureFailed;
    default:
        return QSslError::UnspecifiedError;
    }
}

} // namespace

CurlResult::Failure CurlResult::of(const Ending &ending)
{
    const QString detail = UrlPasswords::removedFrom(ending.detail, ending.url);
    switch (ending.result) {
    case CURLE_OK:
        return {};
    case CURLE_COULDNT_RESOLVE_HOST:
        return { QNetworkReply::HostNotFoundError, hostNotFound() };
    case CURLE_COULDNT_RESOLVE_PROXY:
        return { QNetworkReply::ProxyNotFoundError, fromUtf8("找不到代理服务器：%0").arg(detail) };
    case CURLE_COULDNT_CONNECT:
        return { QNetworkReply::ConnectionRefusedError, connectionRefused() };
    case CURLE_OPERATION_TIMEDOUT:
        return { QNetworkReply::TimeoutError, detail };
    case CURLE_PEER_FAILED_VERIFICATION:
        // libcurl checks the host name itself, after the chain, and says so.
        return { QNetworkReply::SslHandshakeFailedError,
            QSslError(detail.contains(QLatin1String("host name"), Qt::CaseInsensitive)
                    ? QSslError::HostNameMismatch
                    : certificateError(ending.verifyResult))
                .errorString() };
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return { QNetworkReply::SslHandshakeFailedError,
            QCoreApplication::translate("QSslSocket", "Error during SSL handshake: %1").arg(detail) };
    case CURLE_PARTIAL_FILE:
        return { QNetworkReply::RemoteHostClosedError, cutText(ending.received) };
    case CURLE_GOT_NOTHING:
        return { QNetworkReply::RemoteHostClosedError, connectionClosed() };
    case CURLE_SEND_ERROR:
        return { QNetworkReply::RemoteHostClosedError,
            ending.answerBegun ? cutText(ending.received) : connectionClosed() };
    case CURLE_RECV_ERROR:
        if (ending.proxyStatus == 407)
            return { QNetworkReply::ProxyAuthenticationRequiredError, fromUtf8("代理服务器要求登录") };
        if (ending.proxyStatus >= 300)
            return { QNetworkReply::ProxyConnectionRefusedError,
                fromUtf8("代理服务器拒绝了连接（%0）").arg(ending.proxyStatus) };
        // Asked first: a handle that served an earlier request may still
        // hold that one's system error.
        if (detail.contains(QLatin1String("chunk"), Qt::CaseInsensitive)
            || detail.contains(QLatin1String("hex"), Qt::CaseInsensitive))
            return { QNetworkReply::ProtocolFailure, fromUtf8("分块应答的长度无效：%0").arg(detail) };
        // A connection that failed (a reset) rather than an answer that did.
        if (ending.osErrno != 0)
            return { QNetworkReply::RemoteHostClosedError,
                ending.answerBegun ? cutText(ending.received) : connectionClosed() };
        return { QNetworkReply::ProtocolFailure, fromUtf8("应答无效：%0").arg(detail) };
    case CURLE_WEIRD_SERVER_REPLY:
        if (detail.startsWith(QLatin1String("Invalid Content-Length:")))
            return { QNetworkReply::ProtocolFailure,
                badLengthText(detail.mid(int(strlen("Invalid Content-Length:"))).trimmed().toLatin1()) };
        Q_FALLTHROUGH();
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return { QNetworkReply::ProtocolFailure,
            ending.answerBegun ? fromUtf8("应答头无效：%0").arg(detail) : notHttpText() };
    case CURLE_UNSUPPORTED_PROTOCOL:
        // An answer without a status line (HTTP/0.9, or no HTTP at all),
        // which libcurl refuses before it counts as begun.
        if (detail.contains(QLatin1String("HTTP/0.9")))
            return { QNetworkReply::ProtocolFailure, notHttpText() };
        // A redirect libcurl was not allowed to follow.
        if (ending.followsRedirects && ending.answerBegun)
            return { QNetworkReply::InsecureRedirectError,
                fromUtf8("不安全的重定向：%0").arg(ending.redirectUrl.isEmpty() ? detail : ending.redirectUrl) };
        if (ending.answerBegun)
            return { QNetworkReply::ProtocolFailure, notHttpText() };
        return badUrl(ending.url);
    case CURLE_URL_MALFORMAT:
        return badUrl(ending.url);
    case CURLE_FILESIZE_EXCEEDED:
        // Refused on the announced length, before any of the body.
        return tooLarge(ending.maxBodyBytes);
    case CURLE_BAD_FUNCTION_ARGUMENT:
        // What libcurl's header store says of a line it cannot place (a
        // folded first field).
        if (ending.answerBegun)
            return { QNetworkReply::ProtocolFailure, badHeaderText() };
        return { QNetworkReply::UnknownNetworkError, detail };
    case CURLE_TOO_MANY_REDIRECTS:
        return { QNetworkReply::TooManyRedirectsError, fromUtf8("重定向次数过多") };
    case CURLE_BAD_CONTENT_ENCODING:
        // "Reject response due to more than 5 content encodings", said of
        // the codings of the transfer as well.
        if (detail.contains(QLatin1String("content encodings")))
            return { HttpLimits::CodingStackError, fromUtf8("应答的编码层数过多：%0").arg(detail) };
        return { QNetworkReply::ProtocolFailure, fromUtf8("应答的编码无效：%0").arg(detail) };
    case CURLE_OUT_OF_MEMORY:
        // libcurl refuses a single header line beyond its own bound this way,
        // the status line included.
        if (ending.answerBegun || detail.contains(QLatin1String("header"), Qt::CaseInsensitive))
            return { QNetworkReply::ProtocolFailure, headerBytesText(ending.maxHeaderBytes) };
        return { QNetworkReply::UnknownNetworkError, detail };
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return { QNetworkReply::AuthenticationRequiredError, detail };
    case CURLE_PROXY:
        return { QNetworkReply::UnknownProxyError, detail };
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
        return canceled();
    default:
        return { QNetworkReply::UnknownNetworkError,
            detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(ending.result)) : detail };
    }
}

CurlResult::Failure CurlResult::ofStatus(int status, const QByteArray &reason, const QUrl &url)
{
    int code = QNetworkReply::UnknownContentError;
    switch (status) {
    case 401:
        code = QNetworkReply::AuthenticationRequiredError;
        break;
    case 403:
        code = QNetworkReply::ContentAccessDenied;
        break;
    case 404:
        code = QNetworkReply::ContentNotFoundError;
        break;
    case 405:
        code = QNetworkReply::ContentOperationNotPermittedError;
        break;
    case 407:
        code = QNetworkReply::ProxyAuthenticationRequiredError;
        break;
    case 409:
        code = QNetworkReply::ContentConflictError;
        break;
    case 410:
        code = QNetworkReply::ContentGoneError;
        break;
    case 418:
        code = QNetworkReply::ProtocolInvalidOperationError;
        break;
    case 500:
        code = QNetworkReply::InternalServerError;
        break;
    case 501:
        code = QNetworkReply::OperationNotImplementedError;
        break;
    case 503:
        code = QNetworkReply::ServiceUnavailableError;
        break;
    default:
        code = status >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
    // An answer that is no error to HTTP (an interim one, a redirect) is
    // named by its status; so is one without a reason phrase (HTTP/2).
    QString replied = QString::fromLatin1(reason);
    if (status < 400) {
        code = QNetworkReply::UnknownContentError;
        replied = QString::number(status) + QLatin1Char(' ') + replied;
    } else if (replied.isEmpty()) {
        replied = QString::number(status);
    }
    return { code,
        QStringLiteral("Error transferring %1 - server replied: %2")
            .arg(url.toString(QUrl::RemoveUserInfo), replied.trimmed()) };
}

CurlResult::Failure CurlResult::ofSetup(CURLcode result)
{
    return { QNetworkReply::UnknownNetworkError,
        fromUtf8("网络库无法发出此请求：%0").arg(fromUtf8(curl_easy_strerror(result))) };
}

CurlResult::Failure CurlResult::ofStart(CURLMcode result)
{
    return { QNetworkReply::UnknownNetworkError,
        fromUtf8("网络库无法发出此请求：%0").arg(fromUtf8(curl_multi_strerror(result))) };
}

CurlResult::Failure CurlResult::canceled()
{
    return { QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled") };
}

CurlResult::Failure CurlResult::badUrl(const QUrl &url)
{
    return { QNetworkReply::ProtocolUnknownError,
        fromUtf8("无法请求此地址：%0").arg(url.toString(QUrl::RemovePassword)) };
}

CurlResult::Failure CurlResult::tooLarge(qint64 cap)
{
    return { HttpLimits::TooLargeError, HttpLimits::tooLargeText(cap) };
}

const char *CurlResult::openLibrary()
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    if (!info || info->version_num < 0x075500)
        return "libcurl 7.85 or later is needed";
    // Every thread has a client of its own, and may be the first to make one.
    if (!(info->features & CURL_VERSION_THREADSAFE))
        return "libcurl is not built thread-safe";
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return "libcurl could not be initialised";
    return nullptr;
}

QString CurlResult::notHttpText()
{
    return fromUtf8("服务端的应答不是 HTTP 应答");
}

QString CurlResult::silenceText(int milliseconds)
{
    return fromUtf8("服务端 %0 秒没有发来数据").arg(milliseconds / 1000.0);
}

QString CurlResult::overallText(int milliseconds)
{
    return fromUtf8("请求在 %0 秒内没有完成").arg(milliseconds / 1000.0);
}

QString CurlResult::headerBytesText(int bytes)
{
    return fromUtf8("应答头超过 %0 字节").arg(bytes);
}

QString CurlResult::headerFieldsText(int fields)
{
    return fromUtf8("应答头超过 %0 个字段").arg(fields);
}

QString CurlResult::badHeaderText()
{
    return fromUtf8("应答头无效");
}

QString CurlResult::badLengthText(const QByteArray &value)
{
    return fromUtf8("应答的 Content-Length 无效：%0").arg(QString::fromLatin1(value.left(40)));
}

QString CurlResult::unsafeRequestHeaderText(const QByteArray &name)
{
    return fromUtf8("请求头 %0 含有回车、换行或空字符，请求没有发出").arg(QString::fromUtf8(name.left(80)));
}

QString CurlResult::headerCutText()
{
    return fromUtf8("服务端在应答头完整之前关闭了连接");
}

QString CurlResult::unclosedText(qint64 received)
{
    return fromUtf8("服务端没有正常结束加密连接，应答可能不完整（收到 %0 字节）").arg(received);
}

QString CurlResult::cutText(qint64 received)
{
    return fromUtf8("服务端在应答完整之前关闭了连接（收到 %0 字节）").arg(received);
}
