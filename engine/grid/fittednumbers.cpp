/*
 * Remembers what the number cells of a column show so that repaints skip measuring. shown() first
 * drops both caches when the cell's font differs from the one they were filled with. It then asks
 * width() for the text's advance, cached per text with -1 for a non-number, and room() for the
 * text room of the cell's look, cached per look. The text comes back whole when its width fits the
 * room, otherwise as the not-fit mark at that room. Cells drawn outside a QDataGrid are measured
 * afresh each time and never cached.
 */
#include "grid/fittednumbers.h"

#include "grid/numberfit.h"
#include "grid/qdatagrid.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// Numbers of a column repeat (prices, quantities); a column of values that
// never do would otherwise keep every text it ever showed.
const int kMostWidths = 4096;
// A column's cells take a few looks (plain, selected, current, hovered).
const int kMostLooks = 16;

} // namespace

bool FittedNumbers::Look::sameAs(const Look &other) const
{
    // Every field that room() copies from the option has to be compared here, or two looks that
    // differ would share one cached room; room itself is the answer and is left out.
    return style == other.style && table == other.table && generation == other.generation && size == other.size
        && state == other.state && features == other.features && position == other.position
        && checkState == other.checkState && decorationPosition == other.decorationPosition
        && direction == other.direction && decorationSize == other.decorationSize;
}

int FittedNumbers::room(const QStyleOptionViewItem &cell, const QStyle *style, const QDataGrid *table)
{
    Look look;
    look.style = style;
    look.table = table;
    look.generation = table->lookGeneration();
    look.size = cell.rect.size();
    look.state = int(cell.state);
    look.features = int(cell.features);
    look.position = int(cell.viewItemPosition);
    look.checkState = int(cell.checkState);
    look.decorationPosition = int(cell.decorationPosition);
    look.direction = int(cell.direction);
    look.decorationSize = cell.decorationSize;
    // A linear search is enough, since the list never holds more than kMostLooks (16) entries.
    for (const Look &known : qAsConst(m_looks)) {
        if (known.sameAs(look))
            return known.room;
    }
    look.room = NumberFit::cellRoom(cell, style, cell.widget);
    // When the list is full it is emptied as a whole rather than losing one entry, so the 17th
    // distinct look starts a new list holding only itself.
    if (m_looks.size() >= kMostLooks)
        m_looks.clear();
    m_looks.append(look);
    return look.room;
}

int FittedNumbers::width(const QStyleOptionViewItem &cell)
{
    auto known = m_widths.constFind(cell.text);
    if (known != m_widths.constEnd())
        return known.value();
    // A non-number is cached too, as -1, so its text is not tested again at every paint.
    const int width = NumberFit::isNumber(cell.text) ? cell.fontMetrics.horizontalAdvance(cell.text) : -1;
    if (m_widths.size() >= kMostWidths)
        m_widths.clear();
    m_widths.insert(cell.text, width);
    return width;
}

QString FittedNumbers::shown(const QStyleOptionViewItem &cell)
{
    const QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    const auto *table = qobject_cast<const QDataGrid *>(cell.widget);
    // Outside a grid's table nothing says when the style changes: measured afresh.
    if (!table) {
        if (!NumberFit::isNumber(cell.text))
            return cell.text;
        return NumberFit::shown(cell.text, cell.fontMetrics, NumberFit::cellRoom(cell, style, cell.widget));
    }
    // m_measured lets the first call adopt its font; after that, any change of font voids the
    // widths measured in the old font and the looks with them.
    if (!m_measured || cell.font != m_font) {
        m_widths.clear();
        m_looks.clear();
        m_font = cell.font;
        m_measured = true;
    }
    const int textWidth = width(cell);
    // -1 means not a number: such text always shows whole and is never marked.
    if (textWidth < 0)
        return cell.text;
    const int textRoom = room(cell, style, table);
    // For example, a text 80 pixels wide in a room of 60 shows the mark, while in a room of 80 or
    // more it shows whole.
    return textWidth <= textRoom ? cell.text : NumberFit::mark(cell.fontMetrics, textRoom);
}
