/*
 * Keeps a process-wide set of paths under one mutex; the first add registers removeAll with
 * atexit, and removeAll unlinks each path still listed and empties the set.
 */
#include "platform/scratchfiles.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include <unistd.h>

namespace {

std::mutex listLock;

// Never destroyed: threads may still add and remove while the statics go.
std::set<QByteArray> &listed()
{
    static auto *const files = new std::set<QByteArray>;
    return *files;
}

} // namespace

void ScratchFiles::add(const QByteArray &path)
{
    static std::once_flag atExit;
    // Runs only once, so removeAll is registered once however many files are added.
    std::call_once(atExit, [] { std::atexit(&ScratchFiles::removeAll); });
    const std::lock_guard<std::mutex> lock(listLock);
    listed().insert(path);
}

void ScratchFiles::remove(const QByteArray &path)
{
    const std::lock_guard<std::mutex> lock(listLock);
    listed().erase(path);
}

void ScratchFiles::removeAll()
{
    const std::lock_guard<std::mutex> lock(listLock);
    for (const QByteArray &path : listed())
        ::unlink(path.constData());
    listed().clear();
}
