#pragma once

// A TLS server on 127.0.0.1 that sends answers written out whole, one a
// connection, for the request of each method. A connection ends either as
// TLS ends it properly (the closing alert, then the close) or cut: closed
// once every byte is on its way, without the alert, as a server that fails
// or an attacker on the way may end it. The certificate is one of
// TestCertificates', whose authority the test makes trusted.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>

class TlsRawServer : public QTcpServer
{
public:
    struct Answer
    {
        QByteArray raw;
        // false: the connection is cut with no closing alert.
        bool closingAlert = true;
    };

    TlsRawServer(const QString &certificate, const QString &key)
    {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
        if (!certificates.isEmpty())
            m_certificate = certificates.first();
        QFile keyFile(key);
        if (keyFile.open(QIODevice::ReadOnly))
            m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
        listen(QHostAddress::LocalHost);
    }

    bool isValid() const { return isListening() && !m_certificate.isNull() && !m_key.isNull(); }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }
    void answer(const QByteArray &method, const Answer &a) { m_answers[method] = a; }

    // "METHOD path" of every request, in arrival order.
    QStringList requests;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { serve(socket); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void serve(QSslSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        QObject::disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
        const QByteArray method = requestLine.value(0);
        requests.append(QString::fromLatin1(method + ' ' + requestLine.value(1)));
        const Answer a = m_answers.value(method);
        socket->write(a.raw);
        if (a.closingAlert) {
            socket->disconnectFromHost();
            return;
        }
        // Closed under TLS once the last record has gone to the system: the
        // peer reads every byte, then the end of the connection alone.
        const auto cut = [socket] {
            if (socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0)
                socket->abort();
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, cut);
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QByteArray, Answer> m_answers;
    QHash<QSslSocket *, QByteArray> m_pending;
};
