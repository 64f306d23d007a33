#pragma once

#include "platform/httpplugin.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Reads the fields of an answer that a download depends on. Every part of
// the engine that looks at a length, a range or a validator asks here, so
// each is read one way.
class HttpAnswer
{
public:
    HttpAnswer() = delete;

    // The value of the first field of this name, any letter case, trimmed;
    // empty when there is none. present tells a field with an empty value
    // from a missing one.
    static QByteArray field(const HttpHeaders &headers, const char *name, bool *present = nullptr);
    // "Content-Length" as a number of bytes; -1 when missing, not a plain
    // decimal number, or not the length of the bytes as they are (a body
    // in another coding or in chunks).
    static qint64 contentLength(const HttpHeaders &headers);
    // Whether the answer's body ends where its own framing says, so that a
    // body cut short is told from a whole one: a "Content-Length" (of the
    // bytes on the wire, coded or not) or chunks. Without either, a body
    // simply ends with its connection.
    static bool isFramed(const HttpHeaders &headers);
    // The codings a field such as "Content-Encoding" names, in the order the
    // sender applied them, lower case. "identity" and empty entries (a
    // trailing comma) change no byte and are left out.
    static QList<QByteArray> codingList(const QByteArray &value);
    // The content codings of an answer, as codingList() reads them.
    static QList<QByteArray> codings(const HttpHeaders &headers);
    // The same, joined with ", "; empty for none.
    static QByteArray coding(const HttpHeaders &headers);
    // The codings of the transfer ("Transfer-Encoding") that change bytes:
    // "chunked", which the HTTP library takes apart, is left out.
    static QList<QByteArray> transferCodings(const HttpHeaders &headers);
    // What proves that two answers carry the same version of a file: a
    // strong ETag, else a Last-Modified at least one second older than the
    // answer's Date (one within the same second could change again unseen).
    // Empty when the answer proves nothing.
    static QByteArray validator(const HttpHeaders &headers);
    // Whether a kept validator could have come from validator().
    static bool isValidator(const QByteArray &value);

    // Whether an answer to a request for all of a file is that file. Only a
    // 200 is: a 206 brings a piece (or pieces, in a multipart body) nobody
    // asked for, a 201 or 203 a body of its own, a 204 or 205 none at all.
    static bool isWholeFile(int status) { return status == 200; }
    // Why such an answer is not saved, naming its status.
    static QString notWholeText(int status);

    struct Range
    {
        qint64 first = 0;
        qint64 last = 0;
        qint64 total = 0;
    };
    // "Content-Range: bytes first-last/total"; false for anything else, an
    // unknown total ("*") included.
    static bool contentRange(const HttpHeaders &headers, Range *range);
};
