#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/httpplugin.h"

#include <memory>

class QFile;

// Fetches the rest of a file into its partial file in one request, as the
// bytes arrive: "Range: bytes=start-" when the partial file holds a prefix,
// a plain GET when it holds nothing. The partial file stays an unbroken
// prefix of the file throughout, so a download cut at any point resumes from
// its size. It works on the thread of the HTTP client it is given.
//
// A resume answered 206 must continue exactly at start; one answered 200
// (the server ignores ranges, or the validator sent in "If-Range" no longer
// matches) brings the whole file, which then replaces the prefix. No byte of
// any other answer reaches the file.
class HttpThread : public QObject
{
    Q_OBJECT
public:
    // end: the size the server announced; -1 when it gave none.
    HttpThread(HttpClient *client, short index, qint64 start, qint64 end, const QUrl &url, QFile *file,
        QObject *parent = nullptr);
    ~HttpThread() override;

    // Sent as "If-Range" with a resume: the ETag or Last-Modified of the
    // answer the prefix came from.
    void setValidator(const QByteArray &value) { validator = value; }
    // A request that receives nothing for this long fails; 0 waits for ever.
    void setTransferTimeout(int milliseconds) { timeoutMs = milliseconds; }
    // A request not done this long after it was sent fails; 0 sets no bound.
    void setOverallTimeout(int milliseconds) { overallMs = milliseconds; }

    void start();
    // Stops without reporting anything further.
    bool stop();

    // The file's size as the accepted answer gave it; -1 when unknown.
    qint64 fileSize() const { return end; }
    // The size the server announced apart: the answer must bring a file of
    // it. False when the answer already came with another.
    bool expectSize(qint64 size);
    // Why the download ended with an error, and the HTTP status that ended
    // it (0 when none did).
    QString errorText() const { return error; }
    int errorStatus() const { return status; }

    // The ETag, else the Last-Modified, of an answer, as "If-Range" may carry it.
    static QByteArray validatorOf(const HttpHeaders &headers);
    // What a download says of an answer with this status.
    static QString statusText(int status);
    // Why a file larger than the engine writes is refused.
    static QString tooLargeText();

signals:
    // An answer was taken, before any of its bytes is written: restarted
    // when it brings the file from its first byte and the prefix is gone.
    void accepted(bool restarted, const QByteArray &validator);
    void progressChanged(qint64 progress, qint64 written, short index);
    void finish(bool error);

private:
    bool takeAnswer(int answerStatus, const HttpHeaders &headers);
    void readArrived(const QByteArray &bytes);
    void requestEnded();
    void reportProgress(bool force);
    void fail(const QString &text, int answerStatus = 0);
    void dropRequest();

    HttpClient *client;
    QUrl url;
    QPointer<QFile> file;
    short index;
    qint64 start_;
    qint64 end;
    qint64 from;
    qint64 written = 0;
    qint64 progress = 0;
    qint64 step;
    int timeoutMs = 0;
    int overallMs = 0;
    int status = 0;
    bool stopped = false;
    bool started = false;
    bool answered = false;
    QByteArray validator;
    QString error;
    std::unique_ptr<HttpTransfer> reply;
};
