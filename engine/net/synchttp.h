#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// Downloads one URL into a local file and returns the received bytes, waiting
// in a local event loop of the calling thread (a worker's too), on that
// thread's HTTP client. The file appears only when the whole body of a 200
// arrived (any other status, a 206 with a piece of the file or a 204 with
// none, fails and leaves the name as it was); each call returns its own
// answer alone, and a failed download returns none of it. One left to
// finish on its own (isSynchronous) sets HasError when it fails. An answer is kept in memory up to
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
    // Why the latest download failed; empty when it did not.
    QString lastError() const;
    // A download that receives nothing for this long fails (HasError) and
    // is abandoned; 0 waits for ever. Without a call, each download reads
    // "System/DownloadTimeout" from the settings (30 seconds when unset).
    void setTimeout(int milliseconds) { timeoutMs = milliseconds; }
    static int configuredTimeout();
    // An empty body fails (HasError) and writes no file: for a caller to
    // whom an empty answer is no answer (the resource loader), a 0-byte
    // file left behind would only stand in for the one asked again.
    void setEmptyIsFailure(bool on) { emptyIsFailure = on; }

public slots:
    QByteArray downloadFile(const QString &urlstr, bool toCurrentPath = false);
    QByteArray downloadFile(const QString &urlstr, const QString &downloadPath, bool isSynchronous = false);
    void open(const QString &url);

private:
    // One call's download: a timer or an event handled while a call waits
    // may make another call, on this object too, and each returns its own
    // answer.
    struct Download;
    // Opens the local file and sends the request; null when the file cannot
    // be written.
    Download *start(const QString &urlstr, const QString &localName);
    // Runs a local loop on the calling thread until the download has ended.
    void wait(Download &download);
    void received(Download &download, const QByteArray &chunk);
    void ended(Download *download);
    void finish(Download &download);
    // What the call returns: its answer, and HasError and the status as its
    // download left them.
    QByteArray returnFrom(Download *download);
    void forget(Download *download);

    // Downloads still running: waited for by a call, or left to finish on
    // their own (isSynchronous). Each goes before the thread's client that
    // made its request.
    std::vector<std::unique_ptr<Download>> downloads;
    // Every object serves one thread: each engine (a worker's too) makes
    // its own global one and the resource loader one per fetch, so the lock
    // is never contended; nested calls on that thread are what the list
    // must survive.
    QMutex downloadsLock;
    int timeoutMs = -1;
    bool emptyIsFailure = false;
    bool HasError = false;
    int status = 0;
    QString error;
};
