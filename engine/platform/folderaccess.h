#pragma once

#include <QString>

// Says in the user's words why a file or folder cannot be made or written:
// the messages of a refused backup, restore or attach name the folder and
// the cause rather than the system's English error text.
class FolderAccess
{
public:
    FolderAccess() = delete;

    // The cause of a failed system call, from its errno.
    static QString cause(int error);
    // Empty when files can be made in folder; otherwise one line naming the
    // folder and why not (missing, read-only, no permission).
    static QString writeProblem(const QString &folder);
};
