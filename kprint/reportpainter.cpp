/*
 * Lays a ReportDocument out on a printer in two passes. paint first expands the layout: each plain
 * line is placed once with row -1, and each detail line once per data row. Then, for each placed
 * line, it scales the cell widths to the page, measures the height its tallest text needs and
 * calls the newPage callback when the line does not fit, repeating a heading line on pages that
 * continue detail rows. print applies the document's orientation, margins and name, then hands
 * paint the page area and resolution.
 */
#include "reportpainter.h"

#include "reportdocument.h"

#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// Cells without a width of their own take that of a master field.
const int defaultCellWidth = 100;

// One line as it will be painted: the layout line and the data row its "#" cells read, or -1 for
// none.
struct PlacedLine
{
    const ReportDocument::Line *line = nullptr;
    int row = -1;
};

Qt::Alignment alignmentOf(const ReportDocument::Cell &cell)
{
    // Unknown values fall back to left and middle.
    Qt::Alignment horizontal = cell.hAlign == 1 ? Qt::AlignHCenter : cell.hAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
    Qt::Alignment vertical = cell.vAlign == 0 ? Qt::AlignTop : cell.vAlign == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
    return horizontal | vertical;
}

int flagsOf(const ReportDocument::Cell &cell)
{
    return int(alignmentOf(cell)) | (cell.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QFont fontOf(const ReportDocument::Cell &cell)
{
    QFont font;
    // Sizes below 1 are raised to 1 point; the family stays the default.
    font.setPointSize(std::max(1, cell.fontSize));
    return font;
}

} // namespace

ReportPainter::ReportPainter(const ReportDocument &document)
    : m_document(document)
{
}

void ReportPainter::print(QPrinter *printer) const
{
    // The page settings are applied before painting begins, so the paint rectangle read below
    // already reflects them.
    printer->setPageOrientation(m_document.isLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setPageMargins(m_document.marginsMillimetres(), QPageLayout::Millimeter);
    printer->setDocName(m_document.templateName());
    QPainter painter;
    // When the printer cannot be opened, nothing is printed and no error is reported.
    if (!painter.begin(printer))
        return;
    // The area is the paint rectangle's size in device pixels, placed at the origin. The dots per
    // millimetre follow from dpi / 25.4; 1200 dpi gives about 47.2.
    const QRectF area(QPointF(0, 0), printer->pageLayout().paintRectPixels(printer->resolution()).size());
    paint(&painter, area, printer->resolution() / 25.4, [printer] { printer->newPage(); });
    painter.end();
}

int ReportPainter::paint(
    QPainter *painter, const QRectF &area, double dotsPerMillimetre, const std::function<void()> &newPage) const
{
    QVector<PlacedLine> placed;
    const ReportDocument::Line *heading = nullptr;
    const QVector<ReportDocument::Line> &lines = m_document.lines();
    for (int i = 0; i < lines.size(); ++i) {
        const ReportDocument::Line &line = lines.at(i);
        if (!line.isDetail()) {
            placed.append({ &line, -1 });
            continue;
        }
        // Only the plain line directly before the first detail line becomes the heading, and it
        // serves every detail line after it. A report that opens with a detail line has no
        // heading.
        if (!heading && i > 0 && !lines.at(i - 1).isDetail())
            heading = &lines.at(i - 1);
        // With no data rows, detail lines are not painted at all.
        for (int row = 0; row < m_document.rowCount(); ++row)
            placed.append({ &line, row });
    }

    // Text keeps 0.8 mm from each cell edge.
    const double padding = dotsPerMillimetre * 0.8;
    auto cellWidths = [&](const ReportDocument::Line &line) {
        int total = 0;
        for (const ReportDocument::Cell &cell : line.cells)
            total += cell.width > 0 ? cell.width : defaultCellWidth;
        // Every line spans the page: narrow lines are widened in proportion.
        const double scale = area.width() / std::max(total, 1);
        QVector<double> widths;
        for (const ReportDocument::Cell &cell : line.cells)
            widths.append((cell.width > 0 ? cell.width : defaultCellWidth) * scale);
        return widths;
    };
    auto heightOf = [&](const PlacedLine &item, const QVector<double> &widths) {
        // minimumHeight is in tenths of a millimetre: 50 at 47.2 dots per millimetre gives about
        // 236 px.
        double height = item.line->minimumHeight * dotsPerMillimetre / 10.0;
        for (int c = 0; c < item.line->cells.size(); ++c) {
            const ReportDocument::Cell &cell = item.line->cells.at(c);
            painter->setFont(fontOf(cell));
            const QString text = m_document.cellText(cell, item.row);
            // The text is measured in the cell's width less the padding, inside a nearly unbounded
            // height. An empty text is measured as one space, so an empty cell still takes one
            // line of height.
            const QRectF bounds = painter->boundingRect(QRectF(0, 0, std::max(1.0, widths.at(c) - 2 * padding), 1e6),
                flagsOf(cell), text.isEmpty() ? QStringLiteral(" ") : text);
            height = std::max(height, bounds.height() + 2 * padding);
        }
        return height;
    };
    auto paintLine = [&](const PlacedLine &item, double top, double height, const QVector<double> &widths) {
        double left = area.left();
        for (int c = 0; c < item.line->cells.size(); ++c) {
            const ReportDocument::Cell &cell = item.line->cells.at(c);
            const QRectF box(left, top, widths.at(c), height);
            // One frame covers the whole box whenever any side line was asked for. It is 0.2 mm
            // wide and at least one pixel.
            if (cell.lines) {
                painter->setPen(QPen(Qt::black, std::max(1.0, dotsPerMillimetre * 0.2)));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(box);
            }
            // The text pen is reset here, since the frame pen may be thicker.
            painter->setPen(Qt::black);
            painter->setFont(fontOf(cell));
            painter->drawText(
                box.adjusted(padding, padding, -padding, -padding), flagsOf(cell), m_document.cellText(cell, item.row));
            left += widths.at(c);
        }
    };

    int pages = 1;
    double y = area.top();
    for (const PlacedLine &item : placed) {
        const QVector<double> widths = cellWidths(*item.line);
        const double height = heightOf(item, widths);
        // A line that does not fit starts a new page unless it is already at the top; a line
        // taller than a page is painted there anyway.
        if (y + height > area.bottom() && y > area.top()) {
            newPage();
            ++pages;
            y = area.top();
            // The heading is repeated only before a detail row after the first, and its own height
            // is not checked against the page.
            if (item.row > 0 && heading) {
                const PlacedLine repeated { heading, -1 };
                const QVector<double> headingWidths = cellWidths(*heading);
                const double headingHeight = heightOf(repeated, headingWidths);
                paintLine(repeated, y, headingHeight, headingWidths);
                y += headingHeight;
            }
        }
        paintLine(item, y, height, widths);
        y += height;
    }
    // The count of pages started, which is 1 even with no lines.
    return pages;
}
