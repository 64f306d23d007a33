#include "platform/screencolormap.h"

#include "platform/x11display.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <X11/Xlib.h>

namespace {

// Puts each top-level window on the screen's colormap as it is shown.
class ShownWindows : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                ScreenColormap::useScreens(widget);
        }
        return false;
    }
};

} // namespace

bool ScreenColormap::useScreens(QWidget *window)
{
    Display *display = X11Display::display();
    if (!display || !window || !window->isWindow())
        return false;
    const auto id = static_cast<Window>(window->winId());
    XWindowAttributes attributes;
    if (!id || !XGetWindowAttributes(display, id, &attributes) || !attributes.screen)
        return false;
    // A window of another visual (one with an alpha channel) keeps the
    // colormap made for it: the screen's would not fit it.
    if (XVisualIDFromVisual(attributes.visual) != XVisualIDFromVisual(DefaultVisualOfScreen(attributes.screen)))
        return false;
    const Colormap colours = DefaultColormapOfScreen(attributes.screen);
    if (attributes.colormap != colours) {
        XSetWindowColormap(display, id, colours);
        XFlush(display);
    }
    return true;
}

void ScreenColormap::useScreensForAll()
{
    // The application owns it: gone with the application, never dangling.
    static QPointer<ShownWindows> watcher;
    if (watcher || !qApp || !X11Display::display())
        return;
    watcher = new ShownWindows;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            useScreens(window);
    }
}

bool ScreenColormap::setApart(QWidget *window)
{
    Display *display = X11Display::display();
    if (!display || !window || !window->isWindow())
        return false;
    const auto id = static_cast<Window>(window->winId());
    XWindowAttributes attributes;
    if (!id || !XGetWindowAttributes(display, id, &attributes) || !attributes.screen)
        return false;
    const VisualID visual = XVisualIDFromVisual(attributes.visual);
    if (visual == XVisualIDFromVisual(DefaultVisualOfScreen(attributes.screen)))
        return useScreens(window);
    // One for each visual, kept for the program's life: the windows given
    // it lie over the program's others, never over each other.
    static QHash<VisualID, Colormap> made;
    Colormap colours = made.value(visual);
    if (!colours) {
        colours = XCreateColormap(display, RootWindowOfScreen(attributes.screen), attributes.visual, AllocNone);
        made.insert(visual, colours);
    }
    if (colours && attributes.colormap != colours) {
        XSetWindowColormap(display, id, colours);
        XFlush(display);
    }
    return colours != 0;
}
