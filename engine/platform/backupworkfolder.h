#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A backup writes its copy in a folder of its own beside its target, named
// after the target with six random characters, and holds a lock file in it
// for as long as it works there; the finished copy is renamed over the
// target. A folder whose lock no process holds any more was left by a
// backup that was killed: the lock makes it provably ours. Making a new
// folder removes such folders first, when they hold nothing but the lock
// and the files a backup of the same kind makes.
class BackupWorkFolder
{
public:
    // fileNames: the files a backup of this kind writes in its folder.
    BackupWorkFolder(const QString &target, const QStringList &fileNames);
    ~BackupWorkFolder();
    BackupWorkFolder(const BackupWorkFolder &) = delete;
    BackupWorkFolder &operator=(const BackupWorkFolder &) = delete;

    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes a copy of the file source as the file name of the folder,
    // flushed to the disk; false with the reason in errorString().
    bool copyIn(const QString &source, const QString &name);
    // Renames the file name of the folder over the target; false with the
    // reason in errorString().
    bool moveOverTarget(const QString &name);
    // Removes what killed workers of this kind left beside target, as a
    // new folder does; for the work of another kind on the same target.
    static void removeAbandoned(const QString &target, const QStringList &fileNames);

private:
    QString m_target;
    QStringList m_fileNames;
    bool m_cleaned;
    QTemporaryDir m_dir;
    QLockFile m_owner;
    bool m_valid = false;
    QString m_error;
};
