#pragma once

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class HttpTask;

// The download manager: queue files with `append`, then `start` them; with
// noWait false, `start` returns once a file is done or has failed, and by
// then `senddownloadinfo` has told which: "Noerror" with the speed figures,
// or the error text. Files are written into their save folder under the last
// component of the URL's path; the process's current directory is neither
// used nor changed (a relative save folder is taken relative to it when
// appended).
class HttpDownload : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ThreadCount READ threadCount WRITE setThreadCount)
    Q_PROPERTY(QString StatusFileName READ statusFileName WRITE setStatusFileName)
public:
    // Restarts after a "not found" answer before the file is given up.
    static const int MaxRetries = 10;

    explicit HttpDownload(QObject *parent = nullptr);
    ~HttpDownload() override;

    void append(const QString &url, const QString &savePath, int threadCount);
    void start(bool noWait);
    // The sum of the sizes the server announced for the files of this run.
    qint64 totalSize() const { return m_totalSize; }
    qint64 bytesRead() const { return m_bytesRead; }
    // The text of the last failure, empty after a success.
    QString lastError() const { return m_lastError; }

    int threadCount() const { return m_threadCount; }
    void setThreadCount(int count) { m_threadCount = count; }
    QString statusFileName() const { return m_statusFileName; }
    void setStatusFileName(const QString &name) { m_statusFileName = name; }

    // For callers that need other figures than the defaults: the statistics
    // tick of "downloadrecord.txt" (5000 ms) and the time a request may
    // receive nothing before it fails (0: "System/DownloadTimeout", 30 s).
    void setStatisticsInterval(int milliseconds) { m_statisticsMs = milliseconds; }
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

signals:
    void senddownloadinfo(QString error, qint64 minspeed, qint64 maxspeed, qint64 averagespeed);

public slots:
    void stopTasks();
    void cancelAll();
    void ResumeTasks();

private slots:
    void Done(bool error, QString url);
    void updateDataReadProgress(qint64 bytesRead, qint64 totalbytes);
    void getSizeFinish(qint64 filesize);
    void errorDeal(int error, QString description, qint64 minspeed, qint64 maxspeed, qint64 averagespeed);
    void collectDownLoadInformation(qint64 minspeed, qint64 maxspeed, qint64 averagespeed);

private:
    void endWait();
    void dropTasks();

    QList<QPointer<HttpTask>> m_tasks;
    qint64 m_totalSize = 0;
    qint64 m_bytesRead = 0;
    // Queued URLs and their save folders.
    QHash<QString, QString> m_urls;
    QStringList m_order;
    int m_pending = 0;
    int m_threadCount = 0;
    int m_retries = 0;
    int m_statisticsMs = 0;
    int m_timeoutMs = 0;
    QString m_statusFileName;
    QString m_refused;
    QString m_lastError;
    QEventLoop m_loop;
};
