#pragma once

#include <QString>

// The desktop's file manager and its associations for local paths.
class DesktopShell
{
public:
    // Opens a file or folder with the program the desktop associates with it.
    static bool openPath(const QString &absolutePath);
    // Shows a file selected in its folder when the session's file manager
    // offers that, else opens the folder that holds it.
    static void showInFolder(const QString &absoluteFile);
};
