/*
 * Resolves names against the program folder and runs archive operations through ArchiveBackend.
 * Each failure is logged together with the archive log's text. The folder is cached in a
 * function-local static once it can be computed. Extraction asks the backend twice: first to list
 * the member's size, then to extract that many bytes into the caller's buffer.
 */
#include "core/appfiles.h"

#include "core/logutils.h"
#include "platform/archivebackend.h"
#include "platform/systemcodepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

QString &programFolder()
{
    static QString folder;
    return folder;
}

// The archive log's text as the failure reports quote it.
QString readArchiveLog()
{
    QFile file(AppFiles::archiveLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream stream(&file);
    return stream.readAll();
}

} // namespace

QString AppFiles::getAppPath()
{
    QString &folder = programFolder();
    // Before the application object exists, the folder stays empty and the next call tries again.
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    return folder;
}

QString AppFiles::appFilePath(const QString &name)
{
    // An absolute name is returned as given, so callers may pass either form.
    if (!QDir::isRelativePath(name))
        return name;
    return getAppPath() + QLatin1Char('/') + name;
}

bool AppFiles::pathExists(const QString &path)
{
    return QFileInfo(path).exists();
}

QString AppFiles::archiveLogPath()
{
    return appFilePath(QStringLiteral("data/7zr.elf"));
}

int AppFiles::runArchiveCommand(const QStringList &arguments)
{
    // An empty argument list gets the same 1 as an absent backend, and nothing is run.
    if (!ArchiveBackend::commandAvailable() || arguments.isEmpty())
        return 1;
    const int result = ArchiveBackend::execCommand(arguments, archiveLogPath());
    if (result != 0)
        LogUtils::error(
            QString::fromUtf8("压缩解压缩出错，返回值 %1，日志：\n%2").arg(QString::number(result), readArchiveLog()));
    return result;
}

bool AppFiles::extractToMemory(const QString &archiveName, const QString &memberName, QByteArray &bytes)
{
    const QString archive = appFilePath(archiveName);
    if (!pathExists(archive)) {
        LogUtils::error(QString::fromUtf8("压缩文件不存在：%1").arg(archive));
        return false;
    }
    const QString log = archiveLogPath();
    quint64 size = 0;
    const int listed
        = ArchiveBackend::extractFile({ QStringLiteral("l"), archive, memberName }, log, &size, nullptr, 0);
    if (listed != 0) {
        LogUtils::error(QString::fromUtf8("取解压字节数出错，返回值 %1、返回字节数 %2，日志：\n%3")
                            .arg(QString::number(listed), QString::number(size), readArchiveLog()));
        return false;
    }
    // The size comes from the listing step. For example, a 4096-byte member resizes the buffer to
    // 4096, and the extraction must then report exactly 4096 bytes written.
    bytes.resize(int(size));
    // An empty member needs no second call: the buffer is already empty.
    if (size == 0)
        return true;
    quint64 written = 0;
    const int extracted
        = ArchiveBackend::extractFile({ QStringLiteral("x"), archive, memberName }, log, &written, bytes.data(), size);
    // A written count other than size fails just as a nonzero return does.
    if (extracted == 0 && written == size)
        return true;
    LogUtils::error(
        QString::fromUtf8("解压缩出错，返回值 %1，取到字节数 %2，返回字节数 %3，日志：\n%4")
            .arg(QString::number(extracted), QString::number(size), QString::number(written), readArchiveLog()));
    return false;
}

QString AppFiles::readAllText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return SystemCodePage::toUnicode(file.readAll(), fileName);
}
