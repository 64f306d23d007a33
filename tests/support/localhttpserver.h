#pragma once

// A tiny HTTP/1.0 server on 127.0.0.1 for tests that download. Each path is
// answered from a table; every request path is recorded. It runs on the
// thread that owns it, so the code under test must run an event loop.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

#include <memory>

#include <sys/socket.h>

class LocalHttpServer
{
public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Answer
    {
        int status = 200;
        QByteArray body;
        // Announced length; -1 announces the real one. A larger value with
        // the connection closed afterwards makes a cut-off body.
        qint64 contentLength = -1;
        // When positive: nothing is sent, and the connection is held open
        // this long before the server closes it.
        int silentMs = 0;
        // Serves "Range: bytes=a-b" requests with 206 and that slice of body.
        bool ranges = false;
        // Further answer headers, repeated names included.
        QList<Header> headers = {};
        // Sends no Content-Length at all.
        bool noLength = false;
        // When not negative: only this many body bytes are sent before the
        // connection closes (the announced length stays the full one).
        qint64 sendOnly = -1;
        // When positive: the answer goes out this long after the request.
        int delayMs = 0;
        // When positive: the body is this many bytes of filler, written only
        // as fast as the client takes it, so the server holds little of it.
        qint64 streamBytes = 0;
        // When positive: the body goes out one byte this often.
        int dripMs = 0;
        // When not empty: sent as the whole answer (status line, header and
        // body as they stand), then the connection closes.
        QByteArray raw = {};
        // When positive: the answer waits until the server has received
        // this many requests (this one included), then delayMs more.
        int holdUntilRequests = 0;
        // When not negative: only this many body bytes are sent, and the
        // connection is then held open until the client hangs up; with
        // holdUntilRequests, the rest follows as a held answer goes out.
        qint64 holdAfter = -1;
        // When not empty: only a request of this method takes the answer.
        QByteArray method = {};
        // When set: raw, if any, is sent and the connection is then reset
        // (TCP RST) instead of closed.
        bool reset = false;
    };

    // One received request: its method, path and header block.
    struct Request
    {
        QByteArray method;
        QString path;
        QList<Header> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const
        {
            for (const Header &h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return h.second;
            return QByteArray();
        }
    };

    LocalHttpServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    quint16 port() const { return server.serverPort(); }

    // Answers queued for a path are used in turn, each by the first request
    // of its method; the last one stays.
    void answer(const QString &path, const Answer &a) { answers[path].append(a); }
    void answer(const QString &path, int status, const QByteArray &body, qint64 contentLength = -1)
    {
        answer(path, Answer { status, body, contentLength });
    }

    QStringList requests;
    QList<Request> received;
    // For each held answer, the requests received when it went out.
    QList<int> releasedAfter;
    // Silent or held connections that the client closed before the server did.
    int hangUps = 0;

    // The Range header of every GET, in arrival order.
    QStringList rangesAsked() const
    {
        QStringList out;
        for (const Request &r : received)
            if (r.method == "GET")
                out.append(QString::fromLatin1(r.header("Range")));
        return out;
    }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = buffers[socket];
        pending += socket->readAll();
        const int headerEnd = pending.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }
        const qint64 bodyLength = request.header("Content-Length").toLongLong();
        if (pending.size() - headerEnd - 4 < bodyLength)
            return;
        request.body = pending.mid(headerEnd + 4, int(bodyLength));
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        buffers.remove(socket);
        // One request per connection: a client that sends another on it
        // before it sees the close gets no answer and asks again elsewhere,
        // and must not be counted twice.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        request.method = requestLine.value(0);
        request.path = QString::fromLatin1(requestLine.value(1));
        requests.append(request.path);
        received.append(request);
        releaseHeld();

