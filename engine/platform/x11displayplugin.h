#pragma once

// The X library of the program (libvesk_x11.so, opened when a hot key or the
// desktop's idle time is first asked for) exports "vesk_x11_display" of this
// type: the GUI's own Xlib connection, or null when the GUI is not on X.
using X11DisplayFunction = void *(*)();
