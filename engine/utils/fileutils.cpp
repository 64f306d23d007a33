#include "utils/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString &programFolder()
{
    static QString folder;
    return folder;
}
}

FileUtils::FileUtils(QObject *parent) : QObject(parent) {}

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
