#pragma once

#include <QObject>

// Without a window manager (a kiosk till on bare X) no window has a title
// bar: the report library's preview and design windows would not say what
// they are, nor that Escape closes them. While one of these is in scope,
// each dialog that shows with a vertical box layout (Qt's print preview,
// the print dialog opened from it) gets its title and "Esc 关闭" as a strip
// along its top, inside the window. With a window manager, or off X, it
// does nothing.
class WindowCaption : public QObject
{
public:
    WindowCaption();
    ~WindowCaption() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_watching = false;
};
