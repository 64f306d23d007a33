/*
 * Exposes three fixed selection-mode codes to scripts as read-only properties, Single 0, Extend 1
 * and NoSelect 2, with no state.
 */
#pragma once

#include "core/control.h"

// How many grid rows the user can select.
class RowSelectionMode : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Single READ get_Single)
    Q_PROPERTY(int Extend READ get_Extend)
    Q_PROPERTY(int NoSelect READ get_NoSelect)
public:
    RowSelectionMode() = default;

public slots:
    int get_Single() const { return 0; }
    int get_Extend() const { return 1; }
    int get_NoSelect() const { return 2; }
};
