#pragma once

#include <QtGlobal>

// Stands in for the system's idle-time query: how long ago the user last
// pressed a key or moved the mouse anywhere on the desktop. On an X display
// with the screen-saver extension the server's own idle counter answers;
// elsewhere only this application's input is seen.
class DesktopIdleTime
{
public:
    DesktopIdleTime() = delete;

    static qint64 millisecondsSinceLastInput();
    // True when the answer covers the whole desktop, not only this application.
    static bool isDesktopWide();
};
