#pragma once

#include <functional>

class QPainter;
class QPrinter;
class QRectF;
class ReportDocument;

// Lays a report out on pages: its lines top to bottom, the cells of a line
// across the page in proportion to their widths, the detail line once per row
// of data, and the detail heading again at the top of every further page.
class ReportPainter
{
public:
    explicit ReportPainter(const ReportDocument &document);

    // Every page on the printer, with the report's margins and orientation.
    void print(QPrinter *printer) const;
    // Pages on any device: area is the printable rectangle in device pixels,
    // dotsPerMillimetre the device's resolution; newPage is called between
    // pages. Returns the number of pages.
    int paint(
        QPainter *painter, const QRectF &area, double dotsPerMillimetre, const std::function<void()> &newPage) const;

private:
    const ReportDocument &m_document;
};
