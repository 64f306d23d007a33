#include "utils/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "core/logutils.h"
#include "platform/archivebackend.h"
#include "utils/imageoperations.h"

namespace {
QString &programFolder()
{
    static QString folder;
    return folder;
}

// The archive log's text as the failure reports quote it.
QString readArchiveLog()
{
    QFile file(FileUtils::archiveLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream stream(&file);
    return stream.readAll();
}

// Doubled slashes of an output folder are collapsed, the way the Windows file
// layer reads the backslash they used to become.
QString outputFolder(const QString &name)
{
    QString folder = FileUtils::appFilePath(name);
    while (folder.contains(QLatin1String("//")))
        folder.replace(QLatin1String("//"), QLatin1String("/"));
    return folder;
}

// 7-Zip matches exclusions against the names inside the archive, which start
// with the source's own name; an absolute path would never match.
QString exclusionPattern(const QString &source, const QString &exclusion)
{
    const QString parent = QDir::cleanPath(QFileInfo(source).absolutePath()) + QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(exclusion);
    return cleaned.startsWith(parent) ? cleaned.mid(parent.size()) : exclusion;
}
} // namespace

FileUtils::FileUtils(QObject *parent)
    : QObject(parent)
{
}

FileUtils::~FileUtils() = default;

QString FileUtils::getAppPath()
{
    QString &folder = programFolder();
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    return folder;
}

QString FileUtils::appFilePath(const QString &name)
{
    if (!QDir::isRelativePath(name))
        return name;
    return getAppPath() + QLatin1Char('/') + name;
}

bool FileUtils::pathExists(const QString &path)
{
    return QFileInfo(path).exists();
}

bool FileUtils::exists(const QString &fileName)
{
    return pathExists(appFilePath(fileName));
}

QString FileUtils::archiveLogPath()
{
    return appFilePath(QStringLiteral("data/7zr.elf"));
}

int FileUtils::runArchiveCommand(const QStringList &arguments)
{
    if (!ArchiveBackend::commandAvailable() || arguments.isEmpty())
        return 1;
    const int result = ArchiveBackend::execCommand(arguments, archiveLogPath());
    if (result != 0)
        LogUtils::error(
            QString::fromUtf8("压缩解压缩出错，返回值 %1，日志：\n%2").arg(QString::number(result), readArchiveLog()));
    return result;
}

bool FileUtils::extractToMemory(const QString &archiveName, const QString &memberName, QByteArray &bytes)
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
    bytes.resize(int(size));
    if (size == 0)
        return true;
    quint64 written = 0;
    const int extracted
        = ArchiveBackend::extractFile({ QStringLiteral("x"), archive, memberName }, log, &written, bytes.data(), size);
    if (extracted == 0 && written == size)
        return true;
    LogUtils::error(
        QString::fromUtf8("解压缩出错，返回值 %1，取到字节数 %2，返回字节数 %3，日志：\n%4")
            .arg(QString::number(extracted), QString::number(size), QString::number(written), readArchiveLog()));
    return false;
}

// Names follow "--" so that none of them can be taken for a switch.
bool FileUtils::unzip(const QString &zipFileName, const QString &outputDir)
{
    return runArchiveCommand({ QStringLiteral("x"), QStringLiteral("-o") + outputFolder(outputDir),
               QStringLiteral("--"), appFilePath(zipFileName) })
        == 0;
}

bool FileUtils::unzip(const QString &zipFilePath, const QString &unzipFile, const QString &outputDir)
{
    return runArchiveCommand({ QStringLiteral("x"), QStringLiteral("-o") + outputFolder(outputDir),
               QStringLiteral("--"), appFilePath(zipFilePath), unzipFile })
        == 0;
}

bool FileUtils::zipFile(const QString &zipFileName, const QString &srcFileName)
{
    return runArchiveCommand(
               { QStringLiteral("a"), QStringLiteral("--"), appFilePath(zipFileName), appFilePath(srcFileName) })
        == 0;
}

bool FileUtils::zipFile(const QString &zipFileName, const QString &srcFileName, const QString &excludeFileName)
{
    const QString source = appFilePath(srcFileName);
    const QString pattern = exclusionPattern(source, appFilePath(excludeFileName));
    return runArchiveCommand({ QStringLiteral("a"), QStringLiteral("-x!") + pattern, QStringLiteral("--"),
               appFilePath(zipFileName), source })
        == 0;
}

QVariant FileUtils::readImage(const QString &fileName, int length, int quality)
{
    return ImageOperations::readImage(fileName, length, quality);
}

QByteArray FileUtils::getThumbnail(const QString &fileName)
{
    return ImageOperations::getThumbnail(fileName);
}

bool FileUtils::existsExif(const QString &fileName, bool isCheckThumbnail)
{
    return ImageOperations::existsExif(fileName, isCheckThumbnail);
}

QVariantMap FileUtils::getImageInfo(const QString &fileName)
{
    return ImageOperations::getImageInfo(fileName);
}

void FileUtils::rotateImage(const QString &fileName, int rotate)
{
    ImageOperations::rotateImage(fileName, rotate);
}

QByteArray FileUtils::multElementToImage(const QVariantMap &params)
{
    return ImageOperations::multElementToImage(params);
}
