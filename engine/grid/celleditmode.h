/*
 * Exposes the four grid edit-start modes to scripts as read-only integer properties, from Normal 0
 * to KeyDown 3, each read through a constant getter slot.
 */
#pragma once

#include "core/control.h"

// What starts editing a grid cell.
class CellEditMode : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Normal READ get_Normal)
    Q_PROPERTY(int Click READ get_Click)
    Q_PROPERTY(int DoubleClick READ get_DoubleClick)
    Q_PROPERTY(int KeyDown READ get_KeyDown)
public:
    CellEditMode() = default;

public slots:
    int get_Normal() const { return 0; }
    int get_Click() const { return 1; }
    int get_DoubleClick() const { return 2; }
    int get_KeyDown() const { return 3; }
};
