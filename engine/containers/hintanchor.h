#pragma once

#include <QRect>
#include <QtPlugin>

class QWidget;

// Implemented by controls whose hint balloon points at a part of themselves
// (a grid's current cell, a tree's current node) rather than at their whole
// widget. The grid and tree folders build on this one, so the balloon finds
// this part of them through qt_metacast.
class IHintAnchor
{
public:
    virtual ~IHintAnchor() = default;
    // The rectangle to point at (its left, top and bottom count) in the
    // coordinates of the returned widget; null when the control has no such
    // part now, and the balloon points at the whole control.
    virtual QWidget *hintAnchor(QRect *rect) = 0;
};
#define IHintAnchor_iid "IHintAnchor"
Q_DECLARE_INTERFACE(IHintAnchor, IHintAnchor_iid)
