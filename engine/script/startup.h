#pragma once

#include <QString>
#include <QStringList>

class Host;
class UITestThread;

// The engine program's start-up: process preparation, the single-instance
// rule, the command-line modes and the normal run with its start script.
class Startup
{
public:
    Startup() = delete;

    // The whole program: creates the application object and returns the exit code.
    static int main(int argc, char **argv);

    // The code page that stands for the system's 8-bit one.
    static void installTranslations();
    // The locale of the widgets (month and weekday names, Qt's own dialogs):
    // "System/Locale" from vesk.cfg, Chinese when it names none.
    static void installLocale();
    // Makes the program folder the current directory, then sets the application font.
    static void installApplicationFont();
    // Maps the Chinese families that scripts and start-up ask for onto the
    // installed CJK family.
    static void substituteChineseFamilies();
    // Exit code when this process must end now, or -1 to go on.
    static int applySingleInstanceRule(const QStringList &arguments);
    // Everything after the process preparation, for an existing application
    // object; arguments exclude the program name. Returns the exit code.
    static int run(const QStringList &arguments);
    // The "-getProxy" mode: the answer of a GET for url into fileName (a
    // relative name lies in the program folder), or its error in the message
    // window; false when nothing was written.
    static bool runGetProxy(const QString &url, const QString &fileName);
    // Sets the engine up and runs the start script; false when the process
    // must end with exit code 1.
    static bool runStartScript(Host &host, const QString &startScript, bool uiTestRun, const QString &parameters);
    // Prepares and starts the UI test thread of a test script beside the
    // application of the host; null when it could not start. The thread
    // lives as long as the process.
    static UITestThread *startUITest(Host &host, const QString &testScript);
};
