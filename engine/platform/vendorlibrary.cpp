#include "platform/vendorlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
