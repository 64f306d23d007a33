#pragma once

#include "core/control.h"

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

class HttpTransfer;

// Sends one HTTP request at a time and turns the answer into text: `Result`
// on success, `Error` with a message otherwise, and the event `OnCompleted`.
// Asynchronous unless `IsAsync` is false, when the call waits for the answer.
// The request header (content type, fields set by setRequestHeader) and the
// body stay from one request to the next.
class WebClient : public Control
{
    Q_OBJECT
    Q_PROPERTY(bool IsAsync READ get_IsAsync WRITE set_IsAsync)
    Q_PROPERTY(QString RequestContentType READ get_RequestContentType WRITE set_RequestContentType)
    Q_PROPERTY(QString Result READ get_Result)
    Q_PROPERTY(QString Error READ get_Error)
    Q_PROPERTY(bool HasError READ get_HasError)
public:
    WebClient();
    ~WebClient() override;

    // The garbage collector frees a client no script refers to any more.
    QScriptEngine::ValueOwnership scriptOwnership() const override { return QScriptEngine::ScriptOwnership; }

    // A GET with the current header and body; not visible to scripts.
    void get(const QString &url);

    bool get_IsAsync() const { return IsAsync; }
    void set_IsAsync(bool value) { IsAsync = value; }
    QString get_RequestContentType() const { return contentType; }
    void set_RequestContentType(const QString &value) { contentType = value; }
    QString get_Result() const { return Result; }
    QString get_Error() const { return Error; }
    bool get_HasError() const { return HasError; }

    // The answer's header fields, each name once with its values joined by ",".
    static QVariantMap answerHeaders(const std::vector<std::pair<QByteArray, QByteArray>> &headers);

signals:
    void OnCompleted(QScriptValue e, bool isError);

public slots:
    void setRequestHeader(const QString &name, const QString &value);
    void add_Completed(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Completed(const QScriptValue &receiver, const QScriptValue &function);
    void post(const QString &url, const QString &data);

private:
    void send(const QByteArray &method, const QString &url);
    // A field that could add header lines of its own is refused with a
    // script error naming it; true then.
    bool refuses(const QByteArray &name, const QByteArray &value);
    void doFinished();

    std::unique_ptr<HttpTransfer> running;
    // The answer of the running request, as far as it came.
    QByteArray answer;
    QEventLoop loop;
    QList<QPair<QByteArray, QByteArray>> fields;
    QString contentType;
    bool IsAsync = true;
    QByteArray body;
    QString Result = QLatin1String("");
    bool HasError = false;
    QString Error = QLatin1String("");
};
