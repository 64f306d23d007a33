/*
 * Declares a container that is both a Widget and an IControlContainer, and exposes its scroll-bar
 * visibility, spacing, padding and scroll limits to scripts as Qt properties through the get_/set_
 * pairs. Its controls are kept in a ControlCollection, and its fields hold a content widget, a
 * flow layout, a scroll area and separate vertical and horizontal bars. Scripts add, insert,
 * remove and look up items through the public slots, and subscribe to the onScroll signal with
 * add_OnScroll and remove_OnScroll.
 */
#pragma once

#include "ui/formsurface.h"
#include "ui/widget.h"

class FlowLayout;
class QScrollArea;
class QScrollBar;
class ScrollBarEx;

// Lays its controls out left to right, wrapping them into rows, inside a
// scrolling area.
class FlowPanel : public Widget, public IControlContainer
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer)
    Q_PROPERTY(bool ShowScrollBar READ get_ShowScrollBar WRITE set_ShowScrollBar)
    Q_PROPERTY(int Spacing READ get_Spacing WRITE set_Spacing)
    Q_PROPERTY(int Padding READ get_Padding WRITE set_Padding)
    Q_PROPERTY(int MaxVScrollValue READ get_MaxVScrollValue WRITE set_MaxVScrollValue)
    Q_PROPERTY(int MaxHScrollValue READ get_MaxHScrollValue WRITE set_MaxHScrollValue)
public:
    FlowPanel();
    ~FlowPanel() override;

    void initialize() override;
    // Returns the panel's own collection rather than a copy, so a caller that edits it changes the
    // panel's list directly.
    ControlCollection *controls() override { return m_controls; }

    QScrollArea *scrollArea() const { return m_scrollArea; }
    FlowLayout *flowLayout() const { return m_flowLayout; }

    bool get_ShowScrollBar() const { return m_showScrollBar; }
    void set_ShowScrollBar(bool value);
    int get_Spacing() const { return m_spacing; }
    void set_Spacing(int value);
    int get_Padding() const;
    void set_Padding(int value);
    int get_MaxVScrollValue() const;
    void set_MaxVScrollValue(int value);
    int get_MaxHScrollValue() const;
    void set_MaxHScrollValue(int value);

signals:
    void onScroll(int dx, int dy);

public slots:
    void addControl(Control *control);
    void clear();
    int indexOf(Control *item);
    void insertItem(Control *item, int index);
    void removeItem(Control *item);
    QScriptValue indexAt(int index);
    int itemCount();
    void scrollToWidget(Control *item);
    void add_OnScroll(const QScriptValue &receiver, const QScriptValue &function);
    void remove_OnScroll(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseVBarChange(int value);
    void raiseHBarChange(int value);

private:
    void placeInFlow(Control *control);
    void registerWithForm(Control *control);
    IFormSurface *form() const;

    // Spacing starts at zero and the scroll bar starts shown until set_ShowScrollBar changes it.
    int m_spacing = 0;
    QWidget *m_content;
    FlowLayout *m_flowLayout;
    ControlCollection *m_controls;
    bool m_showScrollBar = true;
    QScrollArea *m_scrollArea;
    ScrollBarEx *m_vBar;
    QScrollBar *m_hBar;
};
