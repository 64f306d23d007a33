#pragma once

#include <QKeySequence>
#include <QObject>

// One system-wide hot key: a key combination grabbed on the X root window, so
// that it reaches the application while another program has the focus.
// Without an X display (offscreen, Wayland) nothing is grabbed.
class GlobalHotKey : public QObject
{
    Q_OBJECT
public:
    explicit GlobalHotKey(const QKeySequence &key, QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // False when the key could not be grabbed: no X display, a key the
    // keyboard has no code for, or a combination another program holds.
    bool isRegistered() const { return m_registered; }

signals:
    void activated();

private:
    unsigned int m_keyCode = 0;
    unsigned int m_modifiers = 0;
    bool m_registered = false;
    friend class HotKeyDispatcher;
};
