#pragma once

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

class HttpClient;
class HttpTransfer;
class QFile;
class HttpThread;

// Downloads one file into a save folder on a thread of its own: asks the
// server for the size, fetches the rest of the file after the partial file
// "<name>.lrdl" in one request, and gives the finished file its name once
// its size is the announced one.
// The object itself lives on the thread that made it; every signal reaches
// that thread queued, in the order raised. Every task ends with either
// `done` (success) or `myerror`.
class HttpTask : public QThread
{
    Q_OBJECT
public:
    // Error codes of `myerror`.
    enum ErrorCode {
        TransferFailed = -1, // the transfer, the partial file or the final rename failed
        ConnectionFailed = 1, // the size request got no answer
        FileNotFound = 404,
        // any other code: the HTTP status that ended the download
    };

    HttpTask(const QUrl &url, const QDir &dir, short threadCount, QObject *parent = nullptr);
    ~HttpTask() override;

    QUrl url() const { return m_url; }
    // The local file name, taken from the URL's path; empty when the URL
    // names no file that may be stored in the save folder.
    QString fileName() const { return m_fileName; }
    QString filePath() const;
    QString partialFilePath() const;
    // Beside the partial file: the ETag or Last-Modified of the answer its
    // bytes came from, sent with every resume so that a changed file starts over.
    QString validatorFilePath() const;
    qint64 fileSize() const { return m_fileSize; }
    qint64 downloadedBytes() const { return m_downloaded.loadAcquire(); }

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
    void begin(HttpClient *client);
    void sizeAnswered(HttpClient *client);
    void resume(HttpClient *client, const QByteArray &announcedValidator);
    void startFetch(HttpClient *client, qint64 from, const QByteArray &validator);
    void fetchAccepted(bool restarted, const QByteArray &validator);
    void fetchFinished(bool error);
    void completeFetch();
    void finishFile();
    void fail(int code, const QString &description);
    void addProgress(qint64 amount);

    QUrl m_url;
    QDir m_dir;
    QString m_fileName;
    qint64 m_fileSize = 1;
    // The size answer gave a length.
    bool m_lengthKnown = false;
    // What the partial file holds can be resumed: it goes when the download
    // fails otherwise (a fresh one before its size is known, or one without
    // a length).
    bool m_keepPartial = false;
    bool m_sizeAnswered = false;
    bool m_fetchDone = false;
    int m_timeoutMs = 0;
    int m_requestMs = 0;
    int m_fileMs = 0;

    // Touched on the task thread only.
    QFile *m_partFile = nullptr;
    HttpThread *m_rangeThread = nullptr;
    std::unique_ptr<HttpTransfer> m_sizeRequest;
    bool m_ended = false;
    // The validator kept beside the partial file.
    QByteArray m_validator;

    QTimer m_statTimer;
    QElapsedTimer m_started;
    QMutex m_mutex; // guards the speed figures the statistics tick and the signals share
    QAtomicInteger<qint64> m_downloaded = 0;
    qint64 m_lastDownloaded = 0;
    qint64 m_minSpeed = 0;
    qint64 m_maxSpeed = 0;
    qint64 m_averageSpeed = 0;
    qint64 m_count = 0;
};
