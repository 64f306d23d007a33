#pragma once

#include <QString>

// Stands in for the system's exclusive file open: an advisory lock (flock)
// on one file that holds across programs, so that two of them never write
// the same file at once. The lock is taken without waiting; the one who
// asks second is told so. It belongs to the file, not to its name: a name
// that comes to stand for another file in between (renamed over, removed
// and made anew) is locked again as it stands then.
class FileLock
{
public:
    enum Result {
        Locked,
        Busy, // another holder has it
        Failed, // the file could not be opened or locked: errorString() says why
        // The file system keeps no such locks (some network shares): the
        // file is open as if locked, and only this program's care guards it.
        Unsupported,
    };

    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Opens the file, made empty when missing, and locks it.
    Result tryLock();
    bool isLocked() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }
    // Removes the file when its name still stands for the locked file and
    // the file holds nothing: an empty partial file helps no one.
    void removeIfEmpty();
    void unlock();

private:
    QString m_path;
    int m_fd = -1;
    QString m_error;
};
