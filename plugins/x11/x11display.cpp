// The GUI's Xlib connection through Qt X11 Extras, built as a library of its
// own: only hot keys and the desktop's idle time need it.
#include "platform/x11displayplugin.h"

#include <QX11Info>

extern "C" Q_DECL_EXPORT void *vesk_x11_display()
{
    return QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
}
