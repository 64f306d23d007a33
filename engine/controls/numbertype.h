/*
 * Exposes to scripts, as read-only properties, the four number kinds by the values NumberEdit's
 * set_NumberType switches on: 0, 1, 2 and 3.
 */
#pragma once

#include "core/control.h"

// Which numbers a number edit accepts.
class NumberType : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Float READ get_Float)
    Q_PROPERTY(int PositiveFloat READ get_PositiveFloat)
    Q_PROPERTY(int Int READ get_Int)
    Q_PROPERTY(int PositiveInt READ get_PositiveInt)
public:
    NumberType() = default;

public slots:
    int get_Float() const { return 0; }
    int get_PositiveFloat() const { return 1; }
    int get_Int() const { return 2; }
    int get_PositiveInt() const { return 3; }
};
