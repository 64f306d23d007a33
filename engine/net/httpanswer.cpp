/*
 * Reads the header fields of an HTTP answer that a download depends on: field() finds a value by
 * name, and the other readers build on it to get a usable byte length, whether the body is framed,
 * the content and transfer codings, a validator proving the file version, and a "Content-Range".
 * The helpers isNumber, httpDate and isStrongTag hold the strict parsing rules these share.
 * Nothing is kept between calls.
 */
#include "net/httpanswer.h"

#include <QDateTime>
#include <QLocale>

namespace {

// Only plain ASCII digits pass: a sign, space or decimal point fails, so " 5" or "+5" is not a
// number.
bool isNumber(const QByteArray &text)
{
    // 18 digits stay below the largest qint64.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The date format HTTP/1.1 senders must use ("Sun, 06 Nov 1994 08:49:37 GMT").
QDateTime httpDate(const QByteArray &text)
{
    // Any date not ending in " GMT" is refused, e.g. one written with "+0000", so the caller gets
    // an invalid QDateTime.
    if (!text.endsWith(" GMT"))
        return QDateTime();
    // The C locale makes the English day and month names parse whatever the system language is.
    QDateTime date = QLocale::c().toDateTime(
        QString::fromLatin1(text.left(text.size() - 4)), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
    // Marks the parsed wall time as UTC without shifting it; an invalid date stays invalid.
    date.setTimeSpec(Qt::UTC);
    return date;
}

bool isStrongTag(const QByteArray &value)
{
    // A weak tag such as W/"abc" fails because it does not start with a quote.
    return value.size() >= 2 && value.startsWith('"') && value.endsWith('"') && isSafeHeaderText(value);
}

} // namespace

QByteArray HttpAnswer::field(const HttpHeaders &headers, const char *name, bool *present)
{
    // Only the first entry of a name counts; later duplicates are ignored.
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            if (present)
                *present = true;
            return entry.second.trimmed();
        }
    }
    if (present)
        *present = false;
    return QByteArray();
}

qint64 HttpAnswer::contentLength(const HttpHeaders &headers)
{
    const QByteArray length = field(headers, "Content-Length");
    // With "Content-Length: 500" and "Content-Encoding: gzip" this gives -1, since 500 counts
    // coded bytes. "identity" is dropped by codingList and does not count, but any
    // Transfer-Encoding, "chunked" included, gives -1.
    if (!isNumber(length) || !coding(headers).isEmpty() || !field(headers, "Transfer-Encoding").isEmpty())
        return -1;
    return length.toLongLong();
}

bool HttpAnswer::isFramed(const HttpHeaders &headers)
{
    return isNumber(field(headers, "Content-Length"))
        || field(headers, "Transfer-Encoding").toLower().contains("chunked");
}

QList<QByteArray> HttpAnswer::codingList(const QByteArray &value)
{
    QList<QByteArray> codings;
    // "gzip, , Identity" gives just ["gzip"].
    for (const QByteArray &part : value.split(',')) {
        const QByteArray coding = part.trimmed().toLower();
        if (!coding.isEmpty() && coding != "identity")
            codings.append(coding);
    }
    return codings;
}

QList<QByteArray> HttpAnswer::codings(const HttpHeaders &headers)
{
    return codingList(field(headers, "Content-Encoding"));
}

QList<QByteArray> HttpAnswer::transferCodings(const HttpHeaders &headers)
{
    QList<QByteArray> codings = codingList(field(headers, "Transfer-Encoding"));
    codings.removeAll("chunked");
    return codings;
}

QByteArray HttpAnswer::coding(const HttpHeaders &headers)
{
    return codings(headers).join(", ");
}

QByteArray HttpAnswer::validator(const HttpHeaders &headers)
{
    const QByteArray tag = field(headers, "ETag");
    if (isStrongTag(tag))
        return tag;
    const QByteArray modified = field(headers, "Last-Modified");
    const QDateTime modifiedAt = httpDate(modified);
    const QDateTime answeredAt = httpDate(field(headers, "Date"));
    // Last-Modified 08:49:36 with Date 08:49:37 gives secsTo 1 and is kept; the same second gives
    // 0, and a Last-Modified after Date gives a negative number, both empty.
    if (!modifiedAt.isValid() || !answeredAt.isValid() || modifiedAt.secsTo(answeredAt) < 1)
        return QByteArray();
    // The text as sent is returned, not a reformatted date, so isValidator accepts it again.
    return modified;
}

bool HttpAnswer::isValidator(const QByteArray &value)
{
    // The Date check of validator() is not repeated here; only the form is checked.
    return isStrongTag(value) || httpDate(value).isValid();
}

QString HttpAnswer::notWholeText(int status)
{
    return QString::fromUtf8("服务端返回的不是整个文件（HTTP %0），没有保存").arg(status);
}

bool HttpAnswer::contentRange(const HttpHeaders &headers, Range *range)
{
    const QByteArray text = field(headers, "Content-Range");
    if (!text.startsWith("bytes "))
        return false;
    const QByteArray rest = text.mid(6).trimmed();
    const int dash = rest.indexOf('-');
    const int slash = rest.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return false;
    // "bytes 0-499/1000" gives first 0, last 499, total 1000.
    const QByteArray first = rest.left(dash), last = rest.mid(dash + 1, slash - dash - 1), total = rest.mid(slash + 1);
    if (!isNumber(first) || !isNumber(last) || !isNumber(total))
        return false;
    range->first = first.toLongLong();
    range->last = last.toLongLong();
    range->total = total.toLongLong();
    // range is written before this check, so it holds the parsed numbers even when false is
    // returned, e.g. for "bytes 500-1000/1000".
    return range->first <= range->last && range->last < range->total;
}
