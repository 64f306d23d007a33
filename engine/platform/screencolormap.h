#pragma once

class QWidget;

// The colours of the program's windows on X. Qt gives all the windows of one
// visual one colormap of its own. A reader of the screen that then goes
// window by window and colormap by colormap (xwd, and screen recorders and
// remote viewers built the same way) takes a window lying wholly over another
// of the same visual and colormap (a reason balloon, a message box) for a
// part of the lower one and reads it from there, where it is hidden: one dark
// block; and a window in another colormap than those beneath comes out in
// stripes. On the screen's own colormap, which gives the same colours on the
// screen's own visual, such a reader takes the screen as one image. Elsewhere
// than on X nothing is done.
class ScreenColormap
{
public:
    ScreenColormap() = delete;

    // Gives the top-level window the screen's colormap when it is of the
    // screen's visual. Makes its native window for that. False when it was
    // left as it was.
    static bool useScreens(QWidget *window);
    // The same for every top-level window of the program, those shown
    // already and those shown from now on. Call it on the GUI thread.
    static void useScreensForAll();
    // For a window of another visual than the screen's, lying over the
    // program's others: a colormap made once for its visual, which the
    // windows beneath it do not have. False when it was left as it was.
    static bool setApart(QWidget *window);
};
