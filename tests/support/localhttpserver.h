#pragma once

// A tiny HTTP/1.0 server on 127.0.0.1 for tests that download. Each path is
// answered from a table; every request path is recorded. It runs on the
// thread that owns it, so the code under test must run an event loop.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

class LocalHttpServer
{
public:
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

    // Answers queued for a path are used in turn; the last one stays.
    void answer(const QString &path, const Answer &a) { answers[path].append(a); }
    void answer(const QString &path, int status, const QByteArray &body, qint64 contentLength = -1)
    {
        answer(path, Answer { status, body, contentLength });
    }

    QStringList requests;
    // Silent connections that the client closed before the server did.
    int hangUps = 0;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = received[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        received.remove(socket);
        const QString path = QString::fromLatin1(requestLine.value(1));
        requests.append(path);

        Answer a { 404, QByteArrayLiteral("no such page"), -1 };
        QVector<Answer> &queue = answers[path];
        if (!queue.isEmpty())
            a = queue.size() > 1 ? queue.takeFirst() : queue.first();
        if (a.silentMs > 0) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++hangUps; });
            QTimer::singleShot(a.silentMs, socket, [socket] {
                socket->disconnect();
                socket->abort();
                socket->deleteLater();
            });
            return;
        }
        const qint64 length = a.contentLength < 0 ? a.body.size() : a.contentLength;
        QByteArray response = "HTTP/1.0 " + QByteArray::number(a.status) + " X\r\n"
            + "Content-Type: application/octet-stream\r\nConnection: close\r\n"
            + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + a.body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QString, QVector<Answer>> answers;
    QHash<QTcpSocket *, QByteArray> received;
};
