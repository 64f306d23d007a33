#pragma once

// An nginx of the test's own (Debian's nginx-light), with its configuration,
// logs, pid and temporary files in a folder of the test, in the foreground
// as the current user. Every server block serves the folder www() and has
// the same locations: /gz/ compressed on the fly, /static/ from .gz files
// only, /private/ behind a password; a POST there is answered as a GET. Each request is logged a line:
// "<connection> <port> <method> <uri> "<range>" "<authorization>" <status>
// "<content-encoding>" "<cookie>"". A TLS server speaks HTTP/2 as well.

#include "freeport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTextStream>

class NginxServer
{
public:
    static QString program() { return QStringLiteral("/usr/sbin/nginx"); }
    static bool available() { return QFileInfo(program()).isExecutable(); }

    explicit NginxServer(const QString &folder)
        : m_dir(folder)
    {
        m_dir.mkpath(QStringLiteral("www"));
        m_dir.mkpath(QStringLiteral("temp"));
    }
    ~NginxServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QString www() const { return m_dir.absoluteFilePath(QStringLiteral("www")); }
    void setPassword(const QString &user, const QString &password)
    {
        QFile file(m_dir.absoluteFilePath(QStringLiteral("htpasswd")));
        if (file.open(QIODevice::WriteOnly))
            file.write((user + QStringLiteral(":{PLAIN}") + password + QLatin1Char('\n')).toUtf8());
    }

    // A server block on a free port; TLS when a certificate is given. extra:
    // further directives of the block (locations of the test's own).
    quint16 addServer(
        const QString &extra = QString(), const QString &certificate = QString(), const QString &key = QString())
    {
        const quint16 port = freeLocalPort();
        QString block = QStringLiteral("  server {\n    listen 127.0.0.1:%1%2;\n")
                            .arg(port)
                            .arg(certificate.isEmpty() ? QString() : QStringLiteral(" ssl http2"));
        if (!certificate.isEmpty())
            block += QStringLiteral("    ssl_certificate %1;\n    ssl_certificate_key %2;\n").arg(certificate, key);
        block += QStringLiteral("    root %1;\n"
                                "    location /gz/ { gzip on; gzip_types text/plain application/octet-stream;"
                                " gzip_min_length 1; error_page 405 =200 $uri; }\n"
                                "    location /static/ { gzip_static always; error_page 405 =200 $uri; }\n"
                                "    location /private/ { auth_basic \"shop\"; auth_basic_user_file %2; }\n")
                     .arg(www(), m_dir.absoluteFilePath(QStringLiteral("htpasswd")));
        block += extra + QStringLiteral("\n  }\n");
        m_servers += block;
        m_ports.append(port);
        return port;
    }

    bool start()
    {
        const QString temp = m_dir.absoluteFilePath(QStringLiteral("temp"));
        QString conf;
        QTextStream out(&conf);
        out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "error_log " << m_dir.absoluteFilePath(QStringLiteral("error.log")) << ";\n"
            << "pid " << m_dir.absoluteFilePath(QStringLiteral("nginx.pid")) << ";\n"
            << "events { worker_connections 256; }\nhttp {\n"
            << "  log_format wire '$connection $server_port $request_method $request_uri \"$http_range\""
               " \"$http_authorization\" $status \"$sent_http_content_encoding\" \"$http_cookie\"';\n"
            << "  access_log " << accessLogPath() << " wire;\n";
        for (const char *kind : { "client_body", "proxy", "fastcgi", "uwsgi", "scgi" })
            out << "  " << kind << "_temp_path " << temp << '/' << kind << ";\n";
        out << "  types { text/plain txt; }\n  default_type application/octet-stream;\n"
            << "  keepalive_requests 100000;\n  keepalive_timeout 120s;\n"
            << m_servers << "}\n";
        out.flush();
        QFile file(m_dir.absoluteFilePath(QStringLiteral("nginx.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(conf.toUtf8());
        file.close();
        if (!QFileInfo::exists(m_dir.absoluteFilePath(QStringLiteral("htpasswd"))))
            setPassword(QStringLiteral("nobody"), QStringLiteral("-"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(),
            { QStringLiteral("-p"), m_dir.absolutePath(), QStringLiteral("-e"),
                m_dir.absoluteFilePath(QStringLiteral("error.log")), QStringLiteral("-c"), file.fileName() });
        if (!m_process.waitForStarted(30000))
            return false;
        for (const quint16 port : qAsConst(m_ports)) {
            if (!waitForListener(port))
                return false;
        }
        return true;
    }

    QString errors() const
    {
        QFile file(m_dir.absoluteFilePath(QStringLiteral("error.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The logged requests whose line holds the text.
    QStringList requests(const QString &containing = QString()) const
    {
        QStringList lines;
        QFile file(accessLogPath());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty() && QString::fromUtf8(line).contains(containing))
                lines.append(QString::fromUtf8(line));
        }
        return lines;
    }

    // How many connections the logged requests holding the text came on.
    int connections(const QString &containing) const
    {
        QSet<QString> seen;
        for (const QString &line : requests(containing))
            seen.insert(line.section(QLatin1Char(' '), 0, 0));
        return seen.size();
    }

private:
    QString accessLogPath() const { return m_dir.absoluteFilePath(QStringLiteral("access.log")); }

    QDir m_dir;
    QString m_servers;
    QList<quint16> m_ports;
    QProcess m_process;
};
