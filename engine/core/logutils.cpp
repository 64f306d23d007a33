#include "core/logutils.h"

#include "core/appfiles.h"
#include "core/updatepaths.h"
#include "platform/urlpasswords.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>
#include <QTextStream>

#include <unistd.h>

namespace {

// Writers on the GUI thread, script workers, the UI test thread and the
// download threads would otherwise interleave their entries in one file.
QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

QString timeText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
}

QString threadIdText()
{
    return QString::number(static_cast<qlonglong>(::gettid()));
}

// The file is opened binary (no carriage returns) in the locale's 8-bit codec.
// An entry whose file cannot be opened is dropped; the next one tries again.
void appendEntry(const QString &path, const QString &entry)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForLocale());
    stream << entry;
    stream.flush();
    file.close();
}

QString updateLogPath()
{
    // Every copy of the update chain, wherever it runs, writes the log of
    // the installation it belongs to.
    return UpdatePaths::installationFolder(QDir::currentPath()) + QLatin1String("/data/updateLog.elf");
}

} // namespace

LogUtils::LogUtils(QObject *parent)
    : QObject(parent)
{
}

void LogUtils::debug(const QString &message)
{
    writeLogLine(QStringLiteral("DEBUG"), message);
}

void LogUtils::info(const QString &message)
{
    writeLogLine(QStringLiteral("INFO"), message);
}

void LogUtils::warn(const QString &message)
{
    writeLogLine(QStringLiteral("WARN"), message);
}

void LogUtils::error(const QString &message)
{
    writeLogLine(QStringLiteral("ERROR"), message);
}

void LogUtils::fatal(const QString &message)
{
    writeLogLine(QStringLiteral("FATAL"), message);
}

// A URL in an entry (a script's, a server's, a failed download's) keeps its
// password out of the file: log files are read and sent on by other people.
void LogUtils::writeLogLine(const QString &level, const QString &message)
{
    // The time is taken under the lock too: Qt's first local-time conversions
    // on several threads at once can yield an invalid time.
    QMutexLocker locker(&logMutex());
    // Concatenated rather than QString::arg so that % signs in the message
    // are written as they stand.
    const QString entry = timeText() + QLatin1String(" [") + threadIdText() + QLatin1String("] ") + level
        + QLatin1String("  - ") + UrlPasswords::removedFrom(message) + QLatin1String("\n\n");
    const QString folder = AppFiles::appFilePath(QStringLiteral("data"));
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    appendEntry(folder + QLatin1String("/vesk.elf"), entry);
}

void LogUtils::update(const QString &message)
{
    QMutexLocker locker(&logMutex());
    const QString entry = timeText() + QLatin1String(" [") + threadIdText() + QLatin1String("] \n")
        + UrlPasswords::removedFrom(message) + QLatin1String("\n\n\n");
    const QString path = updateLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    appendEntry(path, entry);
}
