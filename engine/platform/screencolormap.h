#pragma once

class QWidget;

// The colours of a window that lies over another window of the program on
// X. Qt gives all the windows of one visual one colormap of its own. A reader
// of the screen that goes window by window and colormap by colormap (xwd,
// and screen recorders and remote viewers built the same way) takes a window
// lying wholly over another of the same visual and colormap for a part of
// the lower one, and reads it from there, where it is hidden: one dark
// block. Elsewhere than on X nothing is done.
class ScreenColormap
{
public:
    ScreenColormap() = delete;

    // Gives the top-level window a colormap that no other window of the
    // program has: the screen's default one on the screen's default visual
    // (the same colours), else one made once for its visual. Makes its
    // native window for that. False when it was left as it was.
    static bool setApart(QWidget *window);
};
