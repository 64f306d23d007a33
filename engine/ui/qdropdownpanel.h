#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QLayout;

// The frameless window that drops down from, or pops up beside, another
// widget. It places itself next to its owner, can be dragged, and watches the
// whole application so that its creator can close it on a press elsewhere,
// on Escape or when the mouse leaves it. It closes nothing by itself.
class QDropDownPanel : public QWidget
{
    Q_OBJECT
public:
    QDropDownPanel(QWidget *parent, Qt::WindowFlags flags);
    ~QDropDownPanel() override;

    void setSameWidthAsOwner(bool value) { m_sameWidthAsOwner = value; }
    void setFixedPlacement(bool value) { m_fixedPlacement = value; }
    void setDraggable(bool value) { m_draggable = value; }
    void setOwnerWidget(QWidget *owner) { m_owner = owner; }
    QWidget *ownerWidget() const { return m_owner; }
    void setPanelSize(int width, int height);
    void setContentLayout(QLayout *layout);

    // While shown, the panel takes the keys meant for its owner's window (or
    // for itself) and hands them to its current entry: Tab and Backtab move
    // from entry to entry as Qt's focus chain does, Escape asks to close
    // (keyPressedEsc). On a button entry Up and Down move to the next button
    // entry, and Return, Enter and Space press it; a control that takes keys
    // itself (a spin box, a list, a field) gets every other key, the arrows
    // too. The window beneath keeps its focus, so the keyboard is back there
    // as soon as the panel closes. The first entry is current when the panel
    // shows; a click on another one makes that one current.
    void setTakesKeyboard(bool value) { m_takesKeyboard = value; }
    // Off, no entry is current when the panel shows: the keys keep their
    // meaning beneath until Tab, Backtab, Up or Down choose an entry.
    void setFirstEntryCurrent(bool value) { m_firstEntryCurrent = value; }
    QWidget *currentEntry() const { return m_current; }

    void showPanel();
    void showAt(int x, int y);
    void showAt(const QPoint &point);
    QPoint fitToScreen(int x, int y) const;
    QRect globalRect() const;

    // The panel's top-left corner beside an owner rectangle (screen pixels),
    // inside the main window rectangle and the screen area.
    QPoint placeBeside(const QRect &owner, const QRect &mainWindow, const QSize &size) const;

public slots:
    void focusNext();

signals:
    void notPressedPanel(QObject *obj);
    void keyPressedEsc();
    void leavePanel(QObject *obj);
    // Sent first thing in the destructor, while the frame is still whole: a
    // watcher lets go of it here rather than see it half destroyed.
    void destroying();
    // The widget the panel belongs to (its owner, else its parent) was
    // hidden with the page or panel it lies on: a panel left up would float
    // over whatever shows there now.
    void ownerHidden();
    // A shortcut of the window beneath (a button's Alt key, a page's key)
    // fires while the panel is up: its creator may close the panel first, as
    // Escape would, so that the key finds the window as it is without it.
    void shortcutBeneath();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool holdsObject(QObject *object);
    QWidget *anchor() const;
    bool isBeneath(QObject *receiver) const;
    bool keyIsOurs(QObject *receiver) const;
    bool takeKey(QObject *receiver, QKeyEvent *key);
    void forwardKey(QKeyEvent *key, QWidget *to);
    QList<QWidget *> entries() const;
    void moveCurrentEntry(bool back, bool buttonsOnly);
    void setCurrentEntry(QWidget *entry);
    void followFocus();
    void collectInsideWidgets(QLayout *layout);

    QList<QWidget *> m_insideWidgets;
    bool m_sameWidthAsOwner = true;
    QWidget *m_owner = nullptr;
    quint16 m_placement = 0;
    bool m_fixedPlacement = false;
    bool m_draggable = true;
    bool m_dragging = false;
    QPoint m_pressOffset;
    bool m_takesKeyboard = false;
    bool m_firstEntryCurrent = true;
    bool m_forwarding = false;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_currentMark;
};

// Process-wide switch, on at start: while it is off, hiding a popup that
// deletes itself on hiding does nothing, so a popup that opened a modal
// dialog outlives the dialog. Used on the GUI thread only.
bool popupHideDeleteEnabled();
void setPopupHideDeleteEnabled(bool enabled);
