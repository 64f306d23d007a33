#pragma once

// A fresh demo database, made by the build's own generator into the test's
// folder. No test reads the shop's own build/bin/nimbo.db: the demo changes
// it as it is used, and a test that ran on it would pass or fail with what
// was sold, added or renamed there.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Answers what failed, or an empty text once the file holds the demo database.
inline QString makeDemoDatabase(const QString &path)
{
    QFile::remove(path);
    QProcess generator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    generator.setProcessEnvironment(env);
    generator.start(QStringLiteral(VESK_MKDEMODB), { path });
    if (!generator.waitForFinished(60000))
        return QStringLiteral("the demo database generator did not finish");
    if (generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0 || !QFile::exists(path))
        return QStringLiteral("the demo database generator failed: ")
            + QString::fromLocal8Bit(generator.readAllStandardError());
    return QString();
}
