#pragma once

#include "containers/generalpanel.h"

// One column of controls: top, centre and bottom groups.
class VPanel : public GeneralPanel
{
    Q_OBJECT
public:
    VPanel();

    int topCount() const { return groupCount(FirstGroup); }
    int centreCount() const { return groupCount(CentreGroup); }
    int bottomCount() const { return groupCount(LastGroup); }

protected:
    void addPanelToLayout(PanelBase *panel) override;
    void addControlToLayout(Control *control) override;
};

// The form's main panel and the tile panel's content use this maker.
VPanel *createVPanel();
