#pragma once

#include "core/control.h"

class QLayout;

// The column that holds a form's controls. The panels stand floors above the
// form: it reaches its main panel through this part of it, and script/
// installs the maker (Form::setMainPanelMaker) at start.
class IMainPanel
{
public:
    virtual ~IMainPanel() = default;
    virtual QLayout *panelLayout() const = 0;
    virtual ControlCollection *panelControls() = 0;
    virtual void addPanelControl(Control *control) = 0;
};
#define IMainPanel_iid "IMainPanel"
Q_DECLARE_INTERFACE(IMainPanel, IMainPanel_iid)
