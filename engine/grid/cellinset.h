#pragma once

#include <QRect>

class QStyleOptionViewItem;

// The room a grid cell leaves its contents: 4 pixels at its left before the
// style's own text rectangle. An editor and a cell's widget stand in it, and
// a number that does not fit in it shows as ### instead. The style draws a
// cell's text where it always does; only what is laid out against the text
// rectangle moves. Drawn here rather than by a style sheet on the table,
// which would send every cell and header of the grid through Qt's
// style-sheet style for these 4 pixels.
class CellInset
{
public:
    static const int kLeft = 4;
    // The style's text rectangle of the cell, taken inside the inset.
    static QRect textRect(const QStyleOptionViewItem &option);
};
