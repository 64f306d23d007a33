/*
 * Creates a folder and each missing ancestor with its own mkdir, outermost first, so the errno of
 * the first call that fails can be returned as text.
 */
#include "platform/foldermaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

bool FolderMaker::makePath(const QString &path, QString *why)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // The missing folders, the outermost first.
    QStringList missing;
    QString at = absolute;
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        // Stops at the root, whose parent is itself, for example "/".
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : qAsConst(missing)) {
        // EEXIST passes, since the folder may appear between the existence check and the call.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST) {
            *why = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
    }
    // A path that exists but is a file ends here with ENOTDIR.
    if (QFileInfo(absolute).isDir())
        return true;
    *why = QString::fromLocal8Bit(strerror(ENOTDIR));
    return false;
}
