#include "platform/screencolormap.h"

#include "platform/x11display.h"

#include <QHash>
#include <QWidget>

#include <X11/Xlib.h>

bool ScreenColormap::setApart(QWidget *window)
{
    Display *display = X11Display::display();
    if (!display || !window || !window->isWindow())
        return false;
    const auto id = static_cast<Window>(window->winId());
    XWindowAttributes attributes;
    if (!id || !XGetWindowAttributes(display, id, &attributes) || !attributes.screen)
        return false;
    Colormap colours = 0;
    const VisualID visual = XVisualIDFromVisual(attributes.visual);
    if (visual == XVisualIDFromVisual(DefaultVisualOfScreen(attributes.screen))) {
        colours = DefaultColormapOfScreen(attributes.screen);
    } else {
        // One for each visual, kept for the program's life: the windows given
        // it lie over the program's others, never over each other.
        static QHash<VisualID, Colormap> made;
        colours = made.value(visual);
        if (!colours) {
            colours = XCreateColormap(display, RootWindowOfScreen(attributes.screen), attributes.visual, AllocNone);
            made.insert(visual, colours);
        }
    }
    if (colours && attributes.colormap != colours)
        XSetWindowColormap(display, id, colours);
    XFlush(display);
    return colours != 0;
}
