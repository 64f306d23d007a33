#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class HttpTransfer;
class QEventLoop;
class QSaveFile;

// Downloads one URL into a local file and returns the received bytes, waiting
// in a local event loop of the calling thread (a worker's too), on that
// thread's HTTP client. The file appears only when the whole body arrived
// with a 2xx status; each call returns its own answer alone, and a failed
// download returns none of it. An answer is kept in memory up to
// HttpLimits::MaxAnswerBytes and may take HttpTimeouts::requestMs() in all.
class SyncHttp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool HasError READ get_HasError)
public:
    explicit SyncHttp(QObject *parent = nullptr);
    ~SyncHttp() override;

    bool get_HasError() const;
    // HTTP status of the latest download; 0 before an answer arrived.
    int lastStatus() const;
    // A download that receives nothing for this long fails (HasError) and
    // is abandoned; 0 waits for ever. Without a call, each download reads
    // "System/DownloadTimeout" from the settings (30 seconds when unset).
    void setTimeout(int milliseconds) { timeoutMs = milliseconds; }
    static int configuredTimeout();

public slots:
    QByteArray downloadFile(const QString &urlstr, bool toCurrentPath = false);
    QByteArray downloadFile(const QString &urlstr, const QString &downloadPath, bool isSynchronous = false);
    void open(const QString &url);

private:
    void httpReadyRead(const QByteArray &chunk);
    void checkError();
    void OnDownloadFinished();
    bool prepareTarget(const QString &localName);
    void startRequest(const QString &urlstr);
    // Runs a local loop on the calling thread until the download has ended.
    void wait();
    void finishTarget();
    void dropReply();

    // Goes before the thread's client that made it.
    std::unique_ptr<HttpTransfer> reply;
    // The running download's answer only.
    QByteArray buffer;
    // The loop of the call that waits for the running download, if any.
    QEventLoop *waiting = nullptr;
    int timeoutMs = -1;
    QSaveFile *target = nullptr;
    bool HasError = false;
    int status = 0;
};
