/*
 * Declares a toggle button whose button is a QCheckBox widget.
 */
#pragma once

#include "controls/togglebutton.h"

class QCheckBox;

class CheckBox : public ToggleButton
{
    Q_OBJECT
public:
    CheckBox();
    ~CheckBox() override;

private:
    QCheckBox *m_checkbox;
};
