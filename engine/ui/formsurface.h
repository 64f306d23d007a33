#pragma once

#include "core/control.h"

class QLayout;
class QWidget;

// Implemented by forms: what containers need of the form that owns them,
// without reaching up to the form class itself.
class IFormSurface
{
public:
    virtual ~IFormSurface() = default;
    // Every control of the form, nested ones included.
    virtual ControlCollection *formControls() = 0;
    virtual QLayout *mainPanelLayout() const = 0;
    // A control added to a container after the form was built, with every
    // control it holds.
    virtual void registerAddedControl(Control *control) = 0;
    virtual void unregisterControls(ControlCollection *controls) = 0;
    // The form's main panel, and the rebuild of its control list that
    // initialises every control (floating content shows a form without it).
    virtual Control *mainPanelControl() const = 0;
    virtual void rebuildControlList() = 0;
    // Hosting the form on a page of a tabbed container: the page window is
    // made once; a form that does not own its window leaves it to the page.
    virtual void createMdiWindow() = 0;
    virtual QWidget *window() const = 0;
    virtual void setOwnsWindow(bool value) = 0;
};
#define IFormSurface_iid "IFormSurface"
Q_DECLARE_INTERFACE(IFormSurface, IFormSurface_iid)
