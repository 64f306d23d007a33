/*
 * Gives scripts three fixed chart mode codes as read-only properties, each read through its own
 * constant slot.
 */
#pragma once

#include "core/control.h"

// How a chart draws its series.
class ChartMode : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Bar READ get_Bar)
    Q_PROPERTY(int Pie READ get_Pie)
    Q_PROPERTY(int Curve READ get_Curve)
public:
    ChartMode() = default;

public slots:
    int get_Bar() const { return 0; }
    int get_Pie() const { return 1; }
    int get_Curve() const { return 2; }
};
