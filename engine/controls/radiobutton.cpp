/*
 * Supplies a new QRadioButton to ToggleButton through setButton.
 */
#include "controls/radiobutton.h"

#include <QRadioButton>

RadioButton::RadioButton()
    : m_radiobutton(new QRadioButton)
{
    setButton(m_radiobutton);
}

RadioButton::~RadioButton() = default;
