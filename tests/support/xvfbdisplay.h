#pragma once

// A private X server (Xvfb) for runs that need a real X display rather than
// the offscreen platform. The server picks a free display number itself and
// is stopped when the object goes.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

class XvfbDisplay
{
public:
    // `screen` is the server's screen as Xvfb takes it, width x height x depth.
    explicit XvfbDisplay(const QString &screen = QStringLiteral("1280x800x24"))
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty())
            return;
        // -displayfd: the server writes its display number to standard output
        // once it accepts clients.
        m_server.start(server,
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), screen,
                QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        QElapsedTimer clock;
        clock.start();
        while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning && clock.elapsed() < 20000)
            m_server.waitForReadyRead(200);
        if (m_server.canReadLine())
            m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    }

    ~XvfbDisplay()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }

    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool isValid() const { return !m_name.isEmpty(); }
    // The DISPLAY value of the server, e.g. ":3".
    QString name() const { return m_name; }

    // An environment in which Qt programs use this display through the X platform.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("DISPLAY"), m_name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

private:
    QProcess m_server;
    QString m_name;
};
