/*
 * Creates a QCheckBox and hands it to ToggleButton as its button.
 */
#include "controls/checkbox.h"

#include <QCheckBox>

CheckBox::CheckBox()
    : m_checkbox(new QCheckBox)
{
    setButton(m_checkbox);
}

CheckBox::~CheckBox() = default;
