#pragma once

#include "core/control.h"

// What a grid column shows in the summary row.
class SummaryKind : public Control
{
    Q_OBJECT
    Q_PROPERTY(int None READ get_None)
    Q_PROPERTY(int Sum READ get_Sum)
public:
    SummaryKind() = default;

public slots:
    int get_None() const { return 0; }
    int get_Sum() const { return 1; }
};
