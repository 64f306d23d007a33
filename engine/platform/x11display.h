#pragma once

struct _XDisplay;

// The GUI's own Xlib connection, for what Qt does not do itself on X (key
// grabs on the root window, the screen-saver extension). Use it on the GUI
// thread only.
class X11Display
{
public:
    X11Display() = delete;

    // Null when the GUI does not run on X or the connection cannot be had.
    static _XDisplay *display();
};
