#pragma once

// Runs the calling test program again as a copy in a fresh program folder, so
// that what the engine writes beside its program (vesk.cfg, data/...) starts
// from a clean installation and touches nothing of the build.
//
// A suite that uses it replaces QTEST_MAIN by VESK_TEST_MAIN_WITH_SCENARIOS and
// defines `int runScenario(const QString &name, const QStringList &args)`,
// which the copy runs instead of the tests.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

class ProgramCopy
{
public:
    ProgramCopy()
    {
        const QString self = QCoreApplication::applicationFilePath();
        m_program = m_dir.path() + QLatin1Char('/') + QFileInfo(self).fileName();
        m_valid = m_dir.isValid() && QFile::copy(self, m_program);
    }

    bool isValid() const { return m_valid; }
    QString folder() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Empties the program folder again, keeping only the program.
    void reset() const
    {
        const QFileInfoList entries
            = QDir(folder()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.absoluteFilePath() == QFileInfo(m_program).absoluteFilePath())
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }

    // Runs one scenario in the copy, from the given working folder (the
    // program folder by default). Returns the exit code, -1 on a crash or hang.
    int run(const QString &scenario, const QStringList &args = {}, QByteArray *output = nullptr,
        const QString &workingDir = QString()) const
    {
        QProcess process;
        start(process, scenario, args, workingDir);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (output)
            *output = process.readAllStandardOutput();
        const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        if (code != 0)
            qWarning("%s", process.readAllStandardError().constData());
        return code;
    }

    // Starts one scenario in the copy and returns at once, for a test whose
    // own event loop must keep running meanwhile (a server of the test's).
    void start(QProcess &process, const QString &scenario, const QStringList &args = {},
        const QString &workingDir = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESK_TEST_SCENARIO"), scenario);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingDir.isEmpty() ? folder() : workingDir);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(m_program, args);
    }

private:
    QTemporaryDir m_dir;
    QString m_program;
    bool m_valid = false;
};

int runScenario(const QString &name, const QStringList &args);

#define VESK_TEST_MAIN_WITH_SCENARIOS(TestObject)                                                                      \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsSet("VESK_TEST_SCENARIO")) {                                                         \
            QCoreApplication app(argc, argv);                                                                          \
            return runScenario(qEnvironmentVariable("VESK_TEST_SCENARIO"), app.arguments().mid(1));                    \
        }                                                                                                              \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
