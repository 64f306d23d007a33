/*
 * Declares the scroll viewer: a Widget and IControlContainer whose controls() are an internal
 * HPanel's, with IsHideScrollBar switching both bars between always off and as needed.
 */
#pragma once

#include "ui/widget.h"

class HPanel;
class QScrollArea;
class QScrollBar;
class ScrollBarEx;

// A row of controls inside a scrolling area, with the platform's own
// vertical scroll bar.
class ScrollViewer : public Widget, public IControlContainer
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer)
    Q_PROPERTY(bool IsHideScrollBar READ get_IsHideScrollBar WRITE set_IsHideScrollBar)
public:
    ScrollViewer();

    void initialize() override;
    ControlCollection *controls() override;

    QScrollArea *scrollArea() const { return m_scrollArea; }
    bool get_IsHideScrollBar() const { return m_hideScrollBar; }
    void set_IsHideScrollBar(bool value);

signals:
    // dx or dy is the changed bar's new value, not a difference; the other one is 0.
    void onScroll(int dx, int dy);

public slots:
    void addControl(Control *control);
    void clear();
    void scrollTo(int dx, int dy);
    void add_OnScroll(const QScriptValue &receiver, const QScriptValue &function);
    void remove_OnScroll(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseVBarChange(int value);
    void raiseHBarChange(int value);

private:
    QScrollArea *m_scrollArea;
    QWidget *m_content;
    ScrollBarEx *m_vBar;
    QScrollBar *m_hBar;
    HPanel *m_panel;
    // Kept so the getter reports the last value set; the scroll area's policies carry the effect.
    bool m_hideScrollBar = false;
};
