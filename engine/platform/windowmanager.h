#pragma once

// Whether a window manager runs on the program's X screen. One that follows
// the desktop's conventions names its own window on the root window
// (_NET_SUPPORTING_WM_CHECK); with none (a kiosk till on bare X) nobody
// frames, maximises or stacks the program's windows but the program itself.
// False off X (offscreen in tests).
class WindowManager
{
public:
    WindowManager() = delete;

    static bool isRunning();
};
