#include "platform/vendorlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

QString VendorLibrary::filePath(const QString &windowsName)
{
    const QString path = QDir::isAbsolutePath(windowsName)
        ? windowsName
        : QCoreApplication::applicationDirPath() + QLatin1Char('/') + windowsName;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name.endsWith(QLatin1String(".so")) || name.contains(QLatin1String(".so.")))
        return path;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? name.left(dot) : name;
    if (!base.startsWith(QLatin1String("lib")))
        base.prepend(QLatin1String("lib"));
    return info.path() + QLatin1Char('/') + base + QLatin1String(".so");
}

QString VendorLibrary::loadError(const QLibrary &library)
{
    const QString path = library.fileName();
    if (!QFileInfo::exists(path))
        return QString::fromUtf8("找不到 %1").arg(path);
    // The file is there but does not load (another machine's file, a library
    // it needs is missing): the loader says why, for this file.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return QString::fromLocal8Bit(dlerror());
    dlclose(handle);
    return library.errorString();
}
