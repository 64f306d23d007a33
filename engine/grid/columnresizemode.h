#pragma once

#include "core/control.h"

// How a grid column's width follows the grid.
class ColumnResizeMode : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Normal READ get_Normal)
    Q_PROPERTY(int Fixed READ get_Fixed)
    Q_PROPERTY(int Stretch READ get_Stretch)
public:
    ColumnResizeMode() = default;

public slots:
    int get_Normal() const { return 0; }
    int get_Fixed() const { return 1; }
    int get_Stretch() const { return 2; }
};
