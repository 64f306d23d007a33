/*
 * Turns a refused write into one user-facing line. writeProblem asks the system whether the folder
 * can be written to and entered. Only when it cannot does cause map the errno to a fixed phrase,
 * with the C library's own text for any other code.
 */
#include "platform/folderaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

QString FolderAccess::cause(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QString::fromUtf8("没有权限");
    case EROFS:
        return QString::fromUtf8("所在的磁盘是只读的");
    case ENOENT:
        return QString::fromUtf8("文件夹不存在");
    case ENOTDIR:
        return QString::fromUtf8("不是文件夹");
    case ENOSPC:
    case EDQUOT:
        return QString::fromUtf8("磁盘已满");
    case EBUSY:
    case ETXTBSY:
        return QString::fromUtf8("正被别的程序占用");
    default:
        return QString::fromLocal8Bit(strerror(error));
    }
}

QString FolderAccess::writeProblem(const QString &folder)
{
    // Relative paths are made absolute against the current directory first, so the message names
    // the full path.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // access() answers for the mount's read-only flag too, which even the
    // superuser cannot write past.
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0)
        return QString();
    return QString::fromUtf8("文件夹 %1 不能写（%2）").arg(QDir::toNativeSeparators(path), cause(errno));
}
