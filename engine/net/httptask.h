#pragma once

#include <QAtomicInteger>
#include <QDir>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "net/httpthread.h"

#include <memory>

class FileLock;
class HttpClient;
class HttpTransfer;
class QFile;

// Downloads one file into a save folder on a thread of its own: asks the
// server for the size, then fetches the file, or the rest of the partial
// file "<name>.lrdl" when the server proves it is the same version, and
// gives the finished file its name. The states and what each outcome leaves
// on disk are listed in httptask.cpp.
// The object itself lives on the thread that made it; every signal reaches
// that thread queued, in the order raised. A task that runs to its end raises
// either `done` (success) or `myerror`; one stopped by pauseTask, or deleted
// before its end, raises neither.
class HttpTask : public QThread
{
    Q_OBJECT
public:
    // Error codes of `myerror`.
    enum ErrorCode {
        TransferFailed = -1, // the transfer, the partial file or the final rename failed
        ConnectionFailed = 1, // the size request reached no server, or a silent one
        FileNotFound = 404,
        // any other code: the HTTP status that ended the download
    };

    HttpTask(const QUrl &url, const QDir &dir, QObject *parent = nullptr);
    ~HttpTask() override;

    // The statistics tick (5000 ms); 0 writes no statistics.
    void setStatisticsInterval(int milliseconds);
    // Stores the file under this path instead of the URL's name in the
    // save folder; set before the task starts.
    void setTargetFile(const QString &path);
    // A request that receives nothing for this long fails; 0 waits for ever.
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // A local file name from a URL: the last component of its decoded path,
    // or empty when that could leave the folder it is stored in.
    static QString localFileName(const QUrl &url);

signals:
    void proChanged(qint64 done, qint64 totalsize);
    void done(bool error, QString url);
    void myerror(int error, QString description, qint64 minspeed, qint64 maxspeed, qint64 averagespeed);
    void downinformation(qint64 min, qint64 max, qint64 average);
    void getSize(qint64 filesize);

public slots:
    // Stops the download; the partial file keeps what was written.
    bool pauseTask();

private slots:
    void mytimerevent();

protected:
    void run() override;

private:
    enum class State { Sizing, Fetching, Ended };

    QString filePath() const;
    QString partialFilePath() const;
    QString validatorFilePath() const;

    void askSize(HttpClient *client);
    void sizeAnswered(HttpClient *client);
    void fetch(HttpClient *client, qint64 from, bool deferred = false);
    bool takeAnswer(HttpClient *client, int status, const HttpHeaders &headers, HttpThread::Body *body);
    bool provesSameVersion(const HttpHeaders &headers) const;
    void startOver(HttpClient *client);
    bool openPartial(bool truncate);
    // Opens the locked partial file for appending: empty, or why it cannot be.
    QString openPartialFile();
    QString replacedText() const;
    bool keepValidator(const QByteArray &validator);
    void dropPartial();
    // Takes a 200 of the prefix's version in place of its rest.
    bool takeWholeOverPrefix(qint64 length, const QList<QByteArray> &codings, HttpThread::Body *body);
    // How many of these bytes the partial file holds as they are from at.
    qint64 prefixMatch(qint64 at, const char *data, qint64 size);
    // The whole file read over the prefix departs from it at this position.
    bool leavePrefix(qint64 at);
    void fetchFinished(HttpClient *client, bool error);
    // A resumed answer broke having added nothing to the prefix it resumed.
    bool resumeGotNowhere();
    void fetchWholeKeepingPrefix(HttpClient *client, const QString &why);
    void finishFile();
    void fail(int code, const QString &description);
    void leavePartial();
    // Cuts the partial file back to the prefix this attempt resumed; false
    // when there is none to keep.
    bool keepResumedPrefix();
    QString busyText() const;
    bool lockPartial();
    void releaseFile();
    void addProgress(qint64 amount);
    void speeds(qint64 *minSpeed, qint64 *maxSpeed, qint64 *averageSpeed);

    QUrl m_url;
    QDir m_dir;
    QString m_fileName;
    int m_timeoutMs = 0;
    int m_requestMs = 0;
    int m_fileMs = 0;

    // Touched on the task thread only.
    State m_state = State::Sizing;
    // The size answer said something of the file (2xx): its length and
    // validator below are the server's word, even when empty.
    bool m_sizeSaid = false;
    qint64 m_announced = -1;
    QByteArray m_announcedValidator;
    // The validator kept beside the partial file, for what it holds.
    QByteArray m_kept;
    // Where the file request starts: the length of the prefix it resumes.
    qint64 m_from = 0;
    // The file is asked for whole although a prefix of m_from bytes is kept.
    bool m_whole = false;
    // The answer being written is such a whole file, read over the prefix.
    bool m_overPrefix = false;
    // ... and came compressed: nothing past the prefix is kept if it breaks.
    bool m_overPrefixCoded = false;
    // This attempt wrote into the partial file: what is left of it on
    // failure is this attempt's to decide.
    bool m_partialOwned = false;
    bool m_claimed = false;
    // Held on the partial file from the size request to the end: no other
    // program writes it meanwhile.
    std::unique_ptr<FileLock> m_lock;
    qint64 m_fileSize = -1;
    QFile *m_partFile = nullptr;
    std::unique_ptr<HttpTransfer> m_sizeRequest;
    HttpThread *m_fetch = nullptr;

    QTimer m_statTimer;
    QMutex m_mutex; // guards the speed figures the statistics tick and the signals share
    QAtomicInteger<qint64> m_downloaded = 0;
    qint64 m_lastDownloaded = 0;
    qint64 m_minSpeed = 0;
    qint64 m_maxSpeed = 0;
    qint64 m_averageSpeed = 0;
    qint64 m_count = 0;
};
