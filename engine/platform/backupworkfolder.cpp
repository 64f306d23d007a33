/*
 * Gives each backup a private work folder beside its target and removes such folders left by
 * killed backups. The constructor sweeps first, then creates the folder from a template, then
 * takes the owner lock inside it. The member order in the class makes this sequence happen,
 * because m_cleaned is initialised before m_dir and m_owner. copyIn writes a file there and
 * flushes it to the disk, and moveOverTarget then renames that file onto the target.
 */
#include "platform/backupworkfolder.h"

#include "platform/folderaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

const char ownerName[] = ".backup-owner";

QString workTemplate(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral("-XXXXXX");
}

bool sweep(const QString &target, const QStringList &fileNames)
{
    const QFileInfo info(target);
    const QDir folder(info.absolutePath());
    // The owner file's leading dot makes it hidden, hence QDir::Hidden; NoSymLinks keeps a link
    // with a matching name from being treated as a work folder.
    const QStringList candidates = folder.entryList({ info.fileName() + QStringLiteral("-??????") },
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : candidates) {
        QDir work(folder.filePath(name));
        const QStringList entries
            = work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        const auto notOurs
            = [&](const QString &entry) { return entry != QLatin1String(ownerName) && !fileNames.contains(entry); };
        // Folders without the owner file, or holding anything else, are left alone.
        if (!entries.contains(QLatin1String(ownerName)) || std::any_of(entries.cbegin(), entries.cend(), notOurs))
            continue;
        QLockFile lock(work.filePath(QLatin1String(ownerName)));
        // Only a lock whose process is gone is given up, however long a
        // live backup has held it.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        // Only the known files are removed; unlocking deletes the lock file, so rmdir then
        // succeeds only if nothing else appeared meanwhile.
        for (const QString &file : fileNames)
            QFile::remove(work.filePath(file));
        lock.unlock();
        folder.rmdir(name);
    }
    return true;
}

} // namespace

BackupWorkFolder::BackupWorkFolder(const QString &target, const QStringList &fileNames)
    : m_target(QFileInfo(target).absoluteFilePath())
    , m_fileNames(fileNames)
    , m_cleaned(sweep(target, fileNames))
    , m_dir(workTemplate(target))
    , m_owner(m_dir.filePath(QLatin1String(ownerName)))
{
    if (!m_dir.isValid()) {
        m_error = FolderAccess::writeProblem(QFileInfo(m_target).absolutePath());
        // An empty result from writeProblem means it found no cause, so the folder's own error is
        // reported instead.
        if (m_error.isEmpty())
            m_error = QString::fromUtf8("在 %1 旁边建不了工作文件夹：%2").arg(m_target, m_dir.errorString());
        return;
    }
    // The folder is new, so nobody else should hold the lock and there is no point in waiting.
    m_valid = m_owner.tryLock(0);
    if (!m_valid)
        m_error = QString::fromUtf8("锁不住工作文件夹 %1").arg(m_dir.path());
}

BackupWorkFolder::~BackupWorkFolder()
{
    // The lock goes before the folder does.
    m_owner.unlock();
}

bool BackupWorkFolder::moveOverTarget(const QString &name)
{
    // The folder sits beside the target on the same file system, so rename replaces the target in
    // one step. errno is read right after the call.
    if (std::rename(QFile::encodeName(filePath(name)).constData(), QFile::encodeName(m_target).constData()) == 0)
        return true;
    m_error = QString::fromUtf8("不能换掉 %1（%2）").arg(m_target, FolderAccess::cause(errno));
    return false;
}

void BackupWorkFolder::removeAbandoned(const QString &target, const QStringList &fileNames)
{
    sweep(target, fileNames);
}

bool BackupWorkFolder::copyIn(const QString &source, const QString &name)
{
    QFile in(source);
    QFile out(filePath(name));
    if (!in.open(QIODevice::ReadOnly)) {
        m_error = QString::fromUtf8("读不了 %1（%2）").arg(source, in.errorString());
        return false;
    }
    if (!out.open(QIODevice::WriteOnly)) {
        m_error = QString::fromUtf8("写不了 %1（%2）").arg(out.fileName(), out.errorString());
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // A read of 0 ends the copy at end of file; a short write counts as a failure.
    for (qint64 read; (read = in.read(buffer.data(), buffer.size())) != 0;) {
        if (read < 0 || out.write(buffer.constData(), read) != read) {
            m_error = read < 0 ? QString::fromUtf8("读不了 %1（%2）").arg(source, in.errorString())
                               : QString::fromUtf8("写不了 %1（%2）").arg(out.fileName(), out.errorString());
            return false;
        }
    }
    // Renamed over a user's database next: what the rename shows must be
    // on the disk.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        m_error = QString::fromUtf8("写不了 %1（%2）").arg(out.fileName(), out.errorString());
        return false;
    }
    return true;
}
