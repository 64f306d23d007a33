#pragma once

#include <QString>

class QFontMetrics;
class QStyle;
class QStyleOptionViewItem;
class QWidget;

// A number too wide for its cell is never cut: "82000000…" reads as a number
// ten times smaller. Such a cell shows a row of '#' instead, as a spreadsheet
// does, and its whole value on hover.
class NumberFit
{
public:
    // Whether the text reads as a number: a sum, a number cell's text.
    static bool isNumber(const QString &text);
    // Whether the text takes no more than room pixels.
    static bool fits(const QString &text, const QFontMetrics &metrics, int room);
    // The text as it fits in room pixels: whole, or the mark when a number does
    // not fit; other text is cut at its end with "…".
    static QString shown(const QString &text, const QFontMetrics &metrics, int room);
    // The row of '#' that takes the place of a number in room pixels.
    static QString mark(const QFontMetrics &metrics, int room);
    // The width an item view's style leaves a cell's text.
    static int cellRoom(const QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget);
};
