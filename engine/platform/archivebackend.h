#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Stands in for the archive library that takes 7-Zip command lines. Commands
// run the system's 7-Zip program; single members are read in-process, which
// avoids a process start for every script file the engine loads.
class ArchiveBackend
{
public:
    ArchiveBackend() = delete;

    // Whether execCommand can run anything at all.
    static bool commandAvailable();

    // Largest member read into memory: 256 MB.
    static constexpr quint64 LargestMemberBytes = 256ull * 1024 * 1024;
    // Runs 7-Zip with the arguments as given (no shell; "-y" is added) and
    // writes its output to the log file. 0 means success.
    static int execCommand(const QStringList &arguments, const QString &logPath);
    // arguments: {"l", archive, member} sets *count to the member's size;
    // {"x", archive, member} copies the member into buffer (capacity bytes)
    // and sets *count to the bytes written. 0 means success; the reason of a
    // failure goes to the log file. A member larger than LargestMemberBytes
    // is refused by both, so that a small package unpacking to gigabytes
    // fails before anything is allocated for it.
    static int extractFile(
        const QStringList &arguments, const QString &logPath, quint64 *count, char *buffer, quint64 capacity);
};
