#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QVector>

class QDataGrid;
class QStyle;
class QStyleOptionViewItem;

// What the number cells of one column show at their width, remembered. A
// page scrolled into view paints all its cells anew, and measuring each
// one's text and asking the style for each one's room at every paint made a
// number cell far dearer to draw than any other.
// The room a cell leaves its text follows from the cell's look alone (its
// size, state and features, the table and its style), never from the text;
// the width of a text from its font alone. Each is worked out once and
// forgotten when what it follows from changes.
class FittedNumbers
{
public:
    // The cell's text as it shows: whole, or the mark that a number does not
    // fit. The cell's option is filled in already.
    QString shown(const QStyleOptionViewItem &cell);

private:
    // What the room of a cell's text follows from.
    struct Look
    {
        const QStyle *style = nullptr;
        const QDataGrid *table = nullptr;
        quint64 generation = 0;
        QSize size;
        int state = 0;
        int features = 0;
        int position = 0;
        int checkState = 0;
        int decorationPosition = 0;
        int direction = 0;
        QSize decorationSize;
        int room = 0;

        bool sameAs(const Look &other) const;
    };

    int room(const QStyleOptionViewItem &cell, const QStyle *style, const QDataGrid *table);
    // The text's width in the cell's font, or -1 when it is no number.
    int width(const QStyleOptionViewItem &cell);

    QVector<Look> m_looks;
    QHash<QString, int> m_widths;
    QFont m_font;
    bool m_measured = false;
};
