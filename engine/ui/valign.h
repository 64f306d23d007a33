/*
 * Exposes the vertical alignment codes to scripts as read-only integer properties: Top 1, Center
 * 2, Bottom 3, Stretch 4.
 */
#pragma once

#include "core/control.h"

// Vertical alignment constants that panels read from Widget.VAlign.
class VAlign : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Top READ get_Top)
    Q_PROPERTY(int Center READ get_Center)
    Q_PROPERTY(int Bottom READ get_Bottom)
    Q_PROPERTY(int Stretch READ get_Stretch)
public:
    VAlign() = default;

public slots:
    int get_Top() const { return 1; }
    int get_Center() const { return 2; }
    int get_Bottom() const { return 3; }
    int get_Stretch() const { return 4; }
};
