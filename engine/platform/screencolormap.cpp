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

// The native window of a top-level window on X, with what X says of it.
struct NativeWindow
{
    explicit NativeWindow(QWidget *window)
        : display(X11Display::display())
    {
        if (!display || !window || !window->isWindow())
            return;
        id = static_cast<Window>(window->winId());
        known = id && XGetWindowAttributes(display, id, &attributes) && attributes.screen;
    }
    bool ofScreensVisual() const
    {
        return XVisualIDFromVisual(attributes.visual) == XVisualIDFromVisual(DefaultVisualOfScreen(attributes.screen));
    }
    void setColormap(Colormap colours) const
    {
        if (colours && attributes.colormap != colours) {
            XSetWindowColormap(display, id, colours);
            XFlush(display);
        }
    }

    Display *display;
    Window id = 0;
    XWindowAttributes attributes {};
    bool known = false;
};

} // namespace

bool ScreenColormap::useScreens(QWidget *window)
{
    const NativeWindow native(window);
    if (!native.known)
        return false;
    // A window of another visual (one with an alpha channel) keeps the
    // colormap made for it: the screen's would not fit it.
    if (!native.ofScreensVisual())
        return false;
    native.setColormap(DefaultColormapOfScreen(native.attributes.screen));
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
    const NativeWindow native(window);
    if (!native.known)
        return false;
    if (native.ofScreensVisual())
        return useScreens(window);
    // One for each visual, kept for the program's life: the windows given
    // it lie over the program's others, never over each other.
    static QHash<VisualID, Colormap> made;
    const VisualID visual = XVisualIDFromVisual(native.attributes.visual);
    Colormap colours = made.value(visual);
    if (!colours) {
        colours = XCreateColormap(
            native.display, RootWindowOfScreen(native.attributes.screen), native.attributes.visual, AllocNone);
        made.insert(visual, colours);
    }
    native.setColormap(colours);
    return colours != 0;
}
