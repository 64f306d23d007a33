#pragma once

#include "ui/widget.h"

#include <QPointer>

// Base of the controls whose widget is a floating window of its own: a
// target control, the window and a visible flag.
class ToolPanelBase : public Widget
{
    Q_OBJECT
public:
    ToolPanelBase() = default;

    Widget *target() const { return m_target; }
    QWidget *window() const { return m_window; }
    bool isShownFlag() const { return m_shown; }
    void deleteWindowLater();

public slots:
    virtual bool decorateWindow() = 0;

protected:
    void setTarget(Widget *target) { m_target = target; }
    void setWindow(QWidget *window) { m_window = window; }
    void setShownFlag(bool value) { m_shown = value; }

private:
    QPointer<Widget> m_target;
    QPointer<QWidget> m_window;
    bool m_shown = false;
};
