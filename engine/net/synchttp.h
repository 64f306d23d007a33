#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class HttpClient;
class HttpTransfer;
class QSaveFile;

// Downloads one URL into a local file and returns the received bytes, waiting
// in a local event loop. The file appears only when the whole body arrived;
// a failed download adds nothing to the bytes returned. An answer is kept in
// memory up to HttpLimits::MaxAnswerBytes and may take
// HttpTimeouts::requestMs() in all.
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
    void giveUp();
    bool prepareTarget(const QString &localName);
    // false (and HasError) when no request could be made.
    bool startRequest(const QString &urlstr);
    void finishTarget();
    void dropReply();

    // Made at the first request: the network stack is a library of its own
    // (platform/httpplugin.h), which a program that never downloads should
    // not map. The request goes before the client that made it.
    std::unique_ptr<HttpClient> client;
    std::unique_ptr<HttpTransfer> reply;
    QByteArray buffer;
    QEventLoop loop;
    QTimer silence;
    int timeoutMs = -1;
    QSaveFile *target = nullptr;
    // Where the running download's bytes begin in buffer; -1 between downloads.
    qint64 answerStart = -1;
    bool HasError = false;
    int status = 0;
};
