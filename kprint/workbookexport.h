#pragma once

#include <QString>

class ReportDocument;

// Writes a report's detail table as a workbook: one sheet, a heading row of
// the detail fields' names, then one row per data row. Fields the engine
// calls numbers or dates give number and date cells (with the field's
// decimals, or a date format); the rest are text.
// The file holds the Office Open XML format (.xlsx) whatever its name ends
// in; an existing file is replaced only once the new one is complete.
bool exportWorkbook(const ReportDocument &document, const QString &path, QString *error);