        Answer a { 404, QByteArrayLiteral("no such page"), -1 };
        const QString key
            = answers.contains(request.path) ? request.path : request.path.section(QLatin1Char('?'), 0, 0);
        QVector<Answer> &queue = answers[key];
        for (int i = 0; i < queue.size(); ++i) {
            if (queue.at(i).method.isEmpty() || queue.at(i).method == request.method) {
                a = queue.size() > 1 ? queue.takeAt(i) : queue.at(i);
                break;
            }
        }
        if (a.silentMs > 0) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++hangUps; });
            QTimer::singleShot(a.silentMs, socket, [socket] {
                socket->disconnect();
                socket->abort();
                socket->deleteLater();
            });
            return;
        }
        if (a.reset) {
            socket->write(a.raw);
            socket->flush();
            // A close with lingering off and no time to linger resets.
            const linger resetAtOnce { 1, 0 };
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &resetAtOnce, sizeof resetAtOnce);
            socket->abort();
            return;
        }
        if (!a.raw.isEmpty()) {
            socket->write(a.raw);
            socket->disconnectFromHost();
            return;
        }
        int status = a.status;
        QByteArray body = a.body;
        QList<Header> headers = a.headers;
        const QByteArray range = request.header("Range");
        // "If-Range" as servers read it: a range only of the version it names.
        const QByteArray ifRange = request.header("If-Range");
        bool sameVersion = ifRange.isEmpty();
        for (const Header &h : headers)
            sameVersion = sameVersion || ((h.first == "ETag" || h.first == "Last-Modified") && h.second == ifRange);
        if (a.ranges && status == 200 && range.startsWith("bytes=") && sameVersion) {
            const QList<QByteArray> ends = range.mid(6).split('-');
            const qint64 from = ends.value(0).toLongLong();
            // "bytes=N-" asks for the rest of the file.
            const qint64 last = ends.value(1).isEmpty() ? a.body.size() - 1 : ends.value(1).toLongLong();
            const qint64 to = qMin<qint64>(last, a.body.size() - 1);
            if (from > to || from >= a.body.size()) {
                status = 416;
                body.clear();
            } else {
                status = 206;
                body = a.body.mid(int(from), int(to - from + 1));
                headers.append({ "Content-Range",
                    "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                        + QByteArray::number(a.body.size()) });
            }
        }
        const qint64 length = a.contentLength < 0 || status != a.status ? body.size() : a.contentLength;
        QByteArray response = "HTTP/1.0 " + QByteArray::number(status) + " X\r\n"
            + "Content-Type: application/octet-stream\r\nConnection: close\r\n";
        if (!a.noLength)
            response += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (const Header &h : headers)
            response += h.first + ": " + h.second + "\r\n";
        response += "\r\n";
        if (request.method != "HEAD" && (a.streamBytes > 0 || a.dripMs > 0)) {
            socket->write(response);
            if (a.streamBytes > 0)
                stream(socket, a.streamBytes);
            else
                drip(socket, body, a.dripMs);
            return;
        }
        if (request.method != "HEAD" && a.holdAfter >= 0) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++hangUps; });
            socket->write(response + body.left(int(a.holdAfter)));
            if (a.holdUntilRequests > 0) {
                held.append({ socket, a.holdUntilRequests, a.delayMs, body.mid(int(a.holdAfter)) });
                releaseHeld();
            }
            return;
        }
        if (request.method != "HEAD")
            response += a.sendOnly >= 0 ? body.left(int(a.sendOnly)) : body;
        if (a.holdUntilRequests > 0) {
            held.append({ socket, a.holdUntilRequests, a.delayMs, response });
            releaseHeld();
            return;
        }
        if (a.delayMs > 0) {
            QTimer::singleShot(a.delayMs, socket, [socket, response] {
                socket->write(response);
                socket->disconnectFromHost();
            });
            return;
        }
        socket->write(response);
        socket->disconnectFromHost();
    }

    void releaseHeld()
    {
        for (int i = 0; i < held.size();) {
            if (received.size() < held.at(i).untilRequests) {
                ++i;
                continue;
            }
            const Held h = held.takeAt(i);
            QTimer::singleShot(h.delayMs, h.socket.data(), [this, h] {
                if (!h.socket)
                    return;
                releasedAfter.append(received.size());
                h.socket->write(h.response);
                h.socket->disconnectFromHost();
            });
        }
    }

    // Tops the socket's buffer up whenever it drains, until total bytes went.
    static void stream(QTcpSocket *socket, qint64 total)
    {
        const QByteArray filler(64 * 1024, 'x');
        auto sent = std::make_shared<qint64>(0);
        auto topUp = [socket, total, filler, sent] {
            while (*sent < total && socket->bytesToWrite() < 4 * filler.size()) {
                const QByteArray piece = filler.left(int(qMin<qint64>(filler.size(), total - *sent)));
                *sent += piece.size();
                socket->write(piece);
            }
            if (*sent >= total)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
    }

    static void drip(QTcpSocket *socket, const QByteArray &body, int intervalMs)
    {
        auto *timer = new QTimer(socket);
        auto at = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, at] {
            if (*at < body.size())
                socket->write(body.mid((*at)++, 1));
            else
                socket->disconnectFromHost();
        });
        timer->start(intervalMs);
    }

    QTcpServer server;
    QHash<QString, QVector<Answer>> answers;
    QHash<QTcpSocket *, QByteArray> buffers;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        int untilRequests;
        int delayMs;
        QByteArray response;
    };
    QList<Held> held;
};
