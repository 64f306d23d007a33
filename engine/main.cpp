/*
 * Passes argc and argv to Startup::main; its result is the exit code.
 */
#include "script/startup.h"

int main(int argc, char *argv[])
{
    return Startup::main(argc, argv);
}
