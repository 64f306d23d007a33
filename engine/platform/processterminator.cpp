#include "platform/processterminator.h"

#include <unistd.h>

void ProcessTerminator::terminateNow(int exitCode)
{
    ::_exit(exitCode);
}
