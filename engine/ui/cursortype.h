/*
 * Exposes two fixed read-only script values: Arrow is 0 and Hand is 1.
 */
#pragma once

#include "core/control.h"

// Mouse cursor constants for Widget.CursorType.
class CursorType : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Arrow READ get_Arrow)
    Q_PROPERTY(int Hand READ get_Hand)
public:
    CursorType() = default;

public slots:
    int get_Arrow() const { return 0; }
    int get_Hand() const { return 1; }
};
