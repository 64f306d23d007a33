#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/httpplugin.h"

#include <functional>
#include <memory>

class QFile;
class StreamInflater;

// The file request of a download: one GET for the rest of the file
// ("Range: bytes=start-" with "If-Range" when the partial file holds a
// prefix), whose body goes into the partial file as it arrives, decoded when
// it comes compressed. The file is open for appending and must end where the
// body has got to before every write. Whether an answer may touch the partial file at all,
// and from where, is its owner's decision (HttpTask), taken before the first
// byte. It works on the thread of the HTTP client it is given.
class HttpThread : public QObject
{
    Q_OBJECT
public:
    // Where an accepted answer's body goes: from this position of the
    // partial file, which is as long, total bytes in all (-1 when unknown),
    // decoded from codings, in the order the sender applied them (none for
    // the bytes as they are). lengthStated: the answer gave its length, so
    // that a body cut short shows as cut rather than ending early.
    // skip: the body's first bytes, which the file holds already (a whole
    // file asked for again, its proven prefix kept until it is passed);
    // they are read over, not written, and the body must pass them. Each is
    // held against the file's own (prefixMatch: how many of the bytes given
    // the file holds as they are at that position, -1 when it cannot be
    // read). Where the body departs from the prefix it is another version,
    // whatever its validator says: leavePrefix(at) cuts the file back to
    // that position (false when it cannot), and the rest of the body is
    // written from there, so the file is the answer's, every byte of it.
    struct Body
    {
        qint64 from = 0;
        qint64 total = -1;
        QList<QByteArray> codings;
        bool lengthStated = false;
        qint64 skip = 0;
        std::function<qint64(qint64 at, const char *data, qint64 size)> prefixMatch;
        std::function<bool(qint64 at)> leavePrefix;
    };
    // Called once with the answer's status and fields: true with its Body
    // when the body may go to the file. False when it goes nowhere; the
    // request then ends without a word, the decider having dealt with it.
    using Decider = std::function<bool(int status, const HttpHeaders &headers, Body *body)>;

    // path names the file in the texts of errors: one opened by its
    // descriptor has no name of its own.
    HttpThread(HttpClient *client, qint64 start, const QUrl &url, QFile *file, const QString &path,
        const Decider &decide, QObject *parent = nullptr);
    ~HttpThread() override;

    // Sent as "If-Range" with a resume.
    void setValidator(const QByteArray &value) { validator = value; }
    // A request that receives nothing for this long fails; 0 waits for ever.
    void setTransferTimeout(int milliseconds) { timeoutMs = milliseconds; }
    // A request not done this long after it was sent fails; 0 sets no bound.
    void setOverallTimeout(int milliseconds) { overallMs = milliseconds; }

    void start();
    // Stops without reporting anything further.
    bool stop();

    // The file's size once the body has ended whole.
    qint64 fileSize() const { return body.total; }
    // Why the request ended with an error.
    QString errorText() const { return error; }
    // The request ended because the file was not as this request left it:
    // another program cut it or wrote to it.
    bool fileChanged() const { return changed; }
    // The answer showed it is not what its header said: it brought more
    // bytes than it said, or its chunks ended before its range did. Its
    // bytes lie at no known place, and the server's ranges are not to be
    // trusted with the prefix either.
    bool answerDisproved() const;
    // A resumed answer without a stated length ended without its last
    // chunk or its length: its bytes so far have nothing but its word for
    // their place, even all of its range, while the prefix it resumed is as
    // proven as before.
    bool restUnvouched() const;
    // A resumed answer (206) was taken and then broke on the way: cut,
    // silent, or its coding broken; not stopped, nor failed by this side.
    bool restBroke() const;
    // Why a file larger than the engine writes is refused.
    static QString tooLargeText();

signals:
    void progressChanged(qint64 progress, qint64 written);
    void finish(bool error);

private:
    bool takeAnswer(int status, const HttpHeaders &headers);
    void readArrived(const QByteArray &bytes);
    bool write(const char *data, qint64 size);
    bool holdsWhatWasWritten();
    void requestEnded();
    void reportProgress(bool force);
    void fail(const QString &text);
    void dropRequest();

    HttpClient *client;
    QUrl url;
    QPointer<QFile> file;
    QString path;
    Decider decide;
    qint64 start_;
    qint64 written = 0;
    qint64 progress = 0;
    qint64 step = 0;
    int timeoutMs = 0;
    int overallMs = 0;
    bool stopped = false;
    bool answered = false;
    bool changed = false;
    bool overflowed = false;
    bool endedShort = false;
    bool bodyChunked = false;
    bool accepted = false;
    bool broke = false;
    qint64 skipped = 0;
    Body body;
    QByteArray validator;
    QString error;
    // Undoes the body's codings; none for the bytes as they are.
    std::unique_ptr<StreamInflater> inflater;
    qint64 codedBytes = 0;
    std::unique_ptr<HttpTransfer> reply;
};
