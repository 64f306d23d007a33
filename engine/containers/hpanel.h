/*
 * Declares a GeneralPanel laid out as one row; the three counts report how many items sit in its
 * first, centre and last groups.
 */
#pragma once

#include "containers/generalpanel.h"

// One row of controls: left, centre and right groups.
class HPanel : public GeneralPanel
{
    Q_OBJECT
public:
    HPanel();

    int leftCount() const { return groupCount(FirstGroup); }
    int centreCount() const { return groupCount(CentreGroup); }
    int rightCount() const { return groupCount(LastGroup); }

public slots:
    bool clear();

protected:
    void addPanelToLayout(PanelBase *panel) override;
    void addControlToLayout(Control *control) override;
};
