#pragma once

#include <QString>

// Stands in for the system's exclusive file open: an advisory lock (flock)
// on one file that holds across programs, so that two of them never write
// the same file at once. The lock is taken without waiting; the one who
// asks second is told so. It belongs to the file, not to its name: a name
// that comes to stand for another file in between (renamed over, removed
// and made anew) is locked again as it stands then.
// Only a regular file at the name itself, and by no other name, is taken:
// a symbolic link there or a second hard link to a file (either would lead
// writes to a file elsewhere) or another special file is removed and a
// file made in its place; a folder there fails.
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
    // Whether the name still stands for the locked file itself: not for a
    // link to it, nor for another file put in its place, and the file has
    // no other name.
    bool nameHoldsFile() const;
    // The same of another name: after the file was renamed to it, whether
    // the name stands for the locked file and the file has no other name.
    bool isSoleNameOfFile(const QString &path) const;
    // Whether the name itself (not a link there) stands for the locked file.
    bool isFileAt(const QString &path) const;
    // Whether the open descriptor fd is of the locked file, and that file
    // has no other name.
    bool isLockedFile(int fd) const;
    // The locked file's size; -1 when none is held.
    qint64 size() const;
    // Reads up to size bytes of the locked file from position at, whatever
    // its name stands for by now; the count read, -1 on failure.
    qint64 readAt(qint64 at, char *data, qint64 size) const;
    void unlock();

private:
    QString m_path;
    int m_fd = -1;
    QString m_error;
};
