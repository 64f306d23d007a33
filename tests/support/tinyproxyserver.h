#pragma once

// A tinyproxy of the test's own (Debian's tinyproxy-bin) on a free port of
// 127.0.0.1, with its configuration and log in a folder of the test, in the
// foreground. It tunnels CONNECT to any port, and asks for the given
// credentials when there are some.

#include "freeport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

class TinyProxyServer
{
public:
    static QString program() { return QStringLiteral("/usr/bin/tinyproxy"); }
    static bool available() { return QFileInfo(program()).isExecutable(); }

    explicit TinyProxyServer(const QString &folder)
        : m_dir(folder)
    {
    }
    ~TinyProxyServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start(const QString &user = QString(), const QString &password = QString())
    {
        m_port = freeLocalPort();
        QByteArray conf = "Port " + QByteArray::number(m_port) + "\nListen 127.0.0.1\nTimeout 120\n" + "LogFile \""
            + logPath().toUtf8() + "\"\nLogLevel Info\nMaxClients 50\nAllow 127.0.0.1\n" + "PidFile \""
            + m_dir.absoluteFilePath(QStringLiteral("tinyproxy.pid")).toUtf8() + "\"\n";
        if (!user.isEmpty())
            conf += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
        QFile file(m_dir.absoluteFilePath(QStringLiteral("tinyproxy.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(conf);
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), { QStringLiteral("-d"), QStringLiteral("-c"), file.fileName() });
        return m_process.waitForStarted(30000) && waitForListener(m_port);
    }

    quint16 port() const { return m_port; }
    // The request lines the proxy was sent ("GET http://... HTTP/1.1", "CONNECT host:port HTTP/1.1").
    QStringList requests() const
    {
        QStringList lines;
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int at = line.indexOf("): ");
            if (line.contains("Request (file descriptor") && at > 0)
                lines.append(QString::fromUtf8(line.mid(at + 3)).trimmed());
        }
        return lines;
    }

private:
    QString logPath() const { return m_dir.absoluteFilePath(QStringLiteral("tinyproxy.log")); }

    QDir m_dir;
    quint16 m_port = 0;
    QProcess m_process;
};
