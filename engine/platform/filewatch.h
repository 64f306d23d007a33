#pragma once

#include <QByteArray>

#include <memory>

// Stands in for asking the system about a file (stat) every time its
// contents are about to be used: the kernel's change notifications
// (inotify) tell of every change to the file, whoever makes it, at the same
// size and within one tick of the file clock included, and a copy of what
// the file held serves, with no system call, until one is told.
//
// A notification reaches the watching thread as a signal the kernel raises
// while the change is made, so the thread has it before any later system
// call of its own returns: a script that lets another program write the file
// and waits for it, then reads at once, without returning to the event loop,
// is already told. Where notifications cannot be had (no inotify, the watch
// limit reached, a file that is missing or a symbolic link, a network or
// user-space file system, whose changes on other machines the kernel never
// sees, or a call from a thread other than the one that watched), watching
// fails and the caller must compare the file's stamp (platform/filestamp.h).
// A folder on the way to the file renamed or replaced is not told either.
class FileWatch
{
public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

    // Watches the file at nativePath (as QFile::encodeName gives it) from
    // this thread on, in place of what was watched before. Call it before
    // reading the file: a change made while reading is told as well. False
    // where no notification can be had.
    bool watch(const QByteArray &nativePath);
    void stop();
    // True while no change of the watched file has been told since watch(),
    // on the thread that watched. Asks the system nothing unless something
    // was told. False when nothing is watched.
    bool isUnchanged() const;

private:
    class Hub;
    std::shared_ptr<Hub> m_hub;
    int m_descriptor = -1;
    quint64 m_generation = 0;
};
