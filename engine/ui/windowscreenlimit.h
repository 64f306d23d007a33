#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Keeps a form's top-level window, frame included, inside its screen's
// available area. Qt grows a window to what its layout needs at least: a
// label with a long line would push a full-window till past the screen's
// edge, taking its totals and buttons out of sight. The window's minimum size
// is the layout's, bounded by the screen; what does not fit is squeezed by
// the layout, the widest items first. A window in full screen, frameless,
// has the whole screen instead: a desktop panel's strip is its too.
class WindowScreenLimit : public QObject
{
    Q_OBJECT
public:
    // Watches the window until it goes, and bounds its minimum size now;
    // nothing for a widget that is not a window.
    static void install(QWidget *window);

    // Whether the window may take the screen's whole geometry; bounds it
    // anew at once. Installs the limit when the window has none.
    static void setWholeScreen(QWidget *window, bool whole);

    // The largest size of the window itself (without its frame) on its
    // screen.
    static QSize largestSize(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowScreenLimit(QWidget *window);
    // The window's limit, made when it has none; null for a widget that is
    // not a window.
    static WindowScreenLimit *limitFor(QWidget *window);
    void apply();

    QWidget *m_window;
    bool m_wholeScreen = false;
};
