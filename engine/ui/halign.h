/*
 * Gives scripts four read-only alignment codes, each a constant returned by its own getter.
 */
#pragma once

#include "core/control.h"

// Horizontal alignment constants that panels read from Widget.HAlign.
class HAlign : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Left READ get_Left)
    Q_PROPERTY(int Center READ get_Center)
    Q_PROPERTY(int Right READ get_Right)
    Q_PROPERTY(int Stretch READ get_Stretch)
public:
    HAlign() = default;

public slots:
    // The codes step by ten: Left 10, Center 20, Right 30, Stretch 40.
    int get_Left() const { return 10; }
    int get_Center() const { return 20; }
    int get_Right() const { return 30; }
    int get_Stretch() const { return 40; }
};
