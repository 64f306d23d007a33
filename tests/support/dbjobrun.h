#pragma once

// The database scripts of the fixture package dbjobs run on the real engine,
// in a program folder of their own: what a script logged, and what a fresh
// process of the engine then finds in the database.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

#include "veskprogram.h"

class DbJobRun
{
public:
    DbJobRun()
        : m_ok(m_program.isValid() && m_program.addFixturePackage(QStringLiteral("dbjobs"))
            && QDir().mkpath(m_program.path(QStringLiteral("data"))))
    {
    }

    bool isValid() const { return m_ok; }
    QString path(const QString &name) const { return m_program.path(name); }

    // Runs dbjobs/<script> with the keys Test/<key> of `settings` in vesk.cfg;
    // false when the engine did not end by itself with exit code 0. The log
    // it wrote is kept for logged().
    bool run(const QString &script, const QVariantMap &settings)
    {
        QProcess process;
        start(process, script, settings);
        const VeskRun result = VeskProgram::wait(process, 120000);
        m_log = m_program.log();
        return result.finished && !result.crashed && result.exitCode == 0;
    }

    // Starts dbjobs/<script> as run() does, without waiting for it.
    void start(QProcess &process, const QString &script, const QVariantMap &settings)
    {
        QVariantMap config;
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            config.insert(QStringLiteral("Test/") + it.key(), it.value());
        m_program.writeConfig(config);
        QFile::remove(m_program.path(QStringLiteral("data/vesk.elf")));
        const QStringList arguments { QStringLiteral("-getParams"), QStringLiteral("dbjobs/") + script };
        if (m_wrapper.isEmpty()) {
            m_program.startProcess(process, arguments);
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(m_wrapper.first(), m_wrapper.mid(1) + QStringList { path(QStringLiteral("vesk")) } + arguments);
    }

    // Runs the engine through a command that runs the rest of its line
    // (another account's runuser, a shell that sets its umask), until
    // cleared.
    void setWrapper(const QStringList &command) { m_wrapper = command; }

    QString log() const { return m_log; }

    // What the last run logged after "label: " (empty when it did not).
    QString logged(const QString &label) const
    {
        const QRegularExpression line(QStringLiteral(" INFO  - %1: ([^\n]*)").arg(QRegularExpression::escape(label)));
        return line.match(m_log).captured(1).trimmed();
    }

    // The first column of every row of query, as a fresh engine reads the
    // database; "error: ..." with the log when it could not.
    QString found(const QVariantMap &settings, const QString &query)
    {
        QVariantMap readBack = settings;
        readBack.insert(QStringLiteral("Query"), query);
        if (!run(QStringLiteral("readback.js"), readBack) || !m_log.contains(QLatin1String(" INFO  - found:")))
            return QStringLiteral("error: ") + m_log;
        return logged(QStringLiteral("found"));
    }

    // Comma-separated numbers, sorted and joined again.
    static QString sortedNumbers(const QStringList &lists)
    {
        QList<int> numbers;
        for (const QString &list : lists) {
            for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
                numbers.append(item.trimmed().toInt());
        }
        std::sort(numbers.begin(), numbers.end());
        QStringList out;
        for (int n : numbers)
            out.append(QString::number(n));
        return out.join(QLatin1Char(','));
    }

private:
    VeskProgram m_program;
    bool m_ok = false;
    QStringList m_wrapper;
    QString m_log;
};
