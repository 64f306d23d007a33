#pragma once

#include "core/control.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <list>
#include <memory>

class HttpCookieJar;
class HttpEventArgs;
class HttpTask;
class HttpTransfer;
class ReplacingFile;
struct HttpRequest;

// The scripts' asynchronous HTTP client: `get`, `post`, `head` and
// `downloadFile` are queued and sent one after the other, each answered by
// its own event; `postForm` and `getFile` run beside the queue (one `getFile`
// at a time, the later ones waiting for it). Once nothing is left to do after
// a finished request the object deletes itself. An answer handed over whole
// is capped at HttpLimits::MaxAnswerBytes: past it the request ends with
// ErrorCode 299 and nothing of the answer, `Content` naming why.
class Http : public Control
{
    Q_OBJECT
public:
    Http();
    ~Http() override;

signals:
    // A `getFile` that failed: ErrorCode the HTTP status that ended it (-1
    // when no answer did) and the reason in Content.
    void OnErrorHappend(QScriptValue e);
    void OnFinished(QScriptValue e);
    void OnProcFinished(QScriptValue e, QVariant data);
    void OnRequestHeadFinished(QScriptValue e);
    void OnDownloadProgressChanged(double progress);

public slots:
    void downloadFile(const QString &urlstr, const QString &downloadpath, const QVariant &cookie, const QVariant &var);
    void post(const QString &receiverUrl, const QString &senderUrl, const QVariant &cookie, const QVariant &var);
    void post(const QString &receiverUrl, const QVariantList &data, const QVariant &cookie, const QVariant &var);
    void getFile(const QString &url, const QString &savePath);
    void get(const QString &url, const QVariant &cookie, const QVariant &var);
    void head(const QString &requestUrl, const QVariant &cookie, const QVariant &var);
    void add_Finished(const QScriptValue &receiver, const QScriptValue &function);
    void add_ProcFinished(const QScriptValue &receiver, const QScriptValue &function);
    void add_DownloadProgress(const QScriptValue &receiver, const QScriptValue &function);
    void add_RequestHead(const QScriptValue &receiver, const QScriptValue &function);
    void postForm(const QString &url, const QVariantMap &params, const QVariant &file = QVariant(),
        const QVariant &headers = QVariant());

public:
    // The multipart body of `postForm` for a given boundary.
    static QByteArray formBody(const QByteArray &boundary, const QVariantMap &params, const QVariant &file);
    // "---------------------------" followed by three pseudo-random numbers.
    static QByteArray formBoundary();

private:
    enum Kind { Post = 0, Get = 1, Download = 2, Head = 3 };
    struct Record
    {
        Kind kind;
        QString url;
        QByteArray data;
        QVariant context;
        QVariantMap headers;
    };

    void watchEngine();
    void enqueue(Record record);
    // A header entry that could add lines of its own refuses the request
    // with a script error naming it; true then.
    bool refusesHeaders(const QVariantMap &headers);
    void startFirst();
    // Drops the answered first request and starts the one after it.
    void startNext();
    bool prepareTarget(const QString &url, const QString &folder, QString *error);
    struct Form;

    void finishRequest(bool isHead);
    void finishLocally(int errorCode, const QString &text);
    void fetchEnded(bool error, int code, const QString &text);
    void endWhenIdle();
    HttpCookieJar *cookies();
    void putCookies(const QVariantMap &headers, const QString &url, bool anyCase);
    static HttpRequest requestFor(const QString &url, bool toFile);
    void attachCookies(HttpRequest &request);
    void keepCookies(const HttpTransfer &reply);

    // Made at the first request, from the thread's HTTP client.
    std::unique_ptr<HttpCookieJar> jar;
    QList<Record> queue;
    std::list<std::unique_ptr<Form>> forms;
    std::unique_ptr<HttpTransfer> running;
    // The answer of the running request, as far as it came.
    QByteArray body;
    ReplacingFile *target = nullptr;
    QByteArray lastChunk;
    // Why the running download could not be saved.
    QString fileError;
    // Why the running request failed, in the library's words.
    QString failure;
    int errorCode = 0;
    int formsPending = 0;
    QPointer<HttpTask> fetch;
    // getFile calls waiting for the running fetch: url and save path.
    QList<QPair<QString, QString>> fetches;
    QPointer<QScriptEngine> watchedEngine;
    bool wantsEnd = false;
    bool endScheduled = false;
};
