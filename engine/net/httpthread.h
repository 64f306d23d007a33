#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <memory>
#include <vector>

class HttpClient;
class QFile;

// Fetches the bytes [start, end) of a file into a partial file, in ranged GET
// requests of at most RangeSize bytes, and reports when the range is done.
// It works on the thread of the HTTP client it is given; the
// partial file always holds an unbroken prefix, so an interrupted download
// resumes from its size.
class HttpThread : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 RangeSize = 100000;

    HttpThread(HttpClient *client, short index, qint64 start, qint64 end, const QUrl &url, QFile *file,
        QObject *parent = nullptr);
    ~HttpThread() override;

    // Requests kept on the wire at once. A range that arrives before the
    // ones ahead of it is held in memory until they are written; a few times
    // this many ranges at most are asked for or held, so a stalled range
    // bounds what waits behind it.
    void setRequestsInFlight(int count);
    // A request that receives nothing for this long fails; 0 waits for ever.
    void setTransferTimeout(int milliseconds) { timeoutMs = milliseconds; }
    // A request not done this long after it was sent fails; 0 sets no bound.
    void setOverallTimeout(int milliseconds) { overallMs = milliseconds; }

    void start();
    // Stops without reporting anything further.
    bool stop();

    qint64 writtenBytes() const { return written; }
    // Why the range ended with an error.
    QString errorText() const { return error; }

signals:
    void progressChanged(qint64 progress, qint64 written, short index);
    void finish(bool error);

private:
    struct Range;

    void sendRequests();
    void checkAnswer(Range *range);
    void readArrived(Range *range, const QByteArray &bytes);
    void requestEnded(Range *range);
    bool writeAt(qint64 position, const char *data, qint64 size);
    void writeHeldRanges();
    void reportProgress(bool force);
    void fail(const QString &text);
    void dropRequests();

    HttpClient *client;
    QUrl url;
    QPointer<QFile> file;
    short index;
    qint64 start_;
    qint64 end;
    qint64 nextFrom;
    qint64 written = 0;
    qint64 progress = 0;
    qint64 step;
    // A few requests on parallel connections hide the cost of each round
    // trip; more gain little and ask more of the server.
    int inFlight = 4;
    // Requests sent and not yet ended.
    int onWire = 0;
    int timeoutMs = 0;
    int overallMs = 0;
    bool stopped = false;
    bool started = false;
    QString error;
    // Oldest first: the head is the one whose bytes go straight to the file.
    std::deque<std::unique_ptr<Range>> ranges;
    // Buffers of ranges already written, kept for the next ones: a fresh
    // range-sized allocation each time costs more than the bytes it holds.
    std::vector<QByteArray> spareBuffers;
};
