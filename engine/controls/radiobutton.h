/*
 * Declares the ToggleButton variant that holds a QRadioButton.
 */
#pragma once

#include "controls/togglebutton.h"

class QRadioButton;

class RadioButton : public ToggleButton
{
    Q_OBJECT
public:
    RadioButton();
    ~RadioButton() override;

private:
    QRadioButton *m_radiobutton;
};
