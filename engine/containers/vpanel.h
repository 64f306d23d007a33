#pragma once

#include "containers/generalpanel.h"
#include "ui/mainpanel.h"

// One column of controls: top, centre and bottom groups.
class VPanel : public GeneralPanel, public IMainPanel
{
    Q_OBJECT
    Q_INTERFACES(IMainPanel)
public:
    VPanel();

    QLayout *panelLayout() const override { return layout(); }
    ControlCollection *panelControls() override { return controls(); }
    void addPanelControl(Control *control) override { addControl(control); }

    int topCount() const { return groupCount(FirstGroup); }
    int centreCount() const { return groupCount(CentreGroup); }
    int bottomCount() const { return groupCount(LastGroup); }

protected:
    void addPanelToLayout(PanelBase *panel) override;
    void addControlToLayout(Control *control) override;
};

// The form's main panel and the tile panel's content use this maker.
VPanel *createVPanel();
