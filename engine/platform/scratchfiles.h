#pragma once

#include <QByteArray>

// Files the process writes beside their final names until they are whole (a
// download): none stays behind however the process ends, short of a crash
// or a kill. quit() ends the process at once, without destructors, and a
// normal exit runs none for objects nobody owns; both remove what is listed
// here. Paths are as the system takes them (QFile::encodeName).
class ScratchFiles
{
public:
    ScratchFiles() = delete;

    static void add(const QByteArray &path);
    // The file has its final name, or is gone: nothing to remove any more.
    static void remove(const QByteArray &path);
    // Removes every file still listed; called as the process ends.
    static void removeAll();
};
