/* A launcher gives one application a program and an icon of its own: it
 * starts the engine that lies beside the launcher's own program file with the
 * application's start script, and ends at once without waiting for it.
 *
 * The engine is looked for beside the launcher's real file, never in the
 * caller's current directory or PATH, so that a folder that happens to hold
 * another "vesk" cannot make the launcher run it. */

#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef VESK_LAUNCHER_SCRIPT
#error "VESK_LAUNCHER_SCRIPT names the start script of this launcher"
#endif

int main(void)
{
    /* The launcher's own file, symbolic links resolved: a link to it in a
     * menu or a bin folder still finds the engine of its installation. */
    char *self = realpath("/proc/self/exe", NULL);
    if (!self)
        return 0;
    char *slash = strrchr(self, '/');
    if (!slash)
        return 0;
    slash[1] = '\0';
    static const char engineName[] = "vesk";
    size_t length = strlen(self) + sizeof engineName;
    char *engine = malloc(length);
    if (!engine)
        return 0;
    strcpy(engine, self);
    strcat(engine, engineName);

    pid_t child = fork();
    if (child == 0) {
        /* The engine outlives the launcher in a session of its own. */
        setsid();
        char *const arguments[] = { engine, (char *)VESK_LAUNCHER_SCRIPT, NULL };
        execv(engine, arguments);
        _exit(127);
    }
    /* Whether or not the engine could be started, the launcher's work is done. */
    return 0;
}
