#pragma once

#include <QString>

// Keeps every process of the user away from a database file while it is
// replaced: an attach holds the lock shared for as long as it attaches, the
// replacement holds it exclusive. An advisory lock (flock) on a file in the
// embedded engine's lock folder named after the database's identity (its
// device and inode), so that every path to it (another spelling, a
// symbolic link, a bind mount, a hard link) takes the same lock, that it
// holds across processes and, each holder having its own descriptor,
// across the threads of one process alike. Both wait their turn up to a
// time of their own; an attach that waited in vain fails.
class DatabaseLock
{
public:
    enum Mode { Shared, Exclusive };

    DatabaseLock(const QString &databasePath, Mode mode);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    bool isLocked() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
