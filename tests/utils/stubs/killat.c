// Preloaded into a process under test: kills the process (SIGKILL, as a
// power cut or the task manager would) the moment it renames or removes a
// file whose path ends with the text of VESK_KILL_ON_RENAME or
// VESK_KILL_ON_UNLINK, before the call does anything.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int endsWith(const char *path, const char *variable)
{
    const char *suffix = getenv(variable);
    if (!path || !suffix || !*suffix)
        return 0;
    const size_t length = strlen(path), size = strlen(suffix);
    return length >= size && strcmp(path + length - size, suffix) == 0;
}

int rename(const char *from, const char *to)
{
    if (endsWith(from, "VESK_KILL_ON_RENAME"))
        kill(getpid(), SIGKILL);
    int (*real)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int unlink(const char *path)
{
    if (endsWith(path, "VESK_KILL_ON_UNLINK"))
        kill(getpid(), SIGKILL);
    int (*real)(const char *) = (int (*)(const char *))dlsym(RTLD_NEXT, "unlink");
    return real(path);
}
