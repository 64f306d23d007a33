#pragma once

// The demo application's end-to-end suites: each runs a copy of its test
// program in a fresh program folder that holds the packages the build made
// and a demo database made afresh by the build's generator, as an
// installation would, and the copy plays a scenario on the real screens from
// nimbo.rap.

#include "demodatabase.h"
#include "script/host.h"
#include "ui/form.h"
#include "ui/pagemanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// Inside a scenario: ends it with exit code 1 when the condition fails.
#define SCENARIO_CHECK(cond)                                                                                           \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            qCritical("check failed: %s (line %d)", #cond, __LINE__);                                                  \
            return 1;                                                                                                  \
        }                                                                                                              \
    } while (0)

// The widget of that type that a control named so wraps (its caption label
// carries the same name).
template <typename T>
T *findIn(Form *form, const QString &name)
{
    if (!form || !form->window())
        return nullptr;
    return form->window()->findChild<T *>(name);
}

// Replaces the text of a field as a user does: select all, erase, type.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::qWait(10);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Starts the demo with its login screen in the host.
inline bool startDemo(Host &host)
{
    return host.runFile(QStringLiteral("nimbo/loginAction/loginAction.js"), QString());
}

// Logs in on the login screen shown and answers the main screen.
inline Form *logIn(const QString &name, const QString &password)
{
    Form *login = PageManager::mainForm();
    if (!login || login->get_Title() != QString::fromUtf8("nimbo 登录"))
        return nullptr;
    auto *user = findIn<QLineEdit>(login, QStringLiteral("userEdit"));
    auto *secret = findIn<QLineEdit>(login, QStringLiteral("passwordEdit"));
    if (!user || !secret)
        return nullptr;
    typeInto(user, name);
    typeInto(secret, password);
    QTest::keyClick(secret, Qt::Key_Return);
    if (!QTest::qWaitFor([&] {
            Form *main = PageManager::mainForm();
            return main && main != login && main->get_Title() == QStringLiteral("nimbo");
        }))
        return nullptr;
    return PageManager::mainForm();
}

// The test side: the fresh program folder and the run of the copy in it.
class NimboDemoFolder
{
public:
    // Copies the program and the demo's files in. Answers what failed, or an
    // empty text when the folder is ready.
    QString prepare()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString self = QCoreApplication::applicationFilePath();
        m_program = m_dir.filePath(QFileInfo(self).fileName());
        if (!QFile::copy(self, m_program))
            return QStringLiteral("cannot copy the program");
        for (const char *name : { "lib.rap", "nimbo.rap" }) {
            if (!QFile::copy(QStringLiteral(VESK_BIN_DIR "/") + QLatin1String(name), m_dir.filePath(name)))
                return QLatin1String(name);
        }
        return makeDemoDatabase(m_dir.filePath(QStringLiteral("nimbo.db")));
    }

    QString filePath(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Runs the copy with `variable` set to `value`. Answers what failed (a
    // hang, or a crash or a failed scenario with its error output), or an
    // empty text when the scenario passed.
    // `printed`, when given, receives what the copy wrote to its terminal.
    QString run(const char *variable, const QString &value, int timeoutMs, QByteArray *printed = nullptr) const
    {
        return run(variable, value, timeoutMs, QProcessEnvironment::systemEnvironment(), printed);
    }

    // The same in an environment of the caller's (another display).
    QString run(const char *variable, const QString &value, int timeoutMs, QProcessEnvironment env,
        QByteArray *printed = nullptr) const
    {
        QProcess process;
        env.insert(QLatin1String(variable), value);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(m_program, QStringList());
        if (!process.waitForFinished(timeoutMs)) {
            // What it said before it stuck tells where it stuck.
            process.kill();
            process.waitForFinished(5000);
            if (printed)
                *printed = process.readAllStandardOutput() + process.readAllStandardError();
            return QStringLiteral("the scenario did not finish");
        }
        const QByteArray errors = process.readAllStandardError();
        if (printed)
            *printed = process.readAllStandardOutput() + errors;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString::fromLocal8Bit(errors.isEmpty() ? QByteArray("the scenario failed") : errors);
        return QString();
    }

    // The application log the run wrote; false when there is none.
    bool readLog(QString *text) const
    {
        QFile log(m_dir.filePath(QStringLiteral("data/vesk.elf")));
        if (!log.open(QIODevice::ReadOnly))
            return false;
        *text = QString::fromUtf8(log.readAll());
        return true;
    }

private:
    QTemporaryDir m_dir;
    QString m_program;
};
